// Dialog 418: the progress of a restore or a delete.
#include <tuple>

#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "progress_common.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "shared/result_classes.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/hook_calls.h"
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

// One such dialog exists at a time.
struct ActionProgressState {
  // Set when the user cancels an engine question; Stop then ends the action without asking again.
  // The state outlives the dialog, so Initialise clears it for the next run.
  bool cancelled = false;
  // Filled only when the unattended driver has the dialog collapsed.
  win::Rect collapsed;
};
ActionProgressState theState;

// The mode is read from the installer block at each call, and whatever is not a restore is treated
// as a delete.
bool Restore() {
  return language::ActionModeOf(Program().block.record()) == language::ActionMode::Restore;
}

std::uint16_t WorkStatus() {
  return Restore() ? STR_RESTORING_FILES : STR_DELETING_FILES;
}

void SetVariable(std::string_view name, std::string_view value) {
  std::ignore = foundation::SetVariable(name, value);  // only exit programs read them
}

void Initialise(WindowHandle dialog) {
  // The block must name this dialog before INSTM_DIALOG_READY releases the engine.
  Program().block.transferRequest().setWindow(dialog);
  theState.cancelled = false;
  // Posted rather than sent: the text is set once ProgressDlgProc has also handled the dialog's
  // creation, and ahead of INSTM_DIALOG_READY, which is queued below.
  win::WindowMayBeGone(win::PostToWindow(dialog, shared::INSTM_STATUS_TEXT, WorkStatus(), 0));
  CentreOnOwner(dialog);
  if (DriveUnattended(dialog, UnattendedStep::ProgressDialogOpens, Options(), 0) == 0)
    CollapseWindow(dialog, theState.collapsed);
  win::WindowMayBeGone(win::PostToWindow(dialog, shared::INSTM_DIALOG_READY, 0, 0));
}

// The dialog's result is 0 here and DID_OK when End finishes it, so the opener can tell a stopped
// action from a completed one.
void Stop(WindowHandle dialog, Param p2) {
  const shared::InstBlock& block = Program().block;
  win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 0, 0);
  if (!theState.cancelled) {
    // The engine pauses between statements while the user decides.
    block.setHoldFlag(1);
    // A result code in the FF00 range skips the question and counts as a yes.
    const bool stop =
        shared::InCodeRangeFF00(static_cast<std::uint32_t>(block.resultCode())) ||
        window::ShowInstMessage(dialog, shared::kMessageReallyStop, "", "", "", "",
                                window::STYLE_HELP_QUESTION_YES_NO) == window::MBID_YES;
    if (!stop) {
      SetStatusString(dialog, WorkStatus());
      win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 1, 0);
      block.setHoldFlag(0);
      return;
    }
  }
  // The hold is lifted only after EndEngine, so that a paused engine is not let go on with its
  // work first.
  EndEngine();
  block.setHoldFlag(0);
  // p2 is 0 after a close; after a cancelled question its second half carries the question's
  // message number.
  std::ignore = DriveUnattended(dialog, UnattendedStep::DialogCancelled, Options(),
                                static_cast<std::intptr_t>(p2));  // this step only tells the driver
  window::DissociateHelpInstance(dialog);
  win::WindowMayBeGone(win::FinishDialog(dialog, 0));
}

void AnswerQuestion(WindowHandle dialog) {
  const std::int32_t number = Program().block.requestBlock().message();
  const std::uint16_t answer = ShowRequest(dialog);
  if (answer == window::MBID_CANCEL) {
    SetStatusString(dialog, STR_ERROR_OCCURRED);
    theState.cancelled = true;
    // Posted, so that Stop runs only after AnswerEngine below has given the engine the reply to
    // its question.
    win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, ID_STOP,
                                           win::MakeParam(0, static_cast<std::uint16_t>(number))));
  }
  win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 1, 0);
  AnswerEngine(answer);
}

void End(WindowHandle dialog, Param p2) {
  const shared::InstBlock& block = Program().block;
  std::ignore = CallHookEntry3();  // a missing hook library changes nothing
  win::WindowMayBeGone(win::SetVisible(dialog, false));
  win::SoundAlarm(win::AlarmKind::Note);
  SetStatusString(dialog, shared::STR_COMPLETE);
  const bool restart = p2 != 0;
  // Any p2 other than 0 means a restart: a delete that ends with p2 = 1 shows
  // kMessageDeleteEndedRestart in the error style, one with 0 shows kMessageDeleteEnded as
  // information.
  const std::uint16_t number =
      Restore() ? (restart ? shared::kMessageRestoreEndedRestart : shared::kMessageRestoreEnded)
                : (restart ? shared::kMessageDeleteEndedRestart : shared::kMessageDeleteEnded);
  const std::string notice = EndNotice();
  // A result code inside the code ranges or a hook result other than 0 suppresses the end message
  // only; the steps below still run.
  if (shared::OutsideCodeRanges(static_cast<std::uint32_t>(block.resultCode())) &&
      block.hook3Result() == 0) {
    // The answer changes nothing here.
    std::ignore = window::ShowInstMessage(dialog, number, SelectedProductName(), "", notice, "",
                                          restart ? STYLE_ERROR_OK : window::STYLE_INFORMATION_OK);
  }
  // In any other view the list is left as it stands.
  if (block.view() == VIEW_INSTALLED || block.view() == VIEW_UPDATED)
    FillProductList();
  window::DissociateHelpInstance(dialog);
  SetVariable("VKOISTOPPED", "FALSE");
  SetVariable("VKOIRUSH", "NONE");
  EndEngine();
  // This step only tells the driver.
  std::ignore = DriveUnattended(dialog, UnattendedStep::DialogCancelled, Options(), 0);
  win::WindowMayBeGone(win::FinishDialog(dialog, DID_OK));
}

}  // namespace

MessageResult ActionProgressDlgProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      Initialise(dialog);
      return ProgressDlgProc(dialog, message, p1, p2);
    case shared::INSTM_DIALOG_READY:
      // The engine waits for this answer to its hand-over before it reports here.
      std::ignore = Program().answerEvent.post();
      return 0;
    case win::msg::kClose:
      // Closing takes the same way as ID_STOP, so the dialog stays until Stop finishes it.
      win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, ID_STOP, 0));
      return 0;
    case win::msg::kCommand:
      // Other commands end here without reaching ProgressDlgProc.
      if (win::LowHalf(p1) == ID_STOP || win::LowHalf(p1) == DID_CANCEL)
        Stop(dialog, p2);
      return 0;
    case PRG_FILE_NAMES:
      PassFileNames(dialog, p1, p2);
      return 0;
    case PRG_COMPONENT:
    case shared::INSTM_STATUS_TEXT:
      // Its own posts of the status carry string ids too.
      PassEngineText(dialog, message, p1);
      return 0;
    case shared::INSTM_REQUEST:
      AnswerQuestion(dialog);
      return 0;
    case shared::INSTM_DELETE_ENDED:
    case shared::INSTM_RESTORE_ENDED:
      // Both messages take the same path: End reads the action from the block, not from the
      // message id.
      End(dialog, p2);
      return 0;
    default:
      return ProgressDlgProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::window_program
