// Dialog 418 over the real processing program: a restore through the stand-in backup library is
// handed over to the dialog, asks a question and ends with the restore's end message, or stops
// when the question is cancelled.
#include "progress_fixture.h"
#include "shared/message_ids.h"

namespace installer::window_program::testing {
namespace {

// The id is not checked in RestoreProc: a timer message of any id there counts as giving up.
constexpr std::uint16_t kGiveUpTimer = 1;

// Carries the dialog's input and outcome between the test body and the two window procedures.
// result keeps kDialogFailed until RunModalDialog has returned, and statusAfterQuestion stays
// empty until a question has been handled.
struct HandOver {
  ProgressDialogParams params;
  win::MessageResult result = win::kDialogFailed;
  std::string statusAfterQuestion;
};
// The window procedures are plain functions without access to the fixture, so they reach its data
// here. Both test it for null, which it is before Restore sets it and after TearDown.
HandOver* theHandOver = nullptr;

win::MessageResult SpyProc(win::WindowHandle dialog, win::MessageId message, win::Param p1,
                           win::Param p2) {
  // The real procedure runs first, so the status line is read after the question has been handled
  // and while the dialog still exists.
  const win::MessageResult result = ActionProgressDlgProc(dialog, message, p1, p2);
  if (message == shared::INSTM_REQUEST && theHandOver != nullptr)
    theHandOver->statusAfterQuestion = progress::Field(dialog, progress::ID_STATUS);
  return result;
}

// The restore dialog: on the engine's hand-over it opens the action progress dialog.
win::MessageResult RestoreProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                               win::Param p2) {
  if (message == shared::INSTM_CATALOG_LOADED && theHandOver != nullptr) {
    win::DialogTemplate dialog;
    EXPECT_EQ(Program().resources.loadDialog(DLG_ACTION_PROGRESS, dialog),
              platform::res::ResourceError::None);
    // The call returns when the dialog has ended. The parameters travel as an address, which stays
    // good because they belong to the fixture.
    theHandOver->result = win::RunModalDialog(window, dialog, SpyProc,
                                              reinterpret_cast<win::Param>(&theHandOver->params));
    // Ends the loop in Restore with 0, the value that stands for a finished restore.
    win::PostQuit(0);
    return 0;
  }
  // Quitting with 1 turns a restore that never hands over into a failed expectation instead of an
  // endless loop.
  if (message == win::msg::kTimer) {
    win::PostQuit(1);
    return 0;
  }
  return win::DefaultWindowProc(window, message, p1, p2);
}

class ActionProgress : public ProgressTest {
 protected:
  void TearDown() override {
    theHandOver = nullptr;
    ProgressTest::TearDown();
  }

  void Restore() {
    TakeOver();
    Program().block.record().setI32(20, 8);
    handOver.params.title = progress::LoadString(window::STR_RESTORE_PROGRESS);
    handOver.params.productText = "Product";
    handOver.params.timeSeparator = ":";
    handOver.params.block = &Program().block;
    // Must be set before the processor starts, because RestoreProc passes the hand-over on to the
    // default procedure while the pointer is null.
    theHandOver = &handOver;
    ASSERT_EQ(win::RegisterWindowClass("RestoreDialog", RestoreProc, 0, 0), platform::Error::None);
    win::WindowSpec spec;
    spec.className = "RestoreDialog";
    spec.style = 0;
    spec.rect = {0, 0, 300, 200};
    const win::WindowHandle restore = win::CreateWindowOfClass(spec);
    ASSERT_NE(restore, win::kNoWindow);
    Program().block.transferRequest().setWindow(restore);
    ASSERT_EQ(shared::StartProcessor(Program().processors, restore, shared::ACTION_RESTORE), 0);
    ASSERT_EQ(win::StartWindowTimer(restore, kGiveUpTimer, 30000), platform::Error::None);
    EXPECT_EQ(win::RunMessageLoop(), 0) << "the restore did not end";
  }

  HandOver handOver;
};

TEST_F(ActionProgress, ARestoreEndsWithItsMessage) {
  answers[4711] = win::BoxAnswer::Ok;
  Restore();
  EXPECT_EQ(handOver.result, 1);
  // The whole list is compared, so an extra box or another order fails too.
  EXPECT_EQ(boxes, (std::vector<int>{4711, shared::kMessageRestoreEnded}));
  EXPECT_EQ(Program().processors.currentEngine, 0);
}

TEST_F(ActionProgress, ACancelledQuestionStopsAtOnce) {
  answers[4711] = win::BoxAnswer::Cancel;
  Restore();
  EXPECT_EQ(handOver.result, 0);
  // The text comes from the spy, since the dialog has already ended when Restore returns.
  EXPECT_EQ(handOver.statusAfterQuestion, progress::LoadString(progress::STR_ERROR_OCCURRED));
  EXPECT_EQ(boxes, std::vector<int>{4711});  // no "really stop?" after a cancel
  EXPECT_EQ(Program().processors.currentEngine, 0);
  EXPECT_EQ(Program().block.holdFlag(), 0);
}

}  // namespace
}  // namespace installer::window_program::testing
