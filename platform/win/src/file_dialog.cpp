/*
 * Runs a file selection dialog on top of the modal dialog code, using the caller's template.
 * RunFileDialog puts its state on a stack, FileDialogProc ties that state to the window at
 * kInitDialog, and later messages find it by handle. Notices from the controls change the place
 * shown and refill the lists, while Confirm checks the typed name and ends the dialog. A caller's
 * procedure gets the messages first and has to pass on to DefaultFileDialogProc what it does not
 * handle itself.
 */
#include "platform/win/file_dialog.h"

#include <algorithm>
#include <tuple>

#include "platform/filesystem.h"
#include "platform/machine.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace platform::win {
namespace {

namespace fd = file_dialog;

// Lives in RunFileDialog's frame for the length of the modal run, as do the spec copy it points
// to. The dialog handle stays kNoWindow until kInitDialog arrives, which marks the state as
// waiting for its window.
struct FileDialogState {
  const FileDialogSpec* spec = nullptr;
  FileDialogOutcome* outcome = nullptr;
  WindowHandle dialog = kNoWindow;
  std::string drive;      // "X:"
  std::string directory;  // "\" or "\DIR\SUB"
  std::string pattern;
};

// File dialogs nest like any modal dialog; the innermost is last.
std::vector<FileDialogState*>& Running() {
  static std::vector<FileDialogState*> running;
  return running;
}

FileDialogState* StateOf(WindowHandle dialog) {
  for (FileDialogState* state : Running()) {
    if (state->dialog == dialog)
      return state;
  }
  return nullptr;
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::string Place(const FileDialogState& s) {
  return s.drive + s.directory;
}

std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // The root already ends in a backslash: "C:\" and "A.TXT" give "C:\A.TXT", while "C:\DIR" gives
  // "C:\DIR\A.TXT".
  if (path.empty() || path.back() != '\\')
    path += '\\';
  return path + std::string(name);
}

// Rebuilds both lists from the current drive, directory and pattern, so it must follow each change
// to one of them.
void Fill(const FileDialogState& s) {
  const WindowHandle directories = ControlOf(s.dialog, fd::kDirectories);
  const WindowHandle files = ControlOf(s.dialog, fd::kFiles);
  WindowMayBeGone(ClearList(directories));
  WindowMayBeGone(ClearList(files));
  if (s.directory != "\\")
    std::ignore = InsertListItem(directories, kInsertEnd, "..");  // its place is not needed
  DirectorySearch search;
  FileInfo info;
  // The search asks for every name and the pattern is applied to files below, so directories stay
  // listed under a pattern such as "*.TXT". Any error ends the loop, leaving what was found so
  // far.
  for (Error e = search.first(Joined(Place(s), "*"), attr::kDirectory, info); !Failed(e);
       e = search.next(info)) {
    if ((info.attributes & attr::kDirectory) != 0)
      std::ignore = InsertListItem(directories, kInsertSortedAscending, info.name);  // as above
    else if (WildcardMatch(s.pattern, info.name))
      std::ignore = InsertListItem(files, kInsertSortedAscending, info.name);  // as above
  }
}

void EnterDirectory(FileDialogState& s, std::string_view name) {
  if (name == "..") {
    const std::size_t cut = s.directory.rfind('\\');
    // "\DIR\SUB" is cut at 4 and becomes "\DIR"; "\DIR" is cut at 0 and becomes the root "\"
    // rather than an empty string.
    s.directory = cut == 0 || cut == std::string::npos ? "\\" : s.directory.substr(0, cut);
  } else {
    s.directory = Joined(s.directory, name);
  }
  Fill(s);
}

// Gives an empty string both for no selection and for an item whose text cannot be had.
std::string SelectedText(WindowHandle list) {
  const int item = NextSelectedItem(list);
  return item == kNoItem ? std::string{} : ListItemText(list, item).value_or("");
}

void ChooseDrive(FileDialogState& s) {
  const std::string drive = SelectedText(ControlOf(s.dialog, fd::kDrives)).substr(0, 2);
  // Choosing the current drive again does nothing, which keeps the directory from jumping back to
  // the root.
  if (drive.size() != 2 || drive == s.drive)
    return;
  s.drive = drive;
  s.directory = "\\";
  Fill(s);
}

// The entry field's text as a full name of the shown place.
std::string FullName(const FileDialogState& s, std::string_view text) {
  // With "C:\DIR" shown, "D:\A.TXT" is kept as it is, "\A.TXT" becomes "C:\A.TXT" and "A.TXT"
  // becomes "C:\DIR\A.TXT".
  if (text.size() >= 2 && text[1] == ':')
    return std::string(text);
  if (!text.empty() && text.front() == '\\')
    return s.drive + std::string(text);
  return Joined(Place(s), text);
}

void Confirm(FileDialogState& s) {
  std::string text = TextOf(ControlOf(s.dialog, fd::kFileName));
  // For a text of nothing but spaces the search gives npos, which erases the whole text.
  text.erase(0, text.find_first_not_of(' '));
  if (text.empty())
    return;
  // Tested before any lookup: a text with wildcards is a new filter for the file list, not a name.
  if (HasWildcard(text)) {
    s.pattern = text;
    Fill(s);
    return;
  }
  const std::string full = FullName(s, text);
  FileInfo info;
  // Only names that exist are accepted; otherwise the dialog stays open after the alarm.
  if (Failed(QueryPathInfo(full, info))) {
    SoundAlarm(AlarmKind::Warning);
    return;
  }
  if ((info.attributes & attr::kDirectory) != 0) {
    // "C:\DIR" splits into the drive "C:" and the directory "\DIR". The field goes back to the
    // pattern, so the dialog stays open on the new place.
    s.drive = full.substr(0, 2);
    s.directory = full.substr(2);
    WindowMayBeGone(SetTextOf(ControlOf(s.dialog, fd::kFileName), s.pattern));
    Fill(s);
    return;
  }
  // The procedure can refuse the file by answering 0. The name belongs to this call, so the
  // pointer must not be kept.
  if (SendToWindow(s.dialog, msg::kFileDialogValidate, reinterpret_cast<Param>(full.c_str()), 0) ==
      0)
    return;
  s.outcome->fullName = full;
  WindowMayBeGone(FinishDialog(s.dialog, fd::kOk));
}

// The first parameter carries the control's id in its low half and the notice code in its high
// half.
void Notice(FileDialogState& s, Param p1) {
  const std::uint16_t id = LowHalf(p1);
  const std::uint16_t code = HighHalf(p1);
  if (id == fd::kDrives && code == notice::kComboSelected) {
    ChooseDrive(s);
  } else if (id == fd::kDirectories && code == notice::kListEnter) {
    EnterDirectory(s, SelectedText(ControlOf(s.dialog, fd::kDirectories)));
  } else if (id == fd::kFiles && code == notice::kListSelected) {
    const std::string name = SelectedText(ControlOf(s.dialog, fd::kFiles));
    if (!name.empty())
      WindowMayBeGone(SetTextOf(ControlOf(s.dialog, fd::kFileName), name));
  } else if (id == fd::kFiles && code == notice::kListEnter) {
    // Confirm reads the entry field and not the list, so it relies on kListSelected having put the
    // name there.
    Confirm(s);
  }
}

void Initialise(FileDialogState& s) {
  const WindowHandle drives = ControlOf(s.dialog, fd::kDrives);
  for (const std::string& drive : s.spec->drives)
    std::ignore = InsertListItem(drives, kInsertEnd, drive);  // found again by name below
  const int current = FindListItem(drives, s.drive);
  // Should this selection raise a notice, ChooseDrive ignores it because the drive is already the
  // current one.
  if (current != kNoItem)
    WindowMayBeGone(SelectListItem(drives, current));
  WindowMayBeGone(SetTextOf(ControlOf(s.dialog, fd::kFileName), s.pattern));
  if (s.spec->centred) {
    const Rect r = WindowRect(s.dialog);
    // On a screen 640 wide, a dialog of 400 gets x=120; one of 700 would get -30 and is held at 0.
    const int x = std::max(0, (QueryScreenMetric(ScreenMetric::ScreenWidth) - r.width()) / 2);
    const int y = std::max(0, (QueryScreenMetric(ScreenMetric::ScreenHeight) - r.height()) / 2);
    WindowMayBeGone(PlaceWindow(s.dialog, {x, y, x + r.width(), y + r.height()}));
  }
  Fill(s);
}

MessageResult FileDialogProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  FileDialogState* s = StateOf(dialog);
  // The first kInitDialog without a state claims the innermost one still waiting for a window. The
  // controls are filled before the caller's procedure sees the message, so it can adjust them, and
  // it receives the user data as the second parameter.
  if (message == msg::kInitDialog && s == nullptr && !Running().empty() &&
      Running().back()->dialog == kNoWindow) {
    s = Running().back();
    s->dialog = dialog;
    Initialise(*s);
    p2 = s->spec->userData;
  }
  // Messages that arrive before kInitDialog have no state yet and go to the default procedure.
  const WindowProc procedure =
      s != nullptr && s->spec->procedure != nullptr ? s->spec->procedure : DefaultFileDialogProc;
  return procedure(dialog, message, p1, p2);
}

std::vector<std::string> MachineDrives() {
  std::vector<std::string> drives;
  if (const MachineConfig* machine = CurrentMachine(); machine != nullptr) {
    for (const DriveConfig& drive : machine->drives)
      drives.push_back(std::string{drive.letter, ':'});
  }
  return drives;
}

}  // namespace

MessageResult RunFileDialog(WindowHandle owner, const FileDialogSpec& spec,
                            FileDialogOutcome& outcome) {
  outcome = FileDialogOutcome{};
  if (spec.dialogTemplate == nullptr) {
    outcome.errorCode = fd::kNoTemplate;
    return kDialogFailed;
  }
  // Defaults are filled into a copy, leaving the caller's spec unchanged.
  FileDialogSpec used = spec;
  if (used.drives.empty())
    used.drives = MachineDrives();
  if (used.drive.empty() && !used.drives.empty())
    used.drive = used.drives.front();
  // The length test also catches the case where no drive was given and none was found.
  if (used.drive.size() < 2 || Failed(QueryDriveReady(used.drive[0]))) {
    outcome.errorCode = fd::kDriveError;
    return kDialogFailed;
  }
  FileDialogState state;
  state.spec = &used;
  state.outcome = &outcome;
  // Only the drive is taken from the spec's text; browsing starts at its root.
  state.drive = used.drive.substr(0, 2);
  state.directory = "\\";
  state.pattern = used.fileName.empty() ? "*.*" : used.fileName;
  Running().push_back(&state);
  const MessageResult result = RunModalDialog(owner, *used.dialogTemplate, FileDialogProc, 0);
  // Must happen before this frame ends, since the list holds a pointer to the local state.
  Running().erase(std::find(Running().begin(), Running().end(), &state));
  // A failed run is reported as 0 in the outcome, though the function itself returns
  // kDialogFailed.
  outcome.result = result == kDialogFailed ? 0 : result;
  if (result == kDialogFailed)
    outcome.errorCode = fd::kNoTemplate;
  return result;
}

MessageResult DefaultFileDialogProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  FileDialogState* s = StateOf(dialog);
  // Without a state the window is treated as an ordinary dialog.
  if (s == nullptr)
    return DefaultDialogProc(dialog, message, p1, p2);
  switch (message) {
    case msg::kControl:
      Notice(*s, p1);
      return 0;
    case msg::kCommand:
      switch (LowHalf(p1)) {
        case fd::kOk:
          Confirm(*s);
          return 0;
        case fd::kCancel:
          WindowMayBeGone(FinishDialog(dialog, fd::kCancel));
          return 0;
        default:
          // Other commands stop here, because DefaultDialogProc would end the dialog on them.
          return 0;
      }
    case msg::kFileDialogValidate:
      // Accepts the file unless the caller's procedure has answered first.
      return 1;
    default:
      return DefaultDialogProc(dialog, message, p1, p2);
  }
}

Param FileDialogUserData(WindowHandle dialog) {
  const FileDialogState* s = StateOf(dialog);
  return s == nullptr ? 0 : s->spec->userData;
}

std::string FileDialogDirectory(WindowHandle dialog) {
  const FileDialogState* s = StateOf(dialog);
  // The result has no closing backslash except at the root: "C:\DIR", but "C:\".
  return s == nullptr ? std::string{} : Place(*s);
}

}  // namespace platform::win
