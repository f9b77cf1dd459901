// Dialog 403: the install or update (actions 1 and 2) and the undo after a Stop (6 and 7).
#include <string>
#include <tuple>
#include <vector>

#include "foundation/dbcs.h"
#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/filesystem.h"
#include "platform/res/resource_library.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "progress_common.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "shared/process_table.h"
#include "shared/result_classes.h"
#include "shared/service_history.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/hook_calls.h"
#include "window_program/insert_disk.h"
#include "window_program/main_window.h"
#include "window_program/program_state.h"
#include "window_program/progress_dialogs.h"
#include "window_program/unattended.h"

namespace installer::window_program {

namespace win = platform::win;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;
using namespace progress;

namespace {

// What dialog 403 keeps besides its fields (one such dialog exists at a time).
struct InstallProgressState {
  // Handed to CollapseWindow when the dialog opens and DriveUnattended returns 0; in a run where
  // it returns anything else this rectangle is not filled here.
  win::Rect collapsed;
  // The scratch directories under the FILE directory that did not exist when the action began:
  // only these are the installer's own, so only these are emptied and removed at the end. A
  // directory of that name that was already there may hold files a user put there.
  std::vector<std::string> ownDirectories;
};
// Shared by Initialise, which fills it, and the kDestroy case of InstDownload, which uses up the
// directory list. It outlives the dialog, so each start has to clear what it relies on.
InstallProgressState theState;

language::ActionMode Mode() {
  return language::ActionModeOf(Program().block.record());
}

std::string FileDirectory() {
  return std::string(Program().block.record().text(language::PackageContextLayout::kFileDirectory));
}

// The backslash is added only where it is missing: "C:\APP" gives "C:\APP\TMPBACK" and "C:\" gives
// "C:\TMPBACK". With an empty FILE directory the bare name would come back, relative to the
// current directory, so callers check for that first.
std::string ScratchDirectory(std::string_view name) {
  std::string path = FileDirectory();
  if (!path.empty() && path.back() != '\\')
    path += '\\';
  return path + std::string(name);
}

// True only for a directory: a plain file of that name gives false, as the attribute bit is tested
// too.
bool DirectoryExists(const std::string& path) {
  std::uint32_t attributes = 0;
  return !Failed(platform::QueryPathAttributes(path, attributes)) &&
         (attributes & platform::attr::kDirectory) != 0;
}

// Has to run before the engine is woken. Once the engine works it may create these directories
// itself, and they could no longer be told from ones that were there before.
void NoteOwnDirectories() {
  theState.ownDirectories.clear();
  // Without a FILE directory the names would be relative ones, and the clean-up would look in
  // whatever directory is current.
  if (FileDirectory().empty())
    return;
  for (std::string_view name : {"TMPBACK", "TMPPACK"}) {
    const std::string path = ScratchDirectory(name);
    if (!DirectoryExists(path))
      theState.ownDirectories.push_back(path);
  }
}

void RemoveOwnDirectories() {
  for (const std::string& directory : theState.ownDirectories) {
    platform::DirectorySearch search;
    platform::FileInfo found;
    std::vector<std::string> files;
    // The names are collected first and the files deleted after the search is closed, so that the
    // deletions don't disturb a running search and no open search holds the directory when it is
    // removed.
    for (platform::Error e = search.first(directory + "\\*.*", 0x07, found); !Failed(e);
         e = search.next(found)) {
      files.push_back(directory + "\\" + found.name);
    }
    search.close();
    // Scratch copies: one that cannot be deleted only keeps its directory in place.
    for (const std::string& file : files)
      platform::BestEffort(platform::DeleteFile(file));
    platform::BestEffort(platform::RemoveDirectory(directory));
  }
  // An emptied list makes a second call do nothing.
  theState.ownDirectories.clear();
}

// Works on a copy, so the record or history text passed in stays as it is. CheckBeforeInstall puts
// both sides of its comparison through this, which makes the case of a level irrelevant.
std::string Upper(std::string_view text) {
  std::string out(text);
  return foundation::UpperCaseNls(out);
}

void DeleteTransferFile() {
  const shared::InstBlock& block = Program().block;
  if (block.transferFile().empty())
    return;
  // The name is blanked only after the deletion worked. A file that could not be deleted stays
  // recorded, and the next Initialise tries it once more.
  if (!Failed(platform::DeleteFile(block.transferFile())))
    block.setTransferFile("");
}

void ReportCancelled(WindowHandle dialog, std::intptr_t value) {
  // This step only tells the driver.
  std::ignore = DriveUnattended(dialog, UnattendedStep::DialogCancelled, Options(), value);
}

void SetVariable(std::string_view name, std::string_view value) {
  // Exit programs read these flags; a store that cannot take them only leaves them unseen.
  std::ignore = foundation::SetVariable(name, value);
}

// Returns false when the dialog has already been finished; the caller must then not pass the init
// message on to ProgressDlgProc.
bool Initialise(WindowHandle dialog) {
  ProgramState& program = Program();
  const shared::InstBlock& block = program.block;
  if (!block.transferFile().empty()) {
    platform::BestEffort(platform::DeleteFile(block.transferFile()));  // a leftover of a fetch
    block.setTransferFile("");
  }
  // PrepareTransfer had entered the setup dialog here. The request must name this dialog before
  // the engine is woken below.
  block.transferRequest().setWindow(dialog);
  block.transferRequest().setReserved(0);
  // A refused start returns before NoteOwnDirectories, yet the dialog is still destroyed and
  // RemoveOwnDirectories still runs. The empty list keeps it from touching anything.
  theState.ownDirectories.clear();
  const std::uint16_t refused =
      CheckBeforeInstall(win::OwnerOf(dialog), block, language::ActionModeValue(Mode()));
  if (refused != 0) {
    // The engine that read the package is still waiting for an action, so a refusal has to end it
    // here.
    EndEngine();
    // The number of the refusing message travels in the second half of the value, with 0 in the
    // first, the same packing that AnswerQuestion and End use.
    ReportCancelled(dialog, static_cast<std::intptr_t>(win::MakeParam(0, refused)));
    win::WindowMayBeGone(win::FinishDialog(dialog, DID_CANCEL));
    return false;
  }
  // Placed after the check and before the start event: the directories must be looked up while the
  // engine still waits.
  NoteOwnDirectories();
  // The engine that read the package still runs and waits for its next action.
  block.setActionCode(Mode() == language::ActionMode::Install ? shared::ACTION_INSTALL
                                                              : shared::ACTION_UPDATE);
  std::ignore = program.startEvent.post();  // a gone engine sends no end: the user stops
  CentreOnOwner(dialog);
  // A result of 0 is the run without a user, so the window is collapsed.
  if (DriveUnattended(dialog, UnattendedStep::ProgressDialogOpens, Options(), 0) == 0)
    CollapseWindow(dialog, theState.collapsed);
  return true;
}

// Stop: the engine is ended; what it did so far is undone when the user wants it.
void Stop(WindowHandle dialog, Param p2) {
  const shared::InstBlock& block = Program().block;
  win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 0, 0);
  // Set before the engine is ended. It goes back to FALSE either below, when no undo follows, or
  // in End once the undo has finished.
  SetVariable("VKOISTOPPED", "TRUE");
  EndEngine();
  // Read after EndEngine, because the code decides below whether an undo is offered.
  const auto result = static_cast<std::uint32_t>(block.resultCode());
  std::int32_t undo = 0;
  if (Mode() == language::ActionMode::Update) {
    // A true flag skips the question and leaves undo at 0, so the dialog closes without restoring.
    // The flag is blanked at once and so counts for one Stop only.
    const bool confirmed = VariableIsTrue("VKO0236MSG");
    SetVariable("VKO0236MSG", "");
    // Non-zero means that an undo can be offered. With zero the user is told that there is no
    // backup, except when the result code lies in the FF00 range.
    if (block.record().i32(5880) != 0) {
      if (!confirmed &&
          window::ShowInstMessage(dialog, shared::kMessageUndoUpdate, "", "", "", "",
                                  window::STYLE_HELP_QUESTION_YES_NO) == window::MBID_YES) {
        SetStatusString(dialog, STR_RESTORING_FILES);
        undo = shared::ACTION_UNDO_UPDATE;
      }
    } else if (!shared::InCodeRangeFF00(result)) {
      // The answer changes nothing here.
      std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoBackup, "", "", "", "",
                                            window::STYLE_HELP_ERROR_CANCEL);
    }
  } else {
    // Any one of the four conditions is enough to drop the question about deleting; undo then
    // stays 0 and the dialog simply closes.
    const bool noUndo = shared::InCodeRangeFE00(result) || shared::InCodeRangeFF00(result) ||
                        shared::IsCodeGroupFD00(result) || VariableIsTrue("VKOISUPPRESSDELMSG");
    if (!noUndo &&
        window::ShowInstMessage(dialog, shared::kMessageUndoInstall, "", "", "", "",
                                window::STYLE_HELP_QUESTION_YES_NO) == window::MBID_YES) {
      SetStatusString(dialog, STR_DELETING_FILES);
      undo = shared::ACTION_UNDO_INSTALL;
    }
  }
  // Comes after EndEngine, so the engine no longer works with the file.
  DeleteTransferFile();
  // With an undo started this function must not finish the dialog: End does that when the undo
  // reports back. If the processor cannot be started, no such report will come, so menu state 1 is
  // sent to make the dialog usable again.
  if (undo != 0) {
    // The dialog stays open: the undo reports to it and ends with 5114 or 5116.
    if (shared::StartProcessor(Program().processors, dialog, undo) != 0)
      win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 1, 0);
    return;
  }
  window::DissociateHelpInstance(dialog);
  SetVariable("VKOISTOPPED", "FALSE");
  // p2 is 0 when the window was closed by the user, and carries a message number when
  // AnswerQuestion posted the Stop.
  ReportCancelled(dialog, static_cast<std::intptr_t>(p2));
  win::WindowMayBeGone(win::FinishDialog(dialog, DID_CANCEL));
}

void AnswerQuestion(WindowHandle dialog) {
  // Taken before the question is shown, since the number is needed afterwards for the posted Stop.
  const std::int32_t number = Program().block.requestBlock().message();
  const std::uint16_t answer = ShowRequest(dialog);
  if (answer == window::MBID_CANCEL) {
    SetStatusString(dialog, STR_ERROR_OCCURRED);
    // Posted, not sent: this handler first gives the engine its answer below, and Stop runs only
    // when the message is fetched later. For a cancelled message 236, Stop gets MakeParam(0, 236)
    // as p2 and passes it to the driver.
    if (!NonInteractive()) {
      win::WindowMayBeGone(
          win::PostToWindow(dialog, win::msg::kCommand, ID_STOP,
                            win::MakeParam(0, static_cast<std::uint16_t>(number))));
    }
  }
  win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 1, 0);
  // Given for each answer, cancel included, as the engine waits for it.
  AnswerEngine(answer);
}

// No user is there to insert a disk in a non-interactive run: the drive asked for is tried as it
// is, and the engine's own question about a drive that cannot be read ends the wait.
void AnswerInsertDisk(WindowHandle dialog) {
  const shared::TransferRequest request = Program().block.transferRequest();
  if (NonInteractive()) {
    AnswerEngine(shared::ANSWER_DISK_CONTINUE);
    return;
  }
  const std::string prompt(request.text());
  InsertDiskParams params;
  // Only the first character of the session counts: "A:" gives the drive 'A', and an empty session
  // gives an empty string.
  params.drive = {request.session().empty() ? '\0' : request.session()[0], '\0', '\0'};
  params.prompt = prompt;
  win::DialogTemplate dialogTemplate;
  // Starting with the failure value lets a template that cannot be loaded and a dialog that cannot
  // be run share the branch below.
  MessageResult answer = win::kDialogFailed;
  if (Program().resources.loadDialog(DLG_INSERT_DISK, dialogTemplate) ==
      platform::res::ResourceError::None) {
    answer = win::RunModalDialog(dialog, dialogTemplate, InsertDiskDlgProc,
                                 reinterpret_cast<Param>(&params));
  }
  if (answer == win::kDialogFailed) {
    // The answer changes nothing here.
    std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoWindow, "", "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);
    answer = shared::ANSWER_DISK_CANCEL;
  }
  // Stored before the engine is answered, because it goes on as soon as it has the answer. The
  // length is 1 for a drive letter and 0 for none.
  request.setSession(std::string_view(params.drive.data(), params.drive[0] == '\0' ? 0 : 1));
  // Any result other than continue, such as a closed dialog, counts as cancel.
  AnswerEngine(answer == shared::ANSWER_DISK_CONTINUE ? shared::ANSWER_DISK_CONTINUE
                                                      : shared::ANSWER_DISK_CANCEL);
}

// Handles both outcomes. A non-zero p1 is a finished install or update, with p2 telling whether a
// restart is needed; p1 of 0 closes the dialog as cancelled, and the message then tells which undo
// number is reported.
void End(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  const shared::InstBlock& block = Program().block;
  win::WindowMayBeGone(win::StopWindowTimer(dialog, kElapsedTimer));
  window::DissociateHelpInstance(dialog);
  EndEngine();
  SetVariable("VKOISTOPPED", "FALSE");
  // Called before the closing message is considered, since hook3Result is checked there.
  std::ignore = CallHookEntry3();  // a missing hook library changes nothing
  std::uint16_t result = 0;
  if (p1 != 0) {
    win::WindowMayBeGone(win::SetVisible(dialog, false));
    // The field can still be read here: the window is only hidden and is not finished until the
    // message has been answered.
    const std::string elapsed = Field(dialog, ID_ELAPSED);
    win::SoundAlarm(win::AlarmKind::Note);
    const bool update = Mode() == language::ActionMode::Update;
    const bool restart = p2 != 0;
    const std::uint16_t number =
        restart
            ? (update ? shared::kMessageUpdateEndedRestart : shared::kMessageInstallEndedRestart)
            : (update ? shared::kMessageUpdateEnded : shared::kMessageInstallEnded);
    const std::string notice = EndNotice();
    // The closing message appears only for a result code outside the special ranges and a hook
    // result of 0; otherwise the dialog ends without a word.
    if (shared::OutsideCodeRanges(static_cast<std::uint32_t>(block.resultCode())) &&
        block.hook3Result() == 0) {
      // The answer changes nothing here.
      std::ignore = window::ShowInstMessage(
          dialog, number, elapsed,
          block.record().text(language::PackageContextLayout::kProductName), notice, "",
          restart ? STYLE_ERROR_OK : window::STYLE_INFORMATION_OK);
    }
    // These two views list what is installed, which has just changed.
    if (block.view() == VIEW_INSTALLED || block.view() == VIEW_UPDATED)
      FillProductList();
    win::WindowMayBeGone(win::FinishDialog(dialog, DID_OK));
  } else {
    result = message == shared::INSTM_RESTORE_ENDED ? shared::kMessageUndoUpdate
                                                    : shared::kMessageUndoInstall;
    win::WindowMayBeGone(win::FinishDialog(dialog, DID_CANCEL));
  }
  SetVariable("VKOIRUSH", "NONE");
  // Sent for a good end too, with result still 0. After an undo the second half holds
  // kMessageUndoUpdate or kMessageUndoInstall.
  ReportCancelled(dialog, static_cast<std::intptr_t>(win::MakeParam(0, result)));
}

}  // namespace

// Returns 0 to go on, or the number of the message the user declined. The question comes up only
// for an update whose level is found in each record of the history; an unreadable history lets the
// update go on unasked.
std::uint16_t CheckBeforeInstall(WindowHandle owner, const shared::InstBlock& block,
                                 std::int32_t mode) {
  if (static_cast<language::ActionMode>(mode) != language::ActionMode::Update)
    return 0;
  shared::ServiceHistory history;
  if (shared::ReadServiceHistory(block, history) != 0)
    return 0;
  const std::string level =
      Upper(block.record().text({language::PackageContextLayout::kServiceLevel.offset, 21}));
  for (const shared::ServiceRecord& record : history) {
    bool has = false;
    for (const shared::ServiceLevel& entry : record.levels) {
      // The level is a fixed array padded with zeros: "AB12" followed by zeros is cut to "AB12". A
      // level filling the whole array has no zero, and substr then takes all of it.
      const std::string_view text(entry.level.data(), entry.level.size());
      has = has || Upper(text.substr(0, text.find('\0'))) == level;
    }
    // One record without this level is reason enough to install, so no question is needed.
    if (!has)
      return 0;
  }
  const std::uint16_t answer = window::ShowInstMessage(owner, shared::kMessageSameLevel, "", "", "",
                                                       "", window::STYLE_HELP_QUESTION_YES_NO);
  return answer == window::MBID_YES ? 0 : shared::kMessageSameLevel;
}

// Handles the engine's messages and the end of the dialog, and leaves the rest to ProgressDlgProc.
// Init and destroy do their own work first and are then passed on.
MessageResult InstDownload(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      if (!Initialise(dialog))
        return 0;
      return ProgressDlgProc(dialog, message, p1, p2);
    case win::msg::kClose:
      // Closing the window takes the same path as the Stop button, with p2 of 0.
      win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, ID_STOP, 0));
      return 0;
    case win::msg::kCommand:
      if (win::LowHalf(p1) == ID_STOP || win::LowHalf(p1) == DID_CANCEL)
        Stop(dialog, p2);
      return 0;
    case PRG_FILE_NAMES:
      PassFileNames(dialog, p1, p2);
      return 0;
    case PRG_COMPONENT:
    case shared::INSTM_STATUS_TEXT:
      PassEngineText(dialog, message, p1);
      return 0;
    case shared::INSTM_REQUEST:
      AnswerQuestion(dialog);
      return 0;
    case shared::INSTM_INSERT_DISK:
      AnswerInsertDisk(dialog);
      return 0;
    case shared::INSTM_DELETE_ENDED:
    case shared::INSTM_INSTALL_ENDED:
    case shared::INSTM_RESTORE_ENDED:
      End(dialog, message, p1, p2);
      return 0;
    case win::msg::kDestroy:
      // Reached on each way out, whether refused, stopped or ended. By then the engine has been
      // ended, and the two backup variables are blanked so that the next action doesn't inherit
      // them.
      RemoveOwnDirectories();
      SetVariable("VKOISAVEBACKUP", "");
      SetVariable("VKOIBACKUPDIR", "");
      return ProgressDlgProc(dialog, message, p1, p2);
    default:
      return ProgressDlgProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::window_program
