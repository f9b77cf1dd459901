/*
 * Runs the modeless dialog that shows a host transfer's progress and puts the worker's failures
 * and halts to the user. Opening it fills the progress parameters, and its initialisation hands
 * the host choice to the worker. After that the worker's reports come in as window messages:
 * progress goes on to the shared progress procedure, while a failure or a halt asks the user. The
 * decision travels back through the flags in Transfer(), which must be set before AnswerTransfer
 * releases the worker.
 */
#include "front_end/transfer_dialog.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>

#include "foundation/fixed_record.h"
#include "front_end/front_end_messages.h"
#include "front_end/front_end_resources.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "front_end/front_end_worker.h"
#include "front_end/host_transfer.h"
#include "front_end/iirc_ids.h"
#include "front_end/installer_files.h"
#include "platform/win/dialog.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "window_program/progress_dialogs.h"

namespace installer::front_end {

namespace {

namespace win = platform::win;
namespace wp = window_program;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

// A failure without a text of its own is offered for retry this many times in a row; then the
// transfer is given up, so that a session that keeps refusing cannot hold the user in a loop.
constexpr int kRetriesWithoutText = 3;

// The failures of a receive that the front end's table has a text for.
constexpr std::array<std::uint16_t, 17> kTransferMessages{
    112, 113, 114, 129, 130, 150, 151, 152, 153, 155, 156, 161, 163, 169, 171, 172, 188};

struct TransferDialog {
  wp::ProgressDialogParams params;  // the progress procedure keeps its address
  // Length of the current run of failures without a text; a new dialog, a progress step or a
  // failure with its own text sets it back to 0.
  int retriesWithoutText = 0;
};

// Static because the dialog is modeless and outlives OpenTransferDialog: parameters on that
// function's stack would dangle.
TransferDialog& TheDialog() {
  static TransferDialog dialog;
  return dialog;
}

wp::ProgressDialogParams TransferParams() {
  wp::ProgressDialogParams params;
  params.title = "Installieren - Statusanzeige";
  params.productText = "Erstinstallation";
  params.componentText.clear();
  params.timeSeparator = ":";
  params.historyLog = std::string(foundation::FixedRecord(FrontEnd().options)
                                      .text(shared::CommandLineOptionsLayout::kHistoryLog));
  return params;
}

HostChoice ChoiceOfTheHostDialog() {
  const FrontEndState& state = FrontEnd();
  return HostChoice{.source = state.chosenSource,
                    .session = state.hostSession,
                    .dataSet = state.hostDataSet,
                    .minidisk = state.jqMinidisk,
                    .targetDirectory = state.targetDirectory,
                    .sourceOption = state.hostSourceOption,
                    .targetOption = state.hostTargetOption};
}

// Screen rows count upwards and the client rectangle is relative to the frame. With a frame bottom
// of 100, a client top of 400 and an offset of 50, the dialog's top edge lies at 450; a height of
// 200 puts its bottom at 250, before clamping to the screen.
void Place(WindowHandle dialog) {
  const FrontEndState& state = FrontEnd();
  const win::Rect frame = win::WindowRect(state.frame);
  const win::Rect client = win::WindowRect(state.client);
  const win::Rect r = win::WindowRect(dialog);
  const int left = frame.left + client.left + state.settings.progressDialogPos[0];
  const int top = frame.bottom + client.top - state.settings.progressDialogPos[1];
  win::WindowMayBeGone(
      win::PlaceWindow(dialog, ClampToScreen({left, top - r.height(), left + r.width(), top})));
  win::WindowMayBeGone(win::SetVisible(dialog, true));
}

void Initialise(WindowHandle dialog, Param p1, Param p2) {
  // The dialog procedure answers nothing here.
  std::ignore = wp::ProgressDlgProc(dialog, win::msg::kInitDialog, p1, p2);
  TheDialog().retriesWithoutText = 0;
  const std::size_t files = InstallerFileTable(FrontEnd().prefix).size();
  (void)win::SendToWindow(dialog, wp::PRG_RESET, files);
  win::WindowMayBeGone(win::PostToWindow(dialog, FEM_PLACE_TRANSFER_DIALOG, 0, 0));
  // Recorded before the request, so that Transfer() already names this window when the worker
  // takes up the job.
  Transfer().dialog = dialog;
  RequestHostSetup(ChoiceOfTheHostDialog());
}

// Destroying the window also clears Transfer().dialog, through the destroy message. The page
// popped is the one the host dialog pushed when it handed over in an attended run.
void Close(WindowHandle dialog) {
  win::WindowMayBeGone(win::DestroyWindowTree(dialog));
  PopPage();
}

// The answer to the failure the worker reports.
std::uint16_t ShowTransferError(WindowHandle dialog) {
  const std::uint16_t error = Transfer().transferError.load();
  if (std::find(kTransferMessages.begin(), kTransferMessages.end(), error) !=
      kTransferMessages.end()) {
    TheDialog().retriesWithoutText = 0;
    return ShowMessageById(dialog, error, kStyleRetryCancelError);
  }
  // Failures one to three offer a retry. The fourth brings the count to 4, and Cancel is returned
  // whatever the user presses.
  if (++TheDialog().retriesWithoutText > kRetriesWithoutText) {
    // The answer changes nothing here.
    std::ignore = ShowMessageById(dialog, MSG_TRANSFER_FAILURE, kStyleCancelError);
    return static_cast<std::uint16_t>(win::BoxAnswer::Cancel);
  }
  return ShowMessageById(dialog, MSG_TRANSFER_FAILURE, kStyleRetryCancelError);
}

void OnTransferError(WindowHandle dialog) {
  const auto answer = static_cast<win::BoxAnswer>(ShowTransferError(dialog));
  // Any other answer, such as Retry, leaves the flag alone and the worker goes on.
  if (answer == win::BoxAnswer::Cancel || answer == win::BoxAnswer::Abort)
    Transfer().continueTransfer = false;
  AnswerTransfer();
}

// Two cases arrive here, told apart by stopRequested: the user pressed Stop and the worker waits
// for an answer, or the worker ended by itself. Only the first may reach AnswerTransfer.
void OnTransferHalted(WindowHandle dialog) {
  TransferControl& transfer = Transfer();
  if (!transfer.stopRequested) {
    // The worker gave up after a failure and waits for nothing.
    std::ignore = ShowMessageById(dialog, MSG_TRANSFER_GIVEN_UP, kStyleCancelError);
    Close(dialog);
    return;
  }
  if (static_cast<win::BoxAnswer>(ShowMessageById(dialog, MSG_TRANSFER_STOPPED,
                                                  kStyleYesNoInformation)) == win::BoxAnswer::Yes) {
    // Yes resumes the transfer: the stop request is withdrawn, and the menu state 1 takes back the
    // 0 sent when Stop was pressed.
    transfer.stopRequested = false;
    (void)win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 1);
  } else {
    transfer.continueTransfer = false;
    Close(dialog);
  }
  // After No the window is already gone when the worker is released.
  AnswerTransfer();
}

// A posted text is the receiver's copy only while its message is handled.
std::string PostedCopy() {
  return std::string(win::PostedText().value_or(""));
}

// The message carries both names in one text, split at the first NUL: "A.EXE\0X.Y" gives the local
// name A.EXE and the host name X.Y. Without a NUL the whole text is the local name and the host
// name is empty.
void ShowNames(WindowHandle dialog) {
  const std::string names = PostedCopy();
  const std::size_t split = names.find('\0');
  const std::string local = names.substr(0, split);
  const std::string host = split == std::string::npos ? "" : names.substr(split + 1);
  // The dialog procedure answers nothing here.
  std::ignore =
      wp::ProgressDlgProc(dialog, wp::PRG_FILE_NAMES, reinterpret_cast<Param>(local.c_str()),
                          reinterpret_cast<Param>(host.c_str()));
}

}  // namespace

WindowHandle OpenTransferDialog() {
  // Filled before the dialog is created, because the init message arrives during creation and
  // already carries this address in its second parameter.
  TheDialog().params = TransferParams();
  win::DialogTemplate dialog;
  WindowHandle opened = win::kNoWindow;
  if (BuiltInResources().loadDialog(DLG_TRANSFER, dialog) == platform::res::ResourceError::None) {
    opened = win::CreateDialogWindow(FrontEnd().client, dialog, InstXFER,
                                     reinterpret_cast<Param>(&TheDialog().params));
  }
  if (opened == win::kNoWindow)
    // The answer changes nothing here.
    std::ignore = ShowMessageById(FrontEnd().client, shared::kMessageNoWindow, kStyleCancelError);
  return opened;
}

// Unlike Close, this pops no page, and it does nothing when no transfer dialog is open.
void CloseTransferDialog() {
  const WindowHandle dialog = Transfer().dialog.load();
  if (dialog != win::kNoWindow)
    win::WindowMayBeGone(win::DestroyWindowTree(dialog));
}

MessageResult InstXFER(WindowHandle dialog, win::MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      Initialise(dialog, p1, p2);
      return 0;
    case FEM_PLACE_TRANSFER_DIALOG:
      Place(dialog);
      return 0;
    case shared::INSTM_STATUS_TEXT: {
      const std::string text = PostedCopy();
      return wp::ProgressDlgProc(dialog, message, reinterpret_cast<Param>(text.c_str()), 0);
    }
    case wp::PRG_FILE_NAMES:
      ShowNames(dialog);
      return 0;
    case wp::PRG_STEP:
      TheDialog().retriesWithoutText = 0;
      return wp::ProgressDlgProc(dialog, message, p1, p2);
    case FEM_TRANSFER_ERROR:
      OnTransferError(dialog);
      return 0;
    case FEM_TRANSFER_HALTED:
      OnTransferHalted(dialog);
      return 0;
    case win::msg::kCommand:
      // Only Stop: the dialog ends when the transfer does, never by Escape or Close.
      if (win::LowHalf(p1) == ID_TRANSFER_STOP) {
        // Stop is only a request: the dialog stays until FEM_TRANSFER_HALTED arrives and the user
        // confirms.
        Transfer().stopRequested = true;
        (void)win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 0);
      }
      return 0;
    case win::msg::kDestroy:
      // Compared first, so that destroying an older window cannot wipe out the entry of a newer
      // one.
      if (Transfer().dialog.load() == dialog)
        Transfer().dialog = win::kNoWindow;
      return wp::ProgressDlgProc(dialog, message, p1, p2);
    default:
      return wp::ProgressDlgProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::front_end
