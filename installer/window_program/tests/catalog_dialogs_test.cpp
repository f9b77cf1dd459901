// The catalog dialogs without a processing program: what the drive and host dialogs offer from
// the history and the INI defaults, a name the user typed, Cancel, and the handling of the
// processing program's replies (a read catalog, a cancelled or failed read, a question).
#include <algorithm>

#include "dialog_kit.h"
#include "install_dialogs_fixture.h"
#include "platform/file.h"
#include "platform/ini_profile.h"
#include "platform/machine.h"
#include "platform/win/user_actions.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "shared/termlink.h"
#include "window/inst_message.h"
#include "window_program/catalog_dialogs.h"
#include "window_program/package_errors_dialog.h"

namespace installer::window_program::testing {
namespace {

// The variable exists so that the registration runs during static initialization, before the tests
// start. GoogleTest owns the environment and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

using window::DID_CANCEL;
using window::DID_OK;
using window::catalog_dialog::ID_CANCEL;
using window::catalog_dialog::ID_DESCRIPTION_LINE;
using window::catalog_dialog::ID_JQ;
using window::catalog_dialog::ID_KRO;
using window::catalog_dialog::ID_NAME;
using window::catalog_dialog::ID_OPEN;
using window::catalog_dialog::ID_SEARCH;
using window::catalog_dialog::ID_SESSIONS;
using window::catalog_search_dialog::ID_FILE_NAME;

constexpr char kHistoryFile[] = "C:\\TRV\\SYSTEM\\VKOIHCNF.CNF";
// Where a catalog being read is put first. After a good read the tests expect its content one
// directory up, in VKOICAT.PKG, and after a failed or cancelled one they expect it to be gone.
constexpr char kWorkCatalog[] = "C:\\TRV\\SYSTEM\\$VKOINST\\VKOICAT.PKG";

// The file-errors dialog that a failed read opens is answered with Cancel while it runs.
constexpr win::MessageId kAnswerErrors = 0x7002;
// Stands in for the user while a modal dialog blocks the caller. The answer is posted before the
// message goes on to OpenCatalogDlgProc, because that call does not return until the errors dialog
// has ended; the loop of that dialog then delivers kAnswerErrors here.
win::MessageResult AnsweringCatalogDialog(win::WindowHandle dialog, win::MessageId message,
                                          win::Param p1, win::Param p2) {
  // A failure with a message number in p1, such as 112, is shown in a box and needs no answer from
  // here; 0 opens the list of file errors.
  if (message == shared::INSTM_CATALOG_FAILED && p1 == 0)
    win::WindowMayBeGone(win::PostToWindow(dialog, kAnswerErrors, 0, 0));
  if (message == kAnswerErrors) {
    const win::WindowHandle errors = win::FindTopLevelWindow(DLG_FILE_ERRORS);
    EXPECT_NE(errors, win::kNoWindow) << "dialog 402 runs";
    // Posted and not sent, so this handler returns before the errors dialog acts on Cancel and
    // closes.
    win::WindowMayBeGone(win::PostToWindow(errors, win::msg::kCommand, DID_CANCEL, 0));
    return 0;
  }
  return OpenCatalogDlgProc(dialog, message, p1, p2);
}

// The search dialog is answered with the name it is to choose while it runs.
constexpr win::MessageId kAnswerSearch = 0x7003;
// Set by the test before it gives the Search command, since the name is read while that command is
// still running.
std::string theSearchedName;
// Works like AnsweringCatalogDialog: the message to itself is queued first, then the real
// procedure opens the search dialog, whose loop delivers it.
win::MessageResult SearchingCatalogDialog(win::WindowHandle dialog, win::MessageId message,
                                          win::Param p1, win::Param p2) {
  // The low half of p1 holds the id of the control that gave the command.
  if (message == win::msg::kCommand && win::LowHalf(p1) == ID_SEARCH)
    win::WindowMayBeGone(win::PostToWindow(dialog, kAnswerSearch, 0, 0));
  if (message == kAnswerSearch) {
    const win::WindowHandle search = win::FindTopLevelWindow(DLG_CATALOG_SEARCH);
    EXPECT_NE(search, win::kNoWindow) << "the search dialog runs";
    // The name has to be in the field before OK arrives, because OK makes the search dialog take
    // what the field holds.
    win::WindowMayBeGone(win::SetTextOf(win::ControlOf(search, ID_FILE_NAME), theSearchedName));
    win::WindowMayBeGone(win::PostToWindow(search, win::msg::kCommand, DID_OK, 0));
    return 0;
  }
  return OpenCatalogDlgProc(dialog, message, p1, p2);
}

// Adds what the catalog tests share: opening a dialog with the matching action mode, writing INI
// defaults, and reading the lists and fields back. The defaults have to be written before the
// dialog is opened, as the tests do.
class CatalogDialogTest : public InstallDialogTest {
 protected:
  // The action mode goes into the block before the dialog opens. The host dialog's id selects
  // HostCatalog and any other id DriveCatalog. A test may pass its own procedure to answer nested
  // dialogs.
  win::WindowHandle OpenDialog(std::uint16_t id, win::WindowProc procedure = OpenCatalogDlgProc) {
    block().record().setI32(L::kUserActionMode,
                            id == DLG_HOST_CATALOG
                                ? language::ActionModeValue(language::ActionMode::HostCatalog)
                                : language::ActionModeValue(language::ActionMode::DriveCatalog));
    return Open(id, procedure);
  }

  // Writes the bytes as given, without adding a terminator. The file is closed again on each call,
  // so the dialog opened later finds the value on disk. A failed ASSERT leaves just this helper,
  // not the test.
  static void WriteDefault(std::string_view key, std::string_view value) {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open("C:\\TRV\\SYSTEM\\VKOIS.INI"), platform::Error::None);
    ASSERT_EQ(ini.write("VKOINST_DEFAULTS", key, value), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }
  // Text values carry their terminating zero in the file, so it is added here.
  static void WriteText(std::string_view key, std::string_view text) {
    WriteDefault(key, std::string(text) + '\0');
  }
  // A source type is stored as two bytes, low byte first: type 4 becomes 04 00. The braces build a
  // string of exactly these two characters, zero included.
  static void WriteType(std::string_view key, char type) {
    WriteDefault(key, std::string{type, '\0'});
  }

  // An entry that cannot be read becomes an empty string, so the number and the positions of the
  // items stay true.
  static std::vector<std::string> Items(win::WindowHandle dialog, std::uint16_t id) {
    std::vector<std::string> items;
    const win::WindowHandle list = Control(dialog, id);
    for (int i = 0; i < win::ListItemCount(list); ++i)
      items.push_back(win::ListItemText(list, i).value_or(""));
    return items;
  }
  static std::string Text(win::WindowHandle dialog, std::uint16_t id) {
    return win::TextOf(Control(dialog, id));
  }
  // Choosing goes by position, so the drive is looked up first: in the list A:, C:, D: the drive
  // C: has index 1. A drive that is not listed fails here with its name. Choosing makes the dialog
  // react before the call returns.
  static void ChooseDrive(win::WindowHandle dialog, std::string_view drive) {
    const std::vector<std::string> drives = Items(dialog, ID_SESSIONS);
    const auto found = std::find(drives.begin(), drives.end(), drive);
    ASSERT_NE(found, drives.end()) << drive;
    ASSERT_EQ(
        win::ChooseListItem(Control(dialog, ID_SESSIONS), static_cast<int>(found - drives.begin())),
        platform::Error::None);
  }
};

// History entries name a path without a drive. Each of the two files exists on one drive only, so
// the list shows which entries the dialog keeps for the chosen drive; the JQ entry belongs to a
// host and must not appear.
TEST_F(CatalogDialogTest, DriveDialogOffersTheCatalogsOfTheChosenDrive) {
  machine_.writeFile(kHistoryFile,
                     "DRIVE: \\CAT\\ON_D.ICF ;On D\n"
                     "DRIVE: \\CAT\\ON_C.ICF ;On C\n"
                     "JQ: HOST.CAT ;host\n");
  machine_.writeFile("D:\\CAT\\ON_D.ICF", "");
  machine_.writeFile("C:\\CAT\\ON_C.ICF", "");
  // Type 2 is a host source, which a drive dialog cannot offer. It therefore starts with type 4
  // and the drive from LastPWSDrive.
  WriteType("HostOS", 2);
  WriteText("LastPWSDrive", "D:");
  // Written in lower case on purpose: the dialog finds the entry all the same and shows it in the
  // spelling of the history.
  WriteText("TRVCatFilename", "\\cat\\on_d.icf");

  const win::WindowHandle dialog = OpenDialog(DLG_DRIVE_CATALOG);
  EXPECT_EQ(Items(dialog, ID_SESSIONS), (std::vector<std::string>{"A:", "C:", "D:"}));
  EXPECT_EQ(Text(dialog, ID_SESSIONS), "D:") << "a host source turns to the last drive";
  EXPECT_EQ(block().record().u16(L::kSourceType), 4);
  // The list shows D: with a colon, while the block holds the bare letter.
  EXPECT_EQ(block().record().text(L::kHostSession), "D");
  EXPECT_EQ(Items(dialog, ID_NAME), std::vector<std::string>{"\\CAT\\ON_D.ICF"});
  EXPECT_EQ(Text(dialog, ID_NAME), "\\CAT\\ON_D.ICF");
  EXPECT_EQ(Text(dialog, ID_DESCRIPTION_LINE), "On D");
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_OPEN)));

  ChooseDrive(dialog, "C:");
  EXPECT_EQ(block().record().text(L::kHostSession), "C");
  EXPECT_EQ(Items(dialog, ID_NAME), std::vector<std::string>{"\\CAT\\ON_C.ICF"});
  EXPECT_EQ(Text(dialog, ID_NAME), "\\CAT\\ON_C.ICF");

  ChooseDrive(dialog, "A:");
  // Neither history file exists on A:, so list, name and description are empty and Open has
  // nothing to work on.
  EXPECT_TRUE(Items(dialog, ID_NAME).empty());
  EXPECT_EQ(Text(dialog, ID_NAME), "") << "no drive catalog name is made up";
  EXPECT_EQ(Text(dialog, ID_DESCRIPTION_LINE), "");
  EXPECT_FALSE(win::IsEnabled(Control(dialog, ID_OPEN))) << "nothing to open";
}

// A name taken from the history changes with the drive, but one typed by the user must not be
// lost.
TEST_F(CatalogDialogTest, ANameTheUserTypedSurvivesAnotherDrive) {
  machine_.writeFile(kHistoryFile, "DRIVE: \\CAT\\ON_D.ICF ;On D\n");
  machine_.writeFile("D:\\CAT\\ON_D.ICF", "");
  WriteType("HostOS", 4);
  WriteText("HostSession", "D");
  const win::WindowHandle dialog = OpenDialog(DLG_DRIVE_CATALOG);
  ASSERT_EQ(Text(dialog, ID_DESCRIPTION_LINE), "On D");

  const win::WindowHandle name = Control(dialog, ID_NAME);
  // Emptied first, so that the field ends up holding nothing but the typed characters.
  win::WindowMayBeGone(win::SetTextOf(name, ""));
  ASSERT_EQ(win::TypeText(name, "\\MINE.ICF"), platform::Error::None);
  EXPECT_EQ(Text(dialog, ID_DESCRIPTION_LINE), "") << "a typed name has no description";
  ChooseDrive(dialog, "C:");
  // No history entry fits C:, so a name that followed the drive would be empty now and Open would
  // be disabled.
  EXPECT_EQ(Text(dialog, ID_NAME), "\\MINE.ICF");
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_OPEN)));
}

TEST_F(CatalogDialogTest, TheOtherLetterOfTheOneDisketteDriveAsksForItsDisk) {
  // One diskette drive serves A: and B: and answers to A: now.
  platform::MachineConfig config = *platform::CurrentMachine();
  // B: gets the same folder as A:, which makes them two letters of one drive. The new entry is
  // complete before the insertion moves the others, so looking up A: in the same list is fine.
  config.drives.insert(config.drives.begin() + 1,
                       {'B', config.drive('A')->folder, platform::DriveKind::Removable, "", false});
  config.oneDiskette = 'A';
  ASSERT_EQ(platform::SaveMachineConfig(config), platform::Error::None);
  // The changed configuration has to be saved and loaded again before the dialog opens, or the
  // dialog would not know drive B:.
  platform::ReloadMachine();
  WriteType("HostOS", 4);
  WriteText("HostSession", "D");
  const win::WindowHandle dialog = OpenDialog(DLG_DRIVE_CATALOG);
  ASSERT_EQ(Text(dialog, ID_SESSIONS), "D:");

  // The answer is set beforehand because the box appears and is answered while ChooseDrive is
  // still running.
  answers_ = {win::BoxAnswer::Cancel};
  ChooseDrive(dialog, "B:");
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageDiskChange});
  EXPECT_EQ(Text(dialog, ID_SESSIONS), "D:") << "a refused disk change keeps the last drive";
  EXPECT_EQ(block().record().text(L::kHostSession), "D");

  // Without this the second check would count the refused question as well.
  boxes_.clear();
  answers_ = {win::BoxAnswer::Ok};
  ChooseDrive(dialog, "B:");
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageDiskChange});
  EXPECT_EQ(Text(dialog, ID_SESSIONS), "B:");
  EXPECT_EQ(block().record().text(L::kHostSession), "B");
  platform::ReloadMachine();
  // Accepting the disk change also moves the diskette drive's current letter from A to B in the
  // saved configuration.
  EXPECT_EQ(platform::CurrentMachine()->oneDiskette, 'B');
}

// The full name from the search is divided between two fields: D: goes to the drive list and
// \FOUND\NEW.ICF to the name. The dialog starts on C:, so the drive has to change too.
TEST_F(CatalogDialogTest, SearchPutsTheChosenFileIntoTheDialog) {
  machine_.writeFile(kHistoryFile, "DRIVE: \\CAT\\ON_C.ICF ;On C\n");
  machine_.writeFile("C:\\CAT\\ON_C.ICF", "");
  machine_.writeFile("D:\\FOUND\\NEW.ICF", "");
  WriteType("HostOS", 4);
  WriteText("HostSession", "C");
  const win::WindowHandle dialog = OpenDialog(DLG_DRIVE_CATALOG, SearchingCatalogDialog);
  ASSERT_EQ(Text(dialog, ID_DESCRIPTION_LINE), "On C");

  theSearchedName = "D:\\FOUND\\NEW.ICF";
  // Returns after the search dialog has been answered and closed, so the results can be checked
  // directly.
  Command(dialog, ID_SEARCH);
  EXPECT_EQ(Text(dialog, ID_SESSIONS), "D:");
  EXPECT_EQ(Text(dialog, ID_NAME), "\\FOUND\\NEW.ICF");
  // The history has no entry for the new name, so the description of the former one must go.
  EXPECT_EQ(Text(dialog, ID_DESCRIPTION_LINE), "");
  EXPECT_EQ(block().transferRequest().text(), "D:\\FOUND\\NEW.ICF");
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_OPEN)));
  EXPECT_TRUE(Shown().empty());
}

// The name offered for a source type comes from the history if it has an entry of that type,
// otherwise from the INI file. JQ has no entry here and shows the INI name; KRO has one and shows
// that.
TEST_F(CatalogDialogTest, HostDialogWithoutAnEmulatorOffersTheLastNamesOfEachType) {
  machine_.writeFile(kHistoryFile, "KRO: KRO.CAT ;kro catalog\nDRIVE: \\D.ICF ;d\n");
  WriteType("HostOS", 1);
  WriteText("HostSession", "B");
  WriteText("JQCatFilename", "JQ CAT A");

  const win::WindowHandle dialog = OpenDialog(DLG_HOST_CATALOG);
  EXPECT_TRUE(Items(dialog, ID_SESSIONS).empty()) << "no emulator, no sessions";
  // Filling the list directly gives the reason why it is empty.
  EXPECT_EQ(FillHostSessionList(Control(dialog, ID_SESSIONS)), shared::kTermlinkNotLoaded);
  EXPECT_EQ(win::CheckStateOf(Control(dialog, ID_JQ)), 1);
  EXPECT_TRUE(Items(dialog, ID_NAME).empty());
  EXPECT_EQ(Text(dialog, ID_NAME), "JQ CAT A") << "from the INI file";
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_OPEN)));

  // A click, unlike setting the button's state, makes the dialog switch the source type and fill
  // the list again. The DRIVE entry stays out of it.
  ASSERT_EQ(win::ClickControl(Control(dialog, ID_KRO)), platform::Error::None);
  EXPECT_EQ(block().record().u16(L::kSourceType), 2);
  EXPECT_EQ(Items(dialog, ID_NAME), std::vector<std::string>{"KRO.CAT"});
  EXPECT_EQ(Text(dialog, ID_NAME), "KRO.CAT");
  EXPECT_EQ(Text(dialog, ID_DESCRIPTION_LINE), "kro catalog");

  // Open has no processing program to start here: the dialog is ready again.
  Command(dialog, ID_OPEN);
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_OPEN)));
  // Open fills in the request before it tries to start the program, so the names and the type can
  // be checked although nothing was read.
  EXPECT_EQ(block().record().text(L::kPackageFileName), "KRO.CAT");
  EXPECT_EQ(block().transferRequest().sourceName(), "KRO.CAT");
  EXPECT_EQ(block().transferRequest().localPath(), kWorkCatalog);
  EXPECT_EQ(block().transferRequest().sourceType(), 2);
}

// The dialog writes its choices into the block while it is open, so Cancel has to undo them. The
// INI file says type 3 and session E, the block 4 and D; what is there after Cancel shows which of
// them was restored.
TEST_F(CatalogDialogTest, CancelPutsBackWhatTheBlockHeldBefore) {
  // Set before the dialog opens, since that is the state Cancel must return to.
  std::ignore = block().record().setText(L::kCatalogPath, "D:\\OLD\\");
  WriteType("HostOS", 3);
  WriteText("HostSession", "E");
  const win::WindowHandle dialog = OpenDialog(DLG_HOST_CATALOG);
  win::WindowMayBeGone(win::SetTextOf(Control(dialog, ID_NAME), "ZRO.CAT"));
  Command(dialog, ID_OPEN);
  // Shows that Open really changed the block; without this the checks after Cancel would prove
  // nothing.
  ASSERT_EQ(block().record().u16(L::kSourceType), 3);
  ASSERT_EQ(block().record().text(L::kCatalogPath), "") << "a host catalog has no directory";

  Command(dialog, ID_CANCEL);
  EXPECT_FALSE(win::IsVisible(dialog));
  EXPECT_EQ(block().record().u16(L::kSourceType), 4);
  EXPECT_EQ(block().record().text(L::kHostSession), "D");
  EXPECT_EQ(block().record().text(L::kCatalogPath), "D:\\OLD\\");
}

// Positions count from the lower left corner of the screen, so y is the bottom edge of a window.
TEST_F(CatalogDialogTest, CentringKeepsTheWindowOnTheScreen) {
  const int width = win::QueryScreenMetric(win::ScreenMetric::ScreenWidth);
  const int height = win::QueryScreenMetric(win::ScreenMetric::ScreenHeight);
  // Creates a window and then gives it the exact size in screen units. The rectangle is given by
  // its corners, which is why the width and height are added to left and bottom.
  const auto make = [this](win::WindowHandle owner, int cx, int cy) {
    win::DialogTemplate plain;
    plain.rect = {0, 0, 10, 10};
    const win::WindowHandle window =
        win::CreateDialogWindow(owner, plain, win::DefaultDialogProc, 0);
    dialogs_.push_back(window);
    const win::Rect r = win::WindowRect(window);
    win::WindowMayBeGone(win::PlaceWindow(window, {r.left, r.bottom, r.left + cx, r.bottom + cy}));
    return window;
  };
  struct Case {
    int cx, cy;
    win::Rect owner;  // empty: none
    int x, y;
  };
  // A window larger than the screen would start at -25 and -20 and is held at 0. Without an owner
  // the screen is the frame. The owner 10, 20, 311, 221 is 301 wide and 201 high: x is 10 + 201 /
  // 2 = 110 and y is 20 + 141 / 2 = 90, halves rounded down. The last owner hangs over the upper
  // right corner: its centre would give x = width - 10 and y = height + 30, so the window is
  // pushed back to width - 100 and height - 60.
  const Case cases[] = {
      {width + 50, height + 40, {}, 0, 0},
      {100, 60, {}, (width - 100) / 2, (height - 60) / 2},
      {100, 60, {10, 20, 311, 221}, 110, 90},
      {100, 60, {width - 60, height - 40, width + 140, height + 160}, width - 100, height - 60},
  };
  for (const Case& c : cases) {
    win::WindowHandle owner = win::kNoWindow;
    if (!c.owner.empty()) {
      owner = make(win::kNoWindow, c.owner.width(), c.owner.height());
      // make sets only the size, so the owner is moved to its place before the window that depends
      // on it is centred.
      win::WindowMayBeGone(win::PlaceWindow(owner, c.owner));
    }
    const win::WindowHandle window = make(owner, c.cx, c.cy);
    dialog_kit::CenterWindow(window);
    const win::Rect placed = win::WindowRect(window);
    EXPECT_EQ(placed.left, c.x) << c.cx;
    EXPECT_EQ(placed.bottom, c.y) << c.cx;
    EXPECT_EQ(placed.width(), c.cx) << "the size stays";
  }
}

// Plays the part of the processing program: the tests send its replies to a waiting dialog
// themselves and look at the files, the block and the controls afterwards.
class CatalogRepliesTest : public CatalogDialogTest {
 protected:
  // A drive dialog that has asked for the catalog "\CAT\NEW.ICF" of drive D.
  win::WindowHandle Asked() {
    WriteType("HostOS", 4);
    WriteText("HostSession", "D");
    const win::WindowHandle dialog = OpenDialog(DLG_DRIVE_CATALOG, AnsweringCatalogDialog);
    // These fields are put in by hand in place of an Open command, which would try to start a
    // program and make the dialog ready again when that fails.
    std::ignore = block().record().setText(L::kPackageFileName, "\\CAT\\NEW.ICF");
    std::ignore = block().record().setText(L::kCatalogPath, "\\CAT\\");
    std::ignore = block().record().setText(L::kCatalogName, "New catalog");
    // Puts the dialog into its busy state with Open disabled, as it is while a read is running.
    std::ignore = win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 0, 0);
    return dialog;
  }
};

TEST_F(CatalogRepliesTest, AReadCatalogIsKeptAloneAndRemembered) {
  // The name is already known with another text, so the reply has to replace the description in
  // place and leave the JQ line alone.
  machine_.writeFile(kHistoryFile, "DRIVE: \\CAT\\NEW.ICF ;old text\nJQ: OTHER ;o\n");
  machine_.writeFile(kWorkCatalog, "the new catalog");
  machine_.writeFile("C:\\TRV\\SYSTEM\\$VKOINST\\OTHER.PKG", "not fetched by this read");
  const win::WindowHandle dialog = Asked();

  // Sent and not posted: the reply is completely handled when the call returns.
  std::ignore = win::SendToWindow(dialog, shared::INSTM_CATALOG_LOADED, 0, 0);
  EXPECT_FALSE(win::IsVisible(dialog)) << "the dialog has ended";
  EXPECT_EQ(machine_.readFile("C:\\TRV\\SYSTEM\\VKOICAT.PKG"), "the new catalog");
  EXPECT_FALSE(machine_.exists(kWorkCatalog));
  // The work directory may hold other files; this one must be neither moved up nor deleted.
  EXPECT_FALSE(machine_.exists("C:\\TRV\\SYSTEM\\OTHER.PKG"));
  EXPECT_TRUE(machine_.exists("C:\\TRV\\SYSTEM\\$VKOINST\\OTHER.PKG"));
  EXPECT_EQ(machine_.readFile(kHistoryFile), "DRIVE: \\CAT\\NEW.ICF ;New catalog\nJQ: OTHER ;o\n");
  platform::IniProfile ini;
  ASSERT_EQ(ini.open("C:\\TRV\\SYSTEM\\VKOIS.INI"), platform::Error::None);
  EXPECT_EQ(ini.read("VKOINST_DEFAULTS", "TRVCatFilename"), std::string("\\CAT\\NEW.ICF") + '\0');
  // The bare letter from the block is stored, followed by the terminating zero.
  EXPECT_EQ(ini.read("VKOINST_DEFAULTS", "LastPWSDrive"), std::string("D") + '\0');
  EXPECT_EQ(ini.read("VKOINST_DEFAULTS", "CatalogPath"), std::string("\\CAT\\") + '\0');
  EXPECT_TRUE(Shown().empty());
}

TEST_F(CatalogRepliesTest, WithoutAnIniDirectoryNothingOfTheWorkDirectoryIsTouched) {
  // Lies in a $VKOINST directory at the root of the drive, outside C:\TRV\SYSTEM. The reply must
  // neither move nor delete it.
  machine_.writeFile("C:\\$VKOINST\\VKOICAT.PKG", "someone else's");
  const win::WindowHandle dialog = Asked();
  // Changed after the dialog was opened, because Asked still needs the normal directory for the
  // defaults it writes.
  std::ignore = block().setIniDirectory("");
  std::ignore = win::SendToWindow(dialog, shared::INSTM_CATALOG_LOADED, 0, 0);
  EXPECT_EQ(machine_.readFile("C:\\$VKOINST\\VKOICAT.PKG"), "someone else's");
  EXPECT_FALSE(machine_.exists("C:\\VKOICAT.PKG"));
}

TEST_F(CatalogRepliesTest, AFailedOrCancelledReadIsShownAndTheDialogIsReadyAgain) {
  struct Case {
    win::MessageId message;
    win::Param p1;
    std::uint16_t shown;  // 0: none
    std::int32_t result;
  };
  // The number in p1 decides how a failure is shown: 112 is itself the number of the box, while 0
  // brings up the list of file errors and leaves 2070 as the result. A result of 0 in this table
  // means that it is not checked.
  const Case cases[] = {
      {shared::INSTM_CATALOG_CANCELLED, 0, shared::kMessageCatalogNotRead, 0},
      {shared::INSTM_CATALOG_FAILED, 112, 112, 0},
      {shared::INSTM_CATALOG_FAILED, 0, 0, 2070},  // the error list, then Cancel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p1);
    // The cases share one block and one list of boxes, so the traces of the case before are
    // cleared. The work catalog is written anew because each case expects it to be deleted.
    boxes_.clear();
    block().setResultCode(0);
    block().setErrorCount(0);
    machine_.writeFile(kWorkCatalog, "fetched");
    const win::WindowHandle dialog = Asked();
    // Makes sure the dialog is busy, so that an enabled Open button later is the effect of the
    // reply.
    ASSERT_FALSE(win::IsEnabled(Control(dialog, ID_OPEN)));
    std::ignore = win::SendToWindow(dialog, c.message, c.p1, 0);
    if (c.shown != 0) {
      // Has to be fatal, because the next line reads the first box and there would be none.
      ASSERT_EQ(Shown(), std::vector<std::uint16_t>{c.shown});
      EXPECT_NE(boxes_[0].text.find("\\CAT\\NEW.ICF"), std::string::npos) << boxes_[0].text;
    } else {
      EXPECT_TRUE(Shown().empty());
    }
    if (c.result != 0) {
      EXPECT_EQ(block().resultCode(), c.result);
    }
    EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_OPEN)));
    EXPECT_TRUE(win::IsVisible(dialog)) << "the user may try again";
    EXPECT_FALSE(machine_.exists(kWorkCatalog));
    EXPECT_FALSE(machine_.exists("C:\\TRV\\SYSTEM\\VKOICAT.PKG"));
  }
}

// The answer is passed back in the request block. After Retry the engine goes on, so the dialog
// must stay busy; after Cancel the read is over and the user gets the dialog back.
TEST_F(CatalogRepliesTest, AnEngineQuestionIsAnsweredAndRetryKeepsTheDialogBusy) {
  const win::WindowHandle dialog = Asked();
  // Refers to the block's own data: what the dialog stores as its answer is read through this
  // object further down.
  const shared::RequestBlock request = block().requestBlock();
  struct Case {
    win::BoxAnswer answer;
    std::uint16_t stored;
    bool busy;
  };
  for (const Case c :
       {Case{win::BoxAnswer::Retry, 4, true}, Case{win::BoxAnswer::Cancel, 2, false}}) {
    // Makes the dialog busy again for each round, so the state of Open depends on the answer just
    // given and not on the round before.
    std::ignore = win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 0, 0);
    // The question's number stands in the block and goes along in the message as well; the style
    // decides which buttons the box offers.
    request.setMessage(shared::kMessageInstallEnded);
    request.setStyle(window::STYLE_HELP_ERROR_RETRY_CANCEL);
    answers_ = {c.answer};
    std::ignore = win::SendToWindow(dialog, shared::INSTM_REQUEST, shared::kMessageInstallEnded, 0);
    EXPECT_EQ(request.answer(), c.stored);
    EXPECT_EQ(win::IsEnabled(Control(dialog, ID_OPEN)), !c.busy);
  }
}

TEST_F(CatalogRepliesTest, TheInstallDialogIsReadyAgainAfterAQuestionThatEndedTheRead) {
  // The engine asks nothing more after a question answered with Cancel: the read has ended.
  block().record().setI32(L::kUserActionMode,
                          language::ActionModeValue(language::ActionMode::Install));
  // The install dialog has its own procedure, InstSetup, and must follow the same rule; its OK
  // button takes the place of Open.
  const win::WindowHandle dialog = Open(DLG_INSTALL, InstSetup);
  std::ignore = win::SendToWindow(dialog, shared::INSTM_MENU_STATE, 0, 0);
  ASSERT_FALSE(win::IsEnabled(Control(dialog, DID_OK)));
  const shared::RequestBlock request = block().requestBlock();
  request.setMessage(shared::kMessageInstallEnded);
  request.setStyle(window::STYLE_HELP_ERROR_RETRY_CANCEL);
  answers_ = {win::BoxAnswer::Cancel};
  std::ignore = win::SendToWindow(dialog, shared::INSTM_REQUEST, shared::kMessageInstallEnded, 0);
  // Cancel is stored as 2, the same value as in the catalog dialog.
  EXPECT_EQ(request.answer(), 2);
  EXPECT_TRUE(win::IsEnabled(Control(dialog, DID_OK)));
}

}  // namespace
}  // namespace installer::window_program::testing
