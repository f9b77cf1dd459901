/*
 * Provides two start dialogs: one asks for the path of the INI file and switches the settings to
 * it, the other checks an administrator's name and password. Both handle their buttons in
 * command() and report the outcome through dismiss(), with 1 for success and 2 for Cancel. The
 * logon dialog adds kLogonFailed for a refused attempt. The logon reads users through Settings(),
 * so the settings in force at that moment decide who is accepted.
 */
#include "editor/windows/start_windows.h"

#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "editor/code_page_text.h"
#include "editor/user_object.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/message_box.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"
#include "platform/process.h"

namespace editor::app::windows {

// --- IniLocationWindow --------------------------------------------------------------------------

IniLocationWindow::IniLocationWindow(QWidget* frame) : Canvas(window_id::kIniLocation, frame) {
  setDialogSize(235, 75);
  QPushButton* ok = addPushButton(control_id::kOk, text_id::kOk, {10, 5, 70, 19});
  addPushButton(control_id::kCancel, text_id::kCancel, {85, 5, 145, 19});
  addHelpButton(control_id::kIniLocationHelp, text_id::kHelp, {160, 5, 220, 19});
  QLineEdit* path = addEntryField(control_id::kIniPath, {12, 27, 223, 35}, 255);
  addStaticText(text_id::kIniNotFound, {15, 51, 215, 67}, true);
  addStaticText(text_id::kIniFileLabel, {15, 36, 115, 44});
  ok->setDefault(true);
  // The directory comes without a trailing separator, so the backslash is added here. If it could
  // not be found, the proposal is just "\TALVIREN.INI".
  path->setText(ToQString(programDirectory() + "\\TALVIREN.INI"));
  setFocusProxy(path);
}

bool IniLocationWindow::command(ResourceId commandId) {
  switch (commandId) {
    case control_id::kOk: {
      if (!textsHeld())
        return true;
      const std::string path = FromQString(control<QLineEdit>(control_id::kIniPath)->text());
      // Done before the window closes, so a caller that receives result 1 already works with the
      // new settings.
      ReplaceSettings(path);
      dismiss(1);
      return true;
    }
    case control_id::kCancel:
      dismiss(2);
      return true;
    case control_id::kIniLocationHelp:
      return true;
    default:
      return false;
  }
}

std::string IniLocationWindow::programDirectory() {
  std::string directory;
  if (platform::Failed(platform::ProgramDirectory(directory)))
    return {};
  // A length of three with a final separator picks out a drive root such as "C:\"; a longer path
  // like "C:\APPS" is returned unchanged.
  if (directory.size() == 3 && EndsWithPathSeparator(directory))
    directory.pop_back();  // "C:" for the root, so that "\NAME" follows
  return directory;
}

// --- AdminLogonWindow ---------------------------------------------------------------------------

AdminLogonWindow::AdminLogonWindow(QWidget* frame) : Canvas(window_id::kAdminLogon, frame) {
  setDialogSize(235, 85);
  addStaticText(text_id::kLogonPrompt, {15, 61, 215, 77}, true);
  addStaticText(text_id::kUserNameLabel, {10, 42, 80, 50});
  QLineEdit* name = addEntryField(control_id::kLogonName, {85, 42, 223, 50}, 255);
  addStaticText(text_id::kPasswordLabel, {10, 27, 80, 35});
  addPasswordField(control_id::kLogonPassword, {85, 27, 223, 35});
  QPushButton* ok = addPushButton(control_id::kOk, text_id::kOk, {10, 5, 70, 19});
  addPushButton(control_id::kCancel, text_id::kCancel, {85, 5, 145, 19});
  addHelpButton(control_id::kLogonHelp, text_id::kHelp, {160, 5, 220, 19});
  ok->setDefault(true);
  setFocusProxy(name);
}

bool AdminLogonWindow::command(ResourceId commandId) {
  switch (commandId) {
    case control_id::kOk:
      // Texts that are not held keep the window open. Otherwise a single attempt closes it either
      // way, so a retry needs a new window.
      if (textsHeld())
        dismiss(checkLogon() ? 1 : kLogonFailed);
      return true;
    case control_id::kCancel:
      dismiss(2);
      return true;
    case control_id::kLogonHelp:
      return true;
    default:
      return false;
  }
}

// An empty name fails without a message; the other refusals go through denied(), which shows the
// same text for each and so does not tell which condition failed.
bool AdminLogonWindow::checkLogon() {
  const std::string typedName = FromQString(control<QLineEdit>(control_id::kLogonName)->text());
  if (typedName.empty())
    return false;

  const auto denied = [this] {
    ShowMessage(this, {Text(text_id::kAccessDenied), Text(text_id::kWrongPassword),
                       MessageButtons::Ok, MessageIcon::Warning});
    return false;
  };

  std::unique_ptr<UserObject> user;
  // The name is looked up in upper case. The second test covers a load that reports success but
  // yields no user, which would otherwise be dereferenced below.
  if (!Settings().loadUser(user, UpperCased(typedName), Program().cipherKey) || !user)
    return denied();
  const std::string typedPassword =
      FromQString(control<QLineEdit>(control_id::kLogonPassword)->text());
  // An empty entry is refused before the stored password is read, so it cannot match an empty
  // stored one.
  if (typedPassword.empty())
    return denied();

  std::string storedPassword;
  const bool hasPassword = user->password(storedPassword);
  // Only the typed password is converted, "Secret" becoming "SECRET", so the stored one has to be
  // in upper case to match.
  if (!hasPassword || !user->isAdministrator() || storedPassword != UpperCased(typedPassword))
    return denied();
  return true;
}

}  // namespace editor::app::windows
