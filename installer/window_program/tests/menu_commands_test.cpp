// The menu bar's commands: the checks before each, the dialogs that the program cannot create yet
// (message 176), the restore and delete dialogs, the busy state, the product description fetched by
// the processing program and shown in the description window, and an install from the menu through
// its dialogs.
#include <string>
#include <vector>

#include "language/package_context.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/user_actions.h"
#include "platform/win/window.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "window/description_window.h"
#include "window_program/install_dialogs.h"
#include "window_program/main_window.h"
#include "window_program/restore_delete_dialogs.h"
#include "window_program/status_dialogs.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

namespace status_dialog = window::status_dialog;

// Alpha is list item 0 and names a description file and a location on drive D. Beta is item 1 and
// has neither, which makes it the product for the "no description" case.
constexpr char kCatalog[] =
    "PACKAGE NAME='Alpha', NUMBER='5', FEATURE='0000', VRM='010000', PACKAGEFILE='ALPHA.PKG', "
    "PKGDESCRFILE='ALPHA.TXT', HOSTLOC='DRIVE:D:\\PKG', SIZE=100\r\n"
    "PACKAGE NAME='Beta', NUMBER='6', FEATURE='0000', VRM='010000', PACKAGEFILE='BETA.PKG', "
    "SIZE=100\r\n";

// Returns only when the command has been handled. For a command that opens a modal dialog, that is
// after the dialog has closed, so something on a timer has to close it.
void Command(std::uint16_t command) {
  win::SendToWindow(Program().client, win::msg::kCommand, command, 0);
}

// Watches for the description window on a timer while it runs modally, keeps what it shows and
// closes it.
struct DescriptionWatch {
  // What the text control held, or "(nothing)" if the window never came up.
  std::string shown;
  // Ticks without a window. With the 10 ms timer, the limit of 1000 is about ten seconds.
  int ticks = 0;
};
// A window procedure gets no test data of its own, so it finds the watch through this pointer. It
// points to a local of the test: set it before the timer starts and clear it when the command
// returns. While it is null, ticks are left to the default procedure.
DescriptionWatch* theWatch = nullptr;

win::MessageResult WatchProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                             win::Param p2) {
  if (message == win::msg::kTimer && theWatch != nullptr) {
    const win::WindowHandle frame = win::FindTopLevelWindow(window::ID_DESCRIPTION_FRAME);
    const win::WindowHandle edit = frame == win::kNoWindow
                                       ? win::kNoWindow
                                       : win::ChildById(frame, window::ID_DESCRIPTION_TEXT);
    // The tick is counted only while the control is not there, as the right side of || is skipped
    // once it is found.
    if (edit != win::kNoWindow || ++theWatch->ticks > 1000) {
      theWatch->shown = edit != win::kNoWindow ? win::TextOf(edit) : "(nothing)";
      // The timer stops at the first result. Later ticks would find no window, run into the limit
      // and overwrite the text with "(nothing)".
      win::WindowMayBeGone(win::StopWindowTimer(window, 1));
      win::WindowMayBeGone(win::PostToWindow(frame, win::msg::kClose, 0, 0));
    }
    return 0;
  }
  return win::DefaultWindowProc(window, message, p1, p2);
}

// Waits on a timer for one of the menu's dialogs, keeps its id and cancels it.
struct DialogWatch {
  // Id of the dialog that came up; 0 as long as none has.
  std::uint16_t opened = 0;
  int ticks = 0;
};
DialogWatch* theDialogWatch = nullptr;

win::MessageResult DialogWatchProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                                   win::Param p2) {
  if (message != win::msg::kTimer || theDialogWatch == nullptr)
    return win::DefaultWindowProc(window, message, p1, p2);
  // All three ids are tried, not just the expected one. A wrong dialog is thus cancelled too and
  // shows up in `opened`, where otherwise it would keep its modal loop running.
  for (const std::uint16_t id : {DLG_RESTORE, DLG_DELETE, DLG_DELETE_COMPONENTS}) {
    const win::WindowHandle dialog = win::FindTopLevelWindow(id);
    if (dialog != win::kNoWindow) {
      theDialogWatch->opened = id;
      win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, window::DID_CANCEL, 0));
    }
  }
  if (theDialogWatch->opened != 0 || ++theDialogWatch->ticks > 1000)
    win::WindowMayBeGone(win::StopWindowTimer(window, 1));
  return 0;
}

// Plays the user of an install from the menu: OK in the install dialog, then "Install..." in the
// directories dialog once the package read has handed over to it.
struct InstallUser {
  bool pressedOk = false;
  bool pressedInstall = false;
  int ticks = 0;
};
// Set and cleared around the command by InstallAlpha, like the other pointers here.
InstallUser* theUser = nullptr;

// Each tick takes at most one step. The two flags make each button be pressed once: the install
// dialog may still be up on later ticks while the package is read, and must not get a second OK.
win::MessageResult InstallUserProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                                   win::Param p2) {
  if (message != win::msg::kTimer || theUser == nullptr)
    return win::DefaultWindowProc(window, message, p1, p2);
  const win::WindowHandle install = win::FindTopLevelWindow(DLG_INSTALL);
  const win::WindowHandle directories = win::FindTopLevelWindow(DLG_DIRECTORIES);
  if (!theUser->pressedOk && install != win::kNoWindow) {
    win::WindowMayBeGone(win::PostToWindow(install, win::msg::kCommand, window::DID_OK, 0));
    theUser->pressedOk = true;
  } else if (!theUser->pressedInstall && directories != win::kNoWindow) {
    // The directories dialog's "Install..." button has the id DID_OK.
    win::WindowMayBeGone(win::PostToWindow(directories, win::msg::kCommand, window::DID_OK, 0));
    theUser->pressedInstall = true;
  }
  // The timer's work is done once the install is under way; nothing here waits for its end.
  // Otherwise it gives up after 3000 ticks, about thirty seconds.
  if (theUser->pressedInstall || ++theUser->ticks > 3000)
    win::WindowMayBeGone(win::StopWindowTimer(window, 1));
  return 0;
}

// Reads the fields of the status dialog once it shows and cancels it.
struct StatusUser {
  // Texts in the order of the id list in StatusUserProc: name, number, version, feature, then the
  // first field below them.
  std::vector<std::string> fields;
  int ticks = 0;
};
StatusUser* theStatusUser = nullptr;

win::MessageResult StatusUserProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                                  win::Param p2) {
  if (message != win::msg::kTimer || theStatusUser == nullptr)
    return win::DefaultWindowProc(window, message, p1, p2);
  // The status comes up in one of two dialogs, so the second id is tried when the first is not
  // found.
  win::WindowHandle status = win::FindTopLevelWindow(DLG_STATUS);
  if (status == win::kNoWindow)
    status = win::FindTopLevelWindow(DLG_STATUS_COMPONENTS);
  if (status != win::kNoWindow) {
    // The fields are read before the dialog is told to close, since their controls go with it.
    for (const std::uint16_t id :
         {status_dialog::ID_PRODUCT_NAME, status_dialog::ID_PRODUCT_NUMBER,
          status_dialog::ID_PRODUCT_VERSION, status_dialog::ID_PRODUCT_FEATURE,
          status_dialog::ID_FIRST_FIELD})
      theStatusUser->fields.push_back(win::TextOf(win::ControlOf(status, id)));
    win::WindowMayBeGone(win::PostToWindow(status, win::msg::kCommand, window::DID_OK, 0));
  }
  if (status != win::kNoWindow || ++theStatusUser->ticks > 1000)
    win::WindowMayBeGone(win::StopWindowTimer(window, 1));
  return 0;
}

class MenuCommandsTest : public WindowProgramTest {
 protected:
  // Catalog and INI entry have to be in place before Start(), which reads them. The messages are
  // cleared afterwards so that a test sees only those of its own commands.
  void SetUp() override {
    WindowProgramTest::SetUp();
    machine().writeFile(kCurrentCatalog, kCatalog);
    WriteIni("VKOINST_DEFAULTS", "HostSession", "D");
    Start();
    messages_.clear();
  }
  // Chooses through the list, as a user does, so the program sets the block's selected index
  // itself.
  void Select(int item) {
    ASSERT_EQ(win::ChooseListItem(Program().listBox, item), platform::Error::None);
  }

  // Runs a modal command while `proc` plays the user on a timer.
  void WithUser(std::uint16_t command, win::WindowProc proc) {
    // One test may come here twice with different procedures, as the status test does for the
    // install and then the status. It relies on the same class name being registered again and the
    // new procedure taking effect.
    ASSERT_EQ(platform::win::RegisterWindowClass("MenuUser", proc, 0, 0), platform::Error::None);
    win::WindowSpec spec;
    spec.parent = win::kObjectWindowParent;
    spec.className = "MenuUser";
    spec.style = 0;
    const win::WindowHandle user = win::CreateWindowOfClass(spec);
    // A failed ASSERT leaves only this helper, not the test that called it. The tests therefore
    // also check what the played user has done.
    ASSERT_NE(user, win::kNoWindow);
    // The procedures stop timer 1 by its number, so the id here and there must agree.
    ASSERT_EQ(win::StartWindowTimer(user, 1, 10), platform::Error::None);
    // The user's ticks arrive through the dialog's own message loop while this call is running.
    // Its window can be destroyed only after that.
    Command(command);
    platform::BestEffort(win::DestroyWindowTree(user));
  }

  // Installs Alpha from the menu through its dialogs.
  void InstallAlpha(InstallUser& played) {
    std::filesystem::remove_all(machine().hostPath("C:\\ALPHA"));  // no file asks to be replaced
    // The package installs one file, A.DAT, from the package's directory into C:\ALPHA; its
    // content "alpha" is what the install test looks for at the end.
    machine().writeFile("D:\\PKG\\ALPHA.PKG",
                        "PATH FILE='C:\\ALPHA'\r\n"
                        "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n");
    machine().writeFile("D:\\PKG\\A.DAT", "alpha");
    Program().block.record().setI16(5878, 4);
    Select(0);
    theUser = &played;
    // Cleared just before the command, so that what remains afterwards comes from the install
    // alone.
    messages_.clear();
    WithUser(window::CMD_INSTALL,
             InstallUserProc);  // the dialogs run modally until the install has ended
    theUser = nullptr;
  }
};

TEST_F(MenuCommandsTest, DialogsThatCannotBeCreatedAreReported) {
  struct Case {
    std::uint16_t command;
    int selected;  // list item, -1: none
    std::vector<std::uint16_t> messages;
  };
  // The first four rows need no selected product, the host catalog row has Alpha selected, and the
  // description row has Beta, which names no description file.
  const Case cases[] = {
      {window::CMD_INSTALL, -1, {shared::kMessageNoProduct}},
      {window::CMD_UPDATE, -1, {shared::kMessageNoProduct}},
      {window::CMD_RESTORE, -1, {shared::kMessageNoProduct}},
      {window::CMD_DELETE, -1, {shared::kMessageNoProduct}},
      {window::CMD_HOST_CATALOG, 0, {shared::kMessageNoHostInterface}},
      {window::CMD_DESCRIPTION, 1, {shared::kMessageNoDescription}},
  };
  for (const Case& c : cases) {
    if (c.selected < 0) {
      // The block and the list each keep a selection, so both are cleared.
      Program().block.setSelectedIndex(-1);
      ASSERT_EQ(win::SelectListItem(Program().listBox, win::kNoItem, false), platform::Error::None);
    } else {
      Select(c.selected);
    }
    messages_.clear();
    Command(c.command);
    EXPECT_EQ(messages_, c.messages) << c.command;
  }
  // Checked after the loop, so the value must also have outlasted the description command that
  // followed.
  EXPECT_EQ(Program().block.record().i16(5878), 2);  // the host command asked for a host source

  // While busy only Exit is heard.
  Program().busy = true;
  messages_.clear();
  Command(window::CMD_INSTALL);
  EXPECT_TRUE(messages_.empty());
  Program().busy = false;
}

TEST_F(MenuCommandsTest, TheDescriptionIsFetchedAndShown) {
  // The text ends with CR LF and the DOS end-of-file character 1A; the window is expected to show
  // neither.
  machine().writeFile("D:\\PKG\\ALPHA.TXT", "Alpha edits everything.\r\n\x1A");
  Program().block.record().setI16(5878, 4);
  Select(0);
  ASSERT_EQ(platform::win::RegisterWindowClass("WatchDescription", WatchProc, 0, 0),
            platform::Error::None);
  win::WindowSpec spec;
  spec.parent = win::kObjectWindowParent;
  spec.className = "WatchDescription";
  spec.style = 0;
  const win::WindowHandle watcher = win::CreateWindowOfClass(spec);
  ASSERT_NE(watcher, win::kNoWindow);
  DescriptionWatch watch;
  theWatch = &watch;
  ASSERT_EQ(win::StartWindowTimer(watcher, 1, 10), platform::Error::None);
  Command(window::CMD_DESCRIPTION);  // runs the window modally until the watch closes it
  theWatch = nullptr;
  platform::BestEffort(win::DestroyWindowTree(watcher));
  EXPECT_EQ(watch.shown, "Alpha edits everything.");
  EXPECT_TRUE(messages_.empty());
  // Alpha's HOSTLOC from the catalog has reached the block whole, with its DRIVE: prefix.
  EXPECT_EQ(Program().block.record().text({5294, 256}), "DRIVE:D:\\PKG");
  // The temporary copy of the description is gone once the window has closed.
  EXPECT_FALSE(machine().exists("C:\\TRV\\SYSTEM\\$VKOINST\\VKOIDESC.TMP"));
}

TEST_F(MenuCommandsTest, RestoreAndDeleteOpenTheirDialogs) {
  ASSERT_EQ(platform::win::RegisterWindowClass("DialogWatch", DialogWatchProc, 0, 0),
            platform::Error::None);
  struct Case {
    std::uint16_t command;
    bool componentsLeft;
    std::uint16_t dialog;
  };
  // The row with components left comes last: its INI entry stays, and a plain delete after it
  // would find it too.
  for (const Case& c :
       {Case{window::CMD_RESTORE, false, DLG_RESTORE}, Case{window::CMD_DELETE, false, DLG_DELETE},
        Case{window::CMD_DELETE, true, DLG_DELETE_COMPONENTS}}) {
    Select(0);
    if (c.componentsLeft)
      WriteIni("VKOINST_Alpha_5_0000", "ComponentsLeft", "1");
    win::WindowSpec spec;
    spec.parent = win::kObjectWindowParent;
    spec.className = "DialogWatch";
    spec.style = 0;
    const win::WindowHandle watcher = win::CreateWindowOfClass(spec);
    ASSERT_NE(watcher, win::kNoWindow);
    // Each round needs a fresh watch. With `opened` still set from the round before, the timer
    // would stop at its first tick, perhaps before the dialog is there to be cancelled.
    DialogWatch watch;
    theDialogWatch = &watch;
    ASSERT_EQ(win::StartWindowTimer(watcher, 1, 10), platform::Error::None);
    Command(c.command);  // runs the dialog modally until the watch cancels it
    theDialogWatch = nullptr;
    platform::BestEffort(win::DestroyWindowTree(watcher));
    EXPECT_EQ(watch.opened, c.dialog) << c.command;
    // The command sets the action mode before its dialog ends, and cancelling the dialog leaves it
    // in the block.
    EXPECT_EQ(language::ActionModeOf(Program().block.record()), c.command == window::CMD_RESTORE
                                                                    ? language::ActionMode::Restore
                                                                    : language::ActionMode::Delete);
  }
}

TEST_F(MenuCommandsTest, AnInstallFromTheMenuEndsWithTheProductInTheInstalledView) {
  InstallUser played;
  InstallAlpha(played);

  EXPECT_TRUE(played.pressedInstall);
  // Exactly one message is expected, so any question or error during the install fails the test as
  // well.
  EXPECT_EQ(messages_, std::vector<std::uint16_t>{shared::kMessageInstallEnded})
      << "the end message";
  EXPECT_EQ(machine().readFile("C:\\ALPHA\\A.DAT"), "alpha");
  Command(VIEW_INSTALLED);
  // The product appears without a new start of the program. Beta was not installed, so the view
  // has one item.
  ASSERT_EQ(win::ListItemCount(Program().listBox), 1);
  EXPECT_EQ(win::ListItemText(Program().listBox, 0).value_or(""), "01.00.00   Alpha");
}

TEST_F(MenuCommandsTest, TheStatusOfAnInstalledProductShowsItsFields) {
  InstallUser played;
  InstallAlpha(played);
  // Without a completed walk through the dialogs there is no installed product to show, so the
  // test ends here.
  ASSERT_TRUE(played.pressedInstall);
  Command(VIEW_INSTALLED);
  Select(0);
  StatusUser status;
  theStatusUser = &status;
  // InstallAlpha leaves its end message behind, which would fail the last check.
  messages_.clear();
  WithUser(window::CMD_STATUS,
           StatusUserProc);  // runs the status dialog modally until the user cancels it
  theStatusUser = nullptr;
  // The version given as 010000 in the catalog is shown as 01.00.00, and the last field is the
  // directory from the package's PATH line.
  EXPECT_EQ(status.fields,
            (std::vector<std::string>{"Alpha", "5", "01.00.00", "0000", "C:\\ALPHA"}));
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace installer::window_program::testing
