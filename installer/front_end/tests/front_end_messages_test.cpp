// The front end's message function: texts with inserts, the caption, the error log, and the
// answers and exit codes of an unattended run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/fixed_record.h"
#include "front_end/front_end_messages.h"
#include "front_end/front_end_state.h"
#include "front_end/iirc_ids.h"
#include "platform/win/message_box.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "testing/temp_machine.h"

namespace installer::front_end {
namespace {

namespace win = platform::win;
using OL = shared::CommandLineOptionsLayout;

// The fixture's responder stores the box requests and answers Retry. An OK/Cancel box has no Retry
// button, so a result of 4 proves that a box was really asked, while an unattended run leaves
// boxes_ empty.
class FrontEndMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    system_.emplace();
    // The function under test reads its options and writes its exit code through the state behind
    // FrontEnd(), which outlives a single test. Zeroing the record and the code keeps a log name
    // or the unattended flag of an earlier test out of the next one.
    FrontEnd().options.assign(OL::kSize, std::byte{0});
    FrontEnd().resultCode = 0;
    win::SetBoxResponder([this](const win::BoxRequest& box) {
      boxes_.push_back(box);
      return win::BoxAnswer::Retry;
    });
  }
  // The responder has captured this fixture, so it must be dropped before the fixture is
  // destroyed.
  void TearDown() override { win::SetBoxResponder({}); }

  // Writes the whole flags word, so other flags set before the call are lost.
  void SetUnattended() {
    foundation::FixedRecord(FrontEnd().options).setU16(OL::kFlags, OL::kFlagNonInteractive);
  }

  platform::testing::TempMachine machine_;
  std::optional<win::WindowSystem> system_;
  std::vector<win::BoxRequest> boxes_;
};

TEST_F(FrontEndMessagesTest, ABoxShowsTheTextWithItsInsertsUnderTheWindowTitle) {
  // The log name has to be in the options before the call, since the message function looks there
  // for the file to append to.
  std::ignore = foundation::FixedRecord(FrontEnd().options).setText(OL::kErrorLog, "D:\\E.LOG");
  EXPECT_EQ(
      ShowFrontEndMessage(win::kDesktopWindow, 222, "l1", "C:\\INST_L1.LOG", kStyleOkCancelWarning),
      4);
  ASSERT_EQ(boxes_.size(), 1u);
  // The texts are in the OEM code page, where byte 0x81 is the u with umlaut. The escape ends at
  // the r because r is not a hexadecimal digit.
  EXPECT_TRUE(
      boxes_[0].text.starts_with("VKOIW537: In das/die f\x81r den Protokollparameter 'l1'"));
  EXPECT_NE(boxes_[0].text.find("'C:\\INST_L1.LOG'"), std::string::npos);
  EXPECT_EQ(boxes_[0].caption, "Installation");
  EXPECT_EQ(boxes_[0].style & win::box::kMovable, win::box::kMovable);
  EXPECT_NE(machine_.readFile("D:\\E.LOG").find("VKOIW537:"), std::string::npos);
}

TEST_F(FrontEndMessagesTest, ATextThatWouldOverflowIsShownAsItStands) {
  // With 600 characters for the first insert, the expanded text is given up as a whole: the box
  // shows the raw text with its %1 still in place, not a shortened insert.
  ShowFrontEndMessage(win::kDesktopWindow, 221, std::string(600, 'x'), "", kStyleOkCancelWarning);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].text.find("'%1'"), std::string::npos);
}

TEST_F(FrontEndMessagesTest, AnUnattendedRunAnswersByItselfAndTakesTheExitCode) {
  SetUnattended();
  struct Case {
    std::uint16_t stringId;
    std::uint16_t style;
    std::uint16_t answer;
    std::int32_t code;
  };
  // The answer follows from the button style: a Cancel box gives 2, Yes/No gives 6 for Yes, OK
  // gives 1 and Retry/Cancel gives 2. A style outside these, such as 0x23, gives 0, yet its exit
  // code 2048 is still set.
  const Case cases[] = {
      {MSG_SOURCE_OPTION_NEEDED, kStyleCancelError, 2, 5632},    // VKOII535
      {MSG_NO_WORKER_THREAD, kStyleCancelError, 2, 5636},        // VKOIE500
      {MSG_TRANSFER_STOPPED, kStyleYesNoInformation, 6, 0},      // VKOIQ507 keeps the code
      {MSG_REINSTALL_AFTER_RESTART, kStyleOkInformation, 1, 0},  // no message id
      {112, kStyleRetryCancelError, 2, 2052},
      {MSG_SETTING_BAD, 0x23, 0, 2048},  // abort, retry, ignore: no answer
  };
  for (const Case& c : cases) {
    // Rows that expect 0 claim that the code is left alone. Without this reset they would see the
    // 5636 of the row before them.
    FrontEnd().resultCode = 0;
    EXPECT_EQ(ShowFrontEndMessage(win::kDesktopWindow, c.stringId, "", "", c.style), c.answer)
        << c.stringId;
    EXPECT_EQ(FrontEnd().resultCode.load(), c.code) << c.stringId;
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(FrontEndMessagesTest, ASettingsErrorNamesTheSettingsKey) {
  ReportSettingsError(MSG_SETTING_MISSING, INST_WINDOW_SIZE);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            "VKOIE532: Ressourcen-ID 'INST_WINDOW_SIZE' ist innerhalb IIRC.RC nicht definiert.");
  // The box carries further style bits above the low byte, such as the movable bit, so only the
  // low byte can be compared with the style constant.
  EXPECT_EQ(boxes_[0].style & 0xFF, kStyleCancelError);
}

}  // namespace
}  // namespace installer::front_end
