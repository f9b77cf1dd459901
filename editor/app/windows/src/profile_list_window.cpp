/*
 * Lists the profile files of the administration directory and creates, changes or deletes the one
 * named in the entry field. Typing a name and picking a row both update the buttons: New is for a
 * name without a match, Change and Delete are for one that is listed. The three actions get their
 * file from profilePath, which checks the name and builds the path. Creating and changing open the
 * file first and then run a modal ProfileWindow on it. After a create or a delete the list is read
 * again from the directory.
 */
#include "editor/windows/profile_list_window.h"

#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "editor/code_page_text.h"
#include "editor/file_finder.h"
#include "editor/user_object.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/list_controls.h"
#include "editor/windows/message_box.h"
#include "editor/windows/modal_frame.h"
#include "editor/windows/name_list.h"
#include "editor/windows/profile_window.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"
#include "platform/filesystem.h"
#include "profiles/profile_file.h"

namespace editor::app::windows {
namespace {

constexpr std::string_view kProfileExtension = ".qvh";
// Read-only and archived files are profiles too; hidden and system files are not.
constexpr std::uint32_t kProfileFileAttributes = 0x21;

// Gives "Open: " followed by the system's error text when the operation is "Open".
std::string FailureText(std::string_view operation, platform::Error error) {
  std::string text(operation);
  text += ": ";
  text += platform::ErrorText(error);
  return text;
}

// The profile window has a sizing border: its client follows the frame.
class ClientFollowsFrame : public QObject {
 public:
  // The frame is also the parent, so Qt deletes this filter together with the frame and nobody has
  // to keep the pointer.
  ClientFollowsFrame(ModalFrame& frame) : QObject(&frame), frame_(frame) {
    frame.installEventFilter(this);
  }
  // Returning false lets the frame handle its own resize as well. The client is checked because a
  // frame without one can still be resized.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &frame_ && event->type() == QEvent::Resize && frame_.client() != nullptr)
      frame_.client()->resize(frame_.size());
    return false;
  }

 private:
  ModalFrame& frame_;
};

void ShowError(QWidget* owner, std::string text) {
  ShowMessage(owner, {Text(window_id::kProfileListFrame), std::move(text), MessageButtons::Ok,
                      MessageIcon::Error});
}

}  // namespace

ProfileListWindow::ProfileListWindow(QWidget* frame) : Canvas(window_id::kProfileListFrame, frame) {
  setDialogSize(225, 124);
  // The name is checked when it is used, so the field takes any text.
  name_ = addEntryField(control_id::kProfileName, {6, 97, 155, 105}, 32767);
  list_ = addListBox(control_id::kProfileList, {5, 5, 155, 96});
  addPushButton(control_id::kProfileNew, text_id::kCardNew, {165, 90, 215, 104});
  addPushButton(control_id::kProfileChange, text_id::kChange, {165, 70, 215, 84});
  addPushButton(control_id::kProfileDelete, text_id::kDelete, {165, 50, 215, 64});
  addPushButton(control_id::kOk, text_id::kOk, {165, 25, 215, 39})->setDefault(true);
  addHelpButton(control_id::kProfileListHelp, text_id::kHelp, {165, 5, 215, 19});
  addStaticText(text_id::kProfileListLabel, {5, 110, 145, 118});
  addGroupBox(text_id::kActionsGroup, {160, 45, 220, 115});
  // Nothing has been typed or picked yet, so all three actions start disabled. The buttons must
  // exist by now, since enableActions looks them up by id.
  enableActions(false, false);
  setFocusProxy(name_);
  connect(name_, &QLineEdit::textChanged, this, [this] { nameEdited(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { listSelected(); });
  fillList();
}

bool ProfileListWindow::ValidProfileName(std::string_view name) {
  return !name.empty() && FindFirstCharacter(name, "\\/:*?") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

void ProfileListWindow::fillList() {
  std::string directory;
  if (!Settings().adminPath(directory) || directory.empty())
    return;
  // Holds back the list's signals until the function returns. Otherwise clearing a selected row
  // would run listSelected, which enables Change and Delete and touches the name field.
  const QSignalBlocker quiet(list_);
  list_->clear();
  FileFinder finder;
  std::string name;
  const std::string mask = WithPathSeparator(directory) + "*" + std::string(kProfileExtension);
  for (bool found = finder.findFirst(name, mask, kProfileFileAttributes); found;
       found = finder.findNext(name)) {
    // Shows the name without its four-character extension: "users.qvh" becomes "users". The min
    // keeps the subtraction from wrapping round for a name shorter than four characters.
    InsertSorted(*list_, name.substr(0, name.size() - std::min<std::size_t>(name.size(), 4)));
  }
}

void ProfileListWindow::enableActions(bool canCreate, bool canChange) {
  control<QPushButton>(control_id::kProfileNew)->setEnabled(canCreate);
  control<QPushButton>(control_id::kProfileChange)->setEnabled(canChange);
  control<QPushButton>(control_id::kProfileDelete)->setEnabled(canChange);
}

// A negative match means that no listed profile has the typed name, so New is enabled; otherwise
// Change and Delete are. Whether the name is valid is checked later, in profilePath.
void ProfileListWindow::nameEdited() {
  const int match = SelectTypedName(*list_, *name_);
  enableActions(match < 0, match >= 0);
}

void ProfileListWindow::listSelected() {
  enableActions(false, true);
  ShowSelectedName(*list_, *name_);
}

bool ProfileListWindow::command(ResourceId commandId) {
  switch (commandId) {
    case control_id::kProfileNew:
      editProfile(true);
      return true;
    case control_id::kProfileChange:
      editProfile(false);
      return true;
    case control_id::kProfileDelete:
      deleteProfile();
      return true;
    case control_id::kOk:
      // There is nothing to store here, because each action has already done its work on the
      // files.
      dismiss(2);
      return true;
    case control_id::kProfileListHelp:
      return true;
    default:
      return false;
  }
}

// Fills path only when it returns true. An invalid name is reported to the user; a missing
// directory or a false textsHeld() ends the action without a message from here.
bool ProfileListWindow::profilePath(std::string& path) {
  std::string directory;
  if (!Settings().adminPath(directory) || directory.empty() || !textsHeld())
    return false;
  const std::string name = FromQString(name_->text());
  if (!ValidProfileName(name)) {
    ShowError(this, Text(text_id::kProfileNameInvalid));
    return false;
  }
  path = WithPathSeparator(directory) + name + std::string(kProfileExtension);
  return true;
}

void ProfileListWindow::editProfile(bool create) {
  std::string path;
  if (!profilePath(path))
    return;
  profiles::ProfileFile file;
  // The file is opened before any window appears, so a failure ends here with a message and
  // nothing to undo.
  const platform::Error opened = file.open(
      path, create ? platform::Disposition::CreateNew : platform::Disposition::OpenExisting);
  if (platform::Failed(opened)) {
    ShowError(this, FailureText("Open", opened));
    return;
  }
  {
    // This block destroys the frame and its window before the file is closed below, since the
    // window keeps a pointer to the file.
    ModalFrame frame(window_id::kProfileWindowFrame, this);
    auto* window = new ProfileWindow(&frame);
    frame.setClient(window);
    // Opens the limits to the full range Qt allows, so that the frame can be sized freely;
    // ProfileWindow does the same for itself.
    frame.setMinimumSize(0, 0);
    frame.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    new ClientFollowsFrame(frame);
    frame.move(20, 20);
    // A new file has no entries to read, so it is only handed over for the later save.
    if (create)
      window->setFile(file);
    else
      window->loadEntries(file);
    frame.run();
  }
  file.close();
  if (create)
    fillList();
}

// Looks through the users until one names the file as its user or group profile. Both sides are
// upper-cased, so case does not matter. The name must include the extension, because the access
// profiles page offers and stores whole file names.
bool ProfileListWindow::usersNameProfile(std::string_view fileName) const {
  const std::string wanted = UpperCased(std::string(fileName));
  SettingsStore& settings = Settings();
  settings.resetUsers();
  std::unique_ptr<UserObject> user;
  bool named = false;
  while (!named && settings.nextUser(user, Program().cipherKey)) {
    std::string profile;
    for (auto read : {&UserObject::userProfile, &UserObject::groupProfile}) {
      if ((user.get()->*read)(profile) && UpperCased(profile) == wanted)
        named = true;
    }
  }
  // Leaves the walk at its beginning again, even when a match stopped it half way.
  settings.resetUsers();
  return named;
}

void ProfileListWindow::deleteProfile() {
  std::string path;
  if (!profilePath(path))
    return;
  const std::string title = Text(window_id::kProfileListFrame);
  const std::string fileName = FromQString(name_->text()) + std::string(kProfileExtension);
  // Starts as true so that a profile nobody uses goes straight to the second question. One in use
  // needs Yes twice, and a No to the first question skips the second.
  bool confirmed = true;
  // Users that still name the profile would fall back to no profile at their next logon.
  if (usersNameProfile(fileName)) {
    confirmed = ShowMessage(this, {title, Text(text_id::kProfileInUse), MessageButtons::YesNo,
                                   MessageIcon::Warning}) == MessageAnswer::Yes;
  }
  if (confirmed) {
    confirmed = ShowMessage(this, {title, Text(text_id::kAreYouSure), MessageButtons::YesNo,
                                   MessageIcon::Query}) == MessageAnswer::Yes;
  }
  if (confirmed) {
    const platform::Error deleted = platform::DeleteFile(path);
    if (platform::Failed(deleted))
      ShowError(this, FailureText(Text(text_id::kProfileNotDeleted), deleted));
  }
  // Done whatever the answers were and also after a failed delete, so the list shows what the
  // directory holds now.
  name_->clear();
  fillList();
}

}  // namespace editor::app::windows
