/*
 * Acts on the layer's windows as a user would, by driving the Qt widgets behind the handles. A
 * call looks up the window's record, checks that its widget fits the action and then works on that
 * widget directly. Key presses take a longer way: they are turned into Qt key events and sent at
 * once, so they pass the event router and the window procedure like real ones. Handlers run inside
 * these calls and may change or destroy windows, which is why SendKey and ChooseMenuItem look
 * things up a second time.
 */
#include "platform/win/user_actions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "registry.h"
#include "text_codec.h"

namespace platform::win {
namespace {

// An unknown handle, a record without a widget and a widget of another type all give nullptr, so
// callers report the three cases alike as InvalidHandle.
template <typename T>
T* WidgetOf(WindowHandle window) {
  detail::WindowRecord* record = detail::Find(window);
  return record != nullptr ? qobject_cast<T*>(record->widget.data()) : nullptr;
}

// Zero means that there is no key to press; PressKey turns it into InvalidParameter.
int QtKeyOf(VirtualKey key) {
  switch (key) {
    case VirtualKey::Backspace:
      return Qt::Key_Backspace;
    case VirtualKey::Tab:
      return Qt::Key_Tab;
    case VirtualKey::BackTab:
      return Qt::Key_Backtab;
    case VirtualKey::NewLine:
      return Qt::Key_Return;
    case VirtualKey::Enter:
      return Qt::Key_Enter;
    case VirtualKey::Esc:
      return Qt::Key_Escape;
    case VirtualKey::Space:
      return Qt::Key_Space;
    case VirtualKey::PageUp:
      return Qt::Key_PageUp;
    case VirtualKey::PageDown:
      return Qt::Key_PageDown;
    case VirtualKey::End:
      return Qt::Key_End;
    case VirtualKey::Home:
      return Qt::Key_Home;
    case VirtualKey::Left:
      return Qt::Key_Left;
    case VirtualKey::Up:
      return Qt::Key_Up;
    case VirtualKey::Right:
      return Qt::Key_Right;
    case VirtualKey::Down:
      return Qt::Key_Down;
    case VirtualKey::Insert:
      return Qt::Key_Insert;
    case VirtualKey::Delete:
      return Qt::Key_Delete;
    case VirtualKey::Shift:
      return Qt::Key_Shift;
    case VirtualKey::Ctrl:
      return Qt::Key_Control;
    case VirtualKey::Alt:
      return Qt::Key_Alt;
    case VirtualKey::None:
      return 0;
    default:
      break;
  }
  // Values not listed above are taken as function keys, which must be consecutive in both
  // enumerations: F3 lies 2 after F1 and so gives Qt::Key_F1 + 2, which is Qt::Key_F3.
  return Qt::Key_F1 + (static_cast<int>(key) - static_cast<int>(VirtualKey::F1));
}

Qt::KeyboardModifiers QtModifiers(std::uint16_t modifiers) {
  Qt::KeyboardModifiers result = Qt::NoModifier;
  if (modifiers & key::kShift)
    result |= Qt::ShiftModifier;
  if (modifiers & key::kCtrl)
    result |= Qt::ControlModifier;
  if (modifiers & key::kAlt)
    result |= Qt::AltModifier;
  return result;
}

// The widget that takes keys for the window: the focused one when it lies inside the window.
QWidget* KeyTarget(WindowHandle window) {
  detail::WindowRecord* record = detail::Find(window);
  if (record == nullptr || record->widget == nullptr)
    return nullptr;
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && (focus == record->widget || record->widget->isAncestorOf(focus))) {
    return focus;
  }
  return record->widget;
}

Error SendKey(WindowHandle window, int qtKey, const QString& text, std::uint16_t modifiers) {
  QWidget* target = KeyTarget(window);
  if (target == nullptr)
    return Error::InvalidHandle;
  QKeyEvent press(QEvent::KeyPress, qtKey, QtModifiers(modifiers), text);
  QCoreApplication::sendEvent(target, &press);
  // Handling the press may have closed the window or moved the focus, so the target is looked up
  // again. The release goes to the widget that has the focus now; if the window is gone, it is
  // left out and the call still succeeds.
  QWidget* releaseTarget = KeyTarget(window);
  if (releaseTarget != nullptr) {
    QKeyEvent release(QEvent::KeyRelease, qtKey, QtModifiers(modifiers), text);
    QCoreApplication::sendEvent(releaseTarget, &release);
  }
  return Error::None;
}

}  // namespace

// Qt ignores click() on a disabled button, and the result is Error::None in that case too.
Error ClickControl(WindowHandle button) {
  auto* widget = WidgetOf<QAbstractButton>(button);
  if (widget == nullptr)
    return Error::InvalidHandle;
  widget->click();
  return Error::None;
}

// Valid indexes run from 0 to count - 1, so with three items both -1 and 3 are refused. That also
// means the call cannot be used to clear a selection.
Error ChooseListItem(WindowHandle list, int index) {
  if (auto* widget = WidgetOf<QListWidget>(list)) {
    if (index < 0 || index >= widget->count())
      return Error::InvalidParameter;
    widget->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    return Error::None;
  }
  if (auto* combo = WidgetOf<QComboBox>(list)) {
    if (index < 0 || index >= combo->count())
      return Error::InvalidParameter;
    combo->setCurrentIndex(index);
    return Error::None;
  }
  return Error::InvalidHandle;
}

Error OpenListItem(WindowHandle list, int index) {
  auto* widget = WidgetOf<QListWidget>(list);
  if (widget == nullptr)
    return Error::InvalidHandle;
  if (index < 0 || index >= widget->count())
    return Error::InvalidParameter;
  widget->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  // Selecting a row sets off neither of these signals, so both are emitted by hand, the double
  // click first.
  emit widget->itemDoubleClicked(widget->item(index));
  emit widget->itemActivated(widget->item(index));
  return Error::None;
}

// The text goes in at the cursor and replaces a selection. No key events arise, so the window
// procedure gets no kChar messages for it. A combo box takes text only when it is editable, since
// otherwise it has no line edit.
Error TypeText(WindowHandle field, std::string_view text) {
  QString typed = detail::ToQt(text);
  if (auto* line = WidgetOf<QLineEdit>(field)) {
    line->insert(typed);
  } else if (auto* edit = WidgetOf<QPlainTextEdit>(field)) {
    edit->insertPlainText(typed);
  } else if (auto* combo = WidgetOf<QComboBox>(field); combo != nullptr && combo->lineEdit()) {
    combo->lineEdit()->insert(typed);
  } else {
    return Error::InvalidHandle;
  }
  return Error::None;
}

Error PressKey(WindowHandle window, VirtualKey key, std::uint16_t modifiers) {
  int qtKey = QtKeyOf(key);
  if (qtKey == 0)
    return Error::InvalidParameter;
  // These keys carry text as they do from a keyboard. Only the space is printable, so it is the
  // only one that TranslateKey reports as a character as well as a virtual key.
  QString text;
  if (key == VirtualKey::Space)
    text = QStringLiteral(" ");
  if (key == VirtualKey::NewLine || key == VirtualKey::Enter)
    text = QStringLiteral("\r");
  if (key == VirtualKey::Esc)
    text = QString(QChar(0x1B));
  if (key == VirtualKey::Tab)
    text = QStringLiteral("\t");
  return SendKey(window, qtKey, text, modifiers);
}

Error PressCharacter(WindowHandle window, char character, std::uint16_t modifiers) {
  QString text = detail::ToQt(std::string_view(&character, 1));
  // For Latin letters and digits Qt's key code equals the upper-case character: 'a' gives 0x41,
  // which is Qt::Key_A. For Ctrl and Alt combinations TranslateKey gets the letter back from this
  // code, as the event then has no text.
  int qtKey = text.isEmpty() ? 0 : text.at(0).toUpper().unicode();
  if (modifiers & (key::kCtrl | key::kAlt)) {
    // With Ctrl or Alt the key carries no text of its own, as on a keyboard.
    return SendKey(window, qtKey, QString(), modifiers);
  }
  return SendKey(window, qtKey, text, modifiers);
}

Error ChooseMenuItem(WindowHandle frame, std::uint16_t itemId) {
  detail::WindowRecord* record = detail::Find(frame);
  if (record == nullptr || !record->menu)
    return Error::InvalidHandle;
  detail::MenuState& menu = *record->menu;
  auto item = menu.items.find(itemId);
  if (item == menu.items.end() || item->second == nullptr)
    return Error::InvalidParameter;
  // The procedure hears of the menu first, as when a user opens it, and may now add, remove,
  // enable or disable items. The item is therefore looked up again, and AccessDenied stands for
  // one that is gone or disabled.
  SendToWindow(*menu.holder, msg::kInitMenu, menu.pulldownOf[itemId], 0);
  item = menu.items.find(itemId);
  if (item == menu.items.end() || item->second == nullptr || !item->second->isEnabled()) {
    return Error::AccessDenied;
  }
  item->second->trigger();
  return Error::None;
}

// The close event ends in the event router, which sends kClose and leaves the decision to the
// procedure. Error::None therefore says that closing was requested, not that the window is gone.
Error CloseByUser(WindowHandle window) {
  detail::WindowRecord* record = detail::Find(window);
  if (record == nullptr || record->widget == nullptr || !record->widget->isWindow()) {
    return Error::InvalidHandle;
  }
  record->widget->close();
  return Error::None;
}

}  // namespace platform::win
