// The layer's controls: one Qt widget per kind, their notices, and the operations of controls.h.
#include "platform/win/controls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "controls_internal.h"
#include "platform/nls.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "text_codec.h"

namespace platform::win {
namespace detail {
namespace {

// Holds an item's text as the bytes the caller passed in. Text is read back from this role and not
// from the shown QString, so a character that does not survive the conversion to Qt and back is
// not lost.
constexpr int kBytesRole = Qt::UserRole;
// Holds the caller's Param for an item, stored as qulonglong; in a container row it sits on column
// 0.
constexpr int kDataRole = Qt::UserRole + 1;

// Notices go to the owner when the control has one and to its parent otherwise.
WindowHandle OwnerOrParent(const WindowRecord& record) {
  return record.owner != kNoWindow ? record.owner : record.parent;
}

// Sends the notice synchronously: the owner's procedure has finished when this returns, and it may
// have destroyed the control meanwhile. That is why signal handlers pass a handle that is looked
// up here, and why the record is not touched after the send. A control that is already gone sends
// nothing.
void Notify(WindowHandle control, std::uint16_t code) {
  WindowRecord* record = Find(control);
  if (record == nullptr)
    return;
  SendToWindow(OwnerOrParent(*record), msg::kControl, MakeParam(record->id, code), control);
}

// The position shares one parameter with the command, so 16 bits of it travel, as a signed value:
// -1 arrives as 0xFFFF and has to be read back as a signed 16-bit number. The style bit read here
// is the one that gave the bar its orientation in MakeScrollBar.
void Scrolled(WindowHandle control, int position, ScrollCommand command) {
  WindowRecord* record = Find(control);
  if (record == nullptr)
    return;
  MessageId message =
      (record->style & style::kScrollVertical) ? msg::kVerticalScroll : msg::kHorizontalScroll;
  SendToWindow(OwnerOrParent(*record), message, MakeParam(record->id, 0),
               MakeParam(static_cast<std::uint16_t>(static_cast<std::int16_t>(position)),
                         static_cast<std::uint16_t>(command)));
}

// Enter on an item opens it (and goes no further, as a double click).
class ListWidget : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentItem() != nullptr) {
      // The signal leads to the kListEnter notice connected in MakeListLike. Returning right after
      // it keeps the base class from handling the same key again, and accepting the event keeps it
      // from travelling on to the parent. With no current item the key takes the normal path.
      emit itemActivated(currentItem());
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }
};

class ComboWidget : public QComboBox {
 public:
  explicit ComboWidget(WindowHandle handle, QWidget* parent) : QComboBox(parent), handle_(handle) {}
  void showPopup() override {
    // Sent before the list opens, so items the owner inserts while handling the notice are already
    // there when the popup is laid out.
    Notify(handle_, notice::kComboShowList);
    QComboBox::showPopup();
  }

 private:
  WindowHandle handle_;
};

class SpinWidget : public QSpinBox {
 public:
  explicit SpinWidget(WindowHandle handle, QWidget* parent) : QSpinBox(parent), handle_(handle) {}
  // The direction notice comes before the step, so SpinValueOf still returns the old value while
  // the owner handles it. If the step changes the value, valueChanged then sends kSpinChanged with
  // the new value in place.
  void stepBy(int steps) override {
    Notify(handle_, steps > 0 ? notice::kSpinUp : notice::kSpinDown);
    QSpinBox::stepBy(steps);
  }

 private:
  WindowHandle handle_;
};

// Style bits may be combined, and the later test wins: right beats centre horizontally, while
// centre beats bottom vertically. With no bits set the text sits at the top left.
Qt::Alignment StaticAlignment(std::uint32_t style) {
  Qt::Alignment alignment = Qt::AlignLeft;
  if (style & style::kTextCenter)
    alignment = Qt::AlignHCenter;
  if (style & style::kTextRight)
    alignment = Qt::AlignRight;
  if (style & style::kTextVerticalCenter) {
    alignment |= Qt::AlignVCenter;
  } else if (style & style::kTextBottom) {
    alignment |= Qt::AlignBottom;
  } else {
    alignment |= Qt::AlignTop;
  }
  return alignment;
}

// Qt recognises the image format from the data itself. Empty or undecodable data gives a null
// pixmap, which SetControlImage uses as its sign of failure.
QPixmap PixmapOf(const std::vector<std::uint8_t>& encoded) {
  QImage image;
  if (!encoded.empty()) {
    image.loadFromData(encoded.data(), static_cast<int>(encoded.size()));
  }
  return QPixmap::fromImage(image);
}

QString StaticText(const WindowRecord& record, std::string_view text) {
  return (record.style & style::kTextMnemonic) ? ToQtPlain(text) : ToQt(text);
}

// The click handlers capture the handle and not the record, because the record can be gone by the
// time a signal fires. Each connection uses the widget as its context object, so it ends when the
// widget is destroyed.
QWidget* MakeButton(WindowRecord& record, QWidget* parent) {
  WindowHandle handle = record.handle;
  std::uint32_t styleBits = record.style;
  switch (record.control) {
    case ControlClass::PushButton: {
      auto* button = new QPushButton(parent);
      if (styleBits & style::kButtonNoPointerFocus)
        button->setFocusPolicy(Qt::TabFocus);
      // The emphasis is kept in the record as well as in the widget, since HasDefaultEmphasis
      // answers from the record.
      record.defaultEmphasis = (styleBits & style::kButtonDefault) != 0;
      button->setDefault(record.defaultEmphasis);
      // Inside a dialog Qt turns autoDefault on for push buttons, which would let a button become
      // the default just by taking the focus. Turning it off leaves the emphasis to the style bit
      // and SetDefaultEmphasis.
      button->setAutoDefault(false);
      QObject::connect(button, &QPushButton::clicked, button, [handle] {
        WindowRecord* self = Find(handle);
        if (self == nullptr)
          return;
        // The style is read from the record at the time of the click, so the choice between kHelp
        // and kCommand follows the record's current style.
        MessageId message = (self->style & style::kButtonHelp) ? msg::kHelp : msg::kCommand;
        // A push button posts its message where the other controls send theirs. The click handler
        // has therefore returned to Qt before the owner acts on the command, and the owner may
        // close the window that holds the button.
        WindowMayBeGone(
            PostToWindow(OwnerOrParent(*self), message, self->id,
                         MakeParam(static_cast<std::uint16_t>(CommandSource::PushButton), 0)));
      });
      return button;
    }
    case ControlClass::CheckBox:
    case ControlClass::ThreeState: {
      auto* box = new QCheckBox(parent);
      box->setTristate(record.control == ControlClass::ThreeState);
      // Qt emits clicked after it has changed the state, so CheckStateOf gives the new state
      // inside the notice. The signal reports clicks and not state changes, so SetCheckState
      // causes no notice.
      QObject::connect(box, &QCheckBox::clicked, box,
                       [handle] { Notify(handle, notice::kButtonClicked); });
      return box;
    }
    // Reached for RadioButton, the one remaining class that MakeControlWidget sends here.
    // GroupRadioButtons later decides which buttons exclude one another.
    default: {
      auto* radio = new QRadioButton(parent);
      QObject::connect(radio, &QRadioButton::clicked, radio,
                       [handle] { Notify(handle, notice::kButtonClicked); });
      return radio;
    }
  }
}

QWidget* MakeListLike(WindowRecord& record, QWidget* parent) {
  WindowHandle handle = record.handle;
  switch (record.control) {
    case ControlClass::ListBox: {
      auto* list = new ListWidget(parent);
      // If both selection bits are set, multiple selection wins over extended selection; with
      // neither, one item at a time can be selected.
      if (record.style & style::kListMultipleSelection) {
        list->setSelectionMode(QAbstractItemView::MultiSelection);
      } else if (record.style & style::kListExtendedSelection) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
      } else {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
      }
      list->setHorizontalScrollBarPolicy((record.style & style::kListHorizontalScroll)
                                             ? Qt::ScrollBarAsNeeded
                                             : Qt::ScrollBarAlwaysOff);
      // This signal follows the selection and not the mouse, so a change made through
      // SelectListItem reaches the owner as a notice too.
      QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                       [handle] { Notify(handle, notice::kListSelected); });
      QObject::connect(list, &QListWidget::itemActivated, list,
                       [handle] { Notify(handle, notice::kListEnter); });
      return list;
    }
    case ControlClass::DropDownList:
    case ControlClass::ComboBox: {
      auto* combo = new ComboWidget(handle, parent);
      combo->setEditable(record.control == ControlClass::ComboBox);
      // By default Qt adds the typed text as a new item when Enter is pressed in an editable box.
      // Such an item would lack the bytes and data roles that InsertListItem sets.
      combo->setInsertPolicy(QComboBox::NoInsert);
      // Index -1 means the selection was cleared, which is not reported. A selection made by the
      // program through SelectListItem is reported like one made by the user.
      QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [handle](int index) {
        if (index >= 0)
          Notify(handle, notice::kComboSelected);
      });
      // Qt creates the line edit in setEditable(true), so this test has to follow that call. A
      // DropDownList has no line edit and gets no entry notices.
      if (combo->lineEdit() != nullptr) {
        QObject::connect(combo, &QComboBox::editTextChanged, combo,
                         [handle] { Notify(handle, notice::kComboEntryChanged); });
        QObject::connect(combo->lineEdit(), &QLineEdit::returnPressed, combo,
                         [handle] { Notify(handle, notice::kComboEnter); });
      }
      return combo;
    }
    // The tree serves as a flat table: rows are top-level items, so the expanders are turned off.
    // It starts with one column until SetContainerColumns is called.
    default: {  // Container
      auto* tree = new QTreeWidget(parent);
      tree->setRootIsDecorated(false);
      tree->setItemsExpandable(false);
      tree->setSelectionMode(QAbstractItemView::SingleSelection);
      tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
      tree->setColumnCount(1);
      QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree,
                       [handle] { Notify(handle, notice::kContainerSelected); });
      QObject::connect(tree, &QTreeWidget::itemActivated, tree,
                       [handle] { Notify(handle, notice::kContainerEnter); });
      return tree;
    }
  }
}

QWidget* MakeScrollBar(WindowRecord& record, QWidget* parent) {
  WindowHandle handle = record.handle;
  auto* bar = new QScrollBar(
      (record.style & style::kScrollVertical) ? Qt::Vertical : Qt::Horizontal, parent);
  // Like the system's scroll bars, this one reports and lets its owner move it: line and page
  // actions are undone before the owner hears of them.
  QObject::connect(bar, &QScrollBar::actionTriggered, bar, [handle, bar](int action) {
    ScrollCommand command;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        command = ScrollCommand::LineUp;
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        command = ScrollCommand::LineDown;
        break;
      case QAbstractSlider::SliderPageStepSub:
        command = ScrollCommand::PageUp;
        break;
      case QAbstractSlider::SliderPageStepAdd:
        command = ScrollCommand::PageDown;
        break;
      case QAbstractSlider::SliderMove:
        // While dragging, the new position is in sliderPosition and value may still lag behind.
        // The move is not undone, so the thumb follows the pointer.
        Scrolled(handle, bar->sliderPosition(), ScrollCommand::SliderTrack);
        return;
      default:
        return;
    }
    // Must come before the report. With value 40, a line down has set sliderPosition to 41; this
    // puts it back to 40 and the owner hears LineDown at 40. If the owner then calls
    // SetScrollPosition with 41, the bar stays at 41; undoing after the report would discard that
    // move.
    bar->setSliderPosition(bar->value());
    Scrolled(handle, bar->value(), command);
  });
  // The end of a drag gives two reports in this order: the final position, then EndScroll. The
  // position is read again for the second, so it reflects a move made by the owner while handling
  // the first.
  QObject::connect(bar, &QScrollBar::sliderReleased, bar, [handle, bar] {
    Scrolled(handle, bar->sliderPosition(), ScrollCommand::SliderPosition);
    Scrolled(handle, bar->sliderPosition(), ScrollCommand::EndScroll);
  });
  return bar;
}

QWidget* MakeEditor(WindowRecord& record, QWidget* parent) {
  WindowHandle handle = record.handle;
  if (record.control == ControlClass::EntryField) {
    auto* field = new QLineEdit(parent);
    field->setReadOnly(record.style & style::kEntryReadOnly);
    field->setFrame(record.style & style::kEntryMargin);
    if (record.style & style::kEntryUnreadable)
      field->setEchoMode(QLineEdit::Password);
    if (record.style & style::kEntryRightAligned)
      field->setAlignment(Qt::AlignRight);
    // textChanged also fires when the program sets the text, so SetControlText leads to a
    // kEntryChanged notice before it returns if the text differs.
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [handle] { Notify(handle, notice::kEntryChanged); });
    return field;
  }
  auto* edit = new QPlainTextEdit(parent);
  edit->setReadOnly(record.style & style::kEditReadOnly);
  edit->setLineWrapMode((record.style & style::kEditWordWrap) ? QPlainTextEdit::WidgetWidth
                                                              : QPlainTextEdit::NoWrap);
  edit->setFrameShape((record.style & style::kEditBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
  edit->setVerticalScrollBarPolicy(
      (record.style & style::kEditVerticalScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy((record.style & style::kEditHorizontalScroll)
                                         ? Qt::ScrollBarAsNeeded
                                         : Qt::ScrollBarAlwaysOff);
  // Multi-line editors report changes with the same notice code as entry fields; the owner tells
  // them apart by the control's id or handle.
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                   [handle] { Notify(handle, notice::kEntryChanged); });
  return edit;
}

// Finds the control's widget and checks its type in one step. The result is null for an unknown
// handle, a window that is not a control, a control without a widget, or a widget of another type,
// so the operations below need no separate check of the control class. T has to be a Qt class: the
// subclasses above carry no meta-object of their own and are matched through their Qt base.
template <typename T>
T* WidgetAs(WindowHandle handle) {
  WindowRecord* record = Find(handle);
  if (record == nullptr || record->kind != WindowKind::Control)
    return nullptr;
  return qobject_cast<T*>(record->widget.data());
}

// Formats a date in the order and with the separator of the country settings, using two digits for
// the year. 5 March 2024 with a dot as separator becomes 05.03.24, 24.03.05 or 03.05.24, depending
// on the order.
QString DateText(const CalendarDate& date) {
  nls::CountryInfo country = nls::QueryCountryInfo();
  char buffer[16];
  unsigned y = date.year % 100, m = date.month, d = date.day;
  char sep = country.dateSeparator;
  switch (country.dateOrder) {
    case nls::DateOrder::DayMonthYear:
      std::snprintf(buffer, sizeof buffer, "%02u%c%02u%c%02u", d, sep, m, sep, y);
      break;
    case nls::DateOrder::YearMonthDay:
      std::snprintf(buffer, sizeof buffer, "%02u%c%02u%c%02u", y, sep, m, sep, d);
      break;
    default:
      std::snprintf(buffer, sizeof buffer, "%02u%c%02u%c%02u", m, sep, d, sep, y);
      break;
  }
  return ToQt(buffer);
}

}  // namespace

// Builds the widget from the handle, class and style in the record, which must be filled in
// beforehand. The text is not applied here; that is the task of SetControlText. ControlClass::User
// has no widget of its own and gives null, which the caller has to expect.
QWidget* MakeControlWidget(WindowRecord& record, QWidget* parent,
                           const std::vector<std::uint8_t>& imageData) {
  QWidget* widget = nullptr;
  switch (record.control) {
    case ControlClass::Static: {
      auto* label = new QLabel(parent);
      // By default a QLabel guesses the format, and text that looks like HTML would be rendered as
      // markup.
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(StaticAlignment(record.style));
      label->setWordWrap(record.style & style::kTextWordBreak);
      widget = label;
      break;
    }
    case ControlClass::GroupBox:
      widget = new QGroupBox(parent);
      break;
    case ControlClass::Frame: {
      auto* frame = new QFrame(parent);
      frame->setFrameStyle(QFrame::Box | QFrame::Plain);
      widget = frame;
      break;
    }
    case ControlClass::Icon:
    case ControlClass::Bitmap: {
      auto* label = new QLabel(parent);
      label->setAlignment(record.control == ControlClass::Icon ? Qt::AlignCenter
                                                               : Qt::AlignLeft | Qt::AlignBottom);
      label->setPixmap(PixmapOf(imageData));
      widget = label;
      break;
    }
    case ControlClass::EntryField:
    case ControlClass::MultiLineEdit:
      widget = MakeEditor(record, parent);
      break;
    case ControlClass::PushButton:
    case ControlClass::CheckBox:
    case ControlClass::ThreeState:
    case ControlClass::RadioButton:
      widget = MakeButton(record, parent);
      break;
    case ControlClass::ListBox:
    case ControlClass::DropDownList:
    case ControlClass::ComboBox:
    case ControlClass::Container:
      widget = MakeListLike(record, parent);
      break;
    case ControlClass::ScrollBar:
      widget = MakeScrollBar(record, parent);
      break;
    case ControlClass::SpinButton: {
      auto* spin = new SpinWidget(record.handle, parent);
      // Replaces Qt's default range of 0 to 99 until SetSpinLimits is called. It is set before the
      // signal is connected, so creation sends no notice.
      spin->setRange(0, 0x7FFFFFFF);
      spin->setReadOnly(record.style & style::kSpinReadOnly);
      if (record.style & style::kSpinRightAligned)
        spin->setAlignment(Qt::AlignRight);
      WindowHandle handle = record.handle;
      QObject::connect(spin, &QSpinBox::valueChanged, spin,
                       [handle] { Notify(handle, notice::kSpinChanged); });
      widget = spin;
      break;
    }
    case ControlClass::User:
      return nullptr;
  }
  // Takes away just the Tab part of the focus policy, so a control without the tab stop style can
  // still get the focus by a click if its widget allows that. Widgets that do not accept Tab, such
  // as labels, are left as they are. The widget is not null here because the User case has
  // returned.
  if (!(record.style & style::kTabStop) && (widget->focusPolicy() & Qt::TabFocus)) {
    widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(widget->focusPolicy() & ~Qt::TabFocus));
  }
  return widget;
}

void SetControlText(WindowRecord& record, std::string_view text) {
  // Stored first and for every class, so the text can be read back even when there is no widget or
  // the widget does not show it, as with icons and list boxes.
  record.text.assign(text);
  QWidget* widget = record.widget;
  if (widget == nullptr)
    return;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    // Icon and Bitmap controls are labels too, and setText on them would remove the picture, so
    // their text stays in the record.
    if (record.control == ControlClass::Static)
      label->setText(StaticText(record, text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // Buttons and group boxes go through the mnemonic conversion, while the editable widgets below
    // get their text unchanged by it.
    button->setText(ToQtMnemonic(text));
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(ToQtMnemonic(text));
  } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    field->setText(ToQt(text));
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    edit->setPlainText(ToQt(text));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // The shown text of a drop-down list comes from its selected item, so it is changed with
    // SelectListItem and not here.
    if (combo->isEditable())
      combo->setEditText(ToQt(text));
  } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    // Text that is not a number converts to 0, and Qt then clamps the value to the limits: with
    // limits 5 to 10, such text sets 5.
    spin->setValue(ToQt(text).toInt());
  }
}

// Widgets the user can change are read directly, since typing does not update record.text. The
// other kinds answer with the text last stored by SetControlText.
std::string ControlText(const WindowRecord& record) {
  QWidget* widget = record.widget;
  if (widget == nullptr)
    return record.text;
  if (auto* field = qobject_cast<QLineEdit*>(widget))
    return FromQt(field->text());
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
    return FromQt(edit->toPlainText());
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    if (combo->isEditable())
      return FromQt(combo->currentText());
    // A drop-down list returns the stored bytes of its selected item, exactly as they were
    // inserted, or an empty string when nothing is selected.
    int index = combo->currentIndex();
    return index < 0 ? std::string()
                     : combo->itemData(index, kBytesRole).toByteArray().toStdString();
  }
  if (auto* spin = qobject_cast<QSpinBox*>(widget))
    return FromQt(spin->text());
  return record.text;
}

// Turns a focus change into the notice for the control's class; a nonzero p2 means the focus was
// gained. Classes not listed in the switch send nothing. The record must not be used after Notify,
// because the owner may destroy the control while handling it.
MessageResult DefaultControlProc(WindowRecord& record, MessageId message, Param /*p1*/, Param p2) {
  MarkDefaulted(record.handle, message, p2);
  if (message == msg::kSetFocus) {
    bool gained = p2 != 0;
    switch (record.control) {
      case ControlClass::EntryField:
      case ControlClass::MultiLineEdit:
        Notify(record.handle, gained ? notice::kEntrySetFocus : notice::kEntryKillFocus);
        break;
      case ControlClass::ListBox:
        Notify(record.handle, gained ? notice::kListSetFocus : notice::kListKillFocus);
        break;
      default:
        break;
    }
  }
  return 0;
}

MessageResult ControlBaseProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  return DefaultWindowProc(window, message, p1, p2);
}

// Splits radio buttons into exclusive groups; without them Qt would treat all radio buttons under
// one parent as a single group. The order of `controls` matters. Given radio A with kGroup, radio
// B, a check box without kGroup, radio C and radio D with kGroup, the result is A, B, C in one
// group and D in another.
void GroupRadioButtons(const std::vector<WindowHandle>& controls) {
  QButtonGroup* group = nullptr;
  for (WindowHandle handle : controls) {
    WindowRecord* record = Find(handle);
    if (record == nullptr)
      continue;
    // Another kind of control ends the running group if it carries kGroup, and otherwise does not
    // interrupt it.
    if (record->control != ControlClass::RadioButton) {
      if (record->style & style::kGroup)
        group = nullptr;
      continue;
    }
    auto* radio = qobject_cast<QRadioButton*>(record->widget.data());
    if (radio == nullptr)
      continue;
    if (group == nullptr || (record->style & style::kGroup)) {
      // The group belongs to the buttons' parent widget and is deleted with it. A QButtonGroup is
      // exclusive by default.
      group = new QButtonGroup(radio->parentWidget());
    }
    group->addButton(radio);
  }
}

}  // namespace detail

using namespace detail;

// User is also the answer for an unknown handle and for a window that is not a control, so it does
// not prove that the control exists.
ControlClass ControlClassOf(WindowHandle control) {
  WindowRecord* record = Find(control);
  return record != nullptr && record->kind == WindowKind::Control ? record->control
                                                                  : ControlClass::User;
}

Error SetCheckState(WindowHandle button, int state) {
  auto* box = WidgetAs<QAbstractButton>(button);
  // Push buttons are QAbstractButtons as well but are not checkable here, so they are turned away.
  if (box == nullptr || !box->isCheckable())
    return Error::InvalidHandle;
  if (auto* check = qobject_cast<QCheckBox*>(box)) {
    // State 2 gives the third state if the box has one. On a two-state box it counts as checked,
    // like any other nonzero value.
    check->setCheckState(state == 2 && check->isTristate() ? Qt::PartiallyChecked
                         : state != 0                      ? Qt::Checked
                                                           : Qt::Unchecked);
  } else {
    box->setChecked(state != 0);
  }
  return Error::None;
}

// Returns 0 for unchecked, 1 for checked and 2 for the third state, the same numbers SetCheckState
// takes. An invalid handle also gives 0.
int CheckStateOf(WindowHandle button) {
  auto* box = WidgetAs<QAbstractButton>(button);
  if (box == nullptr)
    return 0;
  if (auto* check = qobject_cast<QCheckBox*>(box)) {
    switch (check->checkState()) {
      case Qt::Checked:
        return 1;
      case Qt::PartiallyChecked:
        return 2;
      default:
        return 0;
    }
  }
  return box->isChecked() ? 1 : 0;
}

Error SetDefaultEmphasis(WindowHandle button, bool on) {
  auto* push = WidgetAs<QPushButton>(button);
  if (push == nullptr)
    return Error::InvalidHandle;
  // Find needs no null check because WidgetAs has just found the same record. Record and widget
  // are changed together, so that HasDefaultEmphasis agrees with what is shown.
  Find(button)->defaultEmphasis = on;
  push->setDefault(on);
  return Error::None;
}

bool HasDefaultEmphasis(WindowHandle button) {
  WindowRecord* record = Find(button);
  return record != nullptr && record->defaultEmphasis;
}

Error SetTextLimit(WindowHandle field, std::uint32_t maxBytes) {
  if (auto* line = WidgetAs<QLineEdit>(field)) {
    // Capped at 32767, Qt's default maximum length, so that a huge limit cannot turn negative in
    // the cast to int. Qt cuts off text already in the field that exceeds the new limit.
    line->setMaxLength(static_cast<int>(std::min<std::uint32_t>(maxBytes, 32767)));
    return Error::None;
  }
  if (auto* combo = WidgetAs<QComboBox>(field); combo != nullptr && combo->lineEdit() != nullptr) {
    combo->lineEdit()->setMaxLength(static_cast<int>(std::min<std::uint32_t>(maxBytes, 32767)));
    return Error::None;
  }
  return WidgetAs<QPlainTextEdit>(field) != nullptr ? Error::None : Error::InvalidHandle;
}

Error SetReadOnly(WindowHandle field, bool readOnly) {
  if (auto* line = WidgetAs<QLineEdit>(field)) {
    line->setReadOnly(readOnly);
  } else if (auto* edit = WidgetAs<QPlainTextEdit>(field)) {
    edit->setReadOnly(readOnly);
  } else if (auto* spin = WidgetAs<QSpinBox>(field)) {
    spin->setReadOnly(readOnly);
  } else {
    return Error::InvalidHandle;
  }
  return Error::None;
}

bool IsReadOnly(WindowHandle field) {
  if (auto* line = WidgetAs<QLineEdit>(field))
    return line->isReadOnly();
  if (auto* edit = WidgetAs<QPlainTextEdit>(field))
    return edit->isReadOnly();
  if (auto* spin = WidgetAs<QSpinBox>(field))
    return spin->isReadOnly();
  return false;
}

Error SelectText(WindowHandle field, std::uint32_t first, std::uint32_t last) {
  // Callers give offsets in bytes, while Qt counts UTF-16 units. The bytes before the offset are
  // converted and the length of the result is the position: if the first character takes two bytes
  // and becomes one unit, offset 3 gives position 2. Offsets past the end are cut to the text
  // length, so a very large `last` selects to the end.
  auto toChars = [](const std::string& bytes, std::uint32_t offset) {
    return static_cast<int>(
        ToQt(std::string_view(bytes).substr(0, std::min<std::size_t>(offset, bytes.size())))
            .size());
  };
  WindowRecord* record = Find(field);
  if (auto* line = WidgetAs<QLineEdit>(field)) {
    std::string text = ControlText(*record);
    int start = toChars(text, first), end = toChars(text, last);
    // Equal offsets place the cursor without a selection; setCursorPosition also removes an
    // earlier one.
    if (start == end) {
      line->setCursorPosition(start);
    } else {
      // If `last` lies before `first` the length is negative, which QLineEdit accepts as a
      // selection running backwards.
      line->setSelection(start, end - start);
    }
    return Error::None;
  }
  if (auto* edit = WidgetAs<QPlainTextEdit>(field)) {
    std::string text = ControlText(*record);
    QTextCursor cursor = edit->textCursor();
    // The first call moves cursor and anchor together, and the second leaves the anchor behind,
    // which creates the selection. The cursor is a copy and takes effect with setTextCursor.
    cursor.setPosition(toChars(text, first));
    cursor.setPosition(toChars(text, last), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
    return Error::None;
  }
  return Error::InvalidHandle;
}

// Works on multi-line editors. The selection is copied, or the whole text when nothing is
// selected.
Error CopyToClipboard(WindowHandle edit) {
  auto* widget = WidgetAs<QPlainTextEdit>(edit);
  if (widget == nullptr)
    return Error::InvalidHandle;
  QString text = widget->textCursor().selectedText();
  if (text.isEmpty())
    text = widget->toPlainText();
  // selectedText separates lines with U+2029 and not with a newline, which other programs would
  // not take for a line break. Text from toPlainText already has newlines and passes unchanged.
  text.replace(QChar::ParagraphSeparator, u'\n');
  QApplication::clipboard()->setText(text);
  return Error::None;
}

// ---- lists ---------------------------------------------------------------------------------

namespace {

// The list part of a list box or combination box, seen the same way.
struct ListView {
  // At most one of the two pointers is set, depending on the widget behind the handle. Both are
  // null when the handle is not a list.
  QListWidget* list = nullptr;
  QComboBox* combo = nullptr;

  explicit ListView(WindowHandle handle)
      : list(WidgetAs<QListWidget>(handle)), combo(WidgetAs<QComboBox>(handle)) {}
  bool valid() const { return list != nullptr || combo != nullptr; }
  // This and the accessors below need valid() to be true, and those taking an index need it in
  // range, since a QListWidget returns a null item otherwise. The operations below check both
  // before calling them.
  int count() const { return list != nullptr ? list->count() : combo->count(); }
  QVariant data(int index, int role) const {
    return list != nullptr ? list->item(index)->data(role) : combo->itemData(index, role);
  }
  void setData(int index, int role, const QVariant& value) const {
    if (list != nullptr) {
      list->item(index)->setData(role, value);
    } else {
      combo->setItemData(index, value, role);
    }
  }
  std::string bytes(int index) const { return data(index, kBytesRole).toByteArray().toStdString(); }
};

// Makes a deep copy, so the item does not depend on the caller's buffer.
QByteArray Bytes(std::string_view text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  // UpperCase works in place, so both texts are copied first. Texts of different byte length have
  // already been ruled out above.
  std::string upperA(a), upperB(b);
  platform::nls::UpperCase(upperA);
  platform::nls::UpperCase(upperB);
  return upperA == upperB;
}

}  // namespace

int InsertListItem(WindowHandle list, int position, std::string_view text) {
  ListView view(list);
  if (!view.valid())
    return kNoItem;
  int count = view.count();
  int index = position;
  // The sorted positions look for the first item that belongs after the new one, comparing bytes
  // and therefore case. With A and C in the list, B goes to index 1 in ascending order; an equal
  // item goes after those already there. The result is sorted only if the list already was in that
  // order.
  if (position == kInsertSortedAscending || position == kInsertSortedDescending) {
    index = 0;
    while (index < count) {
      std::string existing = view.bytes(index);
      bool before = position == kInsertSortedAscending ? std::string_view(text) < existing
                                                       : std::string_view(text) > existing;
      if (before)
        break;
      ++index;
    }
  } else if (position < 0 || position > count) {
    // Other negative positions and those past the end append the item.
    index = count;
  }
  QString shown = ToQt(text);
  if (view.list != nullptr) {
    auto* item = new QListWidgetItem(shown);
    view.list->insertItem(index, item);
  } else {
    QSignalBlocker quiet(view.combo);  // inserting into an empty combo box is no selection
    view.combo->insertItem(index, shown);
    // Qt selects the first item inserted into an empty box that is not editable. An earlier
    // selection at or behind the insertion point has moved up by one, so a current index equal to
    // the new one means Qt made that selection itself, and it is taken back.
    if (view.combo->isEditable() || view.combo->currentIndex() == index) {
      view.combo->setCurrentIndex(-1);
    }
  }
  // The bytes role has to be set along with the shown text, as reading, sorting and searching all
  // use it. The data role starts at 0 until SetListItemData is called.
  view.setData(index, kBytesRole, Bytes(text));
  view.setData(index, kDataRole, QVariant::fromValue<qulonglong>(0));
  return index;
}

// An invalid handle is reported as InvalidParameter here, like a bad index. Signals are not
// blocked, so the owner can get a selection notice if the selected item is removed.
Error DeleteListItem(WindowHandle list, int index) {
  ListView view(list);
  if (!view.valid() || index < 0 || index >= view.count())
    return Error::InvalidParameter;
  if (view.list != nullptr) {
    // takeItem removes the item from the list and hands its ownership to the caller, hence the
    // delete.
    delete view.list->takeItem(index);
  } else {
    view.combo->removeItem(index);
  }
  return Error::None;
}

Error ClearList(WindowHandle list) {
  ListView view(list);
  if (!view.valid())
    return Error::InvalidHandle;
  if (view.list != nullptr) {
    // Emptying the list would otherwise send the owner a selection notice while the items are
    // being removed.
    QSignalBlocker quiet(view.list);
    view.list->clear();
  } else {
    QSignalBlocker quiet(view.combo);
    view.combo->clear();
  }
  return Error::None;
}

int ListItemCount(WindowHandle list) {
  ListView view(list);
  return view.valid() ? view.count() : 0;
}

// nullopt means there is no such item; an item with empty text gives an empty string.
std::optional<std::string> ListItemText(WindowHandle list, int index) {
  ListView view(list);
  if (!view.valid() || index < 0 || index >= view.count())
    return std::nullopt;
  return view.bytes(index);
}

Error SetListItemText(WindowHandle list, int index, std::string_view text) {
  ListView view(list);
  if (!view.valid() || index < 0 || index >= view.count())
    return Error::InvalidParameter;
  if (view.list != nullptr) {
    view.list->item(index)->setText(ToQt(text));
  } else {
    view.combo->setItemText(index, ToQt(text));
  }
  // The shown text and the stored bytes have to change together, or ListItemText and FindListItem
  // would go on using the old text. The item keeps its place and its data, even in a sorted list.
  view.setData(index, kBytesRole, Bytes(text));
  return Error::None;
}

Error SetListItemData(WindowHandle list, int index, Param data) {
  ListView view(list);
  if (!view.valid() || index < 0 || index >= view.count())
    return Error::InvalidParameter;
  view.setData(index, kDataRole, QVariant::fromValue<qulonglong>(data));
  return Error::None;
}

Param ListItemData(WindowHandle list, int index) {
  ListView view(list);
  if (!view.valid() || index < 0 || index >= view.count())
    return 0;
  return static_cast<Param>(view.data(index, kDataRole).toULongLong());
}

Error SelectListItem(WindowHandle list, int index, bool select) {
  ListView view(list);
  if (!view.valid())
    return Error::InvalidHandle;
  // kNoItem with `select` false clears the whole selection. It is handled before the range check,
  // which would reject it.
  if (index == kNoItem && !select) {
    if (view.list != nullptr) {
      view.list->clearSelection();
    } else {
      view.combo->setCurrentIndex(-1);
    }
    return Error::None;
  }
  if (index < 0 || index >= view.count())
    return Error::InvalidParameter;
  if (view.combo != nullptr) {
    if (select)
      view.combo->setCurrentIndex(index);
    return Error::None;
  }
  QListWidgetItem* item = view.list->item(index);
  // In single selection the item also becomes the current one, so that arrow keys and Enter
  // continue from it. In the other modes setCurrentItem could alter the selection of other items,
  // so the item's own state alone is set.
  if (select && view.list->selectionMode() == QAbstractItemView::SingleSelection) {
    view.list->setCurrentItem(item);
  }
  item->setSelected(select);
  return Error::None;
}

// Walks through the selection when each result is passed back as `after`. With items 1 and 4
// selected, -1 gives 1, 1 gives 4 and 4 gives kNoItem. A combination box has at most one selected
// item.
int NextSelectedItem(WindowHandle list, int after) {
  ListView view(list);
  if (!view.valid())
    return kNoItem;
  if (view.combo != nullptr) {
    int current = view.combo->currentIndex();
    return current > after ? current : kNoItem;
  }
  for (int i = std::max(after + 1, 0); i < view.list->count(); ++i) {
    if (view.list->item(i)->isSelected())
      return i;
  }
  return kNoItem;
}

// Searches from the item behind `after` to the end without wrapping round, ignoring case.
int FindListItem(WindowHandle list, std::string_view text, ListMatch match, int after) {
  ListView view(list);
  if (!view.valid())
    return kNoItem;
  for (int i = std::max(after + 1, 0); i < view.count(); ++i) {
    std::string item = view.bytes(i);
    std::string_view compared = item;
    // The item is cut to the length of the search text, so "ab" finds "ABC". A shorter item stays
    // shorter and fails the length comparison. An empty prefix matches the first item looked at.
    if (match == ListMatch::Prefix)
      compared = compared.substr(0, text.size());
    if (SameIgnoringCase(compared, text))
      return i;
  }
  return kNoItem;
}

Error SetTopListItem(WindowHandle list, int index) {
  auto* widget = WidgetAs<QListWidget>(list);
  if (widget == nullptr)
    return Error::InvalidHandle;
  if (index < 0 || index >= widget->count())
    return Error::InvalidParameter;
  widget->scrollToItem(widget->item(index), QAbstractItemView::PositionAtTop);
  return Error::None;
}

Error SuspendDrawing(WindowHandle control, bool suspend) {
  WindowRecord* record = Find(control);
  if (record == nullptr || record->widget == nullptr)
    return Error::InvalidHandle;
  // Calls are not counted: one resume ends the suspension however many calls started it, and Qt
  // then repaints the widget.
  record->widget->setUpdatesEnabled(!suspend);
  return Error::None;
}

// ---- scroll bars and spin buttons ----------------------------------------------------------

Error SetScrollRange(WindowHandle bar, int position, int first, int last) {
  auto* widget = WidgetAs<QScrollBar>(bar);
  if (widget == nullptr)
    return Error::InvalidHandle;
  // A change made by the program must not look like scrolling by the user, so the bar's signals
  // are held back.
  QSignalBlocker quiet(widget);
  // The ends may be given in either order. The range has to be set before the value, because Qt
  // clamps the value to the current range: moving from 0..10 to 0..100 with position 50 would
  // otherwise stop at 10.
  widget->setRange(std::min(first, last), std::max(first, last));
  widget->setValue(position);
  return Error::None;
}

Error SetScrollPosition(WindowHandle bar, int position) {
  auto* widget = WidgetAs<QScrollBar>(bar);
  if (widget == nullptr)
    return Error::InvalidHandle;
  QSignalBlocker quiet(widget);
  widget->setValue(position);
  return Error::None;
}

int ScrollPositionOf(WindowHandle bar) {
  auto* widget = WidgetAs<QScrollBar>(bar);
  return widget != nullptr ? widget->value() : 0;
}

Error SetScrollThumbSize(WindowHandle bar, int visible, int total) {
  auto* widget = WidgetAs<QScrollBar>(bar);
  if (widget == nullptr)
    return Error::InvalidHandle;
  // Together with the test for total > visible below, this keeps the divisor positive.
  if (visible < 1 || total < 1)
    return Error::InvalidParameter;
  // Qt sizes the slider by page step against the range; one page is what is visible.
  int range = widget->maximum() - widget->minimum();
  // Qt draws the thumb as page / (range + page) of the track, and solving that for visible / total
  // gives this formula. With range 200, visible 10 and total 50 the page is 200 * 10 / 40 = 50,
  // and 50 / 250 is the wanted fifth. The product is computed in long long because it can exceed
  // an int. The result depends on the current range, so this has to be called again after
  // SetScrollRange changes it.
  int page = total > visible && range > 0
                 ? static_cast<int>(static_cast<long long>(range) * visible / (total - visible))
                 : std::max(range, 1);
  // The division can round down to 0, as with range 5, visible 1 and total 100.
  widget->setPageStep(std::max(page, 1));
  return Error::None;
}

Error SetSpinLimits(WindowHandle spin, int low, int high) {
  auto* widget = WidgetAs<QSpinBox>(spin);
  if (widget == nullptr)
    return Error::InvalidHandle;
  // The limits may come in either order. Unlike with scroll bars, signals stay on: if the value is
  // 50 and the limits become 1 to 10, Qt moves it to 10 and the owner gets kSpinChanged.
  widget->setRange(std::min(low, high), std::max(low, high));
  return Error::None;
}

Error SetSpinValue(WindowHandle spin, int value) {
  auto* widget = WidgetAs<QSpinBox>(spin);
  if (widget == nullptr)
    return Error::InvalidHandle;
  // Qt clamps the value to the limits, so they should be set first. A value that changes is
  // reported to the owner with kSpinChanged.
  widget->setValue(value);
  return Error::None;
}

int SpinValueOf(WindowHandle spin) {
  auto* widget = WidgetAs<QSpinBox>(spin);
  return widget != nullptr ? widget->value() : 0;
}

// ---- container -----------------------------------------------------------------------------

Error SetContainerColumns(WindowHandle container, const std::vector<ContainerColumn>& columns) {
  auto* tree = WidgetAs<QTreeWidget>(container);
  if (tree == nullptr)
    return Error::InvalidHandle;
  if (columns.empty())
    return Error::InvalidParameter;
  // setHeaderLabels can add columns but does not remove surplus ones, so the count is set
  // explicitly first.
  tree->setColumnCount(static_cast<int>(columns.size()));
  QStringList titles;
  for (const ContainerColumn& column : columns)
    titles << ToQt(column.title);
  tree->setHeaderLabels(titles);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    // A width of 0 or less leaves the column as wide as it is.
    if (columns[i].width > 0)
      tree->setColumnWidth(i, columns[i].width);
  }
  tree->headerItem()->setData(0, kDataRole, static_cast<int>(columns.size()));
  return Error::None;
}

int AddContainerRow(WindowHandle container, const std::vector<ContainerCell>& cells, Param data) {
  auto* tree = WidgetAs<QTreeWidget>(container);
  if (tree == nullptr)
    return kNoItem;
  auto* item = new QTreeWidgetItem();
  // Cells beyond the last column are dropped and missing ones stay blank, so SetContainerColumns
  // has to come before the rows; until then there is one column.
  for (int i = 0; i < tree->columnCount() && i < static_cast<int>(cells.size()); ++i) {
    const ContainerCell& cell = cells[static_cast<std::size_t>(i)];
    if (const auto* text = std::get_if<std::string>(&cell)) {
      item->setText(i, ToQt(*text));
      item->setData(i, kBytesRole, Bytes(*text));
    } else {
      // A date is stored as its formatted text, so ContainerCellText returns, for example,
      // 05.03.24 and the date itself cannot be read back. Later changes to the country settings do
      // not affect rows already added.
      QString shown = DateText(std::get<CalendarDate>(cell));
      item->setText(i, shown);
      item->setData(i, kBytesRole, Bytes(FromQt(shown)));
    }
  }
  item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
  // The tree takes ownership of the item. It is appended, so its index is the last one.
  tree->addTopLevelItem(item);
  return tree->topLevelItemCount() - 1;
}

Error ClearContainer(WindowHandle container) {
  auto* tree = WidgetAs<QTreeWidget>(container);
  if (tree == nullptr)
    return Error::InvalidHandle;
  // Removing a selected row would otherwise send the owner kContainerSelected. Columns and titles
  // are kept.
  QSignalBlocker quiet(tree);
  tree->clear();
  return Error::None;
}

int ContainerRowCount(WindowHandle container) {
  auto* tree = WidgetAs<QTreeWidget>(container);
  return tree != nullptr ? tree->topLevelItemCount() : 0;
}

std::optional<std::string> ContainerCellText(WindowHandle container, int row, int column) {
  auto* tree = WidgetAs<QTreeWidget>(container);
  if (tree == nullptr || row < 0 || row >= tree->topLevelItemCount() || column < 0 ||
      column >= tree->columnCount()) {
    // A bad row or column gives nullopt, while a cell that was not filled in by AddContainerRow
    // gives an empty string.
    return std::nullopt;
  }
  return tree->topLevelItem(row)->data(column, kBytesRole).toByteArray().toStdString();
}

Param ContainerRowData(WindowHandle container, int row) {
  auto* tree = WidgetAs<QTreeWidget>(container);
  if (tree == nullptr || row < 0 || row >= tree->topLevelItemCount())
    return 0;
  return static_cast<Param>(tree->topLevelItem(row)->data(0, kDataRole).toULongLong());
}

int SelectedContainerRow(WindowHandle container) {
  auto* tree = WidgetAs<QTreeWidget>(container);
  if (tree == nullptr)
    return kNoItem;
  QList<QTreeWidgetItem*> selected = tree->selectedItems();
  // The container allows a single selection, so the first entry is the whole selection.
  return selected.isEmpty() ? kNoItem : tree->indexOfTopLevelItem(selected.front());
}

Error SelectContainerRow(WindowHandle container, int row) {
  auto* tree = WidgetAs<QTreeWidget>(container);
  if (tree == nullptr)
    return Error::InvalidHandle;
  if (row < 0 || row >= tree->topLevelItemCount())
    return Error::InvalidParameter;
  // In single selection mode this also selects the row, and the owner gets kContainerSelected if
  // the selection changes.
  tree->setCurrentItem(tree->topLevelItem(row));
  return Error::None;
}

Error SetControlImage(WindowHandle field, const std::vector<std::uint8_t>& encodedImage) {
  // The control class is checked here because Static controls are QLabels too and must not take a
  // picture.
  WindowRecord* record = Find(field);
  if (record == nullptr ||
      (record->control != ControlClass::Icon && record->control != ControlClass::Bitmap)) {
    return Error::InvalidHandle;
  }
  auto* label = qobject_cast<QLabel*>(record->widget.data());
  if (label == nullptr)
    return Error::InvalidHandle;
  // The picture is decoded before the label is touched, so unusable data leaves the old one in
  // place.
  QPixmap pixmap = PixmapOf(encodedImage);
  if (pixmap.isNull())
    return Error::InvalidData;
  label->setPixmap(pixmap);
  return Error::None;
}

}  // namespace platform::win
