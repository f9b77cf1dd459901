// The source dialog and the host dialogs, run offscreen in the test program: the sources the
// settings offer, the host choice as the installer receives it, the checks of the target, the host
// sessions through the emulator stand-in, and the unattended run that confirms itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "front_end/front_end_main.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "front_end/iirc_ids.h"
#include "front_end_test_support.h"
#include "platform/filesystem.h"
#include "platform/testing/built_files.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/termlink.h"
#include "testing/temp_machine.h"

namespace installer::front_end::testing {
namespace {

// Sends the command and then handles the messages it left in the queue, so that a caller can check
// at once for windows opened, hidden or closed by them.
void Command(win::WindowHandle dialog, std::uint16_t id) {
  (void)win::SendToWindow(dialog, win::msg::kCommand, id, 0);
  win::ProcessPendingMessages();
}

// Drives the source and host dialogs by their control ids, against settings the tests fill in
// themselves and a session table written to the machine root.
class SourceDialogsTest : public FrontEndTest {
 protected:
  // Has to come before a host dialog opens: without the library the dialog closes with message 11,
  // without sessions with message 12.
  void InstallEmulator(std::string_view sessions) {
    platform::testing::InstallBuiltFile(machine_, "TLKSRV32.DLL", "C:\\TRV\\DLL\\TLKSRV32.DLL");
    Sessions(sessions);
  }
  // Replaces the whole table. A line holds the session letter, the host type and the directory
  // that plays the host, as in "A ZRO hosts/zro".
  void Sessions(std::string_view sessions) {
    std::ofstream(machine_.root() / "termlink.cfg", std::ios::binary) << sessions;
  }

  // Starts the front end and gives it the settings of a product with every source; the first page
  // is left to the test.
  void Start(std::vector<std::string> arguments, std::uint32_t sources) {
    // The base class's Start is hidden by this one and must be named in full.
    ASSERT_FALSE(FrontEndTest::Start(std::move(arguments)));
    FrontEndState& state = FrontEnd();
    state.firstPagePosted = true;
    FrontEndSettings& s = state.settings;
    s.sources = sources;
    s.destination = "C:\\HALVEX";
    s.kroSourceDsn = "HALVEX.INST";
    s.zroSourceName = "/halvex/inst";
    s.jqSourceMinidisk = "c";
    s.sourceDialogPos = s.kroDialogPos = s.zroDialogPos = s.jqDialogPos = {20, 20};
  }

  // Waits for the dialog to be shown, not just created. The state is tested again after the wait,
  // so a dialog that stayed hidden gives kNoWindow like a missing one.
  static win::WindowHandle VisibleDialog(std::uint16_t id) {
    win::WindowHandle dialog = win::kNoWindow;
    PumpUntil([&] {
      dialog = win::FindTopLevelWindow(id);
      return dialog != win::kNoWindow && win::IsVisible(dialog);
    });
    return dialog != win::kNoWindow && win::IsVisible(dialog) ? dialog : win::kNoWindow;
  }

  // Works when the settings offer a single host source: the first page is then that host's dialog,
  // with no source dialog before it.
  win::WindowHandle OpenHostDialog(std::uint16_t id) {
    ShowFirstPage();
    return VisibleDialog(id);
  }

  // Looks only for the three messages that turn down a target. Other boxes may still follow an
  // accepted OK, so the tests cannot ask for boxes_ to be empty there.
  bool Refused() const {
    return std::any_of(boxes_.begin(), boxes_.end(),
                       [](std::uint16_t box) { return box == 3 || box == 5 || box == 8; });
  }
};

TEST_F(SourceDialogsTest, TheSourceDialogOffersTheSourcesOfTheSettingsAndSelectsTheFirst) {
  struct Case {
    std::uint32_t sources;
    std::uint16_t selected;
    std::vector<std::uint16_t> disabled;
  };
  // Buttons 5, 6, 7 and 8 stand for KRO, JQ, Drive and ZRO. The preselection does not follow the
  // ids: with ZRO and Drive on offer, ZRO (8) is checked and not Drive (7).
  const std::vector<Case> cases{
      {kSourceZro | kSourceDrive, 8, {5, 6}},
      {kSourceJq | kSourceZro, 6, {5, 7}},
      {kSourceKro | kSourceJq | kSourceZro | kSourceDrive, 5, {}},
  };
  // One front end serves all the cases; each pass changes the offered sources and opens a new
  // dialog from them.
  Start({}, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sources);
    FrontEnd().settings.sources = c.sources;
    ShowFirstPage();
    const win::WindowHandle dialog = VisibleDialog(ID_SOURCE_DIALOG);
    ASSERT_NE(dialog, win::kNoWindow);
    for (const std::uint16_t id : {5, 6, 7, 8}) {
      const win::WindowHandle button = win::ControlOf(dialog, id);
      const bool off = std::find(c.disabled.begin(), c.disabled.end(), id) != c.disabled.end();
      EXPECT_EQ(win::IsEnabled(button), !off) << id;
      // Checks every button, so a second checked one would fail too.
      EXPECT_EQ(win::CheckStateOf(button), id == c.selected ? 1 : 0) << id;
    }
#ifdef FRONT_END_DOCS_DIR
    if (c.disabled.empty()) {
      EXPECT_EQ(
          win::SaveWindowImage(dialog, std::string(FRONT_END_DOCS_DIR) + "/front_end_source.png"),
          platform::Error::None);
    }
#endif
    // The old dialog has to be gone before the next pass, which looks its own up by the same id.
    ASSERT_EQ(win::DestroyWindowTree(dialog), platform::Error::None);
  }
}

TEST_F(SourceDialogsTest, AChosenHostLeadsToItsDialogAndCancelBackToTheSourceDialog) {
  InstallEmulator("A ZRO hosts/zro\n");
  Start({}, kSourceZro | kSourceDrive);
  ShowFirstPage();
  const win::WindowHandle source = VisibleDialog(ID_SOURCE_DIALOG);
  ASSERT_NE(source, win::kNoWindow);

  // Nothing was clicked before OK: the preselected ZRO source is the choice.
  Command(source, ID_OK);
  const win::WindowHandle host = VisibleDialog(ID_ZRO_DIALOG);
  ASSERT_NE(host, win::kNoWindow);
  // The source dialog is only hidden while the host dialog is open, so Cancel can show the same
  // window again, whereas the host dialog itself is destroyed.
  EXPECT_FALSE(win::IsVisible(source));
  EXPECT_EQ(FrontEnd().chosenSource, kSourceZro);
  EXPECT_EQ(win::TextOf(win::ControlOf(host, ID_HOST_LOCATION)), "/halvex/inst");

  Command(host, ID_CANCEL);
  EXPECT_FALSE(win::IsLiveWindow(host));
  EXPECT_TRUE(win::IsVisible(source));
}

TEST_F(SourceDialogsTest, TheDriveSourceGoesOnToTheInstallerAndComesBackWhenItCannotStart) {
  Start({}, kSourceKro | kSourceDrive);
  ShowFirstPage();
  const win::WindowHandle source = VisibleDialog(ID_SOURCE_DIALOG);
  ASSERT_NE(source, win::kNoWindow);
  // KRO is preselected here; its check is taken away first so that Drive is the only one left.
  ASSERT_EQ(win::SetCheckState(win::ControlOf(source, ID_SOURCE_KRO), 0), platform::Error::None);
  ASSERT_EQ(win::SetCheckState(win::ControlOf(source, ID_SOURCE_DRIVE), 1), platform::Error::None);

  Command(source, ID_OK);
  EXPECT_EQ(FrontEnd().chosenSource, kSourceDrive);
  EXPECT_FALSE(win::IsVisible(source));
  // No installer lies beside the front end: its message, then the source dialog again.
  ASSERT_TRUE(PumpUntil([&] { return !boxes_.empty() && win::IsVisible(source); }));
  EXPECT_EQ(boxes_, std::vector<std::uint16_t>{196});
}

TEST_F(SourceDialogsTest, TheLocationTextIsTheProductsOwnUnlessItWasLeftAsShipped) {
  struct Case {
    const char* shipped;
    const char* expected;
  };
  // Only an empty text or one made up wholly of small x counts as left as shipped. A dot among
  // them or capital X makes it a text of the product's own.
  for (const Case& c :
       {Case{"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "SETTING"}, Case{"", "SETTING"},
        Case{"HALVEX.PROD", "HALVEX.PROD"}, Case{"xxx.x", "xxx.x"}, Case{"XXXX", "XXXX"}}) {
    EXPECT_EQ(InitialLocationText(c.shipped, "SETTING"), c.expected) << c.shipped;
  }
}

TEST_F(SourceDialogsTest, TheHostChoiceReachesTheStateTrimmedUpperCasedAndWithoutAFinalDot) {
  struct Case {
    const char* location;
    const char* target;
    const char* dataSet;
    const char* targetDirectory;
    const char* targetOption;
  };
  // Just one final dot is taken off, so "HALVEX.INST.." keeps the other. The root "C:\" keeps its
  // backslash as a directory, but the option carries it doubled.
  const std::vector<Case> cases{
      {" halvex.inst. ", " c:\\halvex ", "HALVEX.INST", "C:\\HALVEX", "/T:C:\\HALVEX"},
      {"HALVEX.INST..", "C:\\", "HALVEX.INST.", "C:\\", "/T:C:\\\\"},
  };
  InstallEmulator("A KRO hosts/kro\nB ZRO hosts/zro\n");
  // Session B belongs to another host type, which leaves A as the session the KRO dialog can
  // choose.
  Start({}, kSourceKro);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    boxes_.clear();
    const win::WindowHandle dialog = OpenHostDialog(ID_KRO_DIALOG);
    ASSERT_NE(dialog, win::kNoWindow);
    // The shipped string 200 is all "x": the setting fills the field.
    EXPECT_EQ(win::TextOf(win::ControlOf(dialog, ID_HOST_LOCATION)), "HALVEX.INST");
    EXPECT_EQ(win::TextOf(win::ControlOf(dialog, ID_HOST_TARGET)), "C:\\HALVEX");
#ifdef FRONT_END_DOCS_DIR
    EXPECT_EQ(
        win::SaveWindowImage(dialog, std::string(FRONT_END_DOCS_DIR) + "/front_end_kro_host.png"),
        platform::Error::None);
#endif
    // OK waits for both texts.
    ASSERT_EQ(win::SetTextOf(win::ControlOf(dialog, ID_HOST_LOCATION), ""), platform::Error::None);
    // Emptying the location alone is enough to disable OK, as the target still has its text.
    EXPECT_FALSE(win::IsEnabled(win::ControlOf(dialog, ID_OK)));
    ASSERT_EQ(win::SetTextOf(win::ControlOf(dialog, ID_HOST_LOCATION), c.location),
              platform::Error::None);
    ASSERT_EQ(win::SetTextOf(win::ControlOf(dialog, ID_HOST_TARGET), c.target),
              platform::Error::None);
    EXPECT_TRUE(win::IsEnabled(win::ControlOf(dialog, ID_OK)));

    Command(dialog, ID_OK);
    const FrontEndState& state = FrontEnd();
    EXPECT_FALSE(Refused());
    EXPECT_EQ(state.chosenSource, kSourceKro);
    EXPECT_EQ(state.hostSession, "A");
    EXPECT_EQ(state.hostDataSet, c.dataSet);
    EXPECT_EQ(state.hostSourceOption, std::string("/S:") + c.dataSet);
    EXPECT_EQ(state.targetDirectory, c.targetDirectory);
    EXPECT_EQ(state.hostTargetOption, c.targetOption);
    std::ignore = win::DestroyWindowTree(dialog);
    // The dialog was destroyed directly rather than left through its own buttons, so the test
    // resets the page count before opening the next first page.
    FrontEnd().pageCount = 0;
  }
}

TEST_F(SourceDialogsTest, AJqChoiceAfterAKroChoiceCarriesNoLocationOption) {
  InstallEmulator("A KRO hosts/kro\nB JQ hosts/jq\n");
  Start({}, kSourceKro);
  const win::WindowHandle kro = OpenHostDialog(ID_KRO_DIALOG);
  ASSERT_NE(kro, win::kNoWindow);
  Command(kro, ID_OK);
  // Makes sure there is an option from the first choice that the second one could wrongly keep.
  ASSERT_EQ(FrontEnd().hostSourceOption, "/S:HALVEX.INST");
  std::ignore = win::DestroyWindowTree(kro);
  FrontEnd().pageCount = 0;

  FrontEnd().settings.sources = kSourceJq;
  const win::WindowHandle jq = OpenHostDialog(ID_JQ_DIALOG);
  ASSERT_NE(jq, win::kNoWindow);
  Command(jq, ID_OK);
  const FrontEndState& state = FrontEnd();
  EXPECT_FALSE(Refused());
  EXPECT_EQ(state.chosenSource, kSourceJq);
  // The setting is a small "c"; the choice is upper-cased on its way into the state.
  EXPECT_EQ(state.jqMinidisk, "C");
  // The minidisk is handed over in its own field, so the KRO option must be emptied and not just
  // left alone.
  EXPECT_EQ(state.hostSourceOption, "");
  EXPECT_EQ(state.hostTargetOption, "/T:C:\\HALVEX");
}

TEST_F(SourceDialogsTest, ABadTargetIsRefusedAndTheDialogStays) {
  struct Case {
    const char* target;
    std::uint16_t message;
    const char* directory;  // what the check leaves behind
    bool created;
  };
  // The first three are refused without creating the parent directory named in the third column.
  // D:\HALVEX is different: it is created before the free space is checked and remains after the
  // refusal.
  const std::vector<Case> cases{
      {"C:\\NEW DIR\\SUB", 3, "C:\\NEW DIR", false}, {"C:NEW\\SUB", 3, "C:\\NEW", false},
      {"C:\\WILD*\\SUB", 3, "C:\\WILD*", false},     {"A:\\HALVEX", 5, "A:\\HALVEX", false},
      {"D:\\HALVEX", 8, "D:\\HALVEX", true},
  };
  // With a medium in the drive, message 5 cannot come from an empty drive A.
  ASSERT_EQ(platform::SetDriveMedium('A', true), platform::Error::None);
  // One less than the 1,500,000 that is enough further down, which pins the limit from both sides.
  ASSERT_EQ(platform::SetDriveFreeSpace('D', 1'499'999), platform::Error::None);
  InstallEmulator("A JQ hosts/jq\n");
  Start({}, kSourceJq);
  const win::WindowHandle dialog = OpenHostDialog(ID_JQ_DIALOG);
  ASSERT_NE(dialog, win::kNoWindow);
  const win::WindowHandle target = win::ControlOf(dialog, ID_JQ_TARGET);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    boxes_.clear();
    ASSERT_EQ(win::SetTextOf(target, c.target), platform::Error::None);
    Command(dialog, ID_OK);
    EXPECT_EQ(boxes_, std::vector<std::uint16_t>{c.message});
    EXPECT_EQ(machine_.exists(c.directory), c.created);
    EXPECT_TRUE(win::IsVisible(dialog));
    // The focus goes back to the field that has to be corrected.
    EXPECT_EQ(win::FocusedWindow(), target);
  }
  // The minidisk is already in the state although each target was refused.
  EXPECT_EQ(FrontEnd().jqMinidisk, "C");
  EXPECT_TRUE(FrontEnd().hostSourceOption.empty());

  // Enough room on the same drive: the target passes.
  boxes_.clear();
  ASSERT_EQ(platform::SetDriveFreeSpace('D', 1'500'000), platform::Error::None);
  // The field still holds D:\HALVEX from the last case, and the directory left behind by it is no
  // obstacle.
  Command(dialog, ID_OK);
  EXPECT_FALSE(Refused());
}

TEST_F(SourceDialogsTest, WithoutTheEmulatorsLibraryTheHostDialogClosesWithMessage11) {
  // The library is loaded for the whole process and not per test machine, so the missing library
  // can be tested only while no earlier test has loaded it.
  if (shared::TermlinkLoaded())
    GTEST_SKIP() << "an earlier test of this process loaded the emulator's library";
  Start({}, kSourceKro);
  ShowFirstPage();
  // Waits for both the message and the end of the dialog, since the one may be seen before the
  // other.
  PumpUntil([&] { return !boxes_.empty() && win::FindTopLevelWindow(ID_KRO_DIALOG) == 0; });
  EXPECT_EQ(boxes_, std::vector<std::uint16_t>{11});
  EXPECT_EQ(win::FindTopLevelWindow(ID_KRO_DIALOG), win::kNoWindow);
}

TEST_F(SourceDialogsTest, MissingHostSessionsAreReported) {
  struct Case {
    const char* sessions;
    char remembered;
    std::uint16_t message;
    bool dialogStays;
  };
  // With no session at all the dialog closes with message 12. With a ZRO session present but the
  // remembered Q not among them, message 152 comes and the dialog stays without a selection.
  const std::vector<Case> cases{
      {"", 0, 12, false},
      {"A ZRO hosts/zro\n", 'Q', 152, true},
  };
  InstallEmulator("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    boxes_.clear();
    Sessions(c.sessions);
    Start({}, kSourceZro);
    FrontEnd().settings.rememberedSession = c.remembered;
    ShowFirstPage();
    PumpUntil([&] {
      const win::WindowHandle dialog = win::FindTopLevelWindow(ID_ZRO_DIALOG);
      // Waits until the window's existence matches the case; a dialog that stays must also be
      // visible, because the message can come before it is shown.
      return !boxes_.empty() && (dialog == 0) != c.dialogStays &&
             (!c.dialogStays || win::IsVisible(dialog));
    });
    EXPECT_EQ(boxes_, std::vector<std::uint16_t>{c.message});
    const win::WindowHandle dialog = win::FindTopLevelWindow(ID_ZRO_DIALOG);
    EXPECT_EQ(dialog != win::kNoWindow, c.dialogStays);
    if (dialog != win::kNoWindow) {
      // Nothing is selected: OK has no session to receive from and stays in the dialog.
      boxes_.clear();
      Command(dialog, ID_OK);
      EXPECT_EQ(boxes_, std::vector<std::uint16_t>{152});
      EXPECT_TRUE(win::IsVisible(dialog));
    }
    // The sessions and the remembered letter are set up anew for each case, so the front end is
    // ended here and started again.
    std::ignore = EndFrontEnd();
    started_ = false;
  }
}

TEST_F(SourceDialogsTest, AnUnattendedHostDialogConfirmsItselfUnseen) {
  InstallEmulator("A KRO hosts/kro\nB KRO hosts/kro\n");
  Start({"/x"}, kSourceKro);
  // Both sessions are KRO ones, so the result B shows that the remembered letter decides and not
  // the first line of the table.
  FrontEnd().settings.rememberedSession = 'B';
  bool seen = false;
  PumpUntil([&] {
    const win::WindowHandle dialog = win::FindTopLevelWindow(ID_KRO_DIALOG);
    // Recorded on every check of the wait, so that a dialog shown for a moment and closed again is
    // noticed too.
    seen = seen || (dialog != win::kNoWindow && win::IsVisible(dialog));
    // A target option in the state means that the dialog's OK has gone through without a command
    // from the test.
    return !FrontEnd().hostTargetOption.empty();
  });
  const FrontEndState& state = FrontEnd();
  EXPECT_FALSE(seen);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(state.hostSession, "B");
  EXPECT_EQ(state.hostSourceOption, "/S:HALVEX.INST");
  EXPECT_EQ(state.hostTargetOption, "/T:C:\\HALVEX");
  // The unattended confirmation creates the target directory just as a pressed OK does.
  EXPECT_TRUE(machine_.exists("C:\\HALVEX"));
}

}  // namespace
}  // namespace installer::front_end::testing
