// Opening a drive catalog from the main window's menu over the real processing program: the
// catalog read (action 4) fills the product list and is remembered, its description (action 10)
// is shown, and a faulty catalog shows the file-errors dialog.
#include <functional>
#include <string>
#include <vector>

#include "platform/ini_profile.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/user_actions.h"
#include "platform/win/window.h"
#include "window/description_window.h"
#include "window_program/catalog_dialogs.h"
#include "window_program/package_errors_dialog.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

using window::CMD_DRIVE_CATALOG;
using window::DID_CANCEL;
using window::catalog_dialog::ID_CANCEL;
using window::catalog_dialog::ID_DESCRIPTION;
using window::catalog_dialog::ID_NAME;
using window::catalog_dialog::ID_OPEN;
using window::catalog_dialog::ID_SESSIONS;

// The catalog that is current before each test. SetUp writes it to kCurrentCatalog ahead of Start,
// so the product list begins with this one product. The list shows VRM as three pairs of digits,
// so '010000' becomes "01.00.00", then three blanks and the name. Tests in which nothing may be
// read compare the file and the list with it.
constexpr char kStartCatalog[] =
    "PACKAGE NAME='Alpha', NUMBER='5', FEATURE='0000', VRM='010000', PACKAGEFILE='ALPHA.PKG', "
    "HOSTLOC='DRIVE:D:\\PKG', SIZE=100\r\n";
// The tests follow each part of this text to a different place: the catalog's NAME to the
// remembered line in VKOIHCNF.CNF, its DESCRIPTION to the description window, and the two PACKAGE
// records to the product list.
constexpr char kSampleCatalog[] =
    "CATALOG NAME='Sample products', DESCRIPTION='Two small products'\r\n"
    "PACKAGE NAME='Editor', NUMBER='7', FEATURE='0000', VRM='020100', PACKAGEFILE='EDITOR.PKG', "
    "HOSTLOC='DRIVE:D:\\SAMPLES', SIZE=40\r\n"
    "PACKAGE NAME='Spooler', NUMBER='8', FEATURE='0000', VRM='030200', "
    "PACKAGEFILE='SPOOLER.PKG', HOSTLOC='DRIVE:D:\\SAMPLES', SIZE=60\r\n";

// The user at the screen: each step waits for what it needs and then acts; a step answers true
// when it has acted. A timer plays the steps while the dialogs run modally.
using Step = std::function<bool()>;
// The state kept between timer ticks: next is the index of the step still to be done, ticks counts
// the timer messages that left work over. Nothing sets them back, so a Script serves for one Play.
struct Script {
  std::vector<Step> steps;
  std::size_t next = 0;
  int ticks = 0;
};
// Links ScriptProc to the script of the running Play, which is a local of the test. It is null
// outside the command, and timer messages then go to the default procedure.
Script* theScript = nullptr;

win::MessageResult ScriptProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                              win::Param p2) {
  if (message != win::msg::kTimer || theScript == nullptr)
    return win::DefaultWindowProc(window, message, p1, p2);
  Script& s = *theScript;
  // At most one step acts per tick, and a step that answers false is tried again on the next. The
  // dialogs can thus handle what one step posted before the following step looks at them.
  if (s.next < s.steps.size() && s.steps[s.next]())
    ++s.next;
  // The timer stops after the last step, or once more than 3000 ticks have passed with steps left
  // over, so a window that never appears does not keep the script polling forever.
  if (s.next == s.steps.size() || ++s.ticks > 3000)
    win::WindowMayBeGone(win::StopWindowTimer(window, 1));
  return 0;
}

win::WindowHandle Dialog() {
  return win::FindTopLevelWindow(DLG_DRIVE_CATALOG);
}

// Drive D and the catalog name typed into the drive dialog.
Step ChooseCatalog(std::string name) {
  // The name is captured by value because the step runs from the timer, long after ChooseCatalog
  // has returned.
  return [name] {
    const win::WindowHandle dialog = Dialog();
    if (dialog == win::kNoWindow)
      return false;
    const win::WindowHandle drives = win::ControlOf(dialog, ID_SESSIONS);
    const int d = win::FindListItem(drives, "D:");
    EXPECT_NE(d, win::kNoItem);
    std::ignore = win::ChooseListItem(drives, d);
    const win::WindowHandle field = win::ControlOf(dialog, ID_NAME);
    // The field is emptied first, so that the typed name replaces its contents and is not added to
    // them.
    win::WindowMayBeGone(win::SetTextOf(field, ""));
    std::ignore = win::TypeText(field, name);
    return true;
  };
}

// Waits for the button to be enabled as well as for the dialog, so a button that is not ready yet
// is tried again on a later tick.
Step Press(std::uint16_t button) {
  return [button] {
    const win::WindowHandle dialog = Dialog();
    if (dialog == win::kNoWindow || !win::IsEnabled(win::ControlOf(dialog, button)))
      return false;
    // Posted, not sent: a button may open another modal dialog, and a sent command would keep this
    // step from returning until that dialog ended. The script could then not advance to the step
    // that closes it.
    win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, button, 0));
    return true;
  };
}

// Closes the top-level window with the id once it is there, keeping the text of its child.
Step CloseWhenShown(std::uint16_t id, std::uint16_t child, std::string& seen,
                    win::MessageId closing, win::Param p1) {
  // Everything is copied except seen, which is written when the step runs; the caller's string
  // must therefore outlive the script.
  return [=, &seen] {
    const win::WindowHandle window = win::FindTopLevelWindow(id);
    if (window == win::kNoWindow)
      return false;
    seen = win::TextOf(win::ChildById(window, child));
    // A window whose child has no text still leaves a mark, so a non-empty string proves that the
    // window was there.
    if (seen.empty())
      seen = "(shown)";
    win::WindowMayBeGone(win::PostToWindow(window, closing, p1, 0));
    return true;
  };
}

class OpenCatalogTest : public WindowProgramTest {
 protected:
  void SetUp() override {
    WindowProgramTest::SetUp();
    machine().writeFile(kCurrentCatalog, kStartCatalog);
    WriteIni("VKOINST_DEFAULTS", "HostSession", "D");
    machine().writeFile("D:\\CAT\\SAMPLE.ICF", kSampleCatalog);
    Start();
    // Drops whatever was reported during the start, so that a test's check of messages_ concerns
    // its own command alone.
    messages_.clear();
    ASSERT_EQ(win::RegisterWindowClass("CatalogUser", ScriptProc, 0, 0), platform::Error::None);
  }

  // Runs the drive catalog command while the script plays the user; the command returns when the
  // dialog has ended.
  void Play(Script& script) {
    win::WindowSpec spec;
    spec.parent = win::kObjectWindowParent;
    spec.className = "CatalogUser";
    const win::WindowHandle user = win::CreateWindowOfClass(spec);
    ASSERT_NE(user, win::kNoWindow);
    // Set before the timer starts, so that the first tick already finds the script.
    theScript = &script;
    ASSERT_EQ(win::StartWindowTimer(user, 1, 10), platform::Error::None);
    // Sending blocks until the modal dialog has ended; in the meantime the dialog's message loop
    // delivers the timer ticks that play the script.
    std::ignore = win::SendToWindow(Program().client, win::msg::kCommand, CMD_DRIVE_CATALOG, 0);
    theScript = nullptr;
    platform::BestEffort(win::DestroyWindowTree(user));
    EXPECT_EQ(script.next, script.steps.size()) << "the user was not done";
  }

  static std::vector<std::string> Products() {
    std::vector<std::string> items;
    for (int i = 0; i < win::ListItemCount(Program().listBox); ++i)
      items.push_back(win::ListItemText(Program().listBox, i).value_or(""));
    return items;
  }
};

TEST_F(OpenCatalogTest, ADriveCatalogIsReadAndRemembered) {
  Script script{{ChooseCatalog("\\CAT\\SAMPLE.ICF"), Press(ID_OPEN)}};
  Play(script);

  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(Program().catalogRead);
  // Alpha is gone: the opened catalog replaces the list and is not added to it.
  EXPECT_EQ(Products(), (std::vector<std::string>{"02.01.00   Editor", "03.02.00   Spooler"}));
  EXPECT_EQ(machine().readFile(kCurrentCatalog), kSampleCatalog);
  EXPECT_EQ(machine().readFile("C:\\TRV\\SYSTEM\\VKOIHCNF.CNF"),
            "DRIVE: \\CAT\\SAMPLE.ICF ;Sample products\n");
  const shared::InstBlock& b = Program().block;
  EXPECT_EQ(b.record().u16(5878), 4);
  EXPECT_EQ(b.record().text({5611, 257}), "\\CAT\\");
  platform::IniProfile ini;
  ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
  // The profile keeps the typed name without the drive and with a closing NUL, which the expected
  // value must therefore contain.
  EXPECT_EQ(ini.read("VKOINST_DEFAULTS", "TRVCatFilename"),
            std::string("\\CAT\\SAMPLE.ICF") + '\0');
}

TEST_F(OpenCatalogTest, TheCatalogsDescriptionIsShownAndNothingIsRead) {
  std::string shown;
  // The drive dialog is still open after the description window has closed, so the script needs
  // the final Cancel to make the command return.
  Script script{{ChooseCatalog("\\CAT\\SAMPLE.ICF"), Press(ID_DESCRIPTION),
                 CloseWhenShown(window::ID_DESCRIPTION_FRAME, window::ID_DESCRIPTION_TEXT, shown,
                                win::msg::kClose, 0),
                 Press(ID_CANCEL)}};
  Play(script);

  EXPECT_EQ(shown, "Two small products");
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Products(), std::vector<std::string>{"01.00.00   Alpha"});
  EXPECT_EQ(machine().readFile(kCurrentCatalog), kStartCatalog);
  EXPECT_FALSE(machine().exists("C:\\TRV\\SYSTEM\\VKOIHCNF.CNF"));
}

TEST_F(OpenCatalogTest, AFaultyCatalogShowsItsErrors) {
  machine().writeFile("D:\\CAT\\BAD.ICF", "PACKAGE NAME='Broken', COLOUR='RED'\r\n");
  std::string shown;
  // Child 0 need not have a text, as "(shown)" is enough for the check below. Cancel is sent first
  // to the error dialog and then to the drive dialog, which stays open behind it.
  Script script{{ChooseCatalog("\\CAT\\BAD.ICF"), Press(ID_OPEN),
                 CloseWhenShown(DLG_FILE_ERRORS, 0, shown, win::msg::kCommand, DID_CANCEL),
                 Press(ID_CANCEL)}};
  Play(script);

  EXPECT_FALSE(shown.empty()) << "dialog 402 listed the errors";
  EXPECT_EQ(Program().block.resultCode(), 2070);
  EXPECT_EQ(Products(), std::vector<std::string>{"01.00.00   Alpha"});
  EXPECT_EQ(machine().readFile(kCurrentCatalog), kStartCatalog);
  EXPECT_FALSE(machine().exists("C:\\TRV\\SYSTEM\\$VKOINST\\VKOICAT.PKG"));
}

}  // namespace
}  // namespace installer::window_program::testing
