// The common progress procedure on its own (the bar, the file names, the log) and the please-wait
// dialog of the backup deletion.
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "foundation/variables.h"
#include "platform/ini_profile.h"
#include "window/help.h"

#include "progress_fixture.h"
#include "window_program/progress_bar.h"

namespace installer::window_program::testing {
namespace {

// The parameters of one control message as the owner got them: the low half of p1 holds the id of
// the sending window, the high half the notice code.
struct Notice {
  win::Param p1;
  win::Param p2;
};
std::vector<Notice>* theNotices = nullptr;

win::MessageResult OwnerProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                             win::Param p2) {
  // Recording does not use up the message; it still goes on to the default procedure.
  if (message == win::msg::kControl && theNotices != nullptr)
    theNotices->push_back({p1, p2});
  return win::DefaultWindowProc(window, message, p1, p2);
}

class ProgressDialog : public ProgressTest {
 protected:
  void TearDown() override {
    // Unhooked before the base class tears down, so that a control message arriving during the
    // teardown is no longer recorded.
    theNotices = nullptr;
    ProgressTest::TearDown();
  }

  // A progress dialog with the common procedure, owned by a window that records notices.
  win::WindowHandle OpenCommon(std::uint16_t id) {
    EXPECT_EQ(win::RegisterWindowClass("NoticeOwner", OwnerProc, 0, 0), platform::Error::None);
    win::WindowSpec spec;
    spec.className = "NoticeOwner";
    spec.style = 0;
    spec.rect = {0, 0, 400, 300};
    owner = win::CreateWindowOfClass(spec);
    // Set before the dialog is created, so that no notice to the owner is missed.
    theNotices = &notices;
    params.title = "Install - progress";
    params.productText = "Product";
    params.timeSeparator = ":";
    params.historyLog = "C:\\HISTORY.LOG";
    win::DialogTemplate dialog;
    EXPECT_EQ(Program().resources.loadDialog(id, dialog), platform::res::ResourceError::None);
    // The dialog gets the address of the fixture's params, not a copy made here, so the fixture
    // must keep them while the procedure may use them.
    return win::CreateDialogWindow(owner, dialog, ProgressDlgProc,
                                   reinterpret_cast<win::Param>(&params));
  }

  static std::int64_t Number(win::WindowHandle dialog, std::uint16_t id) {
    return progress::NumberField(dialog, id);
  }

  win::WindowHandle owner = win::kNoWindow;
  std::vector<Notice> notices;
};

TEST_F(ProgressDialog, TheBarStaysWithinItsEndsAndTellsTheOwnerOfEachOverflow) {
  TakeOver();
  const win::WindowHandle dialog = OpenCommon(DLG_ACTION_PROGRESS);
  ASSERT_NE(dialog, win::kNoWindow);
  // The expected length is derived from the actual control, so the test does not depend on the
  // size of the frame. The border takes 2 pixels: a frame of 202 gives an inside of 200.
  const int frame = win::WindowRect(win::ControlOf(dialog, progress::ID_BAR_FRAME)).width();

  // Two steps for the whole bar, so that a single step must end at exactly half of the length.
  win::SendToWindow(dialog, PRG_RESET, 2, 0);
  const std::int64_t length = Number(dialog, progress::ID_BAR_LENGTH);
  EXPECT_EQ(length, (frame - 2) * kBarScale);
  EXPECT_EQ(progress::Field(dialog, progress::ID_PERCENT_END), "100");
  // The first parameter is the number of steps, the second the direction: 1 goes forward, 0 goes
  // back.
  win::SendToWindow(dialog, PRG_STEP, 1, 1);
  EXPECT_EQ(Number(dialog, progress::ID_BAR_POSITION), length / 2);
  win::SendToWindow(dialog, PRG_STEP, 5, 1);  // past the end: at the end, the owner told
  EXPECT_EQ(Number(dialog, progress::ID_BAR_POSITION), length);
  win::SendToWindow(dialog, PRG_STEP, 1, 1);  // and told again for the next one
  win::SendToWindow(dialog, PRG_STEP, 9, 0);  // back past the start: at 0
  EXPECT_EQ(Number(dialog, progress::ID_BAR_POSITION), 0);
  // Lets notices that are still queued reach the owner before they are counted. The two expected
  // ones come from the steps past the end; stopping at 0 tells the owner nothing.
  win::ProcessPendingMessages();
  ASSERT_EQ(notices.size(), 2u);
  for (const Notice& n : notices) {
    EXPECT_EQ(win::LowHalf(n.p1), win::WindowIdOf(dialog));
    EXPECT_EQ(win::HighHalf(n.p1), progress::kBarOverflowNotice);
  }

  // No steps: one step fills the bar.
  win::SendToWindow(dialog, PRG_RESET, 0, 0);
  win::SendToWindow(dialog, PRG_STEP, 1, 1);
  EXPECT_EQ(Number(dialog, progress::ID_BAR_POSITION), length);
  win::WindowMayBeGone(win::DestroyWindowTree(dialog));
}

TEST_F(ProgressDialog, AHelpErrorIsShownAndTheKeysHelpAnswered) {
  TakeOver();
  const win::WindowHandle dialog = OpenCommon(DLG_ACTION_PROGRESS);
  ASSERT_NE(dialog, win::kNoWindow);
  EXPECT_EQ(win::SendToWindow(dialog, window::HM_QUERY_KEYS_HELP, 0, 0), window::kKeysHelpPanel);
  // The error code 0x1A must appear in the shown text in hexadecimal, as "1a".
  EXPECT_EQ(win::SendToWindow(dialog, window::HM_ERROR, 0x1A, 0), 0u);
  // Stops the test if no box was shown, because the next line reads the first box's text.
  ASSERT_EQ(boxes, std::vector<int>{window::kMessageHelpError});
  EXPECT_NE(boxTexts[0].find("1a"), std::string::npos) << boxTexts[0];
  win::WindowMayBeGone(win::DestroyWindowTree(dialog));
}

TEST_F(ProgressDialog, TheEndNoticeFollowsWhatHappenedToConfigSys) {
  TakeOver();
  const struct {
    const char* rush;
    std::uint16_t notice;
  } cases[] = {{"SYS", progress::STR_NOTICE_SYS},
               {"ADD", progress::STR_NOTICE_ADD},
               {"NONE", progress::STR_NOTICE_OTHER}};
  for (const auto& c : cases) {
    ASSERT_EQ(foundation::SetVariable("VKOIRUSH", c.rush), 1);
    // EndNotice chooses its text by VKOIRUSH and also publishes it in VKOICONFIGMSG, so the
    // returned value and the variable must agree for each case.
    const std::string notice = progress::EndNotice();
    EXPECT_EQ(notice, progress::LoadString(c.notice, 1024)) << c.rush;
    std::string published;
    foundation::GetVariable("VKOICONFIGMSG", published);
    EXPECT_EQ(published, notice) << c.rush;
  }
  // The text for SYS exists while the one for other values is empty. With "NONE" the loop above
  // therefore expects an empty notice to be returned and published.
  EXPECT_FALSE(progress::LoadString(progress::STR_NOTICE_SYS).empty());
  EXPECT_TRUE(progress::LoadString(progress::STR_NOTICE_OTHER).empty());
}

TEST_F(ProgressDialog, FileNamesAreShownLowerCasedAndLoggedWithTheirLabels) {
  TakeOver();
  const win::WindowHandle dialog = OpenCommon(DLG_INSTALL_PROGRESS);
  ASSERT_NE(dialog, win::kNoWindow);
  const std::string target = "C:\\PROD\\README.TXT";
  const std::string source = "D:\\PKG\\README";
  // The names travel as plain pointers in the message parameters. That works with locals because
  // sending returns only after the dialog has handled the message; a posted message could outlive
  // them.
  win::SendToWindow(dialog, PRG_FILE_NAMES, reinterpret_cast<win::Param>(target.c_str()),
                    reinterpret_cast<win::Param>(source.c_str()));
  EXPECT_EQ(progress::Field(dialog, progress::ID_TARGET), "c:\\prod\\readme.txt");
  EXPECT_EQ(progress::Field(dialog, progress::ID_SOURCE), "d:\\pkg\\readme");
  // A delete names only the target.
  const std::string deleted = "C:\\PROD\\OLD.DAT";
  // A null source clears the field, so the name of the file copied before does not stay beside the
  // deleted one.
  win::SendToWindow(dialog, PRG_FILE_NAMES, reinterpret_cast<win::Param>(deleted.c_str()), 0);
  EXPECT_EQ(progress::Field(dialog, progress::ID_SOURCE), "");
  win::WindowMayBeGone(win::DestroyWindowTree(dialog));

  const std::string log = w.machine().readFile("C:\\HISTORY.LOG");
  EXPECT_NE(log.find("Install - progress"), std::string::npos) << log;
  EXPECT_NE(log.find("   Source: d:\\pkg\\readme\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("   Target: c:\\prod\\readme.txt\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("   Target: c:\\prod\\old.dat\r\n"), std::string::npos) << log;
  // Searches only from the deleted file's name onward, because the copy logged earlier does have a
  // source line.
  EXPECT_EQ(log.find("Source:", log.find("old.dat")), std::string::npos) << log;
}

TEST_F(ProgressDialog, ProductKeysComeFromTheSelectedProductsRecord) {
  TakeOver();
  // The profile's directory is created on the host first, so that the profile can be opened and
  // written there.
  std::filesystem::create_directories(w.machine().hostPath("C:\\TRV\\SYSTEM"));
  {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
    // The section name carries the program number and the feature, so it has to match the
    // ProgramNumber and Feature values written below.
    const std::string app = "VKOINST_Product_77_0000";
    // Only the first pair is spelled out; it gives the list its element type, and the others are
    // converted to it.
    for (const auto& [key, value] : {std::pair{"ApplicationName", "Product"},
                                     {"ProgramNumber", "77"},
                                     {"Version", "020"},
                                     {"Feature", "0000"}})
      ASSERT_EQ(ini.write(app, key, std::string(value) + '\0'), platform::Error::None);
  }
  win::DialogTemplate restore;
  ASSERT_EQ(Program().resources.loadDialog(window::DLG_RESTORE, restore),
            platform::res::ResourceError::None);
  // The default procedure fills in nothing itself, so the texts found in the fields come from
  // ShowProductKeys.
  const win::WindowHandle dialog =
      win::CreateDialogWindow(win::kNoWindow, restore, win::DefaultDialogProc, 0);
  ASSERT_NE(dialog, win::kNoWindow);
  ShowProductKeys(dialog, language::ActionModeValue(language::ActionMode::Restore));
  EXPECT_EQ(progress::Field(dialog, window::restore_dialog::ID_PRODUCT_NAME), "Product");
  EXPECT_EQ(progress::Field(dialog, window::restore_dialog::ID_PRODUCT_NUMBER), "77");
  EXPECT_EQ(progress::Field(dialog, window::restore_dialog::ID_PRODUCT_VERSION), "020");
  EXPECT_EQ(progress::Field(dialog, window::restore_dialog::ID_PRODUCT_FEATURE), "0000");
  win::WindowMayBeGone(win::DestroyWindowTree(dialog));
}

TEST_F(ProgressDialog, ThePleaseWaitDialogTakesTheTitleItIsGiven) {
  TakeOver();
  win::DialogTemplate dialogTemplate;
  ASSERT_EQ(Program().resources.loadDialog(DLG_PLEASE_WAIT, dialogTemplate),
            platform::res::ResourceError::None);
  const auto titleOf = [&](std::string title) {
    PleaseWaitParams wait;
    wait.title = std::move(title);
    wait.text = "Deleting";
    // The parameters are a local of the lambda; the dialog is destroyed before the lambda returns
    // and so never outlives them.
    const win::WindowHandle dialog = win::CreateDialogWindow(
        win::kNoWindow, dialogTemplate, PleaseWaitBaseProc, reinterpret_cast<win::Param>(&wait));
    const std::string shown = win::TextOf(dialog);
    win::WindowMayBeGone(win::DestroyWindowTree(dialog));
    return shown;
  };
  EXPECT_EQ(titleOf("Delete - Progress"), "Delete - Progress");
  EXPECT_EQ(titleOf(""), dialogTemplate.title) << "without a title the template's stays";
}

TEST_F(ProgressDialog, GivingUpTheBackupWaitEndsTheEngine) {
  ReadPackage(kThreeFiles, language::ActionMode::Delete);
  // An engine must be running at this point, otherwise the check at the end that none is left
  // would prove nothing.
  ASSERT_NE(Program().processors.currentEngine, 0);
  PleaseWaitParams wait;
  wait.title = "Install - Progress";
  wait.text = "Deleting";
  wait.chunk = ".";
  // Through the block the dialog enters itself as the window of the transfer request, which is
  // checked below.
  wait.block = &Program().block;
  win::DialogTemplate dialogTemplate;
  ASSERT_EQ(Program().resources.loadDialog(DLG_PLEASE_WAIT, dialogTemplate),
            platform::res::ResourceError::None);
  const win::WindowHandle dialog = win::CreateDialogWindow(
      win::kNoWindow, dialogTemplate, PleaseWaitDlgProc, reinterpret_cast<win::Param>(&wait));
  ASSERT_NE(dialog, win::kNoWindow);
  // Without the keep-buttons flag neither Help nor Cancel is offered.
  EXPECT_EQ(win::ControlOf(dialog, window::please_wait_dialog::ID_WAIT_HELP), win::kNoWindow);
  EXPECT_EQ(win::ControlOf(dialog, window::DID_CANCEL), win::kNoWindow);
  EXPECT_EQ(Program().block.transferRequest().window(), dialog);

  // The text scrolls on.
  const win::WindowHandle text = win::ControlOf(dialog, window::please_wait_dialog::ID_WAIT_TEXT);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // No modal loop runs here, so the test has to process the messages itself for the text to move.
  // It stops at the first change, after which exactly one chunk, separated by a blank, is
  // expected; the deadline of five seconds ends the wait if nothing moves.
  while (win::TextOf(text) == "Deleting" && std::chrono::steady_clock::now() < deadline) {
    win::ProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(win::TextOf(text), "Deleting .");

  // Closing through the system menu leaves no processing program behind.
  win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kClose, 0, 0));
  // The close was only posted, so it takes effect here. The second round handles messages that may
  // have been queued in the meantime.
  win::ProcessPendingMessages();
  win::ProcessPendingMessages();
  EXPECT_EQ(Program().processors.currentEngine, 0);
  // Giving up must also clear the block's ready mark, not only the program's handle of the engine.
  EXPECT_EQ(Program().block.engineReady(), 0);
  EXPECT_FALSE(win::IsVisible(dialog));
  win::WindowMayBeGone(win::DestroyWindowTree(dialog));
}

}  // namespace
}  // namespace installer::window_program::testing
