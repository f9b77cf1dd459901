// The front end run in the test program, offscreen: the unattended runs and their exit codes,
// and an interactive run from the welcome window over information page 1 to the options dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "front_end/front_end_main.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "front_end_test_support.h"
#include "platform/byte_io.h"
#include "platform/ini_profile.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu_template.h"
#include "platform/win/messages.h"
#include "platform/win/styles.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"
#include "window/vkoipii_ids.h"

namespace installer::front_end::testing {
namespace {

// The fixture adds an installed product to the machine on request and walks the interactive
// windows by finding them on screen and sending them commands. Starting and ending the front end
// stay with the base fixture, whose started_ flag decides whether TearDown still has a run to end.
class FrontEndRunTest : public FrontEndTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\INSTALL"));
    FrontEndTest::SetUp();
  }

  // Writes what the front end looks up to find the product installed: an existing package file and
  // its entry in VKOIS.INI. A count above zero adds the choice to install further components; zero
  // leaves two choices.
  void InstalledRecord(std::int32_t componentsLeft) {
    machine_.writeFile("C:\\PKG\\HALVEX.PKG", "");
    platform::IniProfile ini;
    ASSERT_EQ(ini.open("C:\\TRV\\SYSTEM\\VKOIS.INI"), platform::Error::None);
    const std::string app = "VKOINST_HALVEX_5601_1";
    // The terminating zero is part of the stored value here and in the next entry, so it is added
    // by hand.
    ASSERT_EQ(ini.write(app, "FilePath", std::string("C:\\PKG") + '\0'), platform::Error::None);
    ASSERT_EQ(ini.write(app, "PkgFile", std::string("TRV:C:\\PKG\\HALVEX.PKG") + '\0'),
              platform::Error::None);
    // The count is stored as four raw bytes, lowest first, not as text: 3 becomes 03 00 00 00.
    std::string bytes(4, '\0');
    platform::StoreLittleEndian<std::int32_t>(
        std::span<std::byte>(reinterpret_cast<std::byte*>(bytes.data()), 4), 0, componentsLeft);
    ASSERT_EQ(ini.write(app, "ComponentsLeft", bytes), platform::Error::None);
  }

  // From the start over the welcome window to "Weiter" on page 1; false when no page came.
  bool GoOnFromThePage() {
    // A helper that returns a value cannot use the ASSERT macros, so failures are recorded with
    // EXPECT and the result tells the caller to stop.
    EXPECT_FALSE(Start({}));
    win::WindowHandle page = win::kNoWindow;
    // Existing is not enough: the page may be created before it is shown, and the command belongs
    // to a visible page. The wait gives up after 4000 rounds of five milliseconds, about 20
    // seconds.
    EXPECT_TRUE(PumpUntil([&] {
      page = win::FindTopLevelWindow(window::ID_DESCRIPTION_FRAME);
      return page != win::kNoWindow && win::IsVisible(page);
    }));
    if (page == win::kNoWindow)
      return false;
    (void)win::SendToWindow(win::ClientOf(page), win::msg::kCommand, window::ID_DESCRIPTION_FIRST,
                            0);
    return true;
  }

  // From the start to the options dialog, which shows itself for an installed product only.
  win::WindowHandle OpenOptionsDialogThroughThePages() {
    if (!GoOnFromThePage())
      return win::kNoWindow;
    win::WindowHandle dialog = win::kNoWindow;
    // The result of the wait is dropped, so after a timeout the handle may name a dialog that
    // exists but is still hidden.
    PumpUntil([&] {
      dialog = win::FindTopLevelWindow(ID_OPTIONS_DIALOG);
      return dialog != win::kNoWindow && win::IsVisible(dialog);
    });
    return dialog;
  }
};

TEST_F(FrontEndRunTest, AnUnattendedRunEndsWithTheCodeOfItsFirstMessage) {
  // No installer lies beside the front end: its message ends the run as failed.
  ASSERT_FALSE(Start({"/x", "/l1=D:\\E.LOG"}));
  // Later messages do not replace the code the first one set, so the run returns 5636.
  EXPECT_EQ(RunToEnd(), 5636);
  EXPECT_NE(machine_.readFile("D:\\E.LOG").find("VKOIE534:"), std::string::npos);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(FrontEndRunTest, SeveralSourcesWithoutAnOptionEndAnUnattendedRunWith5632) {
  ASSERT_FALSE(Start({"/x"}));
  // The settings are loaded during the start, so two sources can be put in only afterwards. Nobody
  // can choose between them in an unattended run, which therefore ends with 5632 once the message
  // loop runs.
  FrontEnd().settings.sources = kSourceKro | kSourceDrive;
  EXPECT_EQ(RunToEnd(), 5632);
}

TEST_F(FrontEndRunTest, AMissingSettingEndsTheRunBeforeAnyWindow) {
  // "/o=JQ" replaces the shipped DRIVE source, and the shipped table lacks the settings JQ needs.
  // The start returns the code itself, so started_ stays false and neither the message loop nor
  // EndFrontEnd is called.
  EXPECT_EQ(Start({"/x", "/o=JQ", "/l1=D:\\E.LOG"}), std::optional<std::int32_t>(5636));
  EXPECT_NE(
      machine_.readFile("D:\\E.LOG")
          .find("VKOIE532: Ressourcen-ID 'JQ_BASE_TYPE' ist innerhalb IIRC.RC nicht definiert."),
      std::string::npos);
}

TEST_F(FrontEndRunTest, AnInstalledProductIsAskedAboutWithTwoOrThreeChoices) {
  InstalledRecord(3);
  const win::WindowHandle dialog = OpenOptionsDialogThroughThePages();
  ASSERT_NE(dialog, win::kNoWindow);
  EXPECT_NE(win::ControlOf(dialog, 52), win::kNoWindow);  // install further components
#ifdef FRONT_END_DOCS_DIR
  EXPECT_EQ(
      win::SaveWindowImage(dialog, std::string(FRONT_END_DOCS_DIR) + "/front_end_options.png"),
      platform::Error::None);
  EXPECT_EQ(win::SaveWindowImage(FrontEnd().frame,
                                 std::string(FRONT_END_DOCS_DIR) + "/front_end_welcome.png"),
            platform::Error::None);
#endif
  // Ends the first run by hand, because the second half starts the front end again on the same
  // machine. Clearing started_ stops TearDown from ending a run twice should the second start
  // fail.
  std::ignore = EndFrontEnd();
  started_ = false;

  // Overwrites the same entry with a count of zero before the second start, so control 52 must now
  // be absent.
  InstalledRecord(0);
  const win::WindowHandle two = OpenOptionsDialogThroughThePages();
  ASSERT_NE(two, win::kNoWindow);
  EXPECT_EQ(win::ControlOf(two, 52), win::kNoWindow);
  EXPECT_TRUE(win::TextOf(win::ControlOf(two, 53)).starts_with("Das Produkt ist bereits"));
}

TEST_F(FrontEndRunTest, WithoutAnInstalledProductTheStartIsRequestedAtOnce) {
  ASSERT_TRUE(GoOnFromThePage());
  ASSERT_TRUE(PumpUntil([&] { return !boxes_.empty(); }));
  EXPECT_EQ(boxes_.front(), 196);  // no installer beside the front end: the start was requested
  const win::WindowHandle dialog = win::FindTopLevelWindow(ID_OPTIONS_DIALOG);
  // The dialog may have been created and kept hidden; only a visible one would mean that the user
  // was asked.
  EXPECT_TRUE(dialog == win::kNoWindow || !win::IsVisible(dialog));
  // The page the start came from comes back.
  EXPECT_TRUE(PumpUntil([] {
    const win::WindowHandle page = win::FindTopLevelWindow(window::ID_DESCRIPTION_FRAME);
    return page != win::kNoWindow && win::IsVisible(page);
  }));
}

// The test plays the installer by sending its messages to the client window, so no process is
// needed. Between the started and the result message the frame must survive CMD_EXIT and its Close
// item must be disabled.
TEST_F(FrontEndRunTest, ExitIsRefusedWhileTheInstallerRunsAndItsResultDecidesTheEnd) {
  ASSERT_FALSE(Start({}));
  const win::WindowHandle client = FrontEnd().client;
  (void)win::SendToWindow(client, FEM_INSTALLER_STARTED);
  (void)win::SendToWindow(client, win::msg::kCommand, CMD_EXIT, 0);
  // Works off what the exit command may have queued; without it a wrongly accepted exit could go
  // unnoticed by the next check.
  win::ProcessPendingMessages();
  EXPECT_TRUE(win::IsLiveWindow(FrontEnd().frame));
  EXPECT_FALSE(win::IsSystemMenuItemEnabled(FrontEnd().frame, win::SystemMenuItem::Close));

  (void)win::SendToWindow(client, FEM_INSTALLER_RESULT, 0x0800, 0);  // back to the pages
  // In an interactive run 0x0800 leaves the frame open and enables Close again, whereas 0xFE40
  // below ends the message loop.
  win::ProcessPendingMessages();
  EXPECT_TRUE(win::IsLiveWindow(FrontEnd().frame));
  EXPECT_TRUE(win::IsSystemMenuItemEnabled(FrontEnd().frame, win::SystemMenuItem::Close));

  // The message makes the front end close, but the exit code comes from the shared result code, so
  // the test sets it first.
  FrontEnd().resultCode = 0xFE40;
  (void)win::SendToWindow(client, FEM_INSTALLER_RESULT, 0xFE40, 0);  // closes the front end
  EXPECT_EQ(RunToEnd(), 0xFE40);
}

TEST_F(FrontEndRunTest, ThePageStackRefusesAPushBeyondItsSize) {
  // Twelve pushes are more than the stack takes. Those beyond its size are dropped, so the last
  // slot keeps the handle 1000 + kPageStackSize - 1 and is not overwritten.
  for (int i = 0; i < 12; ++i)
    PushPage(static_cast<win::WindowHandle>(1000 + i));
  EXPECT_EQ(FrontEnd().pageCount, kPageStackSize);
  EXPECT_EQ(FrontEnd().pages.back(), static_cast<win::WindowHandle>(1000 + kPageStackSize - 1));
  // The handles are made-up numbers in shared state; the count is cleared so that later code does
  // not treat them as windows.
  FrontEnd().pageCount = 0;
}

TEST_F(FrontEndRunTest, TheRememberedSessionIsSelectedByItsLetter) {
  ASSERT_FALSE(Start({}));
  const win::WindowHandle list =
      win::CreateControl(FrontEnd().client, win::kNoWindow, win::ControlClass::ListBox, 700, "",
                         win::style::kVisible, {0, 0, 100, 100});
  for (const char* item : {"A", "b", "C"})
    std::ignore = win::InsertListItem(list, win::kInsertEnd, item);
  // The letter is compared without regard to case: 'B' finds the item "b" at index 1. 'D' below
  // matches none, and the selection falls back to index 0.
  FrontEnd().settings.rememberedSession = 'B';
  EXPECT_EQ(SelectRememberedSession(list), 1);
  EXPECT_EQ(win::NextSelectedItem(list), 1);
  FrontEnd().settings.rememberedSession = 'D';
  EXPECT_EQ(SelectRememberedSession(list), 0);
}

}  // namespace
}  // namespace installer::front_end::testing
