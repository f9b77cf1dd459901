/*
 * Edits the login records of one user: a page lists them by name, and a modal window edits the
 * fields of one record. The page's name field drives its state: nameEdited() looks the text up in
 * the list, selects the row it finds and sets the buttons, while a click in the list writes the
 * row's name into that field. Button presses arrive through command(), and New, Change and Delete
 * work on the user object directly, not through a later store step. The modal window writes to its
 * record on OK only.
 */
#include "editor/windows/user_logins_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <array>
#include <memory>

#include "editor/windows/editor_resources.h"
#include "editor/windows/list_controls.h"
#include "editor/windows/message_box.h"
#include "editor/windows/modal_frame.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"

namespace editor::app::windows {

namespace {

// The window's fields in the record's field order.
constexpr std::array<ResourceId, 6> kFieldControls = {
    control_id::kLoginName,   control_id::kLoginPassword, control_id::kLoginDomain,
    control_id::kLoginScript, control_id::kLogoutScript,  control_id::kChangePasswordScript};

}  // namespace

// --- UserLoginsPage -----------------------------------------------------------------------------

UserLoginsPage::UserLoginsPage(QWidget* holder) : Canvas(window_id::kUserLoginsPage, holder) {
  setDialogSize(215, 160);
  name_ = addEntryField(control_id::kLoginRecordName, {11, 122, 150, 130}, 32767);
  list_ = addListBox(control_id::kLoginList, {10, 30, 150, 121});
  addPushButton(control_id::kLoginNew, text_id::kCardNew, {160, 115, 205, 129});
  addPushButton(control_id::kLoginChange, text_id::kChange, {160, 95, 205, 109});
  addPushButton(control_id::kLoginDelete, text_id::kDelete, {160, 75, 205, 89});
  addPushButton(control_id::kLoginsUndo, text_id::kUndo, {10, 10, 70, 24});
  addHelpButton(control_id::kLoginsHelp, text_id::kHelp, {140, 10, 200, 24});
  addStaticText(text_id::kLoginsLabel, {10, 135, 145, 143});
  addGroupBox(text_id::kActionsGroup, {155, 70, 210, 140});
  // Must follow the buttons' creation, as enableActions() dereferences them. They stay off until
  // fill() or typing shows what the name allows.
  enableActions(false, false);
  setFocusProxy(name_);
  // The two signals feed each other: a selection sets the text, and a changed text selects a row.
  // The loop ends in nameEdited(), which blocks the list's signals while it selects.
  connect(name_, &QLineEdit::textChanged, this, [this] { nameEdited(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { listSelected(); });
}

// Null means "read the current user's records again", which is how Undo and Delete refresh the
// list. The page keeps the bare pointer, so the user object must outlive its use here.
void UserLoginsPage::fill(UserObject* user) {
  if (user != nullptr)
    user_ = user;
  if (user_ == nullptr)
    return;
  // Clearing the list can change the selection, and listSelected() must not run while the rows are
  // being rebuilt.
  const QSignalBlocker quiet(list_);
  list_->clear();
  // The user object holds the position of this walk, so nothing in the loop may start another one.
  for (const LoginParameters* record = user_->firstLogin(); record != nullptr;
       record = user_->nextLogin()) {
    InsertSorted(*list_, record->name());
  }
  // Called directly because the text has not changed and so emits no signal. The rebuilt list has
  // no selection until the name is matched again.
  nameEdited();
}

// Takes one flag for New and one for Change and Delete together. With "ABC" listed, typing "abc"
// gives (false, true), "abd" gives (true, false) and an empty field gives (false, false).
void UserLoginsPage::enableActions(bool canAdd, bool canChange) {
  control<QPushButton>(control_id::kLoginNew)->setEnabled(canAdd);
  control<QPushButton>(control_id::kLoginChange)->setEnabled(canChange);
  control<QPushButton>(control_id::kLoginDelete)->setEnabled(canChange);
}

void UserLoginsPage::nameEdited() {
  const std::string typed = UpperCased(FromQString(name_->text()));
  int match = -1;
  // Names match without regard to case. An empty field ends the loop before its first row, so
  // match stays -1.
  for (int row = 0; row < list_->count() && !typed.empty(); ++row) {
    if (UpperCased(FromQString(list_->item(row)->text())) == typed) {
      match = row;
      break;
    }
  }
  // Without the blocker, selecting the row would call listSelected(), which would replace the
  // user's typing with the listed spelling, "abc" with "ABC", in the middle of an edit.
  const QSignalBlocker quiet(list_);
  list_->clearSelection();
  if (match >= 0) {
    list_->setCurrentRow(match);
    // matchedName() reads the selection, not the current row, so the row has to be selected and
    // not just current.
    list_->item(match)->setSelected(true);
  } else {
    list_->setCurrentRow(-1);
  }
  // A record needs a name: an empty field offers nothing to add.
  enableActions(match < 0 && !typed.empty(), match >= 0);
}

void UserLoginsPage::listSelected() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  // setText() below reaches nameEdited() only if the text differs, so the buttons are set here for
  // a row whose exact name is already in the field.
  enableActions(false, true);
  if (!selected.isEmpty())
    name_->setText(selected.front()->text());
}

// Returns the name as the list spells it, not as it was typed, so the lookups in the user object
// get the listed form. Empty means that no row is selected.
std::string UserLoginsPage::matchedName() const {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? std::string() : FromQString(selected.front()->text());
}

bool UserLoginsPage::command(ResourceId commandId) {
  switch (commandId) {
    case control_id::kLoginNew:
      newLogin();
      return true;
    case control_id::kLoginChange:
      changeLogin();
      return true;
    case control_id::kLoginDelete:
      deleteLogin();
      return true;
    case control_id::kLoginsUndo:
      fill(nullptr);
      return true;
    case control_id::kLoginsHelp:
      return true;
    default:
      return false;
  }
}

// Runs the modal window on the record and returns its result: 1 after OK, 2 after Cancel. The
// window keeps a pointer to the record, which must therefore live until run() returns.
int UserLoginsPage::editRecord(LoginParameters& record) {
  ModalFrame frame(window_id::kLoginParametersFrame, this);
  frame.setWindowTitle(ToQString(Text(window_id::kLoginParametersFrame) + record.name()));
  auto* window = new LoginParametersWindow(&frame);
  frame.setClient(window);
  window->fill(record);
  return frame.run();
}

void UserLoginsPage::newLogin() {
  const std::string name = FromQString(name_->text());
  if (user_ == nullptr || name.empty() || !textsHeld())
    return;
  // The record is edited before the user object gets it, so Cancel simply lets it be destroyed
  // here.
  auto record = std::make_unique<LoginParameters>(name);
  // The list gains a row only after OK and a successful addLogin(). The local name is used because
  // the record has been moved away by then.
  if (editRecord(*record) == 1 && user_->addLogin(std::move(record)))
    InsertSorted(*list_, name);
  // Runs after Cancel too. Clearing the text calls nameEdited(), which drops the selection and
  // disables the three buttons.
  name_->clear();
}

void UserLoginsPage::changeLogin() {
  const std::string name = matchedName();
  if (user_ == nullptr || name.empty())
    return;
  // The record is edited in place, and OK has already written to it when editRecord() returns, so
  // the result is not needed.
  if (LoginParameters* record = user_->findLogin(name))
    editRecord(*record);
}

void UserLoginsPage::deleteLogin() {
  // Taken before the question is asked and the field is cleared, since clearing drops the
  // selection this name comes from.
  const std::string name = matchedName();
  if (user_ == nullptr || name.empty())
    return;
  const MessageAnswer answer = ShowMessage(
      this, {std::string(), Text(text_id::kAreYouSure), MessageButtons::YesNo, MessageIcon::Query});
  if (answer == MessageAnswer::Yes)
    user_->removeLogin(name);
  name_->clear();
  fill(nullptr);
}

// --- LoginParametersWindow ----------------------------------------------------------------------

LoginParametersWindow::LoginParametersWindow(QWidget* frame)
    : Canvas(window_id::kLoginParametersFrame, frame) {
  setDialogSize(211, 134);
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
  addPushButton(control_id::kOk, text_id::kOk, {6, 5, 46, 19});
  addPushButton(control_id::kCancel, text_id::kCancel, {84, 5, 124, 19});
  addHelpButton(control_id::kLoginParametersHelp, text_id::kHelp, {162, 5, 202, 19});
  QLineEdit* loginName = addEntryField(control_id::kLoginName, {72, 116, 198, 124}, 32767);
  addEntryField(control_id::kLoginPassword, {72, 103, 198, 111}, 32767, true);
  addEntryField(control_id::kLoginDomain, {72, 90, 198, 98}, 32767);
  // The three rectangles overlap, and each label lines up with the high end of its own: 61 to 69
  // beside 34 to 71, 48 to 56 beside 21 to 58, 35 to 43 beside 8 to 45.
  QComboBox* login = addDropDownList(control_id::kLoginScript, {70, 34, 195, 71});
  QComboBox* logout = addDropDownList(control_id::kLogoutScript, {70, 21, 195, 58});
  QComboBox* changePassword = addDropDownList(control_id::kChangePasswordScript, {70, 8, 195, 45});
  // The user cannot change this list, but command() still reads its text on OK along with the
  // other five fields.
  changePassword->setEnabled(false);
  addStaticText(text_id::kLoginNameLabel, {6, 116, 66, 124});
  addStaticText(text_id::kPasswordLabel, {6, 103, 66, 111});
  addStaticText(text_id::kDomainLabel, {6, 90, 66, 98});
  addGroupBox(text_id::kScriptsGroup, {6, 28, 200, 82});
  addStaticText(text_id::kLoginScriptLabel, {12, 61, 62, 69});
  addStaticText(text_id::kLogoutScriptLabel, {11, 48, 60, 56});
  addStaticText(text_id::kChangePasswordLabel, {11, 35, 61, 43})->setEnabled(false);
  setFocusProxy(loginName);

  SettingsStore& settings = Settings();
  // The settings store keeps the position of the script walk, so it is reset before the first
  // nextScript().
  settings.resetScripts();
  std::string script;
  while (settings.nextScript(script)) {
    for (QComboBox* list : {login, logout, changePassword})
      InsertSorted(*list, script);
  }
  // Qt makes the first item added to an empty combo box the current one. Clearing the text keeps
  // that script from standing in for a choice nobody made.
  for (QComboBox* list : {login, logout, changePassword})
    list->setEditText({});
}

void LoginParametersWindow::fill(LoginParameters& record) {
  record_ = &record;
  // The index serves both as the record's field number and as the place in kFieldControls, so the
  // two orders must agree. Fields 0 to 2 are line edits and 3 to 5 are script lists.
  for (std::size_t i = 0; i < kFieldControls.size(); ++i) {
    std::string text;
    // A field the record does not have leaves its control as the constructor set it.
    if (!record.field(static_cast<LoginParameters::Field>(i), text))
      continue;
    if (auto* field = control<QLineEdit>(kFieldControls[i]); i < 3 && field != nullptr)
      field->setText(ToQString(text));
    else if (auto* list = control<QComboBox>(kFieldControls[i]))
      list->setEditText(ToQString(text));
  }
}

bool LoginParametersWindow::command(ResourceId commandId) {
  if (commandId == control_id::kOk) {
    // The command counts as handled although the window stays open.
    if (!textsHeld())
      return true;
    if (record_ != nullptr) {
      // Writes all six fields, including those fill() skipped because the record lacked them.
      // Index 4, for example, takes its text from the logout script list.
      for (std::size_t i = 0; i < kFieldControls.size(); ++i) {
        const QString text = i < 3 ? control<QLineEdit>(kFieldControls[i])->text()
                                   : control<QComboBox>(kFieldControls[i])->currentText();
        record_->setField(static_cast<LoginParameters::Field>(i), FromQString(text));
      }
    }
    dismiss(1);
    return true;
  }
  if (commandId == control_id::kCancel) {
    dismiss(2);
    return true;
  }
  return false;
}

}  // namespace editor::app::windows
