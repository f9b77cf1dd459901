/*
 * Edits a user's name, password, administrator flag and card code, and listens to a card reader
 * while the page exists. fill() copies the user into the controls, validate() checks them without
 * changing the user, and store() writes them back without repeating the checks, so validate() must
 * come first. A swiped card arrives in cardData() on the reader's thread; its code goes to
 * pendingCardCode_ under cardLock_, and the change to the New button is queued to the window
 * thread. store() uses that code only if New is checked.
 */
#include "editor/windows/user_name_page.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "editor/windows/editor_resources.h"
#include "editor/windows/message_box.h"
#include "editor/windows/qt_text.h"

namespace editor::app::windows {

UserNamePage::UserNamePage(QWidget* holder, UserNameTaken nameTaken)
    : Canvas(window_id::kUserNamePage, holder), nameTaken_(std::move(nameTaken)) {
  setDialogSize(215, 160);
  addStaticText(text_id::kUserNameLabel, {10, 125, 85, 133});
  addEntryField(control_id::kUserName, {92, 127, 208, 135}, 255);
  addStaticText(text_id::kPasswordLabel, {10, 105, 85, 113});
  addPasswordField(control_id::kPassword, {92, 107, 208, 115});
  addStaticText(text_id::kPasswordRepeatLabel, {10, 85, 85, 93});
  addPasswordField(control_id::kPasswordRepeat, {92, 87, 208, 95});
  addCheckBox(control_id::kAdministrator, text_id::kAdministratorCheck, {92, 67, 208, 75});
  addGroupBox(text_id::kCardCodeGroup, {5, 35, 210, 60});
  for (const auto& [id, textId, rect] :
       {std::tuple{control_id::kCardNone, text_id::kCardNone, DialogRect{10, 40, 65, 50}},
        std::tuple{control_id::kCardNew, text_id::kCardNew, DialogRect{75, 40, 135, 50}},
        std::tuple{control_id::kCardKept, text_id::kCardKept, DialogRect{145, 40, 205, 50}}}) {
    // No choice is offered yet: fill() enables None, and Kept if the user has a code, while New
    // waits for a swiped card.
    addRadioButton(id, textId, rect)->setEnabled(false);
  }
  // Looked up before reading starts, because cardData() uses it from the reader's thread and can
  // run as soon as startReading() is called.
  newButton_ = control<QRadioButton>(control_id::kCardNew);
  addPushButton(control_id::kUndo, text_id::kUndo, {10, 10, 70, 24});
  addHelpButton(control_id::kUserNameHelp, text_id::kHelp, {140, 10, 200, 24});
  setFocusProxy(control<QLineEdit>(control_id::kUserName));

  reader_ = MakeCardReader();
  // The results are ignored: without a working reader the page still edits everything but a new
  // card code.
  if (reader_) {
    reader_->open(kReaderOpenMode);
    reader_->startReading(kReadMode, *this);
  }
}

// Reading must stop before the lock, the code and the button go away, since cardData() uses all
// three.
UserNamePage::~UserNamePage() {
  if (reader_) {
    reader_->stopReading();
    reader_->close();
  }
}

// Null reloads the user already held, which is what Undo does.
void UserNamePage::fill(UserObject* user) {
  if (user != nullptr)
    user_ = user;
  if (user_ == nullptr)
    return;
  std::string value;
  if (user_->name(value))
    control<QLineEdit>(control_id::kUserName)->setText(ToQString(value));
  if (user_->password(value)) {
    control<QLineEdit>(control_id::kPassword)->setText(ToQString(value));
    control<QLineEdit>(control_id::kPasswordRepeat)->setText(ToQString(value));
  }
  auto* none = control<QRadioButton>(control_id::kCardNone);
  auto* fresh = control<QRadioButton>(control_id::kCardNew);
  auto* kept = control<QRadioButton>(control_id::kCardKept);
  if (user_->cardCode(value)) {
    {
      // The reader's thread may be writing the same string. A later swipe replaces this code.
      std::lock_guard lock(cardLock_);
      pendingCardCode_ = value;
    }
    kept->setEnabled(true);
    kept->setChecked(true);
  } else {
    none->setChecked(true);
  }
  none->setEnabled(true);
  // Undo also withdraws a card swiped earlier: New is disabled again, and Kept or None is checked
  // in its place.
  fresh->setEnabled(false);
  control<QCheckBox>(control_id::kAdministrator)->setChecked(user_->isAdministrator());
}

// Upper-cases the text, so "Secret" and "SECRET" count as the same password, both when compared
// and when stored.
std::string UserNamePage::typedPassword(ResourceId fieldId) const {
  return UpperCased(FromQString(control<QLineEdit>(fieldId)->text()));
}

// The result is false in every case, so validate() can show the message and refuse in one
// statement.
bool UserNamePage::refuse(ResourceId textId) {
  ShowMessage(this,
              {Text(text_id::kWarning), Text(textId), MessageButtons::Ok, MessageIcon::Warning});
  return false;
}

bool UserNamePage::validate() {
  if (user_ == nullptr)
    return true;
  if (!textsHeld())
    return false;
  const std::string password = typedPassword(control_id::kPassword);
  const bool administrator = control<QCheckBox>(control_id::kAdministrator)->isChecked();
  // An administrator without a password is refused with the same message as two passwords that
  // differ.
  if (password != typedPassword(control_id::kPasswordRepeat) || (administrator && password.empty()))
    return refuse(text_id::kPasswordsDiffer);

  const std::string name =
      UpperCased(FromQString(control<QLineEdit>(control_id::kUserName)->text()));
  if (name.empty())
    return refuse(text_id::kNameEmpty);
  // Applications whose names begin with "_" hold the editor's settings, not users.
  if (name.starts_with('_'))
    return refuse(text_id::kNameReserved);
  // An empty nameTaken_ skips this check. The user goes along with the name so that the callback
  // can tell this user's own entry from another's.
  if (nameTaken_ && nameTaken_(name, user_))
    return refuse(text_id::kNameTaken);
  return true;
}

void UserNamePage::store() {
  if (user_ == nullptr)
    return;
  user_->setPassword(typedPassword(control_id::kPassword));
  const std::string name =
      UpperCased(FromQString(control<QLineEdit>(control_id::kUserName)->text()));
  if (!name.empty())
    user_->setName(name);
  // With Kept checked neither branch runs, and the user's card code stays as it is.
  if (control<QRadioButton>(control_id::kCardNew)->isChecked())
    user_->setCardCode(pendingCardCode());
  if (control<QRadioButton>(control_id::kCardNone)->isChecked())
    user_->setCardCode({});
  user_->setAdministrator(control<QCheckBox>(control_id::kAdministrator)->isChecked());
}

bool UserNamePage::command(ResourceId commandId) {
  switch (commandId) {
    case control_id::kUndo:
      fill(nullptr);
      return true;
    case control_id::kUserNameHelp:
      return true;
    default:
      return false;
  }
}

// Runs on the reader's thread, so it touches no widget directly. A card without the wanted record
// leaves the buttons alone.
void UserNamePage::cardData(std::string_view cardBytes) {
  bool found = false;
  {
    std::lock_guard lock(cardLock_);
    found = reader_ && reader_->extractRecord(cardBytes, kCardCodeRecord, pendingCardCode_);
  }
  if (!found)
    return;
  // Widgets belong to the window thread: the button changes are posted to it.
  QRadioButton* fresh = newButton_;
  // The button is also the call's context object: Qt drops the queued call if the button is
  // destroyed first. The lambda captures only the button, not the page.
  QMetaObject::invokeMethod(
      fresh,
      [fresh] {
        fresh->setEnabled(true);
        fresh->setChecked(true);
      },
      Qt::QueuedConnection);
}

// Returns a copy made under the lock, so the caller can use it while another card arrives.
std::string UserNamePage::pendingCardCode() const {
  std::lock_guard lock(cardLock_);
  return pendingCardCode_;
}

}  // namespace editor::app::windows
