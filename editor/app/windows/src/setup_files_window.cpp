/*
 * Edits the five paths of the program's setup, creates the directories for four of them and stores
 * the entries. A changed admin path needs a decision first: move there, keep the stored path, or
 * go back to editing. On a move, the INI and the *.QVH files can be copied along before the new
 * path is stored. The dismiss result tells the caller which way it went: 1 for an unchanged path,
 * otherwise kAdminPathMoved or kAdminPathKept.
 */
#include "editor/windows/setup_files_window.h"

#include <QLineEdit>
#include <QPushButton>

#include "editor/code_page_text.h"
#include "editor/file_finder.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/message_box.h"
#include "editor/windows/modal_frame.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"
#include "editor/windows/setup_windows.h"
#include "platform/filesystem.h"

namespace editor::app::windows {
namespace {

// Judges by length and the third character alone; CreateDirectoryPath has already checked that the
// second is a colon.
bool IsDriveRoot(std::string_view path) {
  return path.size() == 2 || (path.size() == 3 && (path[2] == '\\' || path[2] == '/'));
}

bool Exists(std::string_view path) {
  // A root has no entry in a parent directory that a search could find, so its attributes are
  // queried instead.
  if (IsDriveRoot(path)) {
    std::uint32_t attributes = 0;
    return !platform::Failed(platform::QueryPathAttributes(path, attributes));
  }
  platform::DirectorySearch search;  // closed however the search ends
  platform::FileInfo found;
  return !platform::Failed(search.first(path, platform::attr::kDirectory, found));
}

// The parent of a path: up to the last separator or drive colon.
std::string_view ParentOf(std::string_view path) {
  // The separator itself is left out: "C:\DATA\SUB" gives "C:\DATA", and "C:\DATA" gives "C:".
  const std::size_t cut = FindLastCharacter(path, "\\/:");
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
}

}  // namespace

// Works from the far end back to the first directory that exists, then creates downwards. For
// "C:\A\B" with neither present, it calls itself for "C:\A", whose parent "C:" is too short to go
// on with, so "C:\A" is made first and "C:\A\B" after it. Paths without a drive letter are
// refused, and directories already made stay if a later one fails.
bool CreateDirectoryPath(std::string_view path) {
  if (path.size() < 2 || path[1] != ':')
    return false;
  if (Exists(path))
    return true;
  // The root was not found above, so the drive isn't there and nothing can be made on it.
  if (IsDriveRoot(path))
    return false;
  // Otherwise ParentOf would cut at the trailing separator and return the same directory as its
  // own parent.
  if (EndsWithPathSeparator(path))
    path.remove_suffix(1);
  const std::string_view parent = ParentOf(path);
  // A parent longer than "X:\" must exist first; the drive itself is never created.
  if (parent.size() > 2 && !CreateDirectoryPath(parent))
    return false;
  return !platform::Failed(platform::CreateDirectory(path));
}

SetupFilesWindow::SetupFilesWindow(QWidget* frame)
    : SetupCanvas(window_id::kSetupFilesFrame, frame, control_id::kSetupFilesHelp) {
  setDialogSize(235, 175);
  addStaticText(text_id::kAdminPathLabel, {15, 157, 200, 165});
  QLineEdit* admin = addEntryField(control_id::kAdminPath, {12, 147, 223, 155}, 255);
  addStaticText(text_id::kDesktopPathLabel, {15, 132, 200, 140});
  // The desktop path's field in the INI holds 30 bytes, which may be fewer characters.
  LimitToCodePageBytes(*addEntryField(control_id::kDesktopPath, {12, 122, 223, 130}, 30), 30);
  addStaticText(text_id::kLocalStorageLabel, {15, 107, 200, 115});
  addEntryField(control_id::kLocalStoragePath, {12, 97, 223, 105}, 255);
  addStaticText(text_id::kServerStorageLabel, {15, 82, 200, 90});
  addEntryField(control_id::kServerStoragePath, {12, 72, 223, 80}, 255);
  addStaticText(text_id::kIconSourceLabel, {15, 57, 200, 65});
  addEntryField(control_id::kIconSourcePath, {12, 47, 223, 55}, 255);
  addButtonRow(text_id::kOk, Program().setupMode ? text_id::kBack : text_id::kCancel);
  setFocusProxy(admin);
  fill();
}

void SetupFilesWindow::Register() {
  RegisterSetupWindow(window_id::kSetupFilesFrame,
                      [](ModalFrame& frame) { return new SetupFilesWindow(&frame); });
}

void SetupFilesWindow::fill() {
  const SettingsStore& settings = Settings();
  // Pairs each entry field with the getter that fills it; a getter that returns false leaves its
  // field empty.
  const struct {
    ResourceId control;
    bool (SettingsStore::*read)(std::string&) const;
  } entries[] = {
      {control_id::kAdminPath, &SettingsStore::adminPath},
      {control_id::kDesktopPath, &SettingsStore::desktopPath},
      {control_id::kLocalStoragePath, &SettingsStore::localStoragePath},
      {control_id::kServerStoragePath, &SettingsStore::serverStoragePath},
      {control_id::kIconSourcePath, &SettingsStore::iconSource},
  };
  for (const auto& entry : entries) {
    std::string value;
    if ((settings.*entry.read)(value))
      control<QLineEdit>(entry.control)->setText(ToQString(value));
  }
}

std::string SetupFilesWindow::entryText(ResourceId controlId) const {
  return FromQString(control<QLineEdit>(controlId)->text());
}

void SetupFilesWindow::ok() {
  if (!textsHeld())
    return;
  const std::string adminPath = entryText(control_id::kAdminPath);
  std::string storedAdminPath;
  Settings().adminPath(storedAdminPath);

  int result = 1;
  // An exact comparison: a different case or an added trailing separator already counts as a
  // change.
  if (adminPath != storedAdminPath) {
    switch (
        ShowMessage(this, {Text(text_id::kAdminPathChangedTitle), Text(text_id::kAdminPathChanged),
                           MessageButtons::YesNoCancel, MessageIcon::Warning})) {
      case MessageAnswer::Yes:
        result = kAdminPathMoved;
        break;
      case MessageAnswer::No:
        // The stored admin path stays as it is, but the other four entries are still saved below.
        result = kAdminPathKept;
        break;
      default:
        return;  // the administrator may still correct the path
    }
  }

  // Directories are made only for paths the administrator stands by.
  for (const ResourceId path : {control_id::kAdminPath, control_id::kLocalStoragePath,
                                control_id::kDesktopPath, control_id::kServerStoragePath})
    CreateDirectoryPath(entryText(path));

  // The files go first, while the settings still have the old admin path, so the INI name that
  // carryAdminFiles asks for is the one in use there.
  if (result == kAdminPathMoved) {
    carryAdminFiles(storedAdminPath, adminPath);
    Settings().setAdminPath(adminPath);
  }
  SettingsStore& settings = Settings();
  settings.setLocalStoragePath(entryText(control_id::kLocalStoragePath));
  settings.setDesktopPath(entryText(control_id::kDesktopPath));
  settings.setServerStoragePath(entryText(control_id::kServerStoragePath));
  settings.setIconSource(entryText(control_id::kIconSourcePath));
  dismiss(result);
}

// Without its INI the editor would start over empty at the new path, and the access profiles
// would no longer be found: offer to copy them along, or say that they stay behind.
void SetupFilesWindow::carryAdminFiles(const std::string& from, const std::string& to) {
  std::string iniFile;
  // With no old path or no INI name there is nothing to copy, and the question isn't asked.
  if (from.empty() || !Settings().queryIniFile(iniFile))
    return;
  // Shared by the refusal and by a copy that didn't fully succeed.
  const auto filesStay = [this] {
    ShowMessage(this, {Text(text_id::kAdminPathChangedTitle), Text(text_id::kAdminFilesStay),
                       MessageButtons::Ok, MessageIcon::Warning});
  };
  if (ShowMessage(this, {Text(text_id::kAdminPathChangedTitle), Text(text_id::kCarryAdminFiles),
                         MessageButtons::YesNo, MessageIcon::Query}) != MessageAnswer::Yes) {
    filesStay();
    return;
  }
  if (beforeCopy_)
    beforeCopy_();
  const std::string source = WithPathSeparator(from);
  const std::string target = WithPathSeparator(to);
  // Files already at the new path are the administrator's: they are kept, and said to be.
  bool copied = !platform::Failed(platform::CopyFile(source + iniFile, target + iniFile, true));
  FileFinder finder;
  std::string name;
  // The copy stands before "&& copied" so that it is tried for every file found. The other way
  // round, one failure would skip the rest: if the INI is already at the target, the *.QVH files
  // are still copied and the message appears at the end.
  for (bool found = finder.findFirst(name, source + "*.QVH", 0); found;
       found = finder.findNext(name))
    copied = !platform::Failed(platform::CopyFile(source + name, target + name, true)) && copied;
  if (!copied)
    filesStay();
}

}  // namespace editor::app::windows
