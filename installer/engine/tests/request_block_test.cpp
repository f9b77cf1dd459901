// The engine's side of questions, inside one process: a thread plays the receiving window.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/file_helpers.h"
#include "platform/event_semaphore.h"
#include "platform/message_port.h"
#include "shared/engine_protocol.h"
#include "shared/request_block.h"
#include "testing/temp_machine.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

// Both sides of a question run in one process over one block: the test calls the asking function
// on its own thread, while another thread takes the message from the port, writes an answer into
// the block and posts the event. The constructor puts the event and window handles into the block,
// which must happen before a question can be asked. block_ is a view built over bytes_, so bytes_
// has to stay declared before it.
class RequestBlockTest : public ::testing::Test {
 protected:
  RequestBlockTest() : bytes_(InstBlockLayout::kSize), block_(bytes_) {
    EXPECT_EQ(answer_.create(""), platform::Error::None);
    block_.setAnswerEvent(answer_.handle());
    EXPECT_EQ(port_.open(), platform::Error::None);
    EXPECT_EQ(port_.createWindow(window_), platform::Error::None);
    block_.transferRequest().setWindow(window_);
  }

  // Answers the next `count` messages with the given answers; returns what arrived.
  std::thread Responder(std::vector<std::uint16_t> answers,
                        std::vector<platform::PortMessage>& seen,
                        std::function<void()> beforeAnswer = {}) {
    // The answers are copied into the thread, but `seen` is held by reference: it must outlive the
    // thread and be read only after the join.
    return std::thread([this, answers, &seen, beforeAnswer] {
      for (std::uint16_t answer : answers) {
        platform::PortMessage message;
        // The time limit lets the thread end when an expected question never comes, so the join
        // returns and the count of seen messages fails the test instead of hanging it.
        if (port_.receive(message, std::chrono::seconds(20)) != platform::Error::None)
          return;
        seen.push_back(message);
        // The hook runs while the asker still waits, so whatever it changes is in place before the
        // asker goes on.
        if (beforeAnswer)
          beforeAnswer();
        // The answer is written before the event is posted; the other way round, the asker could
        // wake and read the old answer.
        block_.requestBlock().setAnswer(answer);
        EXPECT_EQ(answer_.post(), platform::Error::None);
      }
    });
  }

  platform::testing::TempMachine machine_;
  QuestionState questions_;
  std::vector<std::byte> bytes_;
  InstBlock block_;
  platform::EventSemaphore answer_;
  platform::MessagePort port_;
  platform::WindowHandle window_ = platform::kNoWindow;
};

TEST_F(RequestBlockTest, AskUserFillsTheRequestAndReturnsTheAnswer) {
  std::vector<platform::PortMessage> seen;
  // This return code comes back as the fourth insert, "-7", without being passed to AskUser.
  questions_.lastTransferRc = -7;
  std::thread window = Responder({ANSWER_NO}, seen);
  const std::string longInsert(300, 'i');
  EXPECT_EQ(AskUser(questions_, block_, window_, 0x12345, longInsert, "b", "", 0x24), ANSWER_NO);
  window.join();
  EXPECT_FALSE(questions_.partnerGone);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, INSTM_REQUEST);
  EXPECT_EQ(seen[0].param1, 0x2345u);  // the low 16 bits
  const RequestBlock request = block_.requestBlock();
  EXPECT_EQ(request.message(), 0x12345);
  EXPECT_EQ(request.insert(0), std::string(255, 'i'));  // bounded to its field
  EXPECT_EQ(request.insert(1), "b");
  EXPECT_EQ(request.insert(3), "-7");
  EXPECT_EQ(request.style(), 0x24);
}

TEST_F(RequestBlockTest, AQuestionNobodyCanAnswerCountsAsCancelled) {
  // No responder thread runs here: with the port closed the call has to come back by itself, with
  // Cancel and with partnerGone set.
  const platform::WindowHandle gone = window_;
  ASSERT_EQ(port_.close(), platform::Error::None);
  EXPECT_EQ(AskRetryCancel(questions_, block_, gone, 200, "", "", ""), ANSWER_CANCEL);
  EXPECT_TRUE(questions_.partnerGone);
}

TEST_F(RequestBlockTest, EnsureVolumeInDriveAsksUntilTheDiskIsThere) {
  PackageStatementList statements;
  statements.push_back(MakeStatement(StatementId::Disk, 1));
  statements.back().disk().name = "Data disk";
  statements.back().disk().volume = "DATA";
  // Although const, this is a view: setSession writes through to the block that
  // EnsureVolumeInDrive reads.
  const TransferRequest request = block_.transferRequest();

  request.setSession("D");  // holds "DATA": no question
  EXPECT_EQ(EnsureVolumeInDrive(questions_, block_, "data", statements), 0);

  // The wrong disk: asked once, the window names drive D, then the volume is found.
  request.setSession("C");
  std::vector<platform::PortMessage> seen;
  std::thread window =
      Responder({ANSWER_DISK_CONTINUE}, seen, [&request] { request.setSession("D"); });
  EXPECT_EQ(EnsureVolumeInDrive(questions_, block_, "DATA", statements), 0);
  window.join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, INSTM_INSERT_DISK);
  EXPECT_EQ(request.text(), "Data disk");

  request.setSession("C");
  seen.clear();
  // Drive C stays set, so "continue" leads to a second question, and Cancel on that one gives 1.
  window = Responder({ANSWER_DISK_CONTINUE, ANSWER_DISK_CANCEL}, seen);
  EXPECT_EQ(EnsureVolumeInDrive(questions_, block_, "DATA", statements), 1);
  window.join();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(RequestBlockTest, AWrongDiskThatStaysInIsRefusedAfterAFewAsks) {
  PackageStatementList statements;
  block_.transferRequest().setSession("C");  // holds "SYSTEM", never "DATA"
  // A patient user: "continue" every time, up to a limit after which the window program goes.
  constexpr int kPatience = 12;
  // No question uses this message number; it only gets the window thread out of its receive.
  constexpr std::uint32_t kStop = 0x7777;
  int asks = 0;
  std::thread window([this, &asks] {
    platform::PortMessage message;
    // The message is compared before `asks` goes up, so kStop ends the loop uncounted. If the
    // engine never gave up, the twelfth ask would end the loop and close the port, and the count
    // would show it.
    while (port_.receive(message, std::chrono::seconds(20)) == platform::Error::None &&
           message.message == INSTM_INSERT_DISK && ++asks < kPatience) {
      block_.requestBlock().setAnswer(ANSWER_DISK_CONTINUE);
      EXPECT_EQ(answer_.post(), platform::Error::None);
    }
    platform::BestEffort(port_.close());
  });
  EXPECT_EQ(EnsureVolumeInDrive(questions_, block_, "DATA", statements), 1);
  // After the fifth ask the thread is back in receive; without this message the join would wait
  // out the 20 seconds.
  platform::BestEffort(platform::PostToWindow(window_, kStop, 0, 0));
  window.join();
  EXPECT_EQ(asks, 5);
}

}  // namespace
}  // namespace installer::engine
