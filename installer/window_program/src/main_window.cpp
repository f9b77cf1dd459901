/*
 * Runs the main window's client area: the product list, its empty-state text, the status line and
 * the menu commands. INSTM_START begins reading the current catalog; one of the catalog messages
 * later ends the busy state, returns the menu to the frame and refills the list. From then on, the
 * block's selected index links the parts: list notices write it, and menu states, commands and
 * dialogs read it through SelectedEntry. View and order, also kept in the block, decide what
 * FillProductList shows. While the program is busy, Command ignores everything except exit.
 */
#include "window_program/main_window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include "dialog_kit.h"
#include "foundation/paths.h"
#include "help_notice.h"
#include "language/package_context.h"
#include "platform/filesystem.h"
#include "platform/help/help_manager.h"
#include "platform/ini_profile.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "shared/message_ids.h"
#include "shared/service_history.h"
#include "shared/termlink.h"
#include "window/description_window.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window/vkoipii_ids.h"
#include "window_program/catalog_date.h"
#include "window_program/catalog_dialogs.h"
#include "window_program/description_subclass.h"
#include "window_program/install_dialogs.h"
#include "window_program/installed_products.h"
#include "window_program/program_state.h"
#include "window_program/restore_delete_dialogs.h"
#include "window_program/status_dialogs.h"
#include "window_program/status_line.h"
#include "window_program/unattended.h"
#include "window_program/window_position.h"

namespace installer::window_program {

namespace {

namespace win = platform::win;
using platform::BestEffort;
using win::MessageResult;
using win::Param;
using win::WindowHandle;
using CEL = shared::CatalogEntryLayout;
using foundation::SourceType;

// Name of the catalog copy in the work directory. CatalogReadEnded puts it in place of the current
// catalog after a good read and deletes it after any other outcome.
constexpr char kCatalogFile[] = "VKOICAT.PKG";

// The dialogs the menu opens. A dialog whose procedure the program does not have cannot be
// created, which the user is told as for any other dialog that cannot be created.
struct MenuDialog {
  std::uint16_t command;
  // OpenCatalogDialog and ProductAction store this from the table. The status command sets its
  // mode itself, and the disk space command stores none.
  language::ActionMode mode;  // stored before the dialog opens
  std::uint16_t dialog;
  std::uint16_t dialogWithComponentsLeft;  // 0: always `dialog`
  win::WindowProc procedure;
};
// FindMenuDialog searches this table by command, and its callers use the result without a null
// check. A command that is routed to one of them therefore needs a row here.
constexpr std::array kMenuDialogs = {
    MenuDialog{window::CMD_HOST_CATALOG, language::ActionMode::HostCatalog, DLG_HOST_CATALOG, 0,
               OpenCatalogDlgProc},
    MenuDialog{window::CMD_DRIVE_CATALOG, language::ActionMode::DriveCatalog, DLG_DRIVE_CATALOG, 0,
               OpenCatalogDlgProc},
    MenuDialog{window::CMD_INSTALL, language::ActionMode::Install, DLG_INSTALL, 0, InstSetup},
    MenuDialog{window::CMD_UPDATE, language::ActionMode::Update, DLG_UPDATE, 0, InstSetup},
    MenuDialog{window::CMD_RESTORE, language::ActionMode::Restore, DLG_RESTORE, 0, UndoFix},
    MenuDialog{window::CMD_DELETE, language::ActionMode::Delete, DLG_DELETE, DLG_DELETE_COMPONENTS,
               DeleteDlgProc},
    MenuDialog{window::CMD_STATUS, language::ActionMode::Status, DLG_STATUS, DLG_STATUS_COMPONENTS,
               MaintLevel},
    MenuDialog{window::CMD_DISK_SPACE, language::ActionMode::None, DLG_DISK_SPACE, 0, SpaceNeeded},
};

// Holds default metrics until CreateClient measures the client's font. PlaceChildren and Paint
// both read it, so the strip left free of the list and the status line drawn there use the same
// font height.
win::FontMetrics& ClientFont() {
  static win::FontMetrics metrics;
  return metrics;
}

// The const reference does not mean read-only: callers store the selection, view, order and
// transfer file through it, and the changes are seen by every later reader of the program's block.
const shared::InstBlock& Block() {
  return Program().block;
}

// Caps the stored index at the last slot of the catalog table, so a larger value cannot lead a
// loop past the table. A stored -1 stays -1, and a loop from 0 up to it then runs zero times.
std::int32_t LastProductIndex() {
  return std::min<std::int32_t>(Block().lastCatalogIndex(),
                                shared::InstBlockLayout::kCatalogEntryCount - 1);
}

// Gives no entry when the index is negative, which is how FillProductList marks an empty view, or
// beyond the last product. Callers must handle the empty result before they use the entry.
std::optional<shared::CatalogEntry> SelectedEntry() {
  const std::int32_t selected = Block().selectedIndex();
  if (selected < 0 || selected > LastProductIndex())
    return std::nullopt;
  return Block().catalogEntry(static_cast<std::size_t>(selected));
}

// Without a selection the answer is false for every flag, so UpdateMenuItems disables the items
// that depend on one.
bool SelectedHas(std::size_t flag) {
  const auto entry = SelectedEntry();
  return entry && entry->flag(flag) != 0;
}

// A string that cannot be loaded comes back empty, so callers show a blank text and carry on. The
// limit counts bytes and cuts what exceeds it.
std::string ResourceString(std::uint16_t id, std::size_t limit = 256) {
  std::string text;
  if (Program().resources.loadString(id, text) != platform::res::ResourceError::None)
    text.clear();
  if (text.size() > limit)
    text.resize(limit);
  return text;
}

std::uint16_t Show(WindowHandle owner, int message, std::uint16_t style,
                   std::string_view insert1 = "", std::string_view insert2 = "",
                   std::string_view insert3 = "", std::string_view insert4 = "") {
  return window::ShowInstMessage(owner, message, insert1, insert2, insert3, insert4, style);
}

// ---- the list and the status line ---------------------------------------------------------

void ShowListOrEmptyText() {
  // Exactly one of the two controls is made visible, since they cover the same area. The choice
  // rests on the selected index and not on the number of list items, so the index must be up to
  // date before this runs.
  const ProgramState& p = Program();
  const bool none = Block().selectedIndex() < 0;
  win::WindowMayBeGone(win::SetVisible(p.emptyText, none));
  win::WindowMayBeGone(win::SetVisible(p.listBox, !none));
}

// While busy, the area to be updated is only filled with the background colour. The first paint
// after that draws the status line and brings up the list or the empty text, a step
// FillProductList leaves out while busy.
void Paint(WindowHandle window) {
  win::Painter painter(window);
  if (Program().busy) {
    painter.fill(painter.updateRect(), win::SystemColor(win::ColorRole::WindowBackground));
    return;
  }
  PaintStatusLine(painter, ClientFont());
  ShowListOrEmptyText();
}

void PlaceChildren(WindowHandle client, int width, int height) {
  const ProgramState& p = Program();
  // Both children get the same rectangle, less a strip for the status line. With a client of 400
  // by 300 and a maxBaselineExtent of 16, the area is 402 wide and 300 - 16 - 5 = 279 high.
  const win::Rect area{0, 0, width + 2, height - ClientFont().maxBaselineExtent - 5};
  for (WindowHandle child : {p.listBox, p.emptyText})
    win::WindowMayBeGone(win::PlaceWindow(child, area));
  win::WindowMayBeGone(win::InvalidateWindow(p.listBox));
  win::WindowMayBeGone(win::InvalidateWindow(client));
}

// Returns 1 when either control could not be created, and 0 once both exist and the font is
// measured. The controls start without the visible style; ShowListOrEmptyText shows one of them
// later.
MessageResult CreateClient(WindowHandle client) {
  ProgramState& p = Program();
  p.catalogRead = false;
  p.listBox = win::CreateControl(
      client, client, win::ControlClass::ListBox, window::ID_PRODUCT_LIST, "",
      win::style::kListNoAdjustHeight | win::style::kListHorizontalScroll | win::style::kTabStop,
      {});
  p.emptyText = win::CreateControl(client, client, win::ControlClass::Static, window::ID_EMPTY_TEXT,
                                   "", win::style::kTextLeft | win::style::kTextWordBreak, {});
  if (p.listBox == win::kNoWindow || p.emptyText == win::kNoWindow)
    return 1;
  ClientFont() = win::FontMetricsOf(client);
  return 0;
}

void ListNotice(std::uint16_t code) {
  const ProgramState& p = Program();
  if (code == win::notice::kListSelected) {
    const int item = win::NextSelectedItem(p.listBox);
    if (item == win::kNoItem)
      return;
    // The item's data is the index in the catalog table. The row number would not do, because the
    // view leaves entries out and the order may sort them.
    Block().setSelectedIndex(static_cast<std::int32_t>(win::ListItemData(p.listBox, item)));
    win::WindowMayBeGone(win::InvalidateWindow(p.client));
  } else if (code == win::notice::kListEnter) {
    // Enter installs when the product is installable and otherwise updates it when it is
    // installed; with both flags set, install wins. The command is posted, so it runs after this
    // notice has returned and passes the busy check in Command.
    if (SelectedHas(CEL::kInstallable))
      win::WindowMayBeGone(win::PostToWindow(p.client, win::msg::kCommand, window::CMD_INSTALL, 0));
    else if (SelectedHas(CEL::kInstalled))
      win::WindowMayBeGone(win::PostToWindow(p.client, win::msg::kCommand, window::CMD_UPDATE, 0));
  }
}

// ---- menu hand-over and the first catalog read ---------------------------------------------

void MoveMenuBar(bool toFrame) {
  // The menu is moved only when the window it should leave has one, so asking twice for the same
  // state does not move it again. The pointer goes back to an arrow only when the menu returns to
  // the frame.
  const ProgramState& p = Program();
  if (toFrame && win::HasMenu(p.menuParking))
    win::WindowMayBeGone(win::MoveMenu(p.menuParking, p.frame));
  else if (!toFrame && win::HasMenu(p.frame))
    win::WindowMayBeGone(win::MoveMenu(p.frame, p.menuParking));
  win::WindowMayBeGone(win::InvalidateWindow(p.frame));
  if (toFrame)
    win::SetPointerShape(win::PointerShape::Arrow);
}

// May be called more than once: the wait window's handle is cleared after it is destroyed, so a
// second call finds nothing to destroy.
void EndBusy() {
  ProgramState& p = Program();
  p.busy = false;
  p.waitPointer = false;
  if (p.startupWait != win::kNoWindow) {
    BestEffort(win::DestroyWindowTree(p.startupWait));
    p.startupWait = win::kNoWindow;
  }
}

// Ends in one of two ways. If the processor starts, the outcome arrives later as a catalog message
// to the client. If the catalog file is missing or the start fails, the cancelled message is sent
// at once, so that the menu returns and the list is filled in that case too.
void StartFirstCatalogRead(WindowHandle client) {
  ProgramState& p = Program();
  ReadInstalledProducts();
  const shared::TransferRequest request = Block().transferRequest();
  request.setLocalPath(CurrentCatalogPath());
  bool started = false;
  if (foundation::FileExists(CurrentCatalogPath()) != 0) {
    win::SetPointerShape(win::PointerShape::Wait);
    // The request must hold the path and the window before StartProcessor is called.
    request.setWindow(client);
    started =
        shared::StartProcessor(p.processors, client, shared::ACTION_READ_CURRENT_CATALOG) == 0;
  }
  if (!started) {
    win::SendToWindow(client, shared::INSTM_CATALOG_CANCELLED, 0, 0);
    EndBusy();
  }
}

// The current catalog could not be read: the user learns why, from the engine's message or the
// first error it found in the file.
void ReportDamagedCatalog(WindowHandle client, Param message) {
  const shared::InstBlock& b = Block();
  // A message number from the engine takes precedence over the error entries. With neither a
  // number nor an entry, nothing is shown.
  if (message != 0) {
    Show(client, static_cast<int>(message), window::STYLE_HELP_ERROR_CANCEL, CurrentCatalogPath());
    return;
  }
  if (b.errorCount() <= 0)
    return;
  using EL = shared::PackageErrorEntryLayout;
  const foundation::FixedRecord error = b.errorEntry(0);
  Show(client, error.i32(EL::kMessage), window::STYLE_HELP_ERROR_CANCEL, error.text(EL::kInsert1),
       error.text(EL::kInsert2), error.text(EL::kLine), error.text(EL::kFileName));
}

// Shared end of every catalog read, whatever its outcome; the message tells success from the rest.
// The product list is filled in both cases, since ReadInstalledProducts ran before the read and
// its entries can still be viewed.
MessageResult CatalogReadEnded(WindowHandle client, win::MessageId message) {
  ProgramState& p = Program();
  win::SendToWindow(client, INSTM_MENU_STATE, 1, 0);
  // Must come before FillProductList, which switches between the list and the empty text only when
  // the program is not busy.
  EndBusy();
  if (message == shared::INSTM_CATALOG_LOADED) {
    p.catalogRead = true;
    FormatCatalogDate();
    FillProductList();
    // A copy in the work directory exists only if one was fetched. Without it the current catalog
    // file stays as it is.
    const std::string fetched = dialog_kit::WorkDirectory(Block()) + "\\" + kCatalogFile;
    if (foundation::FileExists(fetched) != 0)
      BestEffort(platform::ReplaceFile(fetched, CurrentCatalogPath()));  // the old one stays
  } else {
    BestEffort(platform::DeleteFile(dialog_kit::WorkDirectory(Block()) + "\\" +
                                    kCatalogFile));  // often none
    p.catalogDateText.clear();
    FillProductList();
  }
  // This step only tells the driver.
  std::ignore = DriveUnattended(client, UnattendedStep::CatalogReadEnded, p.options, 0);
  return 1;
}

// Cleans up in order: resources, the engine process, the work directory, then the transfer file.
// The engine goes before the files because a file it still holds open could not be deleted.
void DestroyClient() {
  ProgramState& p = Program();
  p.resources.unload();
  if (p.processors.currentEngine != 0 &&
      shared::KillChildProcess(p.processors, shared::KillKind::ProcessTree,
                               p.processors.currentEngine) == 0) {
    // Cleared only when the engine was ended, which KillChildProcess reports with 0.
    Block().setEngineReady(0);
  }
  const std::string work = dialog_kit::WorkDirectory(Block());
  platform::DirectorySearch search;
  platform::FileInfo found;
  // The names are gathered first and deleted after the search is closed, so that the deletions do
  // not change the directory while it is being searched. The directory is removed last, as it has
  // to be empty for that.
  std::vector<std::string> names;
  for (platform::Error e = search.first(work + "\\*.*", 0x07, found); !platform::Failed(e);
       e = search.next(found)) {
    names.push_back(found.name);
  }
  search.close();
  for (const std::string& name : names)
    BestEffort(platform::DeleteFile(work + "\\" + name));  // a file in use stays behind
  BestEffort(platform::RemoveDirectory(work));
  if (!Block().transferFile().empty()) {
    BestEffort(platform::DeleteFile(Block().transferFile()));
    Block().setTransferFile("");
  }
}

// ---- commands ------------------------------------------------------------------------------

const MenuDialog* FindMenuDialog(std::uint16_t command) {
  for (const MenuDialog& d : kMenuDialogs) {
    if (d.command == command)
      return &d;
  }
  return nullptr;
}

MessageResult RunMenuDialog(const MenuDialog& d, Param creationData) {
  const ProgramState& p = Program();
  // HasComponentsLeft opens the INI file, so it is asked only for rows with a second template. For
  // delete and status, a product with components left gets the second dialog.
  const std::uint16_t id = d.dialogWithComponentsLeft != 0 && HasComponentsLeft() != 0
                               ? d.dialogWithComponentsLeft
                               : d.dialog;
  // Starting from the failure value lets three cases share one message: no procedure, a template
  // that cannot be loaded, and a dialog that could not be run.
  MessageResult result = win::kDialogFailed;
  win::DialogTemplate dialog;
  if (d.procedure != nullptr &&
      p.resources.loadDialog(id, dialog) == platform::res::ResourceError::None) {
    result = win::RunModalDialog(p.client, dialog, d.procedure, creationData);
  }
  if (result == win::kDialogFailed)
    Show(p.client, shared::kMessageNoWindow, window::STYLE_HELP_ERROR_CANCEL);
  return result;
}

void OpenCatalogDialog(std::uint16_t command) {
  ProgramState& p = Program();
  const MenuDialog& d = *FindMenuDialog(command);
  // Stored before the dialog runs, so the dialog procedure can already read it while it
  // initialises.
  language::SetActionMode(Block().record(), d.mode);
  const MessageResult result = RunMenuDialog(d, reinterpret_cast<Param>(&p.block));
  // The result 1 marks a catalog as read, which enables the description and disk space items in
  // UpdateMenuItems. Any other result leaves the earlier state, so a cancelled dialog does not
  // disable them.
  if (result == 1)
    p.catalogRead = true;
  // This step only tells the driver.
  std::ignore = DriveUnattended(p.client, UnattendedStep::CatalogDialogEnded, p.options,
                                static_cast<std::intptr_t>(result));
}

void HostCatalog() {
  ProgramState& p = Program();
  // The host interface is loaded on first use and remembered. After a failed load the flag stays
  // false, so the next choice of this command tries again.
  if (!p.hostInterfaceLoaded) {
    Block().record().setI16(5878, 2);
    std::ignore = shared::StartProcessor(p.processors, p.client,
                                         shared::ACTION_CONNECT_HOST);  // the user was told
    p.hostInterfaceLoaded = shared::LoadTermlink() == 0;
  }
  if (!p.hostInterfaceLoaded) {
    Show(p.client, shared::kMessageNoHostInterface, window::STYLE_HELP_ERROR_CANCEL);
    return;
  }
  OpenCatalogDialog(window::CMD_HOST_CATALOG);
}

// Serves install, update, restore and delete. An entry without a package file is treated like no
// selection: the user gets the same message, and the action mode stays unchanged.
void ProductAction(std::uint16_t command) {
  const auto entry = SelectedEntry();
  if (!entry || entry->packageFile().empty()) {
    Show(Program().client, shared::kMessageNoProduct, window::STYLE_HELP_ERROR_CANCEL);
    return;
  }
  const MenuDialog& d = *FindMenuDialog(command);
  language::SetActionMode(Block().record(), d.mode);
  std::ignore = RunMenuDialog(d, reinterpret_cast<Param>(&Program().block));  // told on failure
}

// Cuts the text to fit and always ends it with a null. A field of 5 characters given "CANCEL"
// receives "CANC" and the null. The field must have at least one character, or the size minus one
// would wrap to a huge number.
void CopyText(std::span<char> out, std::string_view text) {
  const std::size_t n = std::min(text.size(), out.size() - 1);
  std::memcpy(out.data(), text.data(), n);
  out[n] = '\0';
}

// Works in two stages: the window's texts and settings are filled in first, then the source path
// of the description file is built from its location, the source type and the options. An entry
// without a description file gives an information message instead of a window.
void ProductDescription() {
  ProgramState& p = Program();
  const shared::InstBlock& b = Block();
  language::SetActionMode(b.record(), language::ActionMode::Description);
  const auto entry = SelectedEntry();
  if (!entry || entry->descriptionFile().empty()) {
    Show(p.client, shared::kMessageNoDescription, window::STYLE_INFORMATION_OK);
    return;
  }
  window::DescriptionWindowParams params;
  params.helpInstance = window::HelpInstance();
  CopyText(params.closeButtonText, ResourceString(window::STR_CANCEL));
  CopyText(params.helpButtonText, ResourceString(window::STR_HELP));
  CopyText(params.heading, ResourceString(window::STR_QUERYING));
  params.kind = DESCR_KIND_FETCHED;
  CopyText(params.hostSession, b.record().text(language::PackageContextLayout::kHostSession));
  params.hostType = b.record().i16(language::PackageContextLayout::kSourceType);
  CopyText(params.title,
           ResourceString(window::STR_PRODUCT_DESCRIPTION_TITLE) + std::string(entry->name()));
  params.cx = 625;
  params.cy = 225;
  params.subclassProcedure = DescrSubclassProc;
  params.modal = 1;

  const auto type = static_cast<SourceType>(params.hostType);
  std::array<char, foundation::FILE_NAME_SIZE> location{};
  foundation::SelectSourceLocation(type, entry->descriptionFile(), location);
  // Written before the inputs are gathered, since they read the host location back from this
  // record. In the other order, the path would be built from the location of an earlier product.
  b.record().setText(language::PackageContextLayout::kHostLocation, entry->hostLocation());
  foundation::SourcePathInputs inputs;
  inputs.sourceType = type;
  inputs.hostLocation = b.record().text(language::PackageContextLayout::kHostLocation);
  inputs.catalogPath = b.record().text(language::PackageContextLayout::kCatalogPath);
  inputs.sourceDirectory =
      foundation::FixedRecord(p.options).text(shared::CommandLineOptionsLayout::kSourceDirectory);
  foundation::BuildSourcePath(inputs, location.data(), params.sourceLocation);
  if (window::OpenDescriptionWindow(p.frame, params) != 0)
    Show(p.client, shared::kMessageNoWindow, window::STYLE_HELP_ERROR_CANCEL);
}

void DiskSpace() {
  const auto entry = SelectedEntry();
  DiskSpaceRequest request;
  // No selection asks for 0 bytes, so the dialog opens all the same. The cast reads the stored
  // signed value as unsigned: a size of 2147483648 is held as a negative number and comes out
  // right.
  request.bytesNeeded =
      entry ? static_cast<std::uint32_t>(entry->record().i32(CEL::kProductSize)) : 0u;
  request.preselectedDrive = 'C';
  request.noOk = 1;
  request.secondFlag = 1;
  // This dialog receives the request and not the block. The request may live on the stack because
  // the modal dialog has ended before this function returns.
  std::ignore = RunMenuDialog(*FindMenuDialog(window::CMD_DISK_SPACE),
                              reinterpret_cast<Param>(&request));  // told on failure
}

void UsingHelp() {
  const WindowHandle frame = Program().frame;
  if (auto* help = platform::help::HelpInstance::InstanceOf(frame); help != nullptr)
    std::ignore = help->showUsingHelp(frame);  // the help manager reports its own errors
}

void Command(std::uint16_t command) {
  ProgramState& p = Program();
  // Tested before the busy check, so the user can leave the program while a catalog is still being
  // read.
  if (command == window::CMD_EXIT) {
    win::WindowMayBeGone(win::PostToWindow(p.frame, win::msg::kClose, 0, 0));
    return;
  }
  if (p.busy)
    return;
  switch (command) {
    case window::CMD_HOST_CATALOG:
      HostCatalog();
      return;
    case window::CMD_DRIVE_CATALOG:
      Block().record().setI16(5878, 4);
      OpenCatalogDialog(command);
      return;
    case window::CMD_INSTALL:
    case window::CMD_UPDATE:
    case window::CMD_RESTORE:
    case window::CMD_DELETE:
      ProductAction(command);
      return;
    case window::CMD_DESCRIPTION:
      ProductDescription();
      return;
    case window::CMD_STATUS:
      language::SetActionMode(Block().record(), language::ActionMode::Status);
      std::ignore = RunMenuDialog(*FindMenuDialog(command), 0);  // told on failure
      return;
    case window::CMD_DISK_SPACE:
      DiskSpace();
      return;
    case window::CMD_USING_HELP:
      UsingHelp();
      return;
    default:
      break;
  }
  // Relies on the view identifiers forming one unbroken range and the order identifiers another.
  // Choosing the setting already in force does nothing, which spares a refill of the list.
  if (command >= VIEW_CURRENT_CATALOG && command <= VIEW_UPDATED && command != Block().view()) {
    Block().setView(static_cast<std::int16_t>(command));
    FillProductList();
  } else if (command >= ORDER_CATALOG && command <= ORDER_DESCENDING &&
             command != Block().order()) {
    Block().setOrder(static_cast<std::int16_t>(command));
    FillProductList();
  }
}

}  // namespace

// ---- the client's procedure ----------------------------------------------------------------

MessageResult MenuParkingWindowProc(WindowHandle window, win::MessageId message, Param p1,
                                    Param p2) {
  return win::DefaultWindowProc(window, message, p1, p2);
}

MessageResult InstWndProc(WindowHandle window, win::MessageId message, Param p1, Param p2) {
  ProgramState& p = Program();
  switch (message) {
    case win::msg::kCreate:
      return CreateClient(window);
    case win::msg::kSize:
      PlaceChildren(window, win::LowHalf(p2), win::HighHalf(p2));
      return 0;
    case win::msg::kPaint:
      Paint(window);
      return 0;
    case win::msg::kEraseBackground:
      return 0;
    case win::msg::kSetFocus:
      // The frame hands its focus to the client; the list is where the user works.
      if (p2 != 0 && win::IsVisible(p.listBox))
        win::WindowMayBeGone(win::FocusWindow(p.listBox));
      return 0;
    case win::msg::kMouseMove:
      // Keeps the wait pointer during the first read; without this, the default handling could set
      // another shape as the mouse moves. EndBusy clears the flag.
      if (!p.waitPointer)
        break;
      win::SetPointerShape(win::PointerShape::Wait);
      return 1;
    case win::msg::kControl:
      if (win::LowHalf(p1) == window::ID_PRODUCT_LIST)
        ListNotice(win::HighHalf(p1));
      return 0;
    case win::msg::kCommand:
      Command(win::LowHalf(p1));
      return 0;
    case win::msg::kInitMenu:
      return static_cast<MessageResult>(UpdateMenuItems(win::LowHalf(p1)));
    case win::msg::kClose:
      // The position is saved while the frame still exists, and the break then lets the default
      // procedure carry out the close.
      SaveWindowPosition(p.frame);
      break;
    case win::msg::kSaveApplication:
      win::WindowMayBeGone(win::SetVisible(p.frame, false));
      return 0;
    case win::msg::kDestroy:
      DestroyClient();
      return 0;
    case INSTM_START:
      StartFirstCatalogRead(window);
      return 0;
    case INSTM_MENU_STATE:
      MoveMenuBar(p1 != 0);
      return 0;
    case shared::INSTM_CATALOG_LOADED:
      return CatalogReadEnded(window, message);
    case shared::INSTM_CATALOG_FAILED:
      // The report comes before the common ending, so the user sees the reason while the busy
      // state still holds and the list has not been refilled.
      ReportDamagedCatalog(window, p1);
      return CatalogReadEnded(window, message);
    case shared::INSTM_REQUEST:
      dialog_kit::AnswerEngineQuestion(window, Block());
      return CatalogReadEnded(window, message);
    case shared::INSTM_CATALOG_CANCELLED:
      return CatalogReadEnded(window, message);
    default:
      if (const auto answer = AnswerHelpNotice(message, p1))
        return *answer;
      break;
  }
  return win::DefaultWindowProc(window, message, p1, p2);
}

// ---- menu ----------------------------------------------------------------------------------

int UpdateMenuItems(std::uint16_t pulldown) {
  const ProgramState& p = Program();
  const auto mark = [&](std::uint16_t item, std::uint16_t attribute, bool on) {
    // The attribute serves as the mask and, when on, also as the value, so this one bit is set or
    // cleared and the item's other attributes stay.
    win::WindowMayBeGone(win::SetMenuItemAttributes(p.frame, item, attribute, on ? attribute : 0));
  };
  using win::menu_attribute::kChecked;
  using win::menu_attribute::kDisabled;
  switch (pulldown) {
    case window::MENU_ACTION:
      mark(window::CMD_INSTALL, kDisabled, !SelectedHas(CEL::kInstallable));
      mark(window::CMD_UPDATE, kDisabled, !SelectedHas(CEL::kInstalled));
      mark(window::CMD_DELETE, kDisabled, !SelectedHas(CEL::kInstalled));
      mark(window::CMD_RESTORE, kDisabled, !SelectedHas(CEL::kRestorable));
      break;
    case window::MENU_DETAILS: {
      // Description and disk space need a selected entry and a catalog that has been read, while
      // status needs only an installed product.
      const bool withCatalog = SelectedEntry().has_value() && p.catalogRead;
      mark(window::CMD_STATUS, kDisabled, !SelectedHas(CEL::kInstalled));
      mark(window::CMD_DESCRIPTION, kDisabled, !withCatalog);
      mark(window::CMD_DISK_SPACE, kDisabled, !withCatalog);
      break;
    }
    case window::MENU_VIEW:
      for (std::uint16_t item = VIEW_CURRENT_CATALOG; item <= ORDER_DESCENDING; ++item) {
        // The loop crosses both ranges; items up to VIEW_UPDATED are compared with the view and
        // later ones with the order. This leaves one check mark in each group and clears the
        // previous one.
        const std::int16_t current = item <= VIEW_UPDATED ? Block().view() : Block().order();
        mark(item, kChecked, item == current);
      }
      break;
    case window::MENU_FILE:
    default:
      break;
  }
  return 1;
}

// ---- the product views ---------------------------------------------------------------------

std::string FormatProductListText(const shared::CatalogEntry& entry) {
  // The version is cut or padded to six characters, so the pieces taken below always exist; substr
  // would throw if its start lay beyond the text. "010203" becomes "01.02.03", and "12" becomes
  // "12" with blank second and third parts, which keeps the names in a fixed text column.
  std::string version(entry.version().substr(0, 6));
  version.resize(6, ' ');
  return version.substr(0, 2) + "." + version.substr(2, 2) + "." + version.substr(4, 2) + "   " +
         std::string(entry.name());
}

void FillProductList() {
  const ProgramState& p = Program();
  const shared::InstBlock& b = Block();
  const int position = b.order() == ORDER_ASCENDING    ? win::kInsertSortedAscending
                       : b.order() == ORDER_DESCENDING ? win::kInsertSortedDescending
                                                       : win::kInsertEnd;
  // Remembers the row, not the product, and takes row 0 when nothing is selected. It must be read
  // before the list is cleared.
  const int remembered = std::max(win::NextSelectedItem(p.listBox), 0);
  win::WindowMayBeGone(win::SuspendDrawing(p.listBox, true));
  win::WindowMayBeGone(win::ClearList(p.listBox));
  const std::int16_t view = b.view();
  for (std::int32_t i = 0; i <= LastProductIndex(); ++i) {
    const shared::CatalogEntry e = b.catalogEntry(static_cast<std::size_t>(i));
    if (e.flag(CEL::kInUse) == 0 || e.flag(CEL::kRemoved) != 0)
      continue;
    // The catalog view shows the entries behind the installed ones: with a last installed index of
    // 3, it starts at entry 4. The other two views go by flags and can take entries from the whole
    // table.
    const bool shown = (view == VIEW_CURRENT_CATALOG && i > b.lastInstalledIndex()) ||
                       (view == VIEW_INSTALLED && e.flag(CEL::kInstalled) != 0) ||
                       (view == VIEW_UPDATED && e.flag(CEL::kUpdated) != 0);
    if (!shown)
      continue;
    // Each item keeps its entry's index: two products may show the same text.
    const int item = win::InsertListItem(p.listBox, position, FormatProductListText(e));
    if (item != win::kNoItem)
      win::WindowMayBeGone(win::SetListItemData(p.listBox, item, static_cast<Param>(i)));
  }
  const int count = win::ListItemCount(p.listBox);
  if (count > 0) {
    // The remembered row is kept within the new list: row 7 in a list that now has 4 items becomes
    // row 3.
    win::WindowMayBeGone(win::SelectListItem(p.listBox, std::min(remembered, count - 1)));
  } else {
    // Marks the view as empty for the whole program: SelectedEntry then finds nothing, and
    // ShowListOrEmptyText picks the empty text.
    b.setSelectedIndex(-1);
    // Each empty text is made of three strings with consecutive numbers, so the identifiers after
    // each of these three are taken. The first part may have up to 1024 bytes, the others 256.
    const std::uint16_t first = view == VIEW_INSTALLED ? window::STR_EMPTY_INSTALLED
                                : view == VIEW_UPDATED ? window::STR_EMPTY_UPDATED
                                                       : window::STR_EMPTY_CATALOG;
    win::WindowMayBeGone(win::SetTextOf(
        p.emptyText,
        ResourceString(first, 1024) + ResourceString(first + 1) + ResourceString(first + 2)));
  }
  win::WindowMayBeGone(win::SuspendDrawing(p.listBox, false));
  win::WindowMayBeGone(win::InvalidateWindow(p.client));
  // While busy, the window shows neither control. Paint makes the choice once the busy state has
  // ended.
  if (!p.busy)
    ShowListOrEmptyText();
}

// Looks for the key in the section of the selected product and ignores its value, so a key with an
// empty value may count as well. No selection, or an INI file that cannot be opened, gives 0.
int HasComponentsLeft() {
  if (!SelectedEntry())
    return 0;
  platform::IniProfile ini;
  if (platform::Failed(ini.open(Block().iniPath())))
    return 0;
  return ini.read(shared::ProductIniApp(Block()), shared::record_key::kComponentsLeft).has_value()
             ? 1
             : 0;
}

}  // namespace installer::window_program
