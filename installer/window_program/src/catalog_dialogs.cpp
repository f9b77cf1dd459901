// The catalog dialogs 409 and 415, their search dialog and the handling of the processing
// program's replies to a catalog or package read.
#include "window_program/catalog_dialogs.h"
#include "shared/message_ids.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

#include "dialog_kit.h"
#include "foundation/paths.h"
#include "language/package_context.h"
#include "platform/filesystem.h"
#include "platform/machine.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/file_dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/drive_queries.h"
#include "shared/engine_protocol.h"
#include "shared/process_table.h"
#include "shared/termlink.h"
#include "window/description_window.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/catalog_date.h"
#include "window_program/description_subclass.h"
#include "window_program/insert_disk.h"
#include "window_program/main_window.h"
#include "window_program/package_errors_dialog.h"
#include "window_program/program_state.h"
#include "window_program/progress_dialogs.h"
#include "window_program/unattended.h"

namespace installer::window_program {
namespace {

namespace win = platform::win;
namespace kit = dialog_kit;
using L = language::PackageContextLayout;
using foundation::SourceType;
using shared::InstBlock;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

using window::DID_CANCEL;
using window::DID_OK;
using window::STR_CANCEL;
using window::STR_DESCRIPTION_TITLE;
using window::STR_DOT;
using window::STR_HELP;
using window::STR_NO_DESCRIPTION;
using window::STR_QUERYING;
using window::catalog_dialog::ID_CANCEL;
using window::catalog_dialog::ID_DESCRIPTION;
using window::catalog_dialog::ID_DESCRIPTION_LINE;
using window::catalog_dialog::ID_HELP;
using window::catalog_dialog::ID_JQ;
using window::catalog_dialog::ID_KRO;
using window::catalog_dialog::ID_NAME;
using window::catalog_dialog::ID_OPEN;
using window::catalog_dialog::ID_SEARCH;
using window::catalog_dialog::ID_SESSIONS;  // host sessions or drives
using window::catalog_dialog::ID_STATUS;
using window::catalog_dialog::ID_ZRO;

// The search dialog is the window system's file dialog: its template keeps the system's ids.
namespace search = window::catalog_search_dialog;
// CatalogSearchDlgProc enables controls by the template's ids while the system's file dialog works
// by its own. Ids that drift apart stop the build here instead of leaving a dialog whose controls
// do not respond.
static_assert(search::ID_FILE_NAME == win::file_dialog::kFileName &&
              search::ID_DRIVES == win::file_dialog::kDrives &&
              search::ID_DIRECTORIES == win::file_dialog::kDirectories &&
              search::ID_FILES == win::file_dialog::kFiles && DID_OK == win::file_dialog::kOk &&
              DID_CANCEL == win::file_dialog::kCancel);

// The record keeps its source type as a plain 16-bit number, so the drive type is held in that
// form for comparing and storing.
constexpr std::uint16_t kDrive = static_cast<std::uint16_t>(SourceType::Drive);
constexpr std::int32_t kResultFaultyPackage = 2070;
// Stands for a disk prompt that could not be shown. AnswerQuestion takes it as the order to end
// the engine, so it must differ from the message box answers.
constexpr std::uint16_t kAnswerKilled = 0xFFFF;

// The same name is used in the work directory and in the INI directory. It must match the name in
// catalog_date.cpp, or the status line would look for another file than the one kept here.
constexpr char kCatalogFile[] = "VKOICAT.PKG";
// Longest catalog name: the entry field is limited to it, and StartRead cuts the text to it once
// more.
constexpr std::size_t kNameLimit = 256;

// What one open catalog dialog remembers between messages. Initialise resets it as a whole, and
// the saved fields hold the record's values from before the dialog so that Cancel can put them
// back.
struct CatalogDialogState {
  const InstBlock* block = nullptr;
  std::string savedSession;
  std::string savedCatalogPath;
  std::uint16_t savedType = 0;
  HostDefaults defaults;
  CatalogHistory history;
  // Set by the first read and kept until the dialog is opened again, so Cancel ends the engine
  // only when a read was asked for.
  bool engineStarted = false;
  // True while the name was typed or came from the search dialog. Refresh then keeps it when the
  // drive changes.
  bool typed = false;
  // Control notices are ignored while this is false, which keeps setup and the return to the last
  // drive from being taken for user choices.
  bool initialised = false;
  bool ownChange = false;  // the name field's text is being set by the dialog, not typed
  // The last drive accepted, with its colon as in "C:". It is the drive to return to when a disk
  // change is cancelled.
  std::string lastDrive;
};
// There is a single instance, so only one catalog dialog can be open at a time.
CatalogDialogState theDialog;

// Valid only once Initialise has stored the block; before that the pointer is null.
const InstBlock& Block() {
  return *theDialog.block;
}

std::uint16_t SourceTypeOf(const InstBlock& block) {
  return block.record().u16(L::kSourceType);
}

// One dialog procedure serves both catalog dialogs. The action mode tells whether the session list
// holds host sessions or drives, and which buttons exist.
bool IsHostDialog(const InstBlock& block) {
  return language::ActionModeOf(block.record()) == language::ActionMode::HostCatalog;
}

WindowHandle Control(WindowHandle dialog, std::uint16_t id) {
  return win::ControlOf(dialog, id);
}

void SetText(WindowHandle dialog, std::uint16_t id, std::string_view text) {
  win::WindowMayBeGone(win::SetTextOf(Control(dialog, id), text));
}

// Setting the text raises the same change notice as typing does. The flag is up for just that
// time, so NameNotice does not mark the name as typed.
void SetNameText(WindowHandle dialog, std::string_view text) {
  theDialog.ownChange = true;
  SetText(dialog, ID_NAME, text);
  theDialog.ownChange = false;
}

// Removes leading blanks only; trailing ones stay. A text of nothing but blanks becomes empty,
// which is how NameChanged and StartRead come to treat it as no name.
std::string_view SkipBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// Turns a list entry such as "C:" into "C", the form kept in the record. An empty text stays
// empty.
std::string SessionLetter(std::string_view text) {
  return std::string(text.substr(0, std::min<std::size_t>(text.size(), 1)));
}

// Sends the state as a message instead of calling SetReady, because the window may be the search
// dialog, which enables a different set of controls.
void SendReady(WindowHandle dialog, bool ready, bool afterKill = false) {
  // The reply carries nothing.
  std::ignore = win::SendToWindow(dialog, shared::INSTM_MENU_STATE, ready ? 1 : 0, afterKill);
}

void StopAnimation(WindowHandle dialog) {
  win::WindowMayBeGone(win::PostToWindow(Control(dialog, ID_STATUS), PRG_SCROLL_STOP, 0, 0));
}

void DeleteFetchedCatalog(const InstBlock& block) {
  // Gone already when the read never fetched it.
  platform::BestEffort(
      platform::DeleteFile(kit::WorkDirectory(block) + "\\" + std::string(kCatalogFile)));
}

std::span<const std::byte> Options() {
  return Program().options;
}

// ---- the engine's replies ------------------------------------------------------------------

std::uint16_t AskForDisk(WindowHandle dialog, const InstBlock& block) {
  const foundation::FixedRecord r = block.record();
  const shared::RequestBlock request = block.requestBlock();
  const std::string prompt =
      window::LoadMessageText(shared::kMessageInsertProductDisk, {r.text(L::kProductName)}, 129);
  InsertDiskParams params;
  const std::string_view session = r.text(L::kHostSession);
  // The prompt gets the address of params and the drive is read back from there afterwards. The
  // zeros keep the text terminated, and without a session it is empty.
  params.drive = {session.empty() ? '\0' : session[0], '\0', '\0'};
  params.prompt = prompt;
  win::DialogTemplate dialogTemplate;
  // Starting from failure lets a template that cannot be loaded and a dialog that cannot be run
  // share the error path below.
  MessageResult result = win::kDialogFailed;
  if (Program().resources.loadDialog(DLG_INSERT_DISK, dialogTemplate) ==
      platform::res::ResourceError::None) {
    result = win::RunModalDialog(dialog, dialogTemplate, InsertDiskDlgProc,
                                 reinterpret_cast<Param>(&params));
  }
  if (result == win::kDialogFailed) {
    // The answer changes nothing here.
    std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoWindow, "", "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);
    return kAnswerKilled;
  }
  // Only Continue leads to a retry. The drive goes into both the record and the request, so this
  // program and the waiting engine use the same one.
  if (result == window::insert_disk_dialog::ID_CONTINUE) {
    const std::string drive(params.drive.data());
    std::ignore = r.setText(L::kHostSession, drive);   // a text too long is cut to its field
    std::ignore = request.setInsert(0, drive);         // a text too long is cut to its field
    std::ignore = request.setInsert(1, "INSERTDISK");  // a text too long is cut to its field
    return window::MBID_RETRY;
  }
  // This step only tells the driver.
  std::ignore = DriveUnattended(dialog, UnattendedStep::MessageAnswered, Options(), 1);
  return window::MBID_CANCEL;
}

// The engine waits on the answer event while its question is shown. Each path must therefore reach
// the end of this function, where the answer is stored and the event posted, or the engine would
// go on waiting.
void AnswerQuestion(WindowHandle dialog, const InstBlock& block) {
  StopAnimation(dialog);
  const foundation::FixedRecord r = block.record();
  const shared::RequestBlock request = block.requestBlock();
  const std::int32_t message = request.message();
  const language::ActionMode mode = language::ActionModeOf(r);
  std::uint16_t answer = 0;
  // Only a package read from a drive of kind 4 gets the insert disk prompt. The two catalog modes,
  // and other messages, go on to the branches below.
  if (SourceTypeOf(block) == kDrive && r.i16(L::kSourceDriveKind) == 4 &&
      mode != language::ActionMode::DriveCatalog && mode != language::ActionMode::HostCatalog &&
      (message == shared::kMessageNotFound || message == shared::kMessageDriveNotReady)) {
    answer = AskForDisk(dialog, block);
  } else if (message == shared::kMessageDiskChange) {
    // Retry needs a known drive letter and a disk that was really switched. An empty session or
    // any other outcome of the check counts as Cancel.
    const std::string_view session = r.text(L::kHostSession);
    answer = !session.empty() && CheckDiskChange(dialog, session[0]) == DiskCheck::Switched
                 ? window::MBID_RETRY
                 : window::MBID_CANCEL;
  } else {
    answer = window::ShowInstMessage(dialog, message, request.insert(0), request.insert(1),
                                     request.insert(2), request.insert(3), request.style());
  }
  // After Retry the engine works on, so the controls stay disabled. Any other answer hands the
  // dialog back to the user.
  if (answer == window::MBID_RETRY) {
    SendReady(dialog, false);
  } else {
    bool killed = false;
    if (answer == kAnswerKilled) {
      kit::EndEngine(block);
      // The engine counts as killed only when its ready mark reads 0 after the attempt to end it.
      killed = block.engineReady() == 0;
    }
    SendReady(dialog, true, killed);
  }
  // The answer must be in the shared block before the event is posted; the other way round the
  // engine could wake and read an old answer.
  request.setAnswer(answer);
  // An engine that is gone no longer waits for the answer.
  platform::BestEffort(Program().answerEvent.post());
}

// A nonzero p1 is the number of the message to show. Zero means that the block holds a list of
// errors, which the package errors dialog presents and from which the user may start the read
// again.
void ReadFailed(WindowHandle dialog, Param p1, const InstBlock& block) {
  const foundation::FixedRecord r = block.record();
  bool killed = false;
  if (p1 != 0) {
    // The answer changes nothing here.
    std::ignore =
        window::ShowInstMessage(dialog, static_cast<int>(p1), "", r.text(L::kPackageFileName), "",
                                "", window::STYLE_HELP_ERROR_CANCEL);
  } else {
    const MessageResult answer = OpenPackageErrors(dialog, block);
    if (answer == win::kDialogFailed) {
      // The answer changes nothing here.
      std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoWindow, "", "", "", "",
                                            window::STYLE_HELP_ERROR_CANCEL);
      kit::EndEngine(block);
      killed = block.engineReady() == 0;
    } else if (answer == DID_OK) {
      // OK in the errors dialog asks for another read. The action must fit the mode: both catalog
      // modes load a catalog, the others a package.
      const language::ActionMode mode = language::ActionModeOf(r);
      const std::int32_t action =
          mode == language::ActionMode::DriveCatalog || mode == language::ActionMode::HostCatalog
              ? shared::ACTION_LOAD_CATALOG
              : shared::ACTION_LOAD_PACKAGE;
      // Zero means the processor started, and returning skips both the release of the controls and
      // the delete below. A failed start falls through, so the dialog does not stay disabled with
      // no read running.
      if (shared::StartProcessor(Program().processors, dialog, action) == 0)
        return;  // busy until the engine reports the new read
    } else {
      // Leaving the error list without a new read records the package as faulty. The driver is
      // told the first error's message number, or 0 when the list is empty.
      block.setResultCode(kResultFaultyPackage);
      const std::int32_t first =
          block.errorCount() > 0
              ? block.errorEntry(0).i32(shared::PackageErrorEntryLayout::kMessage)
              : 0;
      // This step only tells the driver.
      std::ignore = DriveUnattended(dialog, UnattendedStep::MessageAnswered, Options(), first);
    }
  }
  SendReady(dialog, true, killed);
  DeleteFetchedCatalog(block);
}

// Only the catalog the action fetched goes into the INI directory: the work directory may hold
// other files, and a file there is never taken for the current catalog's neighbour.
void TakeFetchedCatalog(const InstBlock& block) {
  std::string target(block.iniDirectory());
  if (target.empty())
    return;  // nowhere to keep it, and nothing of the work directory is touched
  // A separator is added only where it is missing: "C:\INI" becomes "C:\INI\", while "C:\" stays
  // as it is.
  if (target.back() != '\\')
    target += '\\';
  const std::string fetched = kit::WorkDirectory(block) + "\\" + kCatalogFile;
  // The fetched file is deleted only after the copy succeeded. If the copy fails, it remains in
  // the work directory.
  if (!platform::Failed(platform::CopyFile(fetched, target + kCatalogFile)))
    platform::BestEffort(platform::DeleteFile(fetched));
}

// Completes a successful read: the choice is remembered, the file is put in its place, and the
// main window is filled from the record. The dialog is closed last.
void CatalogRead(WindowHandle dialog, const InstBlock& block) {
  const foundation::FixedRecord r = block.record();
  const std::uint16_t type = SourceTypeOf(block);
  const std::string name(r.text(L::kPackageFileName));
  // Defaults not saved are asked again next time.
  std::ignore = SaveHostDefaults(type, r.text(L::kHostSession), r.text(L::kCatalogPath), name);
  CatalogHistory& history = theDialog.history;
  // The history is written to disk only when the entry was really taken into the list.
  if (AddCatalogHistory(history, static_cast<SourceType>(type), name, r.text(L::kCatalogName)) ==
      HistoryResult::Done)
    std::ignore = WriteCatalogHistory(history);  // a history that cannot be kept is no error
  // The status line dates the catalog just read.
  TakeFetchedCatalog(block);
  FormatCatalogDate();
  FillProductList();
  win::WindowMayBeGone(win::SetVisible(Program().client, true));
  // Unlike Cancel, this end does not restore the saved record values, so the session, path and
  // type just used stay in force.
  win::WindowMayBeGone(win::FinishDialog(dialog, DID_OK));
}

// A p1 of zero means the catalog has no description, and a standard text is shown. Otherwise the
// text travelled with the posted message, and a message without one shows an empty window.
void ShowDescription(WindowHandle dialog, Param p1, const InstBlock& block) {
  const std::string text =
      p1 == 0 ? kit::LoadText(STR_NO_DESCRIPTION) : std::string(win::PostedText().value_or(""));
  window::DescriptionWindowParams params;
  params.helpInstance = window::HelpInstance();
  params.kind = window::DESCR_KIND_TEXT;
  // Only a pointer is stored, so the local text must outlive the call that opens the window.
  params.text = text.c_str();
  params.cx = 420;
  params.cy = 190;
  params.modal = 1;
  params.subclassProcedure = DescrSubclassProc;
  // Cuts a value to its fixed field and always ends it with a zero. Taking the field by reference
  // keeps its array size: a field of 10 bytes receives at most 9 characters.
  const auto copy = [](auto& field, std::string_view value) {
    const std::size_t n = std::min(value.size(), sizeof(field) - 1);
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
  };
  copy(params.closeButtonText, kit::LoadText(STR_CANCEL));
  copy(params.helpButtonText, kit::LoadText(STR_HELP));
  copy(params.title, kit::LoadText(STR_DESCRIPTION_TITLE) +
                         std::string(block.record().text(L::kPackageFileName)));
  StopAnimation(dialog);
  if (window::OpenDescriptionWindow(dialog, params) != 0) {
    // The answer changes nothing here.
    std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoWindow, "", "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);
  }
  // The controls were disabled by StartRead. They are released whether or not the description
  // window could be opened.
  SendReady(dialog, true);
}

// ---- the dialog ----------------------------------------------------------------------------

void ClearSpaceTables(const InstBlock& block) {
  for (std::size_t n = 0; n < shared::InstBlockLayout::kComponentSizesCount; ++n) {
    const std::span<std::byte> bytes = block.componentSizes(n).bytes();
    std::fill(bytes.begin(), bytes.end(), std::byte{0});
  }
}

// Checks the button that belongs to the record's source type. Any value other than 1 or 3 is
// written back as 2, so record and checked button agree even when the saved default was a drive.
void CheckTypeButton(WindowHandle dialog, const foundation::FixedRecord& r) {
  std::uint16_t button = ID_KRO;
  switch (r.u16(L::kSourceType)) {
    case 1:
      button = ID_JQ;
      break;
    case 3:
      button = ID_ZRO;
      break;
    default:
      r.setU16(L::kSourceType, 2);
      break;
  }
  win::WindowMayBeGone(win::SetCheckState(Control(dialog, button), 1));
}

// Puts the scrolling procedure in front of the status control's own one. The replaced procedure is
// kept in the control's window word 0, since no other copy of it is held here.
void AnimateStatusLine(WindowHandle dialog) {
  const WindowHandle status = Control(dialog, ID_STATUS);
  const win::WindowProc previous = win::ReplaceWindowProc(status, ScrollTextWndProc);
  win::WindowMayBeGone(win::WriteWindowWord(status, 0, reinterpret_cast<Param>(previous)));
}

// Opening and describing both need a name, so their buttons follow the text. Without a name Cancel
// takes the leading place in the button pair.
void NameChanged(WindowHandle dialog) {
  const std::string text = win::TextOf(Control(dialog, ID_NAME));
  const bool named = !SkipBlanks(text).empty();
  kit::EnableControl(dialog, ID_OPEN, named);
  kit::EnableControl(dialog, ID_DESCRIPTION, named);
  if (named)
    kit::SetButtonPairState(dialog, ID_OPEN, ID_CANCEL);
  else
    kit::SetButtonPairState(dialog, ID_CANCEL, ID_OPEN);
}

// Sets the dialog up in a fixed order: old values are saved, defaults loaded, lists filled and the
// selection made, and only then are notices let through.
MessageResult Initialise(WindowHandle dialog, Param creationData) {
  theDialog = CatalogDialogState{};
  theDialog.block = &kit::BlockOf(creationData);
  const InstBlock& block = Block();
  const foundation::FixedRecord r = block.record();
  ClearSpaceTables(block);
  win::SetPointerShape(win::PointerShape::Wait);
  kit::SetupSystemMenu(dialog);
  kit::CenterWindow(dialog);
  window::AssociateHelpInstance(dialog);

  // These copies must be taken before the defaults overwrite the record below, or Cancel would
  // restore the defaults instead of the earlier values.
  theDialog.savedSession = r.text(L::kHostSession);
  theDialog.savedCatalogPath = r.text(L::kCatalogPath);
  theDialog.savedType = r.u16(L::kSourceType);
  std::uint16_t type = 0;
  std::string session;
  // Without saved defaults the built-in ones stay.
  std::ignore = LoadHostDefaults(type, session, theDialog.defaults);
  r.setU16(L::kSourceType, type);
  std::ignore = r.setText(L::kHostSession, session);  // a text too long is cut to its field

  const WindowHandle sessions = Control(dialog, ID_SESSIONS);
  const bool host = IsHostDialog(block);
  if (host) {
    CheckTypeButton(dialog, r);
    std::ignore = FillHostSessionList(sessions);  // an emulator without sessions leaves it empty
  } else {
    // The saved default may be a host type, whose session letter is no drive. The drive dialog
    // then switches to the drive type and the last drive used.
    if (r.u16(L::kSourceType) != kDrive) {
      r.setU16(L::kSourceType, kDrive);
      // A text too long is cut to its field.
      std::ignore = r.setText(L::kHostSession, theDialog.defaults.lastDrive);
    }
    // True has the drive kinds queried again for each opening, not taken from the table
    // FillDriveList keeps.
    std::ignore = FillDriveList(sessions, 7, true);  // an empty list shows there is no drive
  }
  AnimateStatusLine(dialog);
  win::WindowMayBeGone(win::SetTextLimit(Control(dialog, ID_NAME), kNameLimit));
  // List entries must match exactly: a host session is listed as "A", a drive as "A:" with its
  // colon.
  std::string shown = SessionLetter(r.text(L::kHostSession));
  if (!host)
    shown += ':';
  std::ignore = kit::SelectListItem(sessions, shown, 0);  // an item not listed stays unselected
  theDialog.lastDrive = kit::QueryListSelectionText(sessions, 3);
  // A text too long is cut to its field.
  std::ignore = r.setText(L::kHostSession, SessionLetter(r.text(L::kHostSession)));

  std::ignore = ReadCatalogHistory(theDialog.history);  // none kept yet: an empty history
  // This comes before the refresh, because the notice raised by selecting the last name must reach
  // NameChosen to fill the description line.
  theDialog.initialised = true;
  // A nonzero reply leaves the dialog to the user, so its name list is filled. With zero the
  // driver runs it, and the window is collapsed instead.
  if (DriveUnattended(dialog, UnattendedStep::CatalogDialogOpens, Options(),
                      reinterpret_cast<std::intptr_t>(&block)) != 0) {
    // The reply carries nothing.
    std::ignore = win::SendToWindow(dialog, INSTM_CATALOG_REFRESH, 0, 0);
    NameChanged(dialog);
  } else {
    win::Rect saved;
    CollapseWindow(dialog, saved);
  }
  // Texts put in during setup are not the user's own, so a later refresh may replace them.
  theDialog.typed = false;
  win::SetPointerShape(win::PointerShape::Arrow);
  return 0;
}

// Refills the name list for the record's present type and session, then settles which name is
// shown: one the user typed, the last one used, or none.
void Refresh(WindowHandle dialog) {
  win::SetPointerShape(win::PointerShape::Wait);
  const foundation::FixedRecord r = Block().record();
  const std::uint16_t type = r.u16(L::kSourceType);
  const std::string_view session = r.text(L::kHostSession);
  const WindowHandle names = Control(dialog, ID_NAME);
  // Clearing and refilling the list can raise change notices, which must not be taken for typing.
  theDialog.ownChange = true;
  FillCatalogNameList(theDialog.history, names, type, session.empty() ? '\0' : session[0]);
  theDialog.ownChange = false;
  const std::string& last = LastCatalogName(theDialog.defaults, type);
  // A typed name survives only on drives, where the same path may be wanted on another disk:
  // "\CAT\A.ICF" typed for C: is still there after switching to D:. Host names are replaced by the
  // last one of the new type.
  const bool keepTyped = type == kDrive && !win::TextOf(names).empty() && theDialog.typed;
  if (!keepTyped) {
    theDialog.ownChange = true;
    const unsigned selected = kit::SelectListItem(names, last, 0);
    theDialog.ownChange = false;
    // The last name is not in the list. On a drive this means its file was not found there, so the
    // field is emptied; for a host the name is shown all the same.
    if (selected >= kit::kListSelectFailed) {
      SetNameText(dialog, type == kDrive ? std::string_view{} : std::string_view(last));
      SetText(dialog, ID_DESCRIPTION_LINE, "");
    }
  }
  // The layer tells of no change when the text stays the same; Open follows the text all the same.
  NameChanged(dialog);
  win::SetPointerShape(win::PointerShape::Arrow);
}

// Stores the choice as the last name of the current type, so switching to another type and back
// selects it again. The description comes from the history entry of that name.
void NameChosen(WindowHandle dialog) {
  const foundation::FixedRecord r = Block().record();
  std::string chosen = kit::QueryListSelectionText(Control(dialog, ID_NAME), kNameLimit + 1);
  LastCatalogName(theDialog.defaults, r.u16(L::kSourceType)) = chosen;
  if (const CatalogHistoryEntry* entry = FindCatalogHistory(theDialog.history, chosen))
    SetText(dialog, ID_DESCRIPTION_LINE, entry->description);
}

void NameNotice(WindowHandle dialog, std::uint16_t code) {
  switch (code) {
    case win::notice::kComboEntryChanged:
      if (!theDialog.ownChange) {
        // The user typed: a name of the user's own, which no description line describes.
        theDialog.typed = true;
        SetText(dialog, ID_DESCRIPTION_LINE, "");
      }
      // Runs for the dialog's own changes too, since the buttons must follow the text whoever set
      // it.
      NameChanged(dialog);
      break;
    case win::notice::kComboSelected:
      if (!theDialog.ownChange)
        theDialog.typed = false;  // a name of the list is no longer the user's own
      NameChosen(dialog);
      break;
    // Opening the list gives up a typed name: the next refresh may replace it.
    case win::notice::kComboShowList:
      theDialog.typed = false;
      break;
    default:
      break;
  }
}

// Choosing the type already in force does nothing, which spares a refill of the list. A new type
// is stored first, because Refresh reads it from the record.
void TypeChosen(WindowHandle dialog, std::uint16_t type) {
  const foundation::FixedRecord r = Block().record();
  if (r.u16(L::kSourceType) == type)
    return;
  r.setU16(L::kSourceType, type);
  // The reply carries nothing.
  std::ignore = win::SendToWindow(dialog, INSTM_CATALOG_REFRESH, 0, 0);
}

// For a host, storing the letter is all there is to do. A drive must first pass the disk change
// check, and only then is the name list filled again for it.
void SessionChosen(WindowHandle dialog) {
  const foundation::FixedRecord r = Block().record();
  const WindowHandle sessions = Control(dialog, ID_SESSIONS);
  const std::string text = kit::QueryListSelectionText(sessions, 3);
  // A text too long is cut to its field.
  std::ignore = r.setText(L::kHostSession, SessionLetter(text));
  if (IsHostDialog(Block()) || text.empty())
    return;
  if (CheckDiskChange(dialog, text[0]) == DiskCheck::Cancelled) {
    // Going back to the last drive asks nothing again.
    theDialog.initialised = false;
    // An item not listed stays unselected.
    std::ignore = kit::SelectListItem(sessions, theDialog.lastDrive, -1);
    theDialog.initialised = true;
    // A text too long is cut to its field.
    std::ignore = r.setText(L::kHostSession, SessionLetter(theDialog.lastDrive));
    return;
  }
  // The fallback moves on only after the check was not cancelled, so it always names a drive the
  // user went through with.
  theDialog.lastDrive = text.substr(0, 2);
  // The reply carries nothing.
  std::ignore = win::SendToWindow(dialog, INSTM_CATALOG_REFRESH, 0, 0);
}

void ControlNotice(WindowHandle dialog, Param p1) {
  if (!theDialog.initialised)
    return;
  // The low half of p1 names the control and the high half tells what happened to it.
  const std::uint16_t id = win::LowHalf(p1);
  const std::uint16_t code = win::HighHalf(p1);
  switch (id) {
    case ID_NAME:
      NameNotice(dialog, code);
      break;
    case ID_SESSIONS:
      // The sessions control is a list box in the host dialog and a combo box in the drive dialog,
      // and the two report a selection with different codes.
      if (code ==
          (IsHostDialog(Block()) ? win::notice::kListSelected : win::notice::kComboSelected))
        SessionChosen(dialog);
      break;
    case ID_KRO:
    case ID_ZRO:
    case ID_JQ:
      // These numbers must match CheckTypeButton and StartRead, which translate between button and
      // type as well.
      if (code == win::notice::kButtonClicked)
        TypeChosen(dialog, id == ID_KRO ? 2 : id == ID_ZRO ? 3 : 1);
      break;
    default:
      break;
  }
}

// Starts the engine on the chosen catalog, either to load it or, with open false, to fetch only
// its description. The result arrives later as a message to the dialog, so the controls stay
// disabled when this returns.
void StartRead(WindowHandle dialog, bool open) {
  // Set before the start is tried, so Cancel ends the engine even after an attempt that failed.
  theDialog.engineStarted = true;
  SendReady(dialog, false);
  const InstBlock& block = Block();
  const foundation::FixedRecord r = block.record();
  const WindowHandle sessions = Control(dialog, ID_SESSIONS);
  // A text too long is cut to its field.
  std::ignore = r.setText(L::kHostSession, SessionLetter(kit::QueryListSelectionText(sessions, 3)));
  std::uint16_t type = kDrive;
  // The type is taken from the buttons themselves. If neither of the first two is checked, type 1
  // is used.
  if (IsHostDialog(block)) {
    type = win::CheckStateOf(Control(dialog, ID_KRO)) != 0   ? 2
           : win::CheckStateOf(Control(dialog, ID_ZRO)) != 0 ? 3
                                                             : 1;
  }
  r.setU16(L::kSourceType, type);
  std::string name(SkipBlanks(win::TextOf(Control(dialog, ID_NAME))));
  // Cut after the leading blanks are gone, so blanks do not use up the limit.
  name.resize(std::min(name.size(), kNameLimit));
  std::ignore = r.setText(L::kPackageFileName, name);  // a text too long is cut to its field

  // The processor takes its orders from this block: where to put the file, what to fetch and from
  // where. It must be complete before StartProcessor is called.
  const shared::TransferRequest request = block.transferRequest();
  // A text too long is cut to its field.
  std::ignore = request.setLocalPath(kit::WorkDirectory(block) + "\\" + kCatalogFile);
  std::ignore = request.setLocalName(kCatalogFile);
  std::ignore = request.setSession(r.text(L::kHostSession));  // a text too long is cut to its field
  std::ignore = request.setSourceName(name);                  // a text too long is cut to its field
  // The engine's replies go to this window, whose procedure hands them to OpenCatalog.
  request.setWindow(dialog);
  request.setSourceType(static_cast<std::int16_t>(type));
  std::int32_t action = shared::ACTION_READ_DESCRIPTION;
  // Only loading a catalog changes the catalog path. Reading a description leaves the path of the
  // current one alone.
  if (open) {
    // A text too long is cut to its field.
    std::ignore = r.setText(L::kCatalogPath, CatalogDirectoryOf(type, name));
    action = shared::ACTION_LOAD_CATALOG;
  }
  // Nonzero means nothing was started, so no reply would ever release the controls; it is done
  // here.
  if (shared::StartProcessor(Program().processors, dialog, action) != 0)
    SendReady(dialog, true);
}

// Lets the user pick a catalog file with the system's file dialog and carries drive and name over
// into this dialog. It reads nothing; the user still has to press a button for that.
void Search(WindowHandle dialog) {
  const foundation::FixedRecord r = Block().record();
  const WindowHandle sessions = Control(dialog, ID_SESSIONS);
  win::FileDialogSpec spec;
  // Offers the same drives as the dialog's own list, so the drive chosen can be selected there
  // afterwards.
  spec.drives = kit::BuildDriveArray(sessions);
  spec.drive = kit::QueryListSelectionText(sessions, 3);
  std::ignore = r.setText(L::kHostSession, spec.drive);  // a text too long is cut to its field
  win::DialogTemplate searchTemplate;
  if (Program().resources.loadDialog(DLG_CATALOG_SEARCH, searchTemplate) ==
      platform::res::ResourceError::None)
    spec.dialogTemplate = &searchTemplate;
  spec.procedure = CatalogSearchDlgProc;
  // CatalogSearchDlgProc gets the block back from this value when its dialog is initialised.
  spec.userData = reinterpret_cast<Param>(&Block());
  spec.fileName = "*.ICF";
  spec.centred = true;
  win::FileDialogOutcome outcome;
  const MessageResult result = win::RunFileDialog(dialog, spec, outcome);
  if (result == win::kDialogFailed) {
    // A drive error ends the search without a further message from here.
    if (outcome.errorCode != win::file_dialog::kDriveError) {
      // The answer changes nothing here.
      std::ignore = window::ShowInstMessage(dialog, shared::kMessageNoWindow, "", "", "", "",
                                            window::STYLE_HELP_ERROR_CANCEL);
    }
    return;
  }
  // The length check protects the split below, which needs at least the drive's two characters.
  if (result != win::file_dialog::kOk || outcome.errorCode != 0 || outcome.fullName.size() < 2)
    return;
  // Splits "C:\CAT\A.ICF" into "C:" and "\CAT\A.ICF". Names are kept without their drive, as in
  // the history, where the letter is put in front only for a lookup.
  const std::string drive = outcome.fullName.substr(0, 2);
  std::ignore = r.setText(L::kHostSession, drive);        // a text too long is cut to its field
  // The drive is selected before the name is set. Its notice can run SessionChosen and a refresh,
  // which could otherwise replace the name just chosen.
  std::ignore = kit::SelectListItem(sessions, drive, 0);  // an item not listed stays unselected
  SetText(dialog, ID_DESCRIPTION_LINE, "");
  // The chosen name is the user's own, which a refresh keeps.
  SetText(dialog, ID_NAME, outcome.fullName.substr(2));
  theDialog.typed = true;
  win::WindowMayBeGone(win::InvalidateWindow(Program().client));
  win::WindowMayBeGone(win::InvalidateWindow(Program().listBox));
}

// Leaves the dialog without a catalog. A running engine is ended before the record gets back its
// old session, path and type, so the restored values are not changed under a read in progress.
void Cancel(WindowHandle dialog) {
  window::DissociateHelpInstance(dialog);
  if (theDialog.engineStarted)
    kit::EndEngine(Block());
  StopAnimation(dialog);
  const foundation::FixedRecord r = Block().record();
  // A text too long is cut to its field.
  std::ignore = r.setText(L::kHostSession, theDialog.savedSession);
  std::ignore = r.setText(L::kCatalogPath, theDialog.savedCatalogPath);
  r.setU16(L::kSourceType, theDialog.savedType);
  // This step only tells the driver.
  std::ignore = DriveUnattended(static_cast<WindowHandle>(Block().mainFrame()),
                                UnattendedStep::DialogCancelled, Options(), 0);
  win::WindowMayBeGone(win::FinishDialog(dialog, DID_CANCEL));
}

// Switches between waiting for the user and waiting for the engine. Cancel and Help are left out
// of the disabled controls, so a read can still be broken off.
void SetReady(WindowHandle dialog, bool ready) {
  const bool host = IsHostDialog(Block());
  for (const std::uint16_t id : {ID_OPEN, ID_NAME, ID_SESSIONS, ID_DESCRIPTION})
    kit::EnableControl(dialog, id, ready);
  // Each form of the dialog has controls the other lacks: type buttons for a host, the search
  // button for drives.
  if (host) {
    for (const std::uint16_t id : {ID_KRO, ID_ZRO, ID_JQ})
      kit::EnableControl(dialog, id, ready);
  } else {
    kit::EnableControl(dialog, ID_SEARCH, ready);
  }
  if (ready)
    kit::SetButtonPairState(dialog, ID_OPEN, ID_CANCEL);
  else
    kit::SetButtonPairState(dialog, ID_CANCEL, ID_OPEN);
  win::WindowMayBeGone(win::SetDefaultEmphasis(Control(dialog, ID_HELP), false));
  const WindowHandle status = Control(dialog, ID_STATUS);
  if (ready) {
    SetText(dialog, ID_STATUS, "");
    win::WindowMayBeGone(win::PostToWindow(status, PRG_SCROLL_STOP, 0, 0));
  } else {
    // The text is set before the animation is started, which also receives the piece of text it
    // works with.
    SetText(dialog, ID_STATUS, kit::LoadText(STR_QUERYING, 79));
    win::WindowMayBeGone(
        win::PostToWindow(status, PRG_SCROLL_START, 0, 0, kit::LoadText(STR_DOT, 2)));
  }
}

}  // namespace

// Handles the engine's messages for both the catalog dialog and the search dialog, hence the block
// as a parameter. The result is -1 for every message, handled or not.
MessageResult OpenCatalog(WindowHandle dialog, MessageId message, Param p1, Param /*p2*/,
                          const InstBlock& block) {
  switch (message) {
    case shared::INSTM_REQUEST:
      AnswerQuestion(dialog, block);
      break;
    case shared::INSTM_CATALOG_CANCELLED:
      // The answer changes nothing here.
      std::ignore = window::ShowInstMessage(dialog, shared::kMessageCatalogNotRead, "", "", "",
                                            block.record().text(L::kPackageFileName),
                                            window::STYLE_HELP_ERROR_CANCEL);
      SendReady(dialog, true);
      DeleteFetchedCatalog(block);
      break;
    case shared::INSTM_CATALOG_FAILED:
      ReadFailed(dialog, p1, block);
      break;
    case shared::INSTM_CATALOG_LOADED:
      CatalogRead(dialog, block);
      break;
    case shared::INSTM_DESCRIPTION_READY:
      ShowDescription(dialog, p1, block);
      break;
    default:
      break;
  }
  return static_cast<MessageResult>(-1);
}

// Engine replies go to OpenCatalog and the internal messages to Refresh and SetReady. Messages not
// named here are tried as help notices before the default procedure gets them.
MessageResult OpenCatalogDlgProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      return Initialise(dialog, p2);
    case win::msg::kControl:
      ControlNotice(dialog, p1);
      return 0;
    case win::msg::kCommand:
      switch (win::LowHalf(p1)) {
        case ID_OPEN:
          StartRead(dialog, true);
          return 0;
        case ID_DESCRIPTION:
          StartRead(dialog, false);
          return 0;
        case ID_SEARCH:
          Search(dialog);
          return 0;
        case ID_CANCEL:
        case DID_CANCEL:
          Cancel(dialog);
          return 0;
        // Other commands are swallowed, so the default procedure never sees them and cannot close
        // the dialog behind the engine's back.
        default:
          return 0;
      }
    // Closing by the system menu must restore the record just as the Cancel button does.
    case win::msg::kClose:
      Cancel(dialog);
      return 0;
    case INSTM_CATALOG_REFRESH:
      Refresh(dialog);
      return 0;
    case shared::INSTM_MENU_STATE:
      SetReady(dialog, p1 != 0);
      return 0;
    case shared::INSTM_REQUEST:
    case shared::INSTM_CATALOG_CANCELLED:
    case shared::INSTM_CATALOG_FAILED:
    case shared::INSTM_CATALOG_LOADED:
    case shared::INSTM_DESCRIPTION_READY:
      return OpenCatalog(dialog, message, p1, p2, Block());
    default:
      if (kit::IsHelpNotice(message))
        return kit::HelpNotice(dialog, message, p1);
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

MessageResult CatalogSearchDlgProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  // Set when the dialog is initialised and used by all later messages, so the search dialog can
  // run only once at a time.
  static const InstBlock* searchBlock = nullptr;
  switch (message) {
    case win::msg::kInitDialog:
      searchBlock = &kit::BlockOf(win::FileDialogUserData(dialog));
      window::AssociateHelpInstance(dialog);
      return 0;
    // Here p1 is the address of the chosen file's name, which is left in the transfer request. The
    // 1 returned accepts the name.
    case win::msg::kFileDialogValidate:
      // A text too long is cut to its field.
      std::ignore = searchBlock->transferRequest().setText(reinterpret_cast<const char*>(p1));
      return 1;
    case win::msg::kDestroy:
      window::DissociateHelpInstance(dialog);
      // Goes on to the file dialog's own procedure, which must see the destroy message too.
      break;
    case shared::INSTM_MENU_STATE:
      for (const std::uint16_t id : {search::ID_FILE_NAME, search::ID_DRIVES, search::ID_FILTER,
                                     search::ID_DIRECTORIES, search::ID_FILES, DID_OK})
        kit::EnableControl(dialog, id, p1 != 0);
      return 0;
    case shared::INSTM_REQUEST:
    case shared::INSTM_CATALOG_CANCELLED:
    case shared::INSTM_CATALOG_FAILED:
    case shared::INSTM_CATALOG_LOADED:
    case shared::INSTM_DESCRIPTION_READY:
      // A failure was shown by OpenCatalog itself.
      std::ignore = OpenCatalog(dialog, message, p1, p2, *searchBlock);
      // Only a loaded catalog is reported as 1; the other replies give 0.
      return message == shared::INSTM_CATALOG_LOADED ? 1 : 0;
    default:
      if (kit::IsHelpNotice(message))
        return kit::HelpNotice(dialog, message, p1);
      break;
  }
  return win::DefaultFileDialogProc(dialog, message, p1, p2);
}

// ---- lists ---------------------------------------------------------------------------------

std::uint16_t FillHostSessionList(WindowHandle list) {
  // The reply is an array of 12-byte entries. Room for 321 of them makes 3852 bytes, which still
  // fits the 16-bit length passed along.
  constexpr std::size_t kEntrySize = 12;
  constexpr std::size_t kEntries = 321;
  std::array<char, kEntrySize * kEntries> sessions{};
  const shared::TermlinkResult query =
      shared::CallTermlink(shared::TermlinkFunction::QuerySessions, sessions,
                           static_cast<std::uint16_t>(sessions.size()));
  if (query.returnCode != 0)
    return query.returnCode;
  // The returned length counts entries, not bytes, and is capped so the loop stays inside the
  // buffer.
  const std::size_t count = std::min<std::size_t>(query.length, kEntries);
  for (std::size_t n = 0; n < count; ++n) {
    const char* entry = sessions.data() + n * kEntrySize;
    // Entries with another mark at offset 9 are passed over before their status is asked for.
    if (entry[9] != 'H')
      continue;
    std::array<char, 18> status{};
    // The letter goes in at offset 0 and the reply comes back in the same array. A session is
    // listed only if the call succeeds and offset 9 reads 'D'; one that fails is skipped and the
    // rest go on.
    status[0] = entry[0];
    const shared::TermlinkResult answer =
        shared::CallTermlink(shared::TermlinkFunction::QuerySessionStatus, status,
                             static_cast<std::uint16_t>(status.size()));
    if (answer.returnCode == 0 && status[9] == 'D')
      // Its place in the list is not needed.
      std::ignore =
          win::InsertListItem(list, win::kInsertSortedAscending, std::string(1, entry[0]));
  }
  return query.returnCode;
}

std::uint16_t FillDriveList(WindowHandle list, std::uint16_t mask, bool refresh) {
  // The kinds are kept between calls because they are queried for all 26 letters. The first call
  // fills the table even when no refresh is asked for.
  static std::array<int, 26> kinds{};
  static bool known = false;
  if (refresh || !known) {
    for (std::size_t n = 0; n < kinds.size(); ++n)
      kinds[n] = shared::QueryDriveKind(static_cast<char>('A' + n), true, false);
    known = true;
  }
  for (std::size_t n = 0; n < kinds.size(); ++n) {
    const char letter = static_cast<char>('A' + n);
    // Presence is checked on each call, even with remembered kinds, so a drive that has gone is
    // not listed.
    if (!kit::IsDrivePresent(std::string(1, letter)))
      continue;
    // A drive is listed only if the mask asks for its kind. Any other kind matches none of the
    // three tests and is left out.
    const bool wanted =
        (kinds[n] == shared::kDriveLocalFixed && (mask & kDriveListFixed) != 0) ||
        (kinds[n] == shared::kDriveRemote && (mask & kDriveListRemote) != 0) ||
        (kinds[n] == shared::kDriveNotReadyOrRemovable && (mask & kDriveListRemovable) != 0);
    if (wanted)
      // Its place in the list is not needed.
      std::ignore = win::InsertListItem(list, win::kInsertEnd, std::string{letter, ':'});
  }
  return 0;
}

// Lists the history names of one type, keeping whatever text stands in the entry part. Callers
// raise ownChange around it because the list can send notices meanwhile.
void FillCatalogNameList(const CatalogHistory& history, WindowHandle list, std::uint16_t type,
                         char driveLetter) {
  win::WindowMayBeGone(win::SuspendDrawing(list, true));
  // Emptying the list leaves the entry part's text alone.
  const std::string entered = win::TextOf(list);
  win::WindowMayBeGone(win::ClearList(list));
  // The text is put back only if clearing changed it, which avoids a needless change notice.
  if (win::TextOf(list) != entered)
    win::WindowMayBeGone(win::SetTextOf(list, entered));
  for (const CatalogHistoryEntry& entry : history) {
    if (static_cast<std::uint16_t>(entry.type) != type)
      continue;
    // A drive entry counts only if its file exists on the chosen drive: letter C and name
    // "\CAT\A.ICF" look for "C:\CAT\A.ICF". Host names are listed without such a test.
    if (type == kDrive) {
      platform::FileInfo info;
      const std::string file = std::string{driveLetter, ':'} + entry.name;
      if (platform::Failed(platform::QueryPathInfo(file, info)))
        continue;  // not on this drive
    }
    // Its place in the list is not needed.
    std::ignore = win::InsertListItem(list, win::kInsertEnd, entry.name);
  }
  // Pairs with the suspension at the top. The loop skips entries but never returns early, so
  // drawing is always resumed.
  win::WindowMayBeGone(win::SuspendDrawing(list, false));
}

// Gives the directory part with its closing separator, by cutting the file name off the end:
// "\CAT\A.ICF" has 10 characters, "A.ICF" has 5, and "\CAT\" remains. A host name has no such
// directory and gives an empty text.
std::string CatalogDirectoryOf(std::uint16_t type, std::string_view name) {
  if (type != kDrive)
    return {};
  const std::string_view file = foundation::FileNamePart(name);
  return std::string(name.substr(0, name.size() - file.size()));
}

}  // namespace installer::window_program
