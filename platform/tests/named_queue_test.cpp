/*
 * Checks a named queue that one owner creates and reads while other handles and processes write
 * termination notices to it by name. Forked children play a remote writer and an owner that gets
 * killed, and report back through exit codes or a pipe. The tests cover order of delivery, the
 * bytes of a notice, who may read, and when a name becomes free again.
 */
#include "platform/named_queue.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "named_object.h"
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

  // The child leaves through _exit, so the copies of queue and machine it got from the fork are
  // never destroyed there. Exit code 1, 2 or 3 tells the parent which step failed.
  pid_t writer = fork();
  if (writer == 0) {
    NamedQueue other;
    // Spelt in lower case although the owner used upper case: both must reach the same queue.
    if (other.open("\\queues\\vkoidlds.que") != Error::None)
      _exit(1);
    for (std::uint16_t i = 1; i <= 50; ++i)
      if (other.write({i, static_cast<std::uint16_t>(0xFE00 + i)}) != Error::None)
        _exit(2);
    _exit(WriteToQueue(kName, {0xFFFF, 0x1234}) == Error::None ? 0 : 3);
  }
  int status = 0;
  // read answers QueueEmpty when nothing is there, so the writer has to be finished before the
  // loop below expects its 51 notices.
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

  EXPECT_EQ(owner.close(), platform::Error::None);
  EXPECT_EQ(second.write({1, 2}), Error::InvalidHandle);
  EXPECT_EQ(WriteToQueue(kName, {1, 2}), Error::FileNotFound);
  NamedQueue reader;
  EXPECT_EQ(reader.open(kName), Error::FileNotFound);
  EXPECT_EQ(reader.create(kName), Error::None);
  EXPECT_EQ(reader.create("\\SHAREMEM\\X"), Error::InvalidName);
}

// Abstract socket names are shared by every account of the host: one bound at the name derived
// from the queue's name must not keep the installer from making its queue. A killed owner must
// not keep the name either.
TEST_F(NamedQueueTest, SquatterAndKilledOwnerDoNotKeepTheName) {
  detail::MachineKey key;
  ASSERT_EQ(detail::CurrentMachineKey(key), Error::None);
  const std::string squatted = detail::SocketAddress(
      key, "queue", detail::Hex64(detail::HashBytes("\\QUEUES\\VKOIDLDS.QUE")));
  const int squatter = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  ASSERT_GE(squatter, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, squatted.data(), squatted.size());
  // The length of an abstract name comes from the address length, so only the bytes of the name
  // are counted; sizeof(address) would add trailing zeros and bind a different name.
  ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + squatted.size())),
            0);
  // Listening lets a connection to this address succeed, so reading session 7 below shows that the
  // notice went to the queue and not to the squatter.
  ASSERT_EQ(::listen(squatter, 4), 0);

  NamedQueue queue;
  EXPECT_EQ(queue.create(kName), Error::None);
  EXPECT_EQ(WriteToQueue(kName, {7, 8}), Error::None);
  TerminationNotice notice;
  ASSERT_EQ(queue.read(notice), Error::None);
  EXPECT_EQ(notice.sessionId, 7);
  EXPECT_EQ(queue.close(), platform::Error::None);
  ::close(squatter);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    NamedQueue held;
    if (held.create(kName) != Error::None)
      _exit(1);
    // Sent only after create succeeded, so the parent's AlreadyExists check cannot run before the
    // name is taken.
    [[maybe_unused]] ssize_t ignored = ::write(ready[1], "r", 1);
    for (;;)
      pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(queue.create(kName), Error::AlreadyExists);
  kill(owner, SIGKILL);
  // kill does not wait for the process to end; once it is reaped, its descriptors are closed and
  // the name can be tried again.
  waitpid(owner, nullptr, 0);
  EXPECT_EQ(queue.create(kName), Error::None);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace platform
