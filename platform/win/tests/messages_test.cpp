// Posting, sending, peeking and the message loop; messages from another process; timers;
// subclassing and window words.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_port.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "win_test_environment.h"

namespace platform::win {
namespace {

using testing::PumpUntil;

// One recorded message with a copy of its text, which stays empty when the message came without
// one.
struct Seen {
  WindowHandle window;
  MessageId message;
  Param p1;
  Param p2;
  std::string text;
};
// Kept without a lock. This relies on the procedure running on the window's thread, even for
// messages a worker thread sends.
std::vector<Seen> gSeen;

// RecordingProc notes everything from this number up. The 5113 used by the other process counts
// too, since 0x1000 is 4096.
constexpr MessageId kFirstOwn = 0x1000;

MessageResult RecordingProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  if (message >= kFirstOwn || message == msg::kTimer) {
    // PostedText gives a view of the text of the message now being handled, so the text is copied
    // into the record.
    std::optional<std::string_view> text = PostedText();
    gSeen.push_back({window, message, p1, p2, text ? std::string(*text) : std::string()});
    if (message == kFirstOwn + 50)
      return p1 * 2;  // a sent question
    return 0;
  }
  return DefaultWindowProc(window, message, p1, p2);
}

// Sends while handling a post: the sent message is handled at once, inside.
MessageResult NestingProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  if (message == kFirstOwn + 1) {
    // Three entries show the order: this message, the sent one that RecordingProc notes inside
    // SendToWindow, and a marker pushed after the send has returned. The marker is written
    // directly and was not received as a message.
    gSeen.push_back({window, message, p1, p2, {}});
    SendToWindow(window, kFirstOwn + 2, 0, 0);
    gSeen.push_back({window, kFirstOwn + 3, 0, 0, {}});
    return 0;
  }
  return RecordingProc(window, message, p1, p2);
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen.clear();
    // The last argument gives the class two window words, numbers 0 and 1.
    ASSERT_EQ(RegisterWindowClass("TestRecorder", RecordingProc, 0, 2), Error::None);
    WindowSpec spec;
    spec.parent = kObjectWindowParent;
    spec.className = "TestRecorder";
    window = CreateWindowOfClass(spec);
    ASSERT_NE(window, kNoWindow);
  }
  void TearDown() override {
    if (IsLiveWindow(window))
      BestEffort(DestroyWindowTree(window));
    ProcessPendingMessages();
  }

  WindowHandle window = kNoWindow;
};

TEST_F(MessagesTest, PostsArriveInOrderAndSendsAtOnce) {
  for (Param i = 0; i < 20; ++i)
    ASSERT_EQ(PostToWindow(window, kFirstOwn + 10, i, i + 1), Error::None);
  // Offset 50 is the question that RecordingProc answers with twice p1, so 21 gives 42.
  EXPECT_EQ(SendToWindow(window, kFirstOwn + 50, 21, 0), 42u);
  ASSERT_EQ(gSeen.size(), 1u);  // the send was handled, the posts still wait
  ASSERT_TRUE(PumpUntil([] { return gSeen.size() == 21; }));
  for (Param i = 0; i < 20; ++i) {
    // Entry 0 is the sent message, so post i stands at i + 1.
    EXPECT_EQ(gSeen[i + 1].p1, i);
    EXPECT_EQ(gSeen[i + 1].p2, i + 1);
  }
}

TEST_F(MessagesTest, SendInsideAHandlerRunsBeforeTheHandlerGoesOn) {
  ReplaceWindowProc(window, NestingProc);
  ASSERT_EQ(PostToWindow(window, kFirstOwn + 1, 0, 0), Error::None);
  ASSERT_TRUE(PumpUntil([] { return gSeen.size() == 3; }));
  EXPECT_EQ(gSeen[0].message, kFirstOwn + 1);
  EXPECT_EQ(gSeen[1].message, kFirstOwn + 2);
  EXPECT_EQ(gSeen[2].message, kFirstOwn + 3);
}

TEST_F(MessagesTest, PeekLooksWithoutTakingAndCanTake) {
  ASSERT_EQ(PostToWindow(window, kFirstOwn + 5, 1, 0), Error::None);
  ASSERT_EQ(PostToWindow(window, kFirstOwn + 6, 2, 0, "copied"), Error::None);
  QueuedMessage peeked;
  // Equal bounds pick out a single message number, so the peek passes over the older kFirstOwn +
  // 5.
  ASSERT_TRUE(PeekQueue(peeked, window, kFirstOwn + 6, kFirstOwn + 6));
  EXPECT_EQ(peeked.p1, 2u);
  EXPECT_EQ(peeked.text, std::optional<std::string>("copied"));
  // Bounds of 0 and 0 set no filter, so the oldest message is taken, and this time it leaves the
  // queue.
  ASSERT_TRUE(PeekQueue(peeked, window, 0, 0, /*remove=*/true));
  EXPECT_EQ(peeked.message, kFirstOwn + 5);
  ASSERT_TRUE(PumpUntil([] { return !gSeen.empty(); }));
  ProcessPendingMessages();
  ASSERT_EQ(gSeen.size(), 1u);  // the removed one never reached the window
  EXPECT_EQ(gSeen[0].message, kFirstOwn + 6);
  EXPECT_EQ(gSeen[0].text, "copied");
  EXPECT_FALSE(PeekQueue(peeked));
}

TEST_F(MessagesTest, PostsToAGoneWindowFailQuietly) {
  ASSERT_EQ(PostToWindow(window, kFirstOwn + 7, 0, 0), Error::None);
  ASSERT_EQ(DestroyWindowTree(window), Error::None);
  EXPECT_EQ(PostToWindow(window, kFirstOwn + 8, 0, 0), Error::InvalidHandle);
  // The recorder would have answered 2 for p1 = 1; 0 shows that no procedure ran.
  EXPECT_EQ(SendToWindow(window, kFirstOwn + 50, 1, 0), 0u);
  // The message posted before the destruction was still queued; it has to be dropped here, not
  // delivered.
  ProcessPendingMessages();
  EXPECT_TRUE(gSeen.empty());
}

TEST_F(MessagesTest, AnotherProcessPostsThroughTheMessagePortInOrder) {
  if (!testing::WindowTestEnvironment::HasPort())
    GTEST_SKIP() << "no message port";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child is a program without windows, like the engine.
    int failures = 0;
    for (std::uint32_t i = 0; i < 50; ++i) {
      if (i % 10 == 9) {
        // Messages 9, 19, 29, 39 and 49 carry a text, which mixes both kinds in one sequence. The
        // platform:: call is the one from the message port.
        failures +=
            Failed(platform::PostToWindow(window, 5113, i, 0, "status " + std::to_string(i)));
      } else {
        failures += Failed(platform::PostToWindow(window, 5113, i, 0));
      }
    }
    _exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  // The child ends before the parent starts to pump, so the 50 messages must be able to wait until
  // then.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(PumpUntil([] { return gSeen.size() == 50; }));
  for (std::uint32_t i = 0; i < 50; ++i) {
    EXPECT_EQ(gSeen[i].message, 5113u);
    EXPECT_EQ(gSeen[i].p1, i);
    EXPECT_EQ(gSeen[i].text, i % 10 == 9 ? "status " + std::to_string(i) : std::string());
  }
}

TEST_F(MessagesTest, AWorkerThreadPostsInOrderAndSendsThroughTheWindowThread) {
  // Written by the worker and read by the window's thread, hence atomic. 0 stands for no answer
  // yet, which works because the real answer is 10.
  std::atomic<MessageResult> answer{0};
  std::thread worker([&] {
    for (Param i = 0; i < 100; ++i)
      EXPECT_EQ(PostToWindow(window, kFirstOwn + 11, i, 0), platform::Error::None);
    answer = SendToWindow(window, kFirstOwn + 50, 5, 0);
  });
  // The worker's send is answered on this thread, so the pumping must come before join; the other
  // way round both threads would wait for each other.
  ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
  worker.join();
  EXPECT_EQ(answer.load(), 10u);
  ASSERT_TRUE(PumpUntil([] { return gSeen.size() == 101; }));
  for (Param i = 0; i < 100; ++i)
    EXPECT_EQ(gSeen[i].p1, i);
  // The worker's send comes after its own 100 posts, unlike a send from the window's own thread,
  // which overtakes waiting posts.
  EXPECT_EQ(gSeen.back().message, kFirstOwn + 50);
}

TEST_F(MessagesTest, LocalParametersWiderThan32BitsDoNotTravelToOtherProcesses) {
  // 1 << 40 does not fit in 32 bits, and this is reported before the handle is looked at. With p1
  // = 1 the same handle gives InvalidHandle.
  EXPECT_EQ(PostToWindow(0x7FFFFFF0u, kFirstOwn, Param{1} << 40, 0), Error::InvalidParameter);
  EXPECT_EQ(PostToWindow(0x7FFFFFF0u, kFirstOwn, 1, 0), Error::InvalidHandle);
}

TEST_F(MessagesTest, TimersTickUntilStopped) {
  ASSERT_EQ(StartWindowTimer(window, 7, 10), Error::None);
  ASSERT_TRUE(PumpUntil([] { return gSeen.size() >= 3; }));
  for (const Seen& seen : gSeen) {
    EXPECT_EQ(seen.message, msg::kTimer);
    EXPECT_EQ(seen.p1, 7u);
  }
  ASSERT_EQ(StopWindowTimer(window, 7), Error::None);
  gSeen.clear();
  // Waits 50 milliseconds, so that a timer still running could tick and be noticed.
  usleep(50000);
  ProcessPendingMessages();
  EXPECT_TRUE(gSeen.empty());
  EXPECT_EQ(StopWindowTimer(window, 7), Error::InvalidParameter);
}

MessageResult gQuitProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  if (message == kFirstOwn + 20) {
    PostQuit(static_cast<int>(p1));
    return 0;
  }
  return RecordingProc(window, message, p1, p2);
}

TEST_F(MessagesTest, RunMessageLoopEndsWithTheQuitCode) {
  ReplaceWindowProc(window, gQuitProc);
  // Queued ahead of the quit request, so it must still be handled before the loop ends.
  ASSERT_EQ(PostToWindow(window, kFirstOwn + 9, 0, 0), Error::None);
  ASSERT_EQ(PostToWindow(window, kFirstOwn + 20, 17, 0), Error::None);
  EXPECT_EQ(RunMessageLoop(), 17);
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].message, kFirstOwn + 9);
}

// Subclassing: the new procedure sees the message first and hands the rest on.
WindowProc gPrevious = nullptr;
MessageResult SubclassProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  // The added 1000 shows that both procedures ran: for p1 = 4 the recorder gives 8 and the sender
  // gets 1008.
  if (message == kFirstOwn + 50)
    return 1000 + gPrevious(window, message, p1, p2);
  return gPrevious(window, message, p1, p2);
}

TEST_F(MessagesTest, SubclassingKeepsThePreviousProcedureAndWindowWords) {
  // SubclassProc calls through gPrevious, so it must be set before a message is sent to the
  // window.
  gPrevious = ReplaceWindowProc(window, SubclassProc);
  EXPECT_EQ(gPrevious, &RecordingProc);
  EXPECT_EQ(WindowProcOf(window), &SubclassProc);
  EXPECT_EQ(SendToWindow(window, kFirstOwn + 50, 4, 0), 1008u);

  // A window word has room for a function pointer, and writing word 1 leaves word 0 at zero.
  EXPECT_EQ(WriteWindowWord(window, 1, reinterpret_cast<Param>(gPrevious)), Error::None);
  EXPECT_EQ(ReadWindowWord(window, 1), reinterpret_cast<Param>(&RecordingProc));
  EXPECT_EQ(ReadWindowWord(window, 0), 0u);
  EXPECT_EQ(WriteWindowWord(window, 2, 1), Error::InvalidParameter);  // the class has two words
}

TEST_F(MessagesTest, HandlesAreNeverReused) {
  WindowSpec spec;
  spec.parent = kObjectWindowParent;
  spec.className = "TestRecorder";
  WindowHandle first = CreateWindowOfClass(spec);
  ASSERT_EQ(DestroyWindowTree(first), Error::None);
  WindowHandle second = CreateWindowOfClass(spec);
  // A stale handle must not lead to a newer window, so destroying the first one again fails and
  // leaves the second alone.
  EXPECT_NE(first, second);
  EXPECT_FALSE(IsLiveWindow(first));
  EXPECT_EQ(DestroyWindowTree(first), Error::InvalidHandle);
  BestEffort(DestroyWindowTree(second));
}

}  // namespace
}  // namespace platform::win
