// The delete dialogs (410, and 419 with the product's components): the product, the components
// chosen in the list, or only its backup versions go (action 5). On the engine's hand-over the
// action progress dialog, or for the backup versions the please-wait dialog, takes the engine's
// messages.
#include <algorithm>
#include <tuple>

#include "dialog_kit.h"
#include "language/package_context.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "progress_common.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "shared/process_table.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/component_lists.h"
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
using window::STR_DELETING_BACKUPS;
using window::STR_DOT;
using window::delete_dialog::ID_BACKUP_ONLY;
using window::delete_dialog::ID_COMPONENTS;
using window::delete_dialog::ID_DELETE;
using window::delete_dialog::ID_DESELECT_ALL;
using window::delete_dialog::ID_HELP;
using window::delete_dialog::ID_PRODUCT_NAME;
using window::delete_dialog::ID_SELECT_ALL;

// Index into the package record for the choice behind the backup check box: 1 when only the backup
// versions go, 0 for the product or the chosen components. Confirm writes it and HandOver reads it
// to choose the dialog that follows.
constexpr std::size_t kDeleteBackupOnly = 5884;

// State of the one open delete dialog, kept at file scope because the message handlers get only a
// window handle. Initialise resets it, so two delete dialogs cannot be open at once.
struct DeleteState {
  const shared::InstBlock* block = nullptr;
  bool hasList = false;
  bool anySelected = false;
  win::Rect collapsed;
};
DeleteState theDelete;

// Usable only after Initialise has stored the block's address, since the pointer is null until
// then.
const shared::InstBlock& Block() {
  return *theDelete.block;
}

WindowHandle Control(WindowHandle dialog, std::uint16_t id) {
  return win::ControlOf(dialog, id);
}

// The index is checked for a negative value and against the catalog size before the cast, because
// a negative index would turn into a huge unsigned one. No valid selection counts as no backup
// version.
bool HasBackupVersion() {
  const std::int32_t selected = Block().selectedIndex();
  if (selected < 0 ||
      static_cast<std::size_t>(selected) >= shared::InstBlockLayout::kCatalogEntryCount)
    return false;
  return Block()
             .catalogEntry(static_cast<std::size_t>(selected))
             .flag(shared::CatalogEntryLayout::kRestorable) != 0;
}

// Bounds the count to the 100 records of the component block before it becomes unsigned: a stored
// -1 gives 0 and a stored 140 gives 100.
std::size_t ComponentCount() {
  return static_cast<std::size_t>(
      std::clamp(Block().record().i32(language::PackageContextLayout::kComponentCount), 0, 100));
}

// Goes through the dialog's own INSTM_MENU_STATE message, so that switching the controls ends up
// in SetReady whoever asks for it.
void SendReady(WindowHandle dialog, bool ready) {
  // The reply carries nothing.
  std::ignore = win::SendToWindow(dialog, shared::INSTM_MENU_STATE, ready ? 1 : 0, 0);
}

// The block's address is stored before anything else, as the later steps and helpers reach the
// block through Block(). The unattended driver runs once the controls and the record have their
// starting values.
MessageResult Initialise(WindowHandle dialog, Param creationData) {
  win::SetPointerShape(win::PointerShape::Wait);
  theDelete = DeleteState{};
  theDelete.block = &kit::BlockOf(creationData);
  kit::SetupSystemMenu(dialog);
  window::AssociateHelpInstance(dialog);
  ShowProductHeader(dialog, ID_PRODUCT_NAME);
  const WindowHandle list = Control(dialog, ID_COMPONENTS);
  // The dialog without components has no such control. The flag then keeps SetReady and HandOver
  // away from the list.
  if (list != win::kNoWindow) {
    theDelete.hasList = true;
    std::ignore = FillServiceComponentList(
        list, language::ActionModeValue(language::ActionMode::Delete));  // tells its own failures
    // With a list, Delete waits for a selection: SelectionChanged enables it as soon as one item
    // is selected.
    kit::EnableControl(dialog, ID_DELETE, false);
  }
  kit::EnableControl(dialog, ID_DESELECT_ALL, false);
  // Cleared before DriveUnattended and read again after it for the check box, so a 1 stored in
  // between shows as a checked box if there is a backup version.
  Block().record().setI32(kDeleteBackupOnly, 0);
  kit::CenterWindow(dialog);
  Block().setResultCode(0);
  const std::uint16_t interactive =
      DriveUnattended(dialog, UnattendedStep::DeleteDialogOpens, Program().options,
                      reinterpret_cast<std::intptr_t>(&Block()));
  // Without a backup version there is nothing to delete but the product: never checked then.
  const bool backup = HasBackupVersion();
  if (!backup)
    kit::EnableControl(dialog, ID_BACKUP_ONLY, false);
  win::WindowMayBeGone(
      win::SetCheckState(Control(dialog, ID_BACKUP_ONLY),
                         backup && Block().record().i32(kDeleteBackupOnly) == 1 ? 1 : 0));
  if (interactive == 0)
    CollapseWindow(dialog, theDelete.collapsed);
  win::SetPointerShape(win::PointerShape::Arrow);
  return 0;
}

// Starts the engine but neither deletes nor closes anything itself. The controls go inactive first
// so that Delete cannot be chosen twice, and the dialog stays open to take the engine's questions
// and its hand-over. If the engine does not start, the controls come back.
void Confirm(WindowHandle dialog) {
  SendReady(dialog, false);
  // The check box is read now because HandOver runs later and relies on the record, not on the
  // control. Any check state other than 1 is stored as 0.
  Block().record().setI32(kDeleteBackupOnly,
                          win::CheckStateOf(Control(dialog, ID_BACKUP_ONLY)) == 1 ? 1 : 0);
  Block().transferRequest().setWindow(dialog);
  if (shared::StartProcessor(Program().processors, dialog, shared::ACTION_DELETE) != 0)
    SendReady(dialog, true);  // the user has been told
}

// The parameters live on this stack frame, which is enough because the modal dialog ends before
// the function returns. A template that cannot be loaded gives the same result as a dialog that
// fails, so HandOver needs one test for both.
MessageResult RunPleaseWait(WindowHandle dialog) {
  PleaseWaitParams params;
  params.owner = dialog;
  params.title = kit::LoadText(STR_DELETE_PROGRESS, 255);
  params.text = kit::LoadText(STR_DELETING_BACKUPS, 60);
  params.chunk = kit::LoadText(STR_DOT, 1);
  params.block = &Block();
  win::DialogTemplate wait;
  if (Program().resources.loadDialog(DLG_PLEASE_WAIT, wait) != platform::res::ResourceError::None)
    return win::kDialogFailed;
  return win::RunModalDialog(dialog, wait, PleaseWaitDlgProc, reinterpret_cast<Param>(&params));
}

// Runs when the engine reports the catalog loaded. The list is read into the component records
// first, because the dependency check works on those records and may select further ones. When the
// user refuses there, the dialog stays open for another choice; otherwise it ends here, whether or
// not the next dialog could be opened.
void HandOver(WindowHandle dialog) {
  if (theDelete.hasList &&
      language::ActionModeOf(Block().record()) == language::ActionMode::Delete) {
    const shared::ComponentBlock& components = Program().components;
    ReadComponentSelection(Control(dialog, ID_COMPONENTS), components, ComponentCount());
    if (CheckDeleteDependencies(dialog, components, ComponentCount()) != 0) {
      SendReady(dialog, true);  // the engine has been ended; the user may choose again
      return;
    }
  }
  // Hidden rather than finished, since this dialog is still the owner of the progress or
  // please-wait dialog opened below.
  win::WindowMayBeGone(win::SetVisible(dialog, false));
  MessageResult result = 0;
  if (Block().record().i32(kDeleteBackupOnly) == 0) {
    ProgressDialogParams params;
    result = OpenActionProgress(params, dialog,
                                language::ActionModeValue(language::ActionMode::Delete), Block());
  } else {
    result = RunPleaseWait(dialog);
  }
  if (result == win::kDialogFailed) {
    // Nothing would answer the engine's hand-over.
    kit::EndEngine(Block());
    // The answer changes nothing here.
    std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoWindow, "", "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);
  }
  window::DissociateHelpInstance(dialog);
  win::WindowMayBeGone(win::FinishDialog(dialog, 0));
}

// The engine gets its answer first. Any answer but Retry gives the controls back to the user;
// after Retry they stay as they are.
void AnswerQuestion(WindowHandle dialog) {
  const std::uint16_t answer = progress::ShowRequest(dialog);
  progress::AnswerEngine(answer);
  if (answer != window::MBID_RETRY)
    SendReady(dialog, true);
}

void SelectionChanged(WindowHandle dialog);

void SetReady(WindowHandle dialog, bool ready) {
  kit::EnableControl(dialog, ID_DELETE, ready);
  // A product without a backup version never offers to delete only that.
  kit::EnableControl(dialog, ID_BACKUP_ONLY, ready && HasBackupVersion());
  kit::EnableControl(dialog, ID_SELECT_ALL, ready);
  kit::EnableControl(dialog, ID_COMPONENTS, ready);
  // Must come last: the lines above enable the buttons regardless of the list, and this corrects
  // them. With no item selected, Delete is switched on above and off again here.
  if (ready && theDelete.hasList)
    SelectionChanged(dialog);
}

// The engine is ended before the dialog goes, as nothing here would answer its messages
// afterwards. The second parameter of the command is passed on to the unattended driver; it is 0
// when the cancel comes from closing the window.
void Cancel(WindowHandle dialog, Param p2) {
  if (Block().engineReady() != 0)
    kit::EndEngine(Block());
  Block().setHoldFlag(0);
  window::DissociateHelpInstance(dialog);
  std::ignore = DriveUnattended(static_cast<WindowHandle>(Block().mainFrame()),
                                UnattendedStep::DialogCancelled, Program().options,
                                static_cast<std::intptr_t>(p2));  // this step only tells the driver
  win::WindowMayBeGone(win::FinishDialog(dialog, 0));
}

// The buttons follow the list: "Select all" is active until every item is selected.
void SelectionChanged(WindowHandle dialog) {
  const WindowHandle list = Control(dialog, ID_COMPONENTS);
  theDelete.anySelected = win::NextSelectedItem(list) != win::kNoItem;
  // True only for an unbroken run from the first item to the last. With three items, selecting the
  // first and third leaves a gap, so "Select all" stays active.
  const bool all = AllItemsSelected(list) != 0;
  kit::EnableControl(dialog, ID_DESELECT_ALL, theDelete.anySelected);
  kit::SetButtonPairState(dialog, ID_SELECT_ALL, ID_DESELECT_ALL, !all, false);
  kit::EnableControl(dialog, ID_DELETE, theDelete.anySelected);
}

void SelectEvery(WindowHandle dialog, bool select) {
  const WindowHandle list = Control(dialog, ID_COMPONENTS);
  if (select)
    kit::SetButtonPairState(dialog, ID_SELECT_ALL, ID_DESELECT_ALL, false, false);
  const int count = win::ListItemCount(list);
  for (int i = 0; i < count; ++i)
    win::WindowMayBeGone(win::SelectListItem(list, i, select));
  SelectionChanged(dialog);
  // The button just used is inactive by now, so the focus moves to its counterpart.
  // SelectionChanged has to run before this to make that counterpart active.
  win::WindowMayBeGone(win::FocusWindow(Control(dialog, select ? ID_DESELECT_ALL : ID_SELECT_ALL)));
  kit::SetDefaultButton(dialog, DID_CANCEL);
}

void Command(WindowHandle dialog, std::uint16_t id, Param p2) {
  switch (id) {
    case ID_DELETE:
      Confirm(dialog);
      break;
    case DID_CANCEL:
      Cancel(dialog, p2);
      break;
    case ID_SELECT_ALL:
      SelectEvery(dialog, true);
      break;
    case ID_DESELECT_ALL:
      SelectEvery(dialog, false);
      break;
    default:
      break;
  }
}

}  // namespace

// A delete passes through here in steps: the Delete command starts the engine, INSTM_REQUEST
// brings its questions, and INSTM_CATALOG_LOADED hands over to the next dialog. INSTM_MENU_STATE
// switches the controls in between.
MessageResult DeleteDlgProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      return Initialise(dialog, p2);
    case win::msg::kCommand:
      Command(dialog, win::LowHalf(p1), p2);
      return 0;
    // Closing is turned into the Cancel command so that the engine is ended and the driver told,
    // which the default procedure would not do.
    case win::msg::kClose:
      // The reply carries nothing.
      std::ignore = win::SendToWindow(dialog, win::msg::kCommand, DID_CANCEL, 0);
      return 0;
    case win::msg::kControl:
      if (win::LowHalf(p1) == ID_COMPONENTS && win::HighHalf(p1) == win::notice::kListSelected)
        SelectionChanged(dialog);
      win::WindowMayBeGone(win::SetDefaultEmphasis(Control(dialog, ID_HELP), false));
      return 0;
    case shared::INSTM_CATALOG_LOADED:
      HandOver(dialog);
      return 0;
    case shared::INSTM_REQUEST:
      AnswerQuestion(dialog);
      return 0;
    case shared::INSTM_MENU_STATE:
      SetReady(dialog, p1 != 0);
      return 0;
    default:
      if (kit::IsHelpNotice(message))
        return kit::HelpNotice(dialog, message, p1);
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::window_program
