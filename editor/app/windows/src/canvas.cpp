/*
 * Common base of the editor's dialog contents: it creates child controls from resource ids, texts
 * and dialog-unit rectangles, and routes push buttons to command. Set the size before adding
 * controls, since the bottom-up coordinates are converted with the current height. Control ids are
 * kept as object names, which the help lookup reads back. Text fields are tied to the code page,
 * both while input arrives and in a final check over all fields.
 */
#include "editor/windows/canvas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

#include "editor/user_records.h"
#include "editor/windows/editor_help.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/list_controls.h"
#include "editor/windows/message_box.h"
#include "editor/windows/qt_text.h"

namespace editor::app::windows {

Canvas::Canvas(ResourceId id, QWidget* parent) : QWidget(parent), id_(id) {
  setObjectName(ObjectName(id));
}

Canvas::~Canvas() = default;

bool Canvas::command(ResourceId) {
  return false;
}

// The result goes to whoever set dismisser_; without one the call does nothing.
void Canvas::dismiss(int result) {
  if (dismisser_)
    dismisser_(result);
}

// The decimal form matters: the help code converts the name back with toUInt to find the control's
// panel.
QString Canvas::ObjectName(ResourceId controlId) {
  return QString::number(controlId);
}

// Stops at the first editable field whose text has no code page form, focuses it and shows the
// warning, so one call reports one field. Read-only fields are skipped because the user could not
// correct them.
bool Canvas::textsHeld() {
  for (QLineEdit* field : findChildren<QLineEdit*>()) {
    if (!field->isReadOnly() && !ToCodePage(field->text())) {
      field->setFocus();
      refuseText();
      return false;
    }
  }
  return true;
}

void Canvas::refuseText() {
  ShowMessage(this, {Text(text_id::kWarning), Text(text_id::kTextNotInCodePage), MessageButtons::Ok,
                     MessageIcon::Warning});
}

void Canvas::setDialogSize(int width, int height) {
  setFixedSize(DialogUnitsRect::sizeToPixels(width, height));
}

void Canvas::place(QWidget* control, const DialogRect& rect) const {
  // Uses the height at the time of the call; resizing the canvas later does not move controls
  // already placed.
  control->setGeometry(DialogUnitsRect::controlGeometry(rect, height()));
}

QPushButton* Canvas::addPushButton(ResourceId controlId, ResourceId textId,
                                   const DialogRect& rect) {
  auto* button = new QPushButton(ToControlText(Text(textId)), this);
  button->setObjectName(ObjectName(controlId));
  // Keeps Enter in a QDialog from pressing whichever of these buttons happens to have the focus.
  button->setAutoDefault(false);
  place(button, rect);
  connect(button, &QPushButton::clicked, this, [this, controlId] { command(controlId); });
  return button;
}

QPushButton* Canvas::addHelpButton(ResourceId controlId, ResourceId textId,
                                   const DialogRect& rect) {
  auto* button = new QPushButton(ToControlText(Text(textId)), this);
  button->setObjectName(ObjectName(controlId));
  button->setAutoDefault(false);
  // A click must not move the focus here, or focusWidget below would return the help button
  // instead of the control the user wants help on.
  button->setFocusPolicy(Qt::TabFocus);
  place(button, rect);
  connect(button, &QPushButton::clicked, this, [this] {
    QWidget* focused = focusWidget();
    HelpInstance::RequestHelp(focused != nullptr ? focused : this);
  });
  return button;
}

QLabel* Canvas::addStaticText(ResourceId textId, const DialogRect& rect, bool wordWrap) {
  auto* label = new QLabel(ToControlText(Text(textId)), this);
  label->setWordWrap(wordWrap);
  label->setAlignment(wordWrap ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
  place(label, rect);
  return label;
}

QLineEdit* Canvas::addEntryField(ResourceId controlId, const DialogRect& rect, int maxLength,
                                 bool unreadable) {
  auto* field = new QLineEdit(this);
  field->setObjectName(ObjectName(controlId));
  field->setMaxLength(maxLength);
  // The message waits until the field has taken what remains of the input.
  KeepToCodePage(*field, [this] {
    // One input can be refused several times before the event loop runs; the flag folds these into
    // a single queued message.
    if (std::exchange(refusalPending_, true))
      return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before the message opens, so a refusal that occurs while it is showing can
          // queue another.
          refusalPending_ = false;
          refuseText();
        },
        Qt::QueuedConnection);
  });
  if (unreadable)
    field->setEchoMode(QLineEdit::Password);
  place(field, rect);
  return field;
}

QLineEdit* Canvas::addPasswordField(ResourceId controlId, const DialogRect& rect) {
  QLineEdit* field = addEntryField(controlId, rect, static_cast<int>(kMaxPasswordLength), true);
  // The maximum length set by addEntryField counts characters, so the same number is also applied
  // as a limit in code page bytes.
  LimitToCodePageBytes(*field, kMaxPasswordLength);
  return field;
}

QCheckBox* Canvas::addCheckBox(ResourceId controlId, ResourceId textId, const DialogRect& rect) {
  auto* box = new QCheckBox(ToControlText(Text(textId)), this);
  box->setObjectName(ObjectName(controlId));
  place(box, rect);
  return box;
}

QRadioButton* Canvas::addRadioButton(ResourceId controlId, ResourceId textId,
                                     const DialogRect& rect) {
  // Radio buttons with the same parent exclude each other in Qt, so all those added to one canvas
  // form a single group unless the caller separates them.
  auto* button = new QRadioButton(ToControlText(Text(textId)), this);
  button->setObjectName(ObjectName(controlId));
  place(button, rect);
  return button;
}

QGroupBox* Canvas::addGroupBox(ResourceId textId, const DialogRect& rect) {
  auto* box = new QGroupBox(ToControlText(Text(textId)), this);
  place(box, rect);
  // The box is a sibling of the controls it surrounds, not their parent; at the bottom of the
  // stacking order it cannot cover them or take their clicks.
  box->lower();
  return box;
}

SimpleComboBox* Canvas::addSimpleComboBox(ResourceId controlId, const DialogRect& rect) {
  auto* box = new SimpleComboBox(this);
  box->setObjectName(ObjectName(controlId));
  place(box, rect);
  return box;
}

QComboBox* Canvas::addDropDownList(ResourceId controlId, const DialogRect& rect) {
  auto* box = new QComboBox(this);
  box->setObjectName(ObjectName(controlId));
  // Editable with a read-only field: the field shows any text, the list only offers its items.
  box->setEditable(true);
  box->lineEdit()->setReadOnly(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  QRect geometry = DialogUnitsRect::controlGeometry(rect, height());
  // The rectangle gives the position and width; its height is replaced by the height of the closed
  // box, with the top edge kept.
  geometry.setHeight(box->sizeHint().height());
  box->setGeometry(geometry);
  return box;
}

QListWidget* Canvas::addListBox(ResourceId controlId, const DialogRect& rect) {
  auto* list = new QListWidget(this);
  list->setObjectName(ObjectName(controlId));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  place(list, rect);
  return list;
}

}  // namespace editor::app::windows
