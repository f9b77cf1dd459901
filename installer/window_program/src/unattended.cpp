#include "window_program/unattended.h"

#include <array>
#include <string>
#include <tuple>

#include "foundation/dbcs.h"
#include "foundation/fixed_record.h"
#include "language/package_context.h"
#include "language/package_statement.h"
#include "platform/byte_io.h"
#include "platform/ini_profile.h"
#include "platform/res/resource_library.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "shared/ini_names.h"
#include "shared/inst_block.h"
#include "shared/logs.h"
#include "shared/message_ids.h"
#include "window/inst_message.h"
#include "window/vkoipii_ids.h"
#include "window_program/component_lists.h"
#include "window_program/package_errors_dialog.h"
#include "window_program/program_state.h"
#include "window_program/progress_dialogs.h"

namespace installer::window_program {

namespace {

namespace win = platform::win;
using foundation::FixedRecord;
using win::WindowHandle;
using OL = shared::CommandLineOptionsLayout;
using PL = language::PackageContextLayout;
using CEL = shared::CatalogEntryLayout;

// The buttons and controls of the dialogs that the driver presses and fills.
namespace catalog_dialog = window::catalog_dialog;
namespace directories_dialog = window::directories_dialog;
using window::DID_CANCEL;
using window::DID_OK;
using window::STR_DOT;
using window::STR_OPEN_PROGRESS;
using window::STR_QUERYING;

// The options' action is the action mode of the wish, or 3: an update when the product is
// installed, else an install. The wish mask holds the modes as bits.
constexpr std::int16_t kActionUpdateElseInstall = 3;
constexpr std::uint16_t Wished(language::ActionMode mode) {
  return static_cast<std::uint16_t>(language::ActionModeValue(mode));
}
constexpr std::int16_t kSourceDrive = 4;
constexpr std::int16_t kNotGiven = 3;  // one of the four choices left out
constexpr std::size_t kComponentNameLength = 60;

// The next command for a wish, in the order the wishes are taken.
struct Wish {
  std::uint16_t bit;
  std::uint16_t command;
  std::size_t flag;  // the entry flag that allows an action; 0 for a catalog
  int refusal;       // the message when the flag does not allow it
};
constexpr std::array kWishes = {
    Wish{Wished(language::ActionMode::DriveCatalog), window::CMD_DRIVE_CATALOG, 0, 0},
    Wish{Wished(language::ActionMode::HostCatalog), window::CMD_HOST_CATALOG, 0, 0},
    Wish{Wished(language::ActionMode::Install), window::CMD_INSTALL, CEL::kInstallable,
         shared::kMessageCannotInstall},
    Wish{Wished(language::ActionMode::Update), window::CMD_UPDATE, CEL::kInstalled,
         shared::kMessageCannotUpdate},
    Wish{Wished(language::ActionMode::Restore), window::CMD_RESTORE, CEL::kRestorable,
         shared::kMessageCannotRestore},
    Wish{Wished(language::ActionMode::Delete), window::CMD_DELETE, CEL::kInstalled,
         shared::kMessageCannotDelete},
};

// The record behind the please-wait dialog of an interactive catalog open: it lives as long as
// the dialog may.
PleaseWaitParams theOpenWait;

const shared::InstBlock& BlockOf(std::intptr_t value) {
  return *reinterpret_cast<const shared::InstBlock*>(value);
}

// A view for reading: the options handed in are always writable memory (the program's own record
// or the block's copy), but the driver changes only the program's own, through Program().
FixedRecord Read(std::span<const std::byte> options) {
  return FixedRecord(std::span<std::byte>(const_cast<std::byte*>(options.data()), options.size()));
}

bool NonInteractive(std::span<const std::byte> options) {
  return (Read(options).u16(OL::kFlags) & OL::kFlagNonInteractive) != 0;
}

std::int16_t Action(std::span<const std::byte> options) {
  return Read(options).i16(OL::kAction);
}

void LogMissing(std::span<const std::byte> options, std::string_view line) {
  const std::string_view log = Read(options).text(OL::kErrorLog);
  std::ignore = shared::WriteHistoryLine(log, line);  // an unwritable log loses the line
}

// A non-interactive run cannot ask: message 212 is answered Cancel by itself, which ends the run.
void GiveUp(WindowHandle window) {
  // The answer changes nothing here.
  std::ignore = window::ShowInstMessage(window, shared::kMessageNoAnswer, "", "", "", "",
                                        window::STYLE_HELP_ERROR_CANCEL);
}

void Post(WindowHandle window, std::uint16_t command, win::Param p2 = 0) {
  win::WindowMayBeGone(win::PostToWindow(window, win::msg::kCommand, command, p2));
}

void Enable(WindowHandle dialog, std::uint16_t id, bool enabled) {
  win::WindowMayBeGone(win::SetEnabled(win::ControlOf(dialog, id), enabled));
}

bool SameText(std::string a, std::string b) {
  return foundation::UpperCaseNls(a) == foundation::UpperCaseNls(b);
}

// Whichever window reports it (the progress dialogs name themselves), the end of a dialog
// concerns the main window: an unattended run ends when its dialogs are done.
void DialogCancelled(std::span<const std::byte> options) {
  const WindowHandle client = Program().client;
  if (Action(options) != 0 || IsWindowHidden(client) != 0)
    Post(client, window::CMD_EXIT);
}

// ---- step 2: the next menu command ---------------------------------------------------------

// The item of the main window's list that shows the product, kNoItem when none does.
int FindProduct(std::string_view product) {
  const ProgramState& p = Program();
  const int count = win::ListItemCount(p.listBox);
  for (int item = 0; item < count; ++item) {
    const auto index = static_cast<std::int32_t>(win::ListItemData(p.listBox, item));
    if (index < 0 || static_cast<std::size_t>(index) >= shared::InstBlockLayout::kCatalogEntryCount)
      continue;
    const shared::CatalogEntry entry = p.block.catalogEntry(static_cast<std::size_t>(index));
    if (SameText(std::string(entry.name()), std::string(product)))
      return item;
  }
  return win::kNoItem;
}

std::int32_t ProductFlag(int item, std::size_t flag) {
  const ProgramState& p = Program();
  const auto index = static_cast<std::size_t>(win::ListItemData(p.listBox, item));
  return p.block.catalogEntry(index).flag(flag);
}

std::uint16_t WishMask(std::span<const std::byte> options, int& error) {
  const FixedRecord o = Read(options);
  std::uint16_t mask = 0;
  if (!o.text(OL::kCatalog).empty())
    mask |= o.i16(OL::kSourceType) == kSourceDrive ? Wished(language::ActionMode::DriveCatalog)
                                                   : Wished(language::ActionMode::HostCatalog);
  std::int16_t action = o.i16(OL::kAction);
  if (action == kActionUpdateElseInstall) {
    action = static_cast<std::int16_t>(Wished(language::ActionMode::Install));
    const std::string_view product = o.text(OL::kProduct);
    if (!product.empty()) {
      const int item = FindProduct(product);
      if (item != win::kNoItem && ProductFlag(item, CEL::kInstalled) != 0)
        action = static_cast<std::int16_t>(Wished(language::ActionMode::Update));
    }
  }
  if (action != 0) {
    mask |= static_cast<std::uint16_t>(action);
  } else if (NonInteractive(options)) {
    LogMissing(options, "/A: =");
    error = shared::kMessageNoAnswer;
  }
  return mask;
}

// Selects the product the options name; 0 or the message that says why it cannot be acted on.
int SelectProduct(std::span<const std::byte> options, const Wish& wish) {
  const std::string_view product = Read(options).text(OL::kProduct);
  if (product.empty())
    return shared::kMessageNoProductNamed;
  const int item = FindProduct(product);
  if (item == win::kNoItem)
    return shared::kMessageNoSuchProduct;
  win::WindowMayBeGone(win::SelectListItem(Program().listBox, item));
  return ProductFlag(item, wish.flag) != 0 ? 0 : wish.refusal;
}

std::uint16_t ChooseNextCommand(WindowHandle frame, std::span<const std::byte> options) {
  int error = 0;
  const std::uint16_t mask = WishMask(options, error);
  if (error == 0) {
    for (const Wish& wish : kWishes) {
      if ((mask & wish.bit) == 0 || (Program().unattendedTaken & wish.bit) != 0)
        continue;
      if (wish.flag != 0)
        error = SelectProduct(options, wish);
      if (error == 0) {
        Post(frame, wish.command);
        Program().unattendedTaken |= wish.bit;
      }
      break;
    }
  }
  if (error == 0)
    return 0;
  std::ignore = window::ShowInstMessage(frame, error, Read(options).text(OL::kProduct), "", "", "",
                                        window::STYLE_HELP_ERROR_CANCEL);  // only Cancel
  DialogCancelled(options);
  return static_cast<std::uint16_t>(error);
}

// ---- step 3: after a catalog dialog --------------------------------------------------------

std::uint16_t CatalogDialogEnded(std::span<const std::byte> options, std::intptr_t result) {
  std::uint16_t answer = 0;
  if (result == DID_OK && Action(options) != 0)
    answer = ChooseNextCommand(Program().frame, options);
  const FixedRecord o = Read(options);
  const bool allGiven = !o.text(OL::kCatalog).empty() && !o.text(OL::kCatalogSession).empty() &&
                        o.i16(OL::kSourceType) != 0;
  if (allGiven || result == DID_OK) {
    // A catalog is opened once: the program's own record forgets it.
    const FixedRecord own(Program().options);
    std::ignore = own.setText(OL::kCatalog, "");         // an empty text always fits
    std::ignore = own.setText(OL::kCatalogSession, "");  // an empty text always fits
    own.setI16(OL::kSourceType, 0);
  }
  return answer;
}

// ---- step 4: a catalog dialog opens --------------------------------------------------------

void CheckSourceButton(WindowHandle dialog, std::int16_t type) {
  constexpr std::array kButtons = {catalog_dialog::ID_JQ, catalog_dialog::ID_KRO,
                                   catalog_dialog::ID_ZRO};
  win::WindowMayBeGone(
      win::SetCheckState(win::ControlOf(dialog, kButtons[static_cast<std::size_t>(type - 1)]), 1));
}

// In an interactive run the user sees the open under way; the wait goes with its owner.
void ShowOpenWait(WindowHandle dialog) {
  ProgramState& p = Program();
  win::DialogTemplate wait;
  if (p.resources.loadDialog(DLG_PLEASE_WAIT, wait) != platform::res::ResourceError::None)
    return;
  const auto text = [&p](std::uint16_t id) {
    std::string s;
    if (p.resources.loadString(id, s) != platform::res::ResourceError::None)
      s.clear();
    return s;
  };
  theOpenWait = PleaseWaitParams{};
  theOpenWait.owner = dialog;
  theOpenWait.title = text(STR_OPEN_PROGRESS);
  theOpenWait.text = text(STR_QUERYING);
  theOpenWait.chunk = text(STR_DOT);
  const WindowHandle window = win::CreateDialogWindow(dialog, wait, StartupWaitDlgProc,
                                                      reinterpret_cast<win::Param>(&theOpenWait));
  if (window == win::kNoWindow)
    return;
  const win::Rect r = win::WindowRect(window);
  const int x = (win::QueryScreenMetric(win::ScreenMetric::ScreenWidth) - r.width()) / 2;
  const int y = (win::QueryScreenMetric(win::ScreenMetric::ScreenHeight) - r.height()) / 2;
  win::WindowMayBeGone(win::PlaceWindow(window, {x, y, x + r.width(), y + r.height()}));
  win::WindowMayBeGone(win::BringToFront(window));
}

// The dialog keeps the catalog in its history and as the last name of its type once the open
// succeeds; the driver only fills the dialog and presses Open.
std::uint16_t CatalogDialogOpens(WindowHandle dialog, std::span<const std::byte> options,
                                 const shared::InstBlock& block) {
  const FixedRecord o = Read(options);
  const language::ActionMode kind = language::ActionModeOf(block.record());
  const std::int16_t type = o.i16(OL::kSourceType);
  std::string session(o.text(OL::kCatalogSession));
  const std::string_view catalog = o.text(OL::kCatalog);
  const bool fits = !(kind == language::ActionMode::HostCatalog && type == kSourceDrive) &&
                    !(kind == language::ActionMode::DriveCatalog && type != kSourceDrive);
  bool sessionMissing = false;
  if (fits) {
    if (kind == language::ActionMode::DriveCatalog && !session.empty())
      session += ':';
    if (!session.empty()) {
      const WindowHandle list = win::ControlOf(dialog, catalog_dialog::ID_SESSIONS);
      const int item = win::FindListItem(list, session, win::ListMatch::Prefix);
      sessionMissing = item == win::kNoItem;
      if (!sessionMissing)
        win::WindowMayBeGone(win::SelectListItem(list, item));
    }
    if (type >= 1 && type <= 3) {
      block.record().setU16(PL::kSourceType, static_cast<std::uint16_t>(type));
      CheckSourceButton(dialog, type);
    }
    if (!catalog.empty())
      win::WindowMayBeGone(
          win::SetTextOf(win::ControlOf(dialog, catalog_dialog::ID_NAME), catalog));
  }
  if (fits && !sessionMissing && type != 0 && !session.empty() && !catalog.empty()) {
    Post(dialog, catalog_dialog::ID_OPEN);
    if (!NonInteractive(options))
      ShowOpenWait(dialog);
    return 0;
  }
  if (!NonInteractive(options))
    return 1;
  if (type == 0)
    LogMissing(options, "/O: =");
  if (session.empty())
    LogMissing(options, "/S: =");
  if (catalog.empty())
    LogMissing(options, "/C: =");
  GiveUp(dialog);
  return 0;
}

// ---- steps 5 to 8: the action dialogs ------------------------------------------------------

void StoreSource(std::span<const std::byte> options, const shared::InstBlock& block) {
  const FixedRecord o = Read(options);
  const FixedRecord r = block.record();
  if (const std::int16_t type = o.i16(OL::kSourceType); type != 0)
    r.setU16(PL::kSourceType, static_cast<std::uint16_t>(type));
  if (const std::string_view session = o.text(OL::kCatalogSession); !session.empty())
    std::ignore = r.setText(PL::kHostSession, session);  // as wide as the options' field
}

// Stores a choice of the options into the block; false when the options leave it out.
bool StoreChoice(std::span<const std::byte> options, std::size_t choice,
                 const shared::InstBlock& block, std::size_t field) {
  const std::int16_t value = Read(options).i16(choice);
  if (value == kNotGiven)
    return false;
  block.record().setI32(field, value);
  return true;
}

// The missing answers are logged and the run ends, or the user gives them; nothing missing
// presses the dialog's OK.
std::uint16_t Answer(WindowHandle dialog, std::span<const std::byte> options,
                     std::span<const std::string_view> missing) {
  if (missing.empty()) {
    Post(dialog, DID_OK);
    return 0;
  }
  if (!NonInteractive(options))
    return 1;
  for (std::string_view line : missing)
    LogMissing(options, line);
  GiveUp(dialog);
  return 0;
}

std::uint16_t ActionDialogOpens(WindowHandle dialog, std::span<const std::byte> options,
                                const shared::InstBlock& block) {
  StoreSource(options, block);
  std::array<std::string_view, 2> missing;
  std::size_t count = 0;
  if (!StoreChoice(options, OL::kConfigUpdate, block, PL::kConfigSysInPlace))
    missing[count++] = "CFGUPDATE =";
  const language::ActionMode mode = language::ActionModeOf(block.record());
  if (mode == language::ActionMode::Install &&
      !StoreChoice(options, OL::kOverwrite, block, PL::kOverwrite))
    missing[count++] = "OVERWRITE =";
  if (mode == language::ActionMode::Update &&
      !StoreChoice(options, OL::kSaveBackup, block, PL::kSaveBackup))
    missing[count++] = "SAVEBACKUP =";
  return Answer(dialog, options, std::span(missing.data(), count));
}

// Selects the components the options name in the list; true when any item is selected.
bool SelectComponents(WindowHandle list, std::span<const std::byte> options) {
  std::string_view names = Read(options).text(OL::kComponents);
  while (!names.empty()) {
    const std::size_t end = names.find('\n');
    std::string_view name = names.substr(0, end);
    names = end == std::string_view::npos ? std::string_view() : names.substr(end + 1);
    name = name.substr(0, kComponentNameLength);
    if (name.empty())
      continue;
    const int item = win::FindListItem(list, name);
    if (item != win::kNoItem)
      win::WindowMayBeGone(win::SelectListItem(list, item));
  }
  return win::NextSelectedItem(list) != win::kNoItem;
}

std::uint16_t RemovalDialogOpens(WindowHandle dialog, std::span<const std::byte> options,
                                 const shared::InstBlock& block, bool deleting) {
  StoreSource(options, block);
  bool missing = Action(options) == 0;
  if (const WindowHandle list = win::ControlOf(dialog, window::delete_dialog::ID_COMPONENTS);
      list != win::kNoWindow && !SelectComponents(list, options)) {
    missing = true;
  }
  if (deleting && !StoreChoice(options, OL::kDeleteBackup, block, PL::kDeleteBackupOnly))
    missing = true;
  constexpr std::array<std::string_view, 1> kLine = {"DELETEBACKUP ="};
  return Answer(
      dialog, options,
      missing ? std::span<const std::string_view>(kLine) : std::span<const std::string_view>());
}

bool PartlyInstalled(const shared::InstBlock& block) {
  platform::IniProfile ini;
  if (platform::Failed(ini.open(block.iniPath())))
    return false;
  const bool left =
      ini.valueSize(shared::ProductIniApp(block), shared::record_key::kComponentsLeft).has_value();
  platform::BestEffort(ini.close());  // only read
  return left;
}

// A directory of the options goes into the block unless the product is partly installed, whose
// directories are its own; false when the package needs it and the options leave it out.
bool TakeDirectory(std::string_view given, const FixedRecord& block, foundation::TextField field,
                   bool write, bool needed) {
  if (given.empty())
    return !needed;
  if (write)
    std::ignore = block.setText(field, given);  // cut to the block's field
  return true;
}

void SetSelectionButtons(WindowHandle dialog, WindowHandle list) {
  const int count = win::ListItemCount(list);
  int selected = 0;
  for (int item = win::NextSelectedItem(list); item != win::kNoItem;
       item = win::NextSelectedItem(list, item)) {
    ++selected;
  }
  Enable(dialog, directories_dialog::ID_DESELECT_ALL, selected != 0);
  Enable(dialog, directories_dialog::ID_DESCRIPTIONS, selected != 0);
  Enable(dialog, directories_dialog::ID_SELECT_ALL, selected != count);
}

std::uint16_t DirectoriesDialogOpens(WindowHandle dialog, std::span<const std::byte> options,
                                     const shared::InstBlock& block) {
  const FixedRecord o = Read(options);
  const FixedRecord r = block.record();
  const bool write = !PartlyInstalled(block);
  bool complete = TakeDirectory(o.text(OL::kFileDirectory), r, PL::kFileDirectory, write, true);
  complete &= TakeDirectory(o.text(OL::kWorkDirectory), r, PL::kWorkDirectory, write,
                            !r.text(PL::kWorkDirectory).empty());
  for (std::size_t n = 0; n < static_cast<std::size_t>(language::kAuxDirectoryCount); ++n) {
    const foundation::TextField aux = foundation::TextArrayField(PL::kAuxDirectory1, n);
    complete &= TakeDirectory(o.text(foundation::TextArrayField(OL::kAuxDirectory1, n)), r, aux,
                              write, !r.text(aux).empty());
  }
  if (const std::string_view target = o.text(OL::kTargetDirectory); write && !target.empty())
    // A text too long is cut to its field.
    std::ignore = r.setText(PL::kFileDirectory, target.substr(0, 128));
  if (r.i32(PL::kComponentCount) != 0) {
    const WindowHandle list = win::ControlOf(dialog, directories_dialog::ID_COMPONENT_LIST);
    complete &= SelectComponents(list, options);
    SetSelectionButtons(dialog, list);
  }
  constexpr std::array<std::string_view, 1> kLine = {"COMP ="};
  return Answer(
      dialog, options,
      complete ? std::span<const std::string_view>() : std::span<const std::string_view>(kLine));
}

// ---- step 12: a faulty package -----------------------------------------------------------------

std::uint16_t ErrorDialogOpens(WindowHandle dialog, std::span<const std::byte> options,
                               const shared::InstBlock& block) {
  if (!NonInteractive(options))
    return 1;
  std::ignore = PrintPackageErrors(dialog, block, shared::InstBlockLayout::kErrorList,
                                   ErrorListForm::Log);  // the log form always ends with 0
  const std::int32_t first =
      block.errorCount() > 0 ? block.errorEntry(0).i32(shared::PackageErrorEntryLayout::kMessage)
                             : 0;
  Post(dialog, DID_CANCEL, win::MakeParam(0, static_cast<std::uint16_t>(first)));
  return 0;
}

}  // namespace

std::uint16_t DriveUnattended(WindowHandle window, UnattendedStep step,
                              std::span<const std::byte> options, std::intptr_t value) {
  switch (step) {
    case UnattendedStep::DecideInteractive:
      return Action(options) == 0 && !NonInteractive(options) ? 1 : 0;
    case UnattendedStep::CatalogReadEnded:
      return ChooseNextCommand(window, options);
    case UnattendedStep::CatalogDialogEnded:
      return CatalogDialogEnded(options, value);
    case UnattendedStep::CatalogDialogOpens:
      return CatalogDialogOpens(window, options, BlockOf(value));
    case UnattendedStep::ActionDialogOpens:
      return ActionDialogOpens(window, options, BlockOf(value));
    case UnattendedStep::DeleteDialogOpens:
      return RemovalDialogOpens(window, options, BlockOf(value), true);
    case UnattendedStep::RestoreDialogOpens:
      return RemovalDialogOpens(window, options, BlockOf(value), false);
    case UnattendedStep::DirectoriesDialogOpens:
      return DirectoriesDialogOpens(window, options, BlockOf(value));
    case UnattendedStep::DialogCancelled:
      DialogCancelled(options);
      return 0;
    case UnattendedStep::ProgressDialogOpens:
      return NonInteractive(options) ? 0 : 1;
    case UnattendedStep::WindowPosition:
      *reinterpret_cast<RequestedPosition*>(value) = RequestedWindowPosition(options);
      return 0;
    case UnattendedStep::ErrorDialogOpens:
      return ErrorDialogOpens(window, options, BlockOf(value));
    case UnattendedStep::MessageAnswered:
      // Only a run without a user collapses dialogs; with a user a dialog that is still being
      // made is not shown yet, and must not count as one the driver collapsed.
      if (NonInteractive(options) && IsWindowHidden(window) != 0)
        Post(window, DID_CANCEL, win::MakeParam(0, static_cast<std::uint16_t>(value)));
      return 0;
  }
  return 0;
}

RequestedPosition RequestedWindowPosition(std::span<const std::byte> options) {
  const FixedRecord o = Read(options);
  if ((o.u16(OL::kFlags) & OL::kFlagWindowPosition) == 0)
    return {};
  return {o.i16(OL::kWindowX), o.i16(OL::kWindowY)};
}

win::MessageResult StartupWaitDlgProc(WindowHandle dialog, win::MessageId message, win::Param p1,
                                      win::Param p2) {
  return PleaseWaitBaseProc(dialog, message, p1, p2);
}

void CollapseWindow(WindowHandle window, win::Rect& saved) {
  saved = win::WindowRect(window);
  const int x = saved.left + saved.width() / 2;
  const int y = saved.bottom + saved.height() / 2;
  win::WindowMayBeGone(win::PlaceWindow(window, {x, y, x, y}));
  win::WindowMayBeGone(win::SetEnabled(window, false));
}

int IsWindowHidden(WindowHandle window) {
  const win::Rect r = win::WindowRect(window);
  // A client shows only while its frame does.
  const bool visible = win::IsVisible(window) && win::IsVisible(win::TopLevelOf(window));
  return (r.width() == 0 && r.height() == 0) || !visible ? 1 : 0;
}

}  // namespace installer::window_program
