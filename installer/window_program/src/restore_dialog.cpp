// The restore dialog (405): the product's backup version goes back over the current level
// (action 3). On the engine's hand-over the action progress dialog takes the engine's messages.
#include <tuple>

#include "dialog_kit.h"
#include "language/package_context.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "progress_common.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "shared/process_table.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"
#include "window_program/restore_delete_dialogs.h"
#include "window_program/service_fields.h"
#include "window_program/unattended.h"

namespace installer::window_program {

namespace win = platform::win;
namespace kit = dialog_kit;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

namespace {

using window::DID_CANCEL;
using window::STR_DELETE_PROGRESS;
using window::STR_RESTORE_PROGRESS;
using window::STR_TIME_SEPARATOR;
using window::restore_dialog::ID_PRODUCT_NAME;
using window::restore_dialog::ID_RESTORE;

// Runs the restore dialog from the user's confirmation to the end of the engine's work. UndoFix
// receives the messages: the button starts the engine through Confirm, the engine's catalog
// message leads to HandOver, which hides this dialog and runs the progress dialog in its place,
// and Cancel ends an engine that is ready. The one static state holds the block, so a single
// restore dialog can be open at a time, and initialisation must come before any step that uses the
// block.
struct RestoreState {
  const shared::InstBlock* block = nullptr;
  win::Rect collapsed;
};
// Reset by Initialise, so nothing from an earlier dialog carries over.
RestoreState theRestore;

// Valid only once Initialise has set the pointer. The const reference still lets the result code
// and the request window be set.
const shared::InstBlock& Block() {
  return *theRestore.block;
}

// Goes through the dialog's own message, so the button is switched in one place, the
// INSTM_MENU_STATE case of UndoFix.
void SendReady(WindowHandle dialog, bool ready) {
  // The reply carries nothing.
  std::ignore = win::SendToWindow(dialog, shared::INSTM_MENU_STATE, ready ? 1 : 0, 0);
}

MessageResult Initialise(WindowHandle dialog, Param creationData) {
  win::SetPointerShape(win::PointerShape::Wait);
  theRestore = RestoreState{};
  theRestore.block = &kit::BlockOf(creationData);
  kit::SetupSystemMenu(dialog);
  window::AssociateHelpInstance(dialog);
  ShowProductHeader(dialog, ID_PRODUCT_NAME);
  kit::CenterWindow(dialog);
  // Clears the result an earlier action may have left in the block.
  Block().setResultCode(0);
  // The window is collapsed only when this call returns 0.
  if (DriveUnattended(dialog, UnattendedStep::RestoreDialogOpens, Program().options,
                      reinterpret_cast<std::intptr_t>(&Block())) == 0)
    CollapseWindow(dialog, theRestore.collapsed);
  win::SetPointerShape(win::PointerShape::Arrow);
  return 0;
}

// The button is disabled before the start, so a second press cannot start another engine. A failed
// start enables it again for a new try.
void Confirm(WindowHandle dialog) {
  SendReady(dialog, false);
  // Entered before the processor starts, so the window is already in the block when the engine
  // runs.
  Block().transferRequest().setWindow(dialog);
  if (shared::StartProcessor(Program().processors, dialog, shared::ACTION_RESTORE) != 0)
    SendReady(dialog, true);  // the user has been told
}

void HandOver(WindowHandle dialog) {
  win::WindowMayBeGone(win::SetVisible(dialog, false));
  // May live on the stack, because the modal dialog that uses it has ended before this function
  // returns.
  ProgressDialogParams params;
  if (OpenActionProgress(params, dialog, language::ActionModeValue(language::ActionMode::Restore),
                         Block()) == win::kDialogFailed) {
    // Nothing would answer the engine's hand-over.
    kit::EndEngine(Block());
    // The answer changes nothing here.
    std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoWindow, "", "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);
  }
  window::DissociateHelpInstance(dialog);
  win::WindowMayBeGone(win::FinishDialog(dialog, 0));
}

// Before the engine is ready there is nothing to end. The dialog finishes with 0, as after a
// hand-over, so that value does not tell the two apart.
void Cancel(WindowHandle dialog, Param p2) {
  if (Block().engineReady() != 0)
    kit::EndEngine(Block());
  window::DissociateHelpInstance(dialog);
  // Goes to the main frame, not to this dialog, which is about to close.
  std::ignore = DriveUnattended(static_cast<WindowHandle>(Block().mainFrame()),
                                UnattendedStep::DialogCancelled, Program().options,
                                static_cast<std::intptr_t>(p2));  // this step only tells the driver
  win::WindowMayBeGone(win::FinishDialog(dialog, 0));
}

}  // namespace

// Fills the parameters afresh and runs the progress dialog until it closes. The params and the
// block are passed by address and must outlast it.
MessageResult OpenActionProgress(ProgressDialogParams& params, WindowHandle owner,
                                 std::int32_t mode, const shared::InstBlock& block) {
  params = ProgressDialogParams{};
  params.helpInstance = window::HelpInstance();
  // Any mode other than Restore gets the delete title.
  params.title =
      kit::LoadText(static_cast<language::ActionMode>(mode) == language::ActionMode::Restore
                        ? STR_RESTORE_PROGRESS
                        : STR_DELETE_PROGRESS);
  params.productText = progress::SelectedProductName().substr(0, 60);
  params.timeSeparator = kit::LoadText(STR_TIME_SEPARATOR);
  const foundation::FixedRecord options(Program().options);
  params.historyLog = options.text(shared::CommandLineOptionsLayout::kHistoryLog);
  params.block = &block;
  win::DialogTemplate dialog;
  // A template that cannot be loaded gives the same value as a dialog that fails to run, so
  // HandOver needs just one test.
  if (Program().resources.loadDialog(DLG_ACTION_PROGRESS, dialog) !=
      platform::res::ResourceError::None)
    return win::kDialogFailed;
  return win::RunModalDialog(owner, dialog, ActionProgressDlgProc,
                             reinterpret_cast<Param>(&params));
}

MessageResult UndoFix(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      return Initialise(dialog, p2);
    case win::msg::kCommand:
      // Commands from other controls are answered with 0 and do nothing.
      if (win::LowHalf(p1) == ID_RESTORE)
        Confirm(dialog);
      else if (win::LowHalf(p1) == DID_CANCEL)
        Cancel(dialog, p2);
      return 0;
    // Closing the window is turned into the cancel command, so both ways out run the same cleanup
    // in Cancel.
    case win::msg::kClose:
      // The reply carries nothing.
      std::ignore = win::SendToWindow(dialog, win::msg::kCommand, DID_CANCEL, 0);
      return 0;
    case shared::INSTM_CATALOG_LOADED:
      HandOver(dialog);
      return 0;
    case shared::INSTM_REQUEST:
      // "Restore" stays disabled: a restore whose package could not be read is only cancelled.
      kit::AnswerEngineQuestion(dialog, Block());
      return 0;
    case shared::INSTM_MENU_STATE:
      kit::EnableControl(dialog, ID_RESTORE, p1 != 0);
      return 0;
    default:
      if (kit::IsHelpNotice(message))
        return kit::HelpNotice(dialog, message, p1);
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::window_program
