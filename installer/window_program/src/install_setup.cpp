// The install and update dialogs (400, 411): the product, the CONFIG.SYS and backup choices, the
// package read by the processing program (action 0) and the hand-over to the directories dialog
// or, for an update, straight to the progress dialog.
#include <array>
#include <string>
#include <tuple>

#include "dialog_kit.h"
#include "foundation/paths.h"
#include "foundation/variables.h"
#include "language/package_context.h"
#include "language/package_statement.h"
#include "platform/res/resource_library.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "shared/drive_queries.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "shared/message_ids.h"
#include "shared/process_table.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/catalog_dialogs.h"
#include "window_program/install_dialogs.h"
#include "window_program/program_state.h"
#include "window_program/unattended.h"

namespace installer::window_program {
namespace {

namespace win = platform::win;
namespace kit = dialog_kit;
using L = language::PackageContextLayout;
using shared::InstBlock;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

using window::DID_CANCEL;
using window::DID_OK;
using window::STR_AUX1_LABEL;
using window::STR_DOT;
using window::STR_FILE_LABEL;
using window::STR_INSTALL_QUESTION;
using window::STR_OUT_OF_MEMORY;
using window::STR_QUERYING;
using window::STR_UPDATE_QUESTION;
using window::STR_WORK_LABEL;
using window::install_dialog::ID_CONFIG_SYS;
using window::install_dialog::ID_HELP;
using window::install_dialog::ID_PRODUCT_FEATURE;
using window::install_dialog::ID_PRODUCT_NAME;
using window::install_dialog::ID_PRODUCT_NUMBER;
using window::install_dialog::ID_PRODUCT_VERSION;
using window::install_dialog::ID_QUESTION;
using window::install_dialog::ID_SAVE_BACKUP;

// The two settings that start with the CONFIG.SYS box checked. Only kConfigPrompt lets the user
// change it; any other value leaves the box clear and disabled.
constexpr std::uint8_t kConfigYes = 1;
constexpr std::uint8_t kConfigPrompt = 53;  // the character "5"
// The backup option holds this when the command line gave no answer; Initialise then defaults to
// keeping a backup.
constexpr std::int16_t kAnswerNotGiven = 3;

// The field that holds the id of the directories dialog chosen at the hand-over.
constexpr std::size_t kDirectoriesDialogId = 28;

// The moving dots of field 708.
constexpr MessageId kDotsStart = PRG_SCROLL_START;
// Posted to the question control by SetReady when the wait is over, and by Cancel in case the dots
// are still moving.
constexpr MessageId kDotsStop = PRG_SCROLL_STOP;

// Lives from one Initialise to the next, which replaces it as a whole. The three texts are loaded
// once because SetReady switches between them.
struct SetupState {
  // Borrowed from whoever opened the dialog, never freed here.
  const InstBlock* block = nullptr;
  // Set by the first OK; tells Cancel that there may be an engine to end.
  bool engineStarted = false;
  std::string installText;
  std::string updateText;
  std::string memoryText;
};
SetupState theSetup;

// Valid only after Initialise has stored the pointer; before that it would dereference null.
const InstBlock& Block() {
  return *theSetup.block;
}

language::ActionMode Mode() {
  return language::ActionModeOf(Block().record());
}

std::uint8_t ConfigSetting() {
  return Block().record().u8(L::kConfigSysChoice);
}

// The index is cast to an unsigned type, so a product must be selected: a negative index would
// turn into a huge one.
shared::CatalogEntry SelectedEntry() {
  return Block().catalogEntry(static_cast<std::size_t>(Block().selectedIndex()));
}

std::span<const std::byte> Options() {
  return Program().options;
}

WindowHandle Control(WindowHandle dialog, std::uint16_t id) {
  return win::ControlOf(dialog, id);
}

void SetText(WindowHandle dialog, std::uint16_t id, std::string_view text) {
  win::WindowMayBeGone(win::SetTextOf(Control(dialog, id), text));
}

// VVRRMM shown as VV.RR.MM.
std::string ShownVersion(std::string_view version) {
  // The dot goes before the third and fifth characters: "010203" becomes "01.02.03". A short
  // "0102" becomes "01.02" without a trailing dot, and an empty version stays empty.
  std::string shown;
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i == 2 || i == 4)
      shown += '.';
    shown += version[i];
  }
  return shown;
}

void FillProductFields(WindowHandle dialog) {
  const shared::CatalogEntry entry = SelectedEntry();
  SetText(dialog, ID_PRODUCT_NAME, entry.name());
  SetText(dialog, ID_PRODUCT_NUMBER, entry.number());
  SetText(dialog, ID_PRODUCT_VERSION, ShownVersion(entry.version()));
  SetText(dialog, ID_PRODUCT_FEATURE, entry.feature());
}

// Fills the dialog from the selected entry and the block. The result follows the rule for the init
// message: 1 says that the focus was set here, 0 leaves it to the system.
MessageResult Initialise(WindowHandle dialog, Param creationData) {
  win::SetPointerShape(win::PointerShape::Wait);
  // Drops the texts and the engineStarted mark of an earlier dialog; the block pointer must be set
  // straight after, as Block() is used from here on.
  theSetup = SetupState{};
  theSetup.block = &kit::BlockOf(creationData);
  const foundation::FixedRecord r = Block().record();
  kit::SetupSystemMenu(dialog);
  window::AssociateHelpInstance(dialog);
  const WindowHandle question = Control(dialog, ID_QUESTION);
  const win::WindowProc previous = win::ReplaceWindowProc(question, ScrollTextWndProc);
  // The replaced procedure is kept in the control's own window word, so it stays with the control
  // and not in a global.
  win::WindowMayBeGone(win::WriteWindowWord(question, 0, reinterpret_cast<Param>(previous)));
  theSetup.installText = kit::LoadText(STR_INSTALL_QUESTION, 79);
  theSetup.updateText = kit::LoadText(STR_UPDATE_QUESTION, 79);
  theSetup.memoryText = kit::LoadText(STR_OUT_OF_MEMORY, 79);

  FillProductFields(dialog);
  const shared::CatalogEntry entry = SelectedEntry();
  // Must precede ConfigSetting below, which reads this very byte back from the record.
  r.setU8(L::kConfigSysChoice, entry.record().u8(shared::CatalogEntryLayout::kConfigChoice));
  const std::uint8_t setting = ConfigSetting();
  const bool update = Mode() == language::ActionMode::Update;
  // Settings 1 and 53 give 1, all others 0. For 53 this is just the starting value, which
  // ConfirmChoices overwrites with the user's choice.
  r.setI32(L::kConfigSysInPlace, setting == kConfigYes || setting == kConfigPrompt ? 1 : 0);
  r.setI32(L::kOverwrite, update ? 1 : 0);
  kit::CenterWindow(dialog);
  // Clears the code of an earlier action, which the progress dialog would otherwise judge as its
  // own.
  Block().setResultCode(0);

  // Runs before the check boxes are set, so they show the record as this step leaves it. A result
  // of 0 collapses the window at the end.
  const std::uint16_t interactive =
      DriveUnattended(dialog, UnattendedStep::ActionDialogOpens, Options(),
                      reinterpret_cast<std::intptr_t>(&Block()));
  win::WindowMayBeGone(
      win::SetCheckState(Control(dialog, ID_CONFIG_SYS), r.i32(L::kConfigSysInPlace) != 0 ? 1 : 0));
  // Without a prompt the box only displays the setting. As the focus is then moved here, the
  // function returns 1.
  if (setting != kConfigPrompt) {
    kit::EnableControl(dialog, ID_CONFIG_SYS, false);
    win::WindowMayBeGone(
        win::FocusWindow(Control(dialog, update ? ID_SAVE_BACKUP : ID_CONFIG_SYS)));
  }
  const foundation::FixedRecord blockOptions(Block().commandLineOptions());
  // Only an option that was not given is replaced by the default of 1; otherwise the value already
  // in the record stands.
  if (blockOptions.i16(shared::CommandLineOptionsLayout::kSaveBackup) == kAnswerNotGiven)
    r.setI32(L::kSaveBackup, 1);
  // The backup choice belongs to updates alone, here as in SetReady and ConfirmChoices.
  if (update) {
    win::WindowMayBeGone(
        win::SetCheckState(Control(dialog, ID_SAVE_BACKUP), r.i32(L::kSaveBackup) != 0 ? 1 : 0));
  }
  if (interactive == 0) {
    win::Rect saved;
    CollapseWindow(dialog, saved);
  }
  win::SetPointerShape(win::PointerShape::Arrow);
  return setting != kConfigPrompt ? 1 : 0;
}

// Busy (ready false) while the engine reads the package; `error` shows the out-of-memory text.
void SetReady(WindowHandle dialog, bool ready, bool error) {
  const bool update = Mode() == language::ActionMode::Update;
  kit::EnableControl(dialog, DID_OK, ready);
  // For other settings the box was disabled by Initialise and must stay so, also when the dialog
  // becomes ready again.
  if (ConfigSetting() == kConfigPrompt)
    kit::EnableControl(dialog, ID_CONFIG_SYS, ready);
  if (update)
    kit::EnableControl(dialog, ID_SAVE_BACKUP, ready);
  if (ready)
    kit::SetButtonPairState(dialog, DID_OK, DID_CANCEL);
  else
    kit::SetButtonPairState(dialog, DID_CANCEL, DID_OK);
  win::WindowMayBeGone(win::SetDefaultEmphasis(Control(dialog, ID_HELP), false));
  const WindowHandle question = Control(dialog, ID_QUESTION);
  if (ready) {
    // The error flag matters only in the ready state and wins over the usual question. While busy,
    // the querying text is shown whatever the flag says.
    SetText(dialog, ID_QUESTION,
            error ? theSetup.memoryText : (update ? theSetup.updateText : theSetup.installText));
    win::WindowMayBeGone(win::PostToWindow(question, kDotsStop, 0, 0));
  } else {
    SetText(dialog, ID_QUESTION, kit::LoadText(STR_QUERYING, 79));
    win::WindowMayBeGone(win::PostToWindow(question, kDotsStart, 0, 0, kit::LoadText(STR_DOT, 2)));
  }
}

// Goes through INSTM_MENU_STATE, the message others can send as well, and so ends in SetReady. It
// is sent, not posted, so the controls have changed before the caller goes on.
void SendReady(WindowHandle dialog, bool ready, bool error = false) {
  // The reply carries nothing.
  std::ignore = win::SendToWindow(dialog, shared::INSTM_MENU_STATE, ready ? 1 : 0, error ? 1 : 0);
}

// 1 when the user agrees to the choices; the answers go into the block and the variables.
bool ConfirmChoices(WindowHandle dialog) {
  const foundation::FixedRecord r = Block().record();
  const int configSys = win::CheckStateOf(Control(dialog, ID_CONFIG_SYS));
  // Stored even if the user then declines the question; the next OK reads the box afresh and
  // overwrites it.
  r.setI32(L::kConfigSysInPlace, configSys);
  // Asked only when the user could have cleared the box. If the setting itself keeps it clear,
  // there is nothing to confirm.
  if (configSys == 0 && ConfigSetting() == kConfigPrompt &&
      window::ShowInstMessage(dialog, shared::kMessageConfigSys, "", "", "", "",
                              window::STYLE_HELP_QUESTION_YES_NO) != window::MBID_YES) {
    return false;
  }
  // An install has no backup to ask about, and VKOISAVEBACKUP is left alone.
  if (Mode() != language::ActionMode::Update)
    return true;
  const int keep = win::CheckStateOf(Control(dialog, ID_SAVE_BACKUP));
  if (keep != 0) {
    std::ignore = foundation::SetVariable("VKOISAVEBACKUP", "YES");  // the engine's default
  } else {
    // Going without a backup needs a second yes. A no returns false before the variable and the
    // record are changed.
    if (window::ShowInstMessage(dialog, shared::kMessageKeepBackup, "", "", "", "",
                                window::STYLE_HELP_QUESTION_YES_NO) != window::MBID_YES) {
      return false;
    }
    std::ignore = foundation::SetVariable("VKOISAVEBACKUP", "NO");  // the engine's default
  }
  r.setI32(L::kSaveBackup, keep);
  return true;
}

void LoadDirectoryLabels() {
  const foundation::FixedRecord r = Block().record();
  std::ignore = r.setText(L::kFileLabel, kit::LoadText(STR_FILE_LABEL, 31));  // cut to its field
  // A text too long is cut to its field.
  std::ignore = r.setText(L::kWorkLabel, kit::LoadText(STR_WORK_LABEL, 31));
  // Relies on the auxiliary label strings having consecutive ids: n = 0 loads STR_AUX1_LABEL, n =
  // 1 the id after it, each into the matching element of the label fields.
  for (std::size_t n = 0; n < static_cast<std::size_t>(language::kAuxDirectoryCount); ++n) {
    // A text too long is cut to its field.
    std::ignore = r.setText(foundation::TextArrayField(L::kAuxLabel1, n),
                            kit::LoadText(static_cast<std::uint16_t>(STR_AUX1_LABEL + n), 31));
  }
}

// Copies the choice into the package record, which is what later steps such as the closing message
// of the progress dialog read.
void CopySelectedProduct() {
  const foundation::FixedRecord r = Block().record();
  const shared::CatalogEntry entry = SelectedEntry();
  // Every field is as wide as the entry's own.
  std::ignore = r.setText(L::kProductName, entry.name());
  // A text too long is cut to its field.
  std::ignore = r.setText(L::kPackageVersion, entry.version());
  std::ignore = r.setText(L::kFeature, entry.feature());
  std::ignore = r.setText(L::kHostLocation, entry.hostLocation());
  std::ignore = r.setText(L::kProductPackageFile, entry.packageFile());
  std::ignore = r.setText(L::kProductDescriptionFile, entry.descriptionFile());
}

// Works out where the package comes from and where it goes: location, then full source path, then
// local name, each built from the one before. It has to be complete before the engine is started.
void PrepareTransfer(WindowHandle dialog) {
  const foundation::FixedRecord r = Block().record();
  const auto type = static_cast<foundation::SourceType>(r.u16(L::kSourceType));
  const shared::TransferRequest request = Block().transferRequest();
  std::ignore = request.setSession(r.text(L::kHostSession));  // wider than the session field

  std::array<char, 256> location{};
  // How a package name is read depends on the source type, so the same type is used for the
  // location, the path and the local name.
  foundation::SelectSourceLocation(type, SelectedEntry().packageFile(), location);
  const foundation::FixedRecord options(Block().commandLineOptions());
  foundation::SourcePathInputs inputs;
  inputs.sourceType = type;
  inputs.hostLocation = SelectedEntry().hostLocation();
  inputs.catalogPath = r.text(L::kCatalogPath);
  inputs.sourceDirectory = options.text(shared::CommandLineOptionsLayout::kSourceDirectory);
  std::array<char, 512> package{};
  // The host location, the catalog path and the source directory are all offered; which of them
  // counts is left to BuildSourcePath.
  foundation::BuildSourcePath(inputs, location.data(), package);
  // Cut to the fields, as the engine reads them.
  std::ignore = r.setText(L::kPackageFileName, package.data());
  // A text too long is cut to its field.
  std::ignore = request.setSourceName(r.text(L::kPackageFileName));

  std::array<char, 256> local{};
  // Uses the name as stored in the record, already cut to its field, so the local name and the
  // request's source name come from the same text.
  foundation::HostNameToLocal(r.text(L::kPackageFileName), type, ".PKG", local);
  // The engine's messages about the read must reach this dialog; the progress dialog later puts
  // itself here.
  request.setWindow(dialog);
  request.setSourceType(static_cast<std::int16_t>(type));
  std::ignore = request.setLocalName(local.data());  // a text too long is cut to its field
  // A text too long is cut to its field.
  std::ignore = request.setLocalPath(kit::WorkDirectory(Block()) + "\\" + local.data());
}

// The OK button. The dialog goes busy first, which disables OK against a second press, and returns
// to ready if the user declines or the engine can't start. Otherwise it stays busy until InstSetup
// receives the engine's message.
void Confirm(WindowHandle dialog) {
  SendReady(dialog, false);
  theSetup.engineStarted = true;
  if (!ConfirmChoices(dialog)) {
    SendReady(dialog, true);
    return;
  }
  // Done only once the user has agreed, and before the engine starts, as the package is to be
  // placed in this directory.
  kit::ClearWorkDirectory(Block());
  const foundation::FixedRecord r = Block().record();
  const bool driveSource =
      r.u16(L::kSourceType) == static_cast<std::uint16_t>(foundation::SourceType::Drive);
  const std::string_view session = r.text(L::kHostSession);
  // For a drive source the session begins with the drive letter, so "A:" is looked up as 'A'. The
  // empty test has to come before front(); host sources and empty sessions store 0.
  r.setI16(L::kSourceDriveKind,
           driveSource && !session.empty()
               ? static_cast<std::int16_t>(shared::DriveKindOfLetter(session.front()))
               : 0);
  LoadDirectoryLabels();
  CopySelectedProduct();
  PrepareTransfer(dialog);
  // Everything above must be in the block by now, since the engine works from it. A non-zero
  // result means that no engine runs and no message will end the wait.
  if (shared::StartProcessor(Program().processors, dialog, shared::ACTION_LOAD_PACKAGE) != 0)
    SendReady(dialog, true);
}

// Which directories dialog follows the package read of an install.
std::uint16_t DirectoriesDialog() {
  // A package without components needs just the plain dialog, and the product paths are not read.
  // With components, finding the paths of an earlier installation picks the variant for an
  // installed product.
  if (Block().record().i32(L::kComponentCount) == 0)
    return DLG_DIRECTORIES;
  return shared::ReadProductPaths(Block()) == 0 ? DLG_DIRECTORIES_INSTALLED
                                                : DLG_DIRECTORIES_COMPONENTS;
}

MessageResult RunDirectoriesDialog(WindowHandle dialog) {
  const std::uint16_t id = DirectoriesDialog();
  // Stored before the dialog runs, so that its procedure can find in the record which of the three
  // it serves.
  Block().record().setI32(kDirectoriesDialogId, id);
  win::DialogTemplate dialogTemplate;
  if (Program().resources.loadDialog(id, dialogTemplate) != platform::res::ResourceError::None)
    return win::kDialogFailed;
  return win::RunModalDialog(dialog, dialogTemplate, SetupDirs,
                             reinterpret_cast<Param>(theSetup.block));
}

// Follows a successful package read. The engine is still running and waits, so it is passed on to
// the next dialog and ended here only if that dialog can't be opened.
void HandOver(WindowHandle dialog) {
  const bool install = Mode() == language::ActionMode::Install;
  // An update skips the directories dialog, where an install has its paths read, so they are read
  // here.
  if (!install)
    std::ignore = shared::ReadProductPaths(Block());  // a key missing leaves its default
  // Hidden but not finished: this dialog is handed on as the window for the next one and must
  // exist until that returns.
  win::WindowMayBeGone(win::SetVisible(dialog, false));
  MessageResult result = 0;
  if (install) {
    result = RunDirectoriesDialog(dialog);
  } else {
    ProgressDialogParams params;
    result = OpenInstallProgress(Block(), params, dialog);
  }
  if (result == win::kDialogFailed) {
    kit::EndEngine(Block());
    // The answer changes nothing here.
    std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoWindow, "", "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);
  }
  // Ends with DID_OK whatever the next dialog returned; the outcome has been reported by then.
  win::WindowMayBeGone(win::FinishDialog(dialog, DID_OK));
}

void Cancel(WindowHandle dialog, Param p2) {
  window::DissociateHelpInstance(dialog);
  // The engine is ended before the work directory is cleared, as it may still be using files
  // there.
  if (theSetup.engineStarted)
    kit::EndEngine(Block());
  kit::ClearWorkDirectory(Block());
  win::WindowMayBeGone(win::PostToWindow(Control(dialog, ID_QUESTION), kDotsStop, 0, 0));
  // This step only tells the driver.
  std::ignore =
      DriveUnattended(static_cast<WindowHandle>(Block().mainFrame()),
                      UnattendedStep::DialogCancelled, Options(), static_cast<std::intptr_t>(p2));
  win::WindowMayBeGone(win::FinishDialog(dialog, DID_CANCEL));
}

}  // namespace

// Control returns to the message loop between OK and the answer of the engine, which arrives as
// one of the INSTM messages below: loaded hands over, cancelled makes the dialog ready for another
// try.
MessageResult InstSetup(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      return Initialise(dialog, p2);
    case win::msg::kCommand:
      switch (win::LowHalf(p1)) {
        case DID_OK:
          Confirm(dialog);
          return 0;
        case DID_CANCEL:
          Cancel(dialog, p2);
          return 0;
        default:
          return 0;
      }
    // Sent to the dialog itself, so closing the window does the same as the Cancel button, with p2
    // of 0.
    case win::msg::kClose:
      // The reply carries nothing.
      std::ignore = win::SendToWindow(dialog, win::msg::kCommand, DID_CANCEL, 0);
      return 0;
    case shared::INSTM_CATALOG_FAILED:
    case shared::INSTM_REQUEST:
      // A failure was shown by OpenCatalog itself.
      std::ignore = OpenCatalog(dialog, message, p1, p2, Block());
      return 0;
    case shared::INSTM_CATALOG_LOADED:
      HandOver(dialog);
      return 0;
    case shared::INSTM_CATALOG_CANCELLED:
      // The answer changes nothing here.
      std::ignore = window::ShowInstMessage(dialog, shared::kMessagePackageNotRead, "", "", "",
                                            Block().record().text(L::kPackageFileName),
                                            window::STYLE_HELP_ERROR_CANCEL);
      SendReady(dialog, true);
      return 0;
    case shared::INSTM_MENU_STATE:
      SetReady(dialog, p1 != 0, p2 != 0);
      return 0;
    default:
      if (kit::IsHelpNotice(message))
        return kit::HelpNotice(dialog, message, p1);
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::window_program
