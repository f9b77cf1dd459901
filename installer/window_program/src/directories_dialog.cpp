// The directories and components dialogs of an install (401, 412, 413): the target directories,
// the components to install, the disk space, and on "Install..." the checks of every directory,
// the hook's word, the required components and the free space before the progress dialog runs.
#include <algorithm>
#include <array>
#include <string>
#include <tuple>

#include "dialog_kit.h"
#include "directory_rows.h"
#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/ini_profile.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "shared/drive_queries.h"
#include "shared/exit_library.h"
#include "shared/ini_names.h"
#include "shared/message_ids.h"
#include "window/description_window.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/component_lists.h"
#include "window_program/directory_checks.h"
#include "window_program/hook_calls.h"
#include "window_program/install_dialogs.h"
#include "window_program/program_state.h"
#include "window_program/service_fields.h"
#include "window_program/unattended.h"

namespace installer::window_program {
namespace {

namespace win = platform::win;
namespace kit = dialog_kit;
namespace rows = directory_rows;
using L = language::PackageContextLayout;
using shared::InstBlock;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

using window::DID_CANCEL;
using window::DID_OK;
using window::STR_CANCEL;
using window::STR_DESCRIPTIONS_TITLE;
using window::STR_HELP;
using window::STR_INSTALL_PROGRESS;
using window::STR_TIME_SEPARATOR;
using window::STR_UNKNOWN;
using window::STR_UPDATE_PROGRESS;
using window::directories_dialog::ID_BYTES_NEEDED;
using window::directories_dialog::ID_COMPONENT_LIST;
using window::directories_dialog::ID_DESCRIPTIONS;
using window::directories_dialog::ID_DESELECT_ALL;
using window::directories_dialog::ID_DISK_SPACE;
using window::directories_dialog::ID_EXPLANATION;
using window::directories_dialog::ID_HELP;
using window::directories_dialog::ID_SELECT_ALL;

// Position in the block's record from which Initialise reads the id of the dialog being opened.
constexpr std::size_t kDialogIdField = 28;

// All that the open dialog remembers between messages. There is one instance, reset by Initialise,
// so only one of these dialogs can be open at a time.
struct DirectoriesState {
  // Decides the explanation text and, through Installed(), whether the directories may be changed.
  std::uint16_t dialogId = 0;
  // True when the package has components; the sizes then come from the list and not from the
  // catalogue entry.
  bool componentMode = false;
  // True when the product's INI section holds the components-left key; the fields then get no text
  // limit and VKOIDISABLE does not disable them.
  bool componentsLeft = false;
  // Whether there is something to install, which the OK and disk space buttons depend on.
  bool selection = false;
  // Last text read from VKOIDISABLE. Hooks can change the variable, so it is read again where it
  // matters.
  std::string disable;
  rows::RowView view;
  // Kept here because the progress dialog gets its address and uses it while it runs.
  ProgressDialogParams progress;
  // The procedure that the entry fields had before FieldProc; one value serves all of them.
  win::WindowProc fieldProcedure = nullptr;
};
DirectoriesState theDirs;

// Meaningful only after Initialise has assigned `view.block`.
const InstBlock& Block() {
  return theDirs.view.block;
}

WindowHandle Control(WindowHandle dialog, std::uint16_t id) {
  return win::ControlOf(dialog, id);
}

// The count from the record is forced into 0..kRecordCount, so that a wrong value cannot lead past
// the component table: -1 becomes 0.
std::size_t ComponentCount() {
  return static_cast<std::size_t>(std::clamp<std::int32_t>(
      Block().record().i32(L::kComponentCount), 0,
      static_cast<std::int32_t>(shared::ComponentBlockLayout::kRecordCount)));
}

// Used when the package has no components; the figure is the one stored in the catalogue for the
// selected entry.
std::int64_t ProductSize() {
  return Block()
      .catalogEntry(static_cast<std::size_t>(Block().selectedIndex()))
      .flag(shared::CatalogEntryLayout::kProductSize);
}

bool Installed() {
  return theDirs.dialogId == DLG_DIRECTORIES_INSTALLED;
}

// The bytes of the selection, with the hidden components that it requires.
std::int64_t BytesNeeded(WindowHandle dialog) {
  if (!theDirs.componentMode)
    return ProductSize();
  const shared::ComponentBlock& components = Program().components;
  const WindowHandle list = Control(dialog, ID_COMPONENT_LIST);
  // The list is read into the shared component block first, so that the sum follows what is
  // selected now. Merely showing the size therefore updates Program().components as well.
  ReadComponentSelection(list, components, ComponentCount());
  // Unseen: the size counts what it could select.
  std::ignore = ResolveRequiredComponents(win::kNoWindow, components, ComponentCount());
  return TotalSelectedSize(components, ComponentCount());
}

void ShowBytesNeeded(WindowHandle dialog) {
  const std::int64_t bytes = BytesNeeded(dialog);
  // A size of 0 means that none is known and shows the "unknown" text, not a zero.
  std::string text =
      bytes != 0 ? FormatThousands(std::to_string(bytes)) : kit::LoadText(STR_UNKNOWN);
  if (text.size() > 30)
    text.resize(30);
  win::WindowMayBeGone(win::SetTextOf(Control(dialog, ID_BYTES_NEEDED), text));
}

// Relies on `theDirs.selection` being up to date. OK and Cancel swap roles: with nothing selected,
// Cancel becomes the active button of the pair.
void SetButtonStates(WindowHandle dialog) {
  kit::EnableControl(dialog, DID_OK, theDirs.selection);
  kit::EnableControl(dialog, ID_DISK_SPACE, theDirs.selection);
  if (theDirs.selection)
    kit::SetButtonPairState(dialog, DID_OK, DID_CANCEL);
  else
    kit::SetButtonPairState(dialog, DID_CANCEL, DID_OK);
}

bool HasComponentsLeft() {
  platform::IniProfile ini;
  if (platform::Failed(ini.open(Block().iniPath())))
    return false;
  // Only the presence of the key counts, not its value. An INI file that cannot be opened is taken
  // as having no components left.
  const bool left =
      ini.valueSize(shared::ProductIniApp(Block()), shared::record_key::kComponentsLeft)
          .has_value();
  platform::BestEffort(ini.close());  // only read
  return left;
}

std::string Explanation() {
  const std::string_view description = Block().record().text(L::kPathDescription);
  // The package's own description goes before the built-in texts, which depend on the kind of
  // dialog.
  if (!description.empty())
    return std::string(description);
  const std::uint16_t id = Installed() ? window::STR_INSTALLED_EXPLANATION
                           : theDirs.dialogId == DLG_DIRECTORIES_COMPONENTS
                               ? window::STR_COMPONENTS_EXPLANATION
                               : window::STR_PRODUCT_EXPLANATION;
  return kit::LoadText(id, 513);
}

void SetOwnerVariable(WindowHandle dialog) {
  // The handle is passed as decimal text, since variables hold strings.
  std::ignore = foundation::SetVariable("VKOIOWNER", std::to_string(dialog));  // read by hooks
}

MessageResult FieldProc(WindowHandle field, MessageId message, Param p1, Param p2);

// Must run once per dialog: a second run would save FieldProc as its own predecessor, and it would
// then call itself without end. Keeping only the last saved procedure relies on all fields having
// had the same one.
void SubclassFields(WindowHandle dialog) {
  for (int i = 0; i < rows::kShownRows; ++i) {
    const WindowHandle field =
        Control(dialog, static_cast<std::uint16_t>(rows::ID_FIRST_FIELD + i));
    theDirs.fieldProcedure = win::ReplaceWindowProc(field, FieldProc);
  }
}

// The order matters here. State and block come first, then the unattended driver and the hook,
// which may change variables or the block, and only then the rows are built from the block and
// shown. Button states and size follow once the list and rows are filled.
MessageResult Initialise(WindowHandle dialog, Param creationData) {
  // Clears what an earlier dialog left behind, such as its rows and its selection.
  theDirs = DirectoriesState{};
  theDirs.view.block = kit::BlockOf(creationData);
  win::SetPointerShape(win::PointerShape::Wait);
  theDirs.dialogId = static_cast<std::uint16_t>(Block().record().i32(kDialogIdField));
  theDirs.componentMode = Block().record().i32(L::kComponentCount) != 0;
  theDirs.componentsLeft = HasComponentsLeft();
  // Without a component list the product itself is the selection, so OK is available from the
  // start.
  theDirs.selection = !theDirs.componentMode;
  kit::SetupSystemMenu(dialog);
  window::AssociateHelpInstance(dialog);
  theDirs.disable = kit::Variable("VKOIDISABLE", 6);
  if (!theDirs.componentsLeft) {
    for (int i = 0; i < rows::kShownRows; ++i) {
      win::WindowMayBeGone(
          win::SetTextLimit(Control(dialog, static_cast<std::uint16_t>(rows::ID_FIRST_FIELD + i)),
                            static_cast<std::uint32_t>(kDirectoryTextLimit)));
    }
  }
  if (theDirs.componentMode) {
    const WindowHandle list = Control(dialog, ID_COMPONENT_LIST);
    FillComponentList(list, Program().components, ComponentCount());
    // Selecting and deselecting the first item leaves the list with nothing selected, in line with
    // `theDirs.selection` being false in component mode.
    win::WindowMayBeGone(win::SelectListItem(list, 0, true));
    win::WindowMayBeGone(win::SelectListItem(list, 0, false));
  }
  kit::CenterWindow(dialog);
  // Runs before the texts and rows are made, so that they show whatever it changed in the block. A
  // result of 0 makes the dialog collapse further down.
  const std::uint16_t interactive =
      DriveUnattended(dialog, UnattendedStep::DirectoriesDialogOpens, Program().options,
                      reinterpret_cast<std::intptr_t>(&Block()));
  win::WindowMayBeGone(win::SetTextOf(Control(dialog, ID_EXPLANATION), Explanation()));
  SetOwnerVariable(dialog);
  theDirs.view.hookAfterStore = !Installed();
  if (!Installed()) {
    std::ignore = CallHookEntry1(true);  // a missing hook changes nothing
    // Read a second time because the hook just called may have set the variable.
    theDirs.disable = kit::Variable("VKOIDISABLE", 6);
  }
  // Built after the hook for the same reason: the rows must reflect the block as the hook left it.
  theDirs.view.rows = rows::BuildRows(Block());
  rows::ShowInitialRows(dialog, theDirs.view);
  if (!theDirs.componentsLeft && kit::IsTrueText(theDirs.disable)) {
    // Only the visible fields are disabled, and `visible()` needs the rows built above.
    for (int i = 0; i < theDirs.view.visible(); ++i)
      kit::EnableControl(dialog, static_cast<std::uint16_t>(rows::ID_FIRST_FIELD + i), false);
  }
  SubclassFields(dialog);
  SetButtonStates(dialog);
  ShowBytesNeeded(dialog);
  if (interactive == 0) {
    win::Rect saved;
    CollapseWindow(dialog, saved);
  }
  win::WindowMayBeGone(win::FocusWindow(
      Control(dialog, theDirs.componentMode ? ID_COMPONENT_LIST : rows::ID_FIRST_FIELD)));
  win::SetPointerShape(win::PointerShape::Arrow);
  // The 1 says that the focus has been set here, so the dialog does not move it to its first
  // control.
  return 1;
}

// Called before an action that opens another window or changes the selection, so that typed
// directories are not lost.
void StoreAndShow(WindowHandle dialog) {
  rows::StoreDirectoryFields(dialog, theDirs.view);
}

void ListSelectionChanged(WindowHandle dialog) {
  const WindowHandle list = Control(dialog, ID_COMPONENT_LIST);
  // One selected item is enough. Descriptions and "deselect all" need it too, and SetButtonStates
  // reads the flag right after this function.
  theDirs.selection = win::NextSelectedItem(list) != win::kNoItem;
  kit::EnableControl(dialog, ID_DESELECT_ALL, theDirs.selection);
  kit::EnableControl(dialog, ID_DESCRIPTIONS, theDirs.selection);
  if (theDirs.selection)
    kit::SetButtonPairState(dialog, ID_DESCRIPTIONS, ID_SELECT_ALL);
  else
    win::WindowMayBeGone(win::SetDefaultEmphasis(Control(dialog, ID_DESCRIPTIONS), false));
  // AllItemsSelected gives 0 while some item is still unselected; only then is there anything left
  // for "select all" to do.
  kit::EnableControl(dialog, ID_SELECT_ALL, AllItemsSelected(list) == 0);
  ShowBytesNeeded(dialog);
}

// Leaves `theDirs.selection` alone; after Initialise that flag is set only by
// ListSelectionChanged, on the list's own notices.
void SelectAll(WindowHandle dialog, bool select) {
  StoreAndShow(dialog);
  const WindowHandle list = Control(dialog, ID_COMPONENT_LIST);
  if (select) {
    kit::EnableControl(dialog, ID_SELECT_ALL, false);
    kit::EnableControl(dialog, ID_DESELECT_ALL, true);
  }
  const int count = win::ListItemCount(list);
  for (int i = 0; i < count; ++i)
    win::WindowMayBeGone(win::SelectListItem(list, i, select));
  // With nothing selected, descriptions have nothing to show, so "select all" takes over as the
  // active button from it.
  if (!select) {
    kit::EnableControl(dialog, ID_DESELECT_ALL, false);
    kit::SetButtonPairState(dialog, ID_SELECT_ALL, ID_DESCRIPTIONS);
  }
  ShowBytesNeeded(dialog);
}

// The description window is shown modally and needs nothing of its own here.
MessageResult DescriptionSubclass(WindowHandle window, MessageId message, Param p1, Param p2) {
  // Window word 0 is expected to hold the procedure that was replaced; if it is null the default
  // procedure handles the message.
  const auto previous = reinterpret_cast<win::WindowProc>(win::ReadWindowWord(window, 0));
  return previous != nullptr ? previous(window, message, p1, p2)
                             : win::DefaultWindowProc(window, message, p1, p2);
}

// `out` must have at least one place, or `size() - 1` would wrap. "Cancel" in an array of 4
// becomes "Can" and the terminator.
void CopyText(std::span<char> out, std::string_view text) {
  const std::size_t n = std::min(text.size(), out.size() - 1);
  std::copy_n(text.data(), n, out.data());
  out[n] = '\0';
}

void ShowDescriptions(WindowHandle dialog) {
  StoreAndShow(dialog);
  std::string text;
  // `failure` is itself a message number, 0 for none, so a failed build and a failed window end in
  // the same message call below.
  std::uint16_t failure =
      BuildComponentDescriptions(dialog, Program().components, ComponentCount(), text);
  if (failure == 0) {
    window::DescriptionWindowParams params;
    params.helpInstance = window::HelpInstance();
    CopyText(params.closeButtonText, kit::LoadText(STR_CANCEL, 79));
    CopyText(params.helpButtonText, kit::LoadText(STR_HELP, 79));
    params.kind = window::DESCR_KIND_TEXT;
    CopyText(params.title, kit::LoadText(STR_DESCRIPTIONS_TITLE, 255) +
                               std::string(Block().record().text(L::kProductName)));
    params.cx = 500;
    params.cy = 300;
    params.subclassProcedure = DescriptionSubclass;
    params.modal = 1;
    // Only the address is passed. `text` outlives its use because the window is modal and
    // OpenDescriptionWindow returns after it has closed.
    params.text = text.c_str();
    if (window::OpenDescriptionWindow(dialog, params) != 0)
      failure = shared::kMessageNoWindow;
  }
  if (failure != 0) {
    // The answer changes nothing here.
    std::ignore =
        window::ShowInstMessage(dialog, failure, "", "", "", "", window::STYLE_HELP_ERROR_CANCEL);
  }
}

// The drive of the first row stands for the whole product; there must be at least one row.
// "d:\APP" gives 'D', and an empty directory gives 'C'.
char FileDrive() {
  const std::string_view file = rows::RowDirectory(Block(), theDirs.view.rows.front());
  return file.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(file[0])));
}

void DiskSpace(WindowHandle dialog) {
  theDirs.disable = kit::Variable("VKOIDISABLE", 6);
  StoreAndShow(dialog);
  DiskSpaceRequest request;
  // A negative size is raised to 0 first, as the unsigned cast would turn it into a huge one.
  request.bytesNeeded = static_cast<std::uint64_t>(std::max<std::int64_t>(0, BytesNeeded(dialog)));
  request.preselectedDrive = FileDrive();
  // With fixed directories a drive cannot be chosen, so the space dialog is told to offer no OK.
  const bool fixed = Installed() || kit::IsTrueText(theDirs.disable);
  request.noOk = fixed ? 1 : 0;
  request.secondFlag = fixed ? 1 : 0;
  win::DialogTemplate dialogTemplate;
  // Starts as failed, so a template that cannot be loaded and a dialog that cannot be opened share
  // one message.
  MessageResult result = win::kDialogFailed;
  if (Program().resources.loadDialog(DLG_DISK_SPACE, dialogTemplate) ==
      platform::res::ResourceError::None) {
    result =
        win::RunModalDialog(dialog, dialogTemplate, SpaceNeeded, reinterpret_cast<Param>(&request));
  }
  if (result == win::kDialogFailed) {
    // The answer changes nothing here.
    std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoWindow, "", "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);
    return;
  }
  // The new drive is put into the block first and the visible rows are then reloaded from it; with
  // the same drive nothing is touched.
  if (request.chosenDrive != request.preselectedDrive) {
    SetDirectoryDrive(Block(), request.chosenDrive);
    rows::LoadVisibleRows(theDirs.view);
    rows::ShowDirectoryRows(dialog, theDirs.view);
  }
}

// -1 when every row holds a usable directory; else the index of the first that does not.
int FirstInvalidRow(WindowHandle dialog) {
  const foundation::FixedRecord r = Block().record();
  for (std::size_t n = 0; n < theDirs.view.rows.size(); ++n) {
    const rows::DirectoryRow& row = theDirs.view.rows[n];
    std::string directory(rows::RowDirectory(Block(), row));
    const std::string label(rows::RowLabel(Block(), row));
    const int ok = ValidateDirectory(dialog, directory, row.driveOnly, label);
    // Written back before the result is tested, so a refused row also shows the directory as
    // ValidateDirectory left it.
    std::ignore = r.setText(TargetDirectoryField(row.directory), directory);  // checked length
    if (ok == 0)
      return static_cast<int>(n);
  }
  return -1;
}

void ShowInvalidRow(WindowHandle dialog, int n) {
  rows::RowView& view = theDirs.view;
  // The last page limits the scroll. With 10 rows and 4 visible, row 8 gives top = min(8, 6) = 6
  // and the focus goes to field 8 - 6 = 2; row 2 gives top 2 and field 0.
  view.top = std::min(n, view.count() - view.visible());
  rows::LoadVisibleRows(view);
  rows::ShowDirectoryRows(dialog, view);
  win::WindowMayBeGone(win::FocusWindow(
      Control(dialog, static_cast<std::uint16_t>(rows::ID_FIRST_FIELD + n - view.top))));
}

// "C:\" becomes "C:", while "C:\APP" stays. It goes through every target directory of the record,
// not just those shown as rows.
void ShortenRootDirectories() {
  const foundation::FixedRecord r = Block().record();
  for (std::size_t n = 0; n < kTargetDirectoryCount; ++n) {
    const foundation::TextField field = TargetDirectoryField(n);
    const std::string directory(r.text(field));
    if (directory.size() == 3 && directory[1] == ':' && directory[2] == '\\')
      std::ignore = r.setText(field, directory.substr(0, 2));  // shorter always fits
  }
}

bool AskLowSpace(WindowHandle dialog, char drive) {
  // Anything but Yes counts as a refusal.
  return window::ShowInstMessage(dialog, shared::kMessageNotEnoughSpace, std::string(1, drive), "",
                                 "", "", window::STYLE_HELP_QUESTION_YES_NO) == window::MBID_YES;
}

std::uint64_t FreeBytes(char drive) {
  double freeBytes = 0;
  // Drives are numbered from 1 here, so 'C' asks for 3. A failed query counts as no free space,
  // which makes the user be asked instead of the install going on unnoticed.
  if (shared::QueryFreeSpace(drive - 'A' + 1, freeBytes) == 0 || freeBytes <= 0)
    return 0;
  return static_cast<std::uint64_t>(freeBytes);  // the query's double, made whole once
}

// True when the user lets the install go on despite too little free space.
bool EnoughSpace(WindowHandle dialog) {
  const shared::ComponentBlock& components = Program().components;
  // Without complete space figures there is no split by drive, so the whole size is compared with
  // the free space of the first row's drive.
  if (Block().spaceComplete() == 0) {
    const std::int64_t needed =
        theDirs.componentMode ? TotalSelectedSize(components, ComponentCount()) : ProductSize();
    const char drive = FileDrive();
    return static_cast<std::int64_t>(FreeBytes(drive)) >= needed || AskLowSpace(dialog, drive);
  }
  DriveNeeds needs{};
  if (theDirs.componentMode) {
    // This time the resolver gets the dialog as its window, and a result other than 0 stops the
    // install.
    if (ResolveRequiredComponents(dialog, components, ComponentCount()) != 0)
      return false;
    SumComponentSizes(needs, Block(), components, ComponentCount());
  } else {
    SumDirectorySizes(needs, Block());
  }
  for (std::size_t d = 0; d < needs.size(); ++d) {
    const char drive = static_cast<char>('A' + d);
    // Drives that need nothing are not queried. If C needs 5,000,000 bytes and has 3,000,000, the
    // user is asked about C; Yes goes on to the next drive, No ends the check.
    if (needs[d] != 0 && static_cast<std::int64_t>(FreeBytes(drive)) < needs[d] &&
        !AskLowSpace(dialog, drive)) {
      return false;
    }
  }
  return true;
}

// Each check that fails returns with the dialog still open, so the user can correct the input and
// press the button again. From the hiding of the dialog onwards it always finishes, with DID_OK or
// DID_CANCEL.
void Install(WindowHandle dialog) {
  // Clears the needs of an earlier attempt, one for each drive letter.
  for (std::size_t d = 0; d < 26; ++d)
    Block().setDriveNeed(d, 0);
  // Saved because the store below may change it, and a hook that refuses must find it as it was on
  // the next try.
  const bool firstStore = theDirs.view.firstStore;
  rows::StoreDirectoryFields(dialog, theDirs.view);
  const std::uint16_t hook = CallHookEntry2();
  // A missing hook library or entry counts as consent; any other result except 0 keeps the dialog
  // open.
  if (hook != 0 && hook != shared::kExitLibraryNotFound && hook != shared::kExitEntryNotFound) {
    theDirs.view.firstStore = firstStore;  // the hook kept the dialog open: not stored yet
    return;
  }
  if (const int invalid = FirstInvalidRow(dialog); invalid >= 0) {
    ShowInvalidRow(dialog, invalid);
    return;
  }
  // Runs after validation, so the checks see the full "C:\" form and the install the short one.
  ShortenRootDirectories();
  if (theDirs.componentMode) {
    const WindowHandle list = Control(dialog, ID_COMPONENT_LIST);
    // The selection is read afresh, so that the resolver starts from what the list shows now.
    ReadComponentSelection(list, Program().components, ComponentCount());
    if (ResolveRequiredComponents(dialog, Program().components, ComponentCount()) != 0)
      return;
  }
  if (!EnoughSpace(dialog))
    return;
  // Help is detached and the dialog hidden, but it is not finished yet, because it still owns the
  // progress dialog.
  window::DissociateHelpInstance(dialog);
  win::WindowMayBeGone(win::SetVisible(dialog, false));
  if (OpenInstallProgress(Block(), theDirs.progress, dialog) == win::kDialogFailed) {
    // No progress dialog means that nobody will run the engine any further, so it is ended before
    // the message appears.
    kit::EndEngine(Block());
    // The answer changes nothing here.
    std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoWindow, "", "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);
    win::WindowMayBeGone(win::FinishDialog(dialog, DID_CANCEL));
    return;
  }
  win::WindowMayBeGone(win::FinishDialog(dialog, DID_OK));
}

// Removes the fetched package files and ends the engine, so that nothing of the package read is
// left when the dialog closes.
void Cancel(WindowHandle dialog, Param p2) {
  kit::ClearWorkDirectory(Block());
  window::DissociateHelpInstance(dialog);
  kit::EndEngine(Block());
  // The main frame is passed as the window, not the dialog, which is about to go.
  std::ignore = DriveUnattended(static_cast<WindowHandle>(Block().mainFrame()),
                                UnattendedStep::DialogCancelled, Program().options,
                                static_cast<std::intptr_t>(p2));  // this step only tells the driver
  win::WindowMayBeGone(win::FinishDialog(dialog, DID_CANCEL));
}

// `p2` matters for Cancel alone, which hands it on to the unattended driver.
void Command(WindowHandle dialog, std::uint16_t id, Param p2) {
  switch (id) {
    case DID_OK:
      Install(dialog);
      break;
    case DID_CANCEL:
      Cancel(dialog, p2);
      break;
    case ID_DISK_SPACE:
      DiskSpace(dialog);
      break;
    case ID_DESCRIPTIONS:
      ShowDescriptions(dialog);
      break;
    case ID_SELECT_ALL:
      SelectAll(dialog, true);
      break;
    case ID_DESELECT_ALL:
      SelectAll(dialog, false);
      break;
    default:
      break;
  }
}

// Any control's notice refreshes the buttons. The list is handled first, because SetButtonStates
// depends on the selection flag that it sets.
void ControlNotice(WindowHandle dialog, Param p1) {
  if (win::LowHalf(p1) == ID_COMPONENT_LIST && win::HighHalf(p1) == win::notice::kListSelected)
    ListSelectionChanged(dialog);
  SetButtonStates(dialog);
  win::WindowMayBeGone(win::SetDefaultEmphasis(Control(dialog, ID_HELP), false));
}

MessageResult FieldProc(WindowHandle field, MessageId message, Param p1, Param p2) {
  // The directories of an installed product are only read: no text pointer over them.
  if (message == win::msg::kMouseMove && Installed())
    return ReadOnlyFieldProc(field, message, p1, p2);
  if (message == win::msg::kChar) {
    const std::uint16_t flags = win::LowHalf(p1);
    // Only key presses without Ctrl or Alt count, and releases are left out, so that one keystroke
    // does not act twice. Shift is not tested, so shifted keys get through.
    const bool plain = (flags & (win::key::kCtrl | win::key::kAlt | win::key::kKeyUp)) == 0;
    if (plain && (flags & win::key::kVirtual) != 0 &&
        rows::HandleFieldKey(win::ParentOf(field), theDirs.view, win::WindowIdOf(field),
                             win::HighHalf(p2))) {
      // The row view has used the key, so the field's own procedure must not see it as well.
      return 1;
    }
  }
  return theDirs.fieldProcedure != nullptr ? theDirs.fieldProcedure(field, message, p1, p2)
                                           : win::DefaultWindowProc(field, message, p1, p2);
}

}  // namespace

MessageResult OpenInstallProgress(const InstBlock& block, ProgressDialogParams& params,
                                  WindowHandle owner) {
  // `params` is the caller's and is passed by address, so it must stay in place until the modal
  // dialog returns. Resetting it drops the values of an earlier run.
  params = ProgressDialogParams{};
  params.helpInstance = window::HelpInstance();
  const bool install = language::ActionModeOf(block.record()) == language::ActionMode::Install;
  params.title = kit::LoadText(install ? STR_INSTALL_PROGRESS : STR_UPDATE_PROGRESS);
  params.productText = std::string(block.record().text(L::kProductName)).substr(0, 60);
  params.timeSeparator = kit::LoadText(STR_TIME_SEPARATOR);
  const foundation::FixedRecord options(Program().options);
  params.historyLog = options.text(shared::CommandLineOptionsLayout::kHistoryLog);
  win::DialogTemplate dialogTemplate;
  // The same result as a dialog that cannot be run, so the caller has one failure to test for.
  if (Program().resources.loadDialog(DLG_INSTALL_PROGRESS, dialogTemplate) !=
      platform::res::ResourceError::None)
    return win::kDialogFailed;
  return win::RunModalDialog(owner, dialogTemplate, InstDownload, reinterpret_cast<Param>(&params));
}

// Commands, control notices and scrolling are answered here and do not reach the default
// procedure; Install can therefore refuse and keep the dialog open.
MessageResult SetupDirs(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      return Initialise(dialog, p2);
    case win::msg::kCommand:
      Command(dialog, win::LowHalf(p1), p2);
      return 0;
    case win::msg::kClose:
      // Closing the window takes the same path as the Cancel button. The command is sent, not
      // posted, so Cancel has finished its work before this returns.
      std::ignore = foundation::SetVariable("VKOIDISABLE", "FALSE");  // the hook reads it
      // The reply carries nothing.
      std::ignore = win::SendToWindow(dialog, win::msg::kCommand, DID_CANCEL, 0);
      return 0;
    case win::msg::kControl:
      ControlNotice(dialog, p1);
      return 0;
    case win::msg::kVerticalScroll:
      // The high half of `p2` is the scroll action and its low half a signed position; other
      // scroll bars, such as the list's, are ignored.
      if (win::LowHalf(p1) == rows::ID_SCROLL_BAR) {
        rows::Scroll(dialog, theDirs.view, win::HighHalf(p2), win::SignedLowHalf(p2));
      }
      return 0;
    default:
      if (kit::IsHelpNotice(message))
        return kit::HelpNotice(dialog, message, p1);
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::window_program
