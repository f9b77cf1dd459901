#include "platform/named_queue.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "queue_internal.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

constexpr const char* kName = "\\QUEUES\\VKOIDLDS.QUE";

class NamedQueueTest : public ::testing::Test {
 protected:
  testing::TempMachine machine;
};

TEST_F(NamedQueueTest, ElementsFromOtherProcessesArriveInOrder) {
  NamedQueue queue;
  ASSERT_EQ(queue.create(kName), Error::None);
  TerminationNotice notice;
  EXPECT_EQ(queue.read(notice), Error::QueueEmpty);

  pid_t writer = fork();
  if (writer == 0) {
    NamedQueue other;
    if (other.open("\\queues\\vkoidlds.que") != Error::None)
      _exit(1);
    for (std::uint16_t i = 1; i <= 50; ++i)
      if (other.write({i, static_cast<std::uint16_t>(0xFE00 + i)}) != Error::None)
        _exit(2);
    _exit(WriteToQueue(kName, {0xFFFF, 0x1234}) == Error::None ? 0 : 3);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  for (std::uint16_t i = 1; i <= 50; ++i) {
    ASSERT_EQ(queue.read(notice), Error::None);
    EXPECT_EQ(notice.sessionId, i);
    EXPECT_EQ(notice.result, 0xFE00 + i);
  }
  ASSERT_EQ(queue.read(notice), Error::None);
  EXPECT_EQ(notice.sessionId, 0xFFFF);
  EXPECT_EQ(notice.result, 0x1234);
  EXPECT_EQ(queue.read(notice), Error::QueueEmpty);
}

// Notices come from other processes: two little-endian 16-bit words, session id then result.
TEST(TerminationNoticeTest, TravelsAsTwoLittleEndianWords) {
  const auto element = detail::EncodeTerminationNotice({0x1234, 0xABCD});
  const std::array<std::byte, 4> expected = {std::byte{0x34}, std::byte{0x12}, std::byte{0xCD},
                                             std::byte{0xAB}};
  EXPECT_EQ(element, expected);
}

TEST_F(NamedQueueTest, NameIsTakenOnlyWhileTheOwnerHoldsIt) {
  NamedQueue owner;
  ASSERT_EQ(owner.create(kName), Error::None);
  NamedQueue second;
  EXPECT_EQ(second.create(kName), Error::AlreadyExists);
  ASSERT_EQ(second.open(kName), Error::None);
  TerminationNotice notice;
  EXPECT_EQ(second.read(notice), Error::InvalidAccess);  // only the owner reads

  owner.close();
  EXPECT_EQ(second.write({1, 2}), Error::InvalidHandle);
  EXPECT_EQ(WriteToQueue(kName, {1, 2}), Error::FileNotFound);
  NamedQueue reader;
  EXPECT_EQ(reader.open(kName), Error::FileNotFound);
  EXPECT_EQ(reader.create(kName), Error::None);
  EXPECT_EQ(reader.create("\\SHAREMEM\\X"), Error::InvalidName);
}

}  // namespace
}  // namespace platform
