#include "shared/window_posts.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/message_port.h"
#include "platform/testing/temp_machine.h"

namespace installer::shared {
namespace {

class WindowPostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(port_.open(), platform::Error::None);
    ASSERT_EQ(port_.createWindow(progress_), platform::Error::None);
    ASSERT_EQ(port_.createWindow(frame_), platform::Error::None);
  }

  // Everything waiting at the port: "window:message:param1:param2[:text]".
  std::vector<std::string> Received() {
    std::vector<std::string> lines;
    platform::PortMessage m;
    while (port_.tryReceive(m)) {
      std::string line = std::string(m.window == progress_ ? "progress" : "frame") + ":" +
                         std::to_string(m.message) + ":" + std::to_string(m.param1) + ":" +
                         std::to_string(m.param2);
      if (m.hasText)
        line += ":" + m.text;
      lines.push_back(std::move(line));
    }
    return lines;
  }

  platform::testing::TempMachine machine_;
  platform::MessagePort port_;
  platform::WindowHandle progress_ = platform::kNoWindow;
  platform::WindowHandle frame_ = platform::kNoWindow;
  // What is held here waits for the next post, however long that takes.
  HeldPosts held_{std::chrono::hours(1)};
};

// A held message waits for the next post and arrives before it, whichever window that post is
// for; nothing held is sent twice.
TEST_F(WindowPostsTest, HeldMessagesArriveBeforeWhatIsPostedAfterThem) {
  HoldPost(held_, progress_, 321, 1, 1);
  HoldPost(held_, progress_, 321, 1, 0);
  EXPECT_EQ(Received(), std::vector<std::string>{});  // still held
  std::string names = "C:\\A.DAT";
  const platform::PortPost progress[] = {{5113, 316, 0, std::nullopt}, {320, 7, 8, names}};
  PostToWindowProgram(held_, progress_, progress);
  names.assign("changed");
  HoldPost(held_, progress_, 321, 1, 1);
  PostToWindowProgram(held_, frame_, 5119, 0, 0);  // another window
  HoldPost(held_, progress_, 321, 2, 2);
  PostToWindowProgram(held_, progress_, 328, 9, 0, "Base");
  HoldPost(held_, progress_, 321, 3, 3);
  HoldPost(held_, frame_, 5113, 318, 0);  // held for another window: what waited goes first
  SendHeldPosts(held_);
  SendHeldPosts(held_);
  EXPECT_EQ(Received(),
            (std::vector<std::string>{"progress:321:1:1", "progress:321:1:0", "progress:5113:316:0",
                                      "progress:320:7:8:C:\\A.DAT", "progress:321:1:1",
                                      "frame:5119:0:0", "progress:321:2:2", "progress:328:9:0:Base",
                                      "progress:321:3:3", "frame:5113:318:0"}));
}

// Steps held one after the other without a post between them go out a few at a time, so that
// they are never all shown at the end.
TEST_F(WindowPostsTest, AFewHeldMessagesGoOutTogetherWithoutWaitingForAPost) {
  for (std::uint32_t n = 0; n < 200; ++n)
    HoldPost(held_, progress_, 321, n, 0);
  const std::vector<std::string> sent = Received();
  EXPECT_GE(sent.size(), 120u);
  EXPECT_LT(sent.size(), 200u);
  for (std::size_t n = 0; n < sent.size(); ++n)
    EXPECT_EQ(sent[n], "progress:321:" + std::to_string(n) + ":0");
}

// A window that is gone loses what was held for it and nothing else.
TEST_F(WindowPostsTest, WhatIsHeldForAWindowThatIsGoneIsDropped) {
  HoldPost(held_, progress_, 321, 1, 1);
  ASSERT_EQ(port_.destroyWindow(progress_), platform::Error::None);
  PostToWindowProgram(held_, progress_, 5113, 316, 0);
  PostToWindowProgram(held_, frame_, 5119, 0, 0);
  EXPECT_EQ(Received(), std::vector<std::string>{"frame:5119:0:0"});
  EXPECT_TRUE(held_.messages.empty());
}

// Without a post after them, held messages go out all the same before long, with the texts they
// had when they were held.
TEST_F(WindowPostsTest, HeldMessagesGoOutBeforeLongWithoutAPost) {
  HeldPosts held;
  std::string names = "C:\\B.DAT";
  const platform::PortPost progress[] = {{5113, 316, 0, std::nullopt}, {320, 7, 8, names}};
  HoldPost(held, progress_, 321, 4, 4);
  HoldPost(held, progress_, progress);
  names.assign("changed");
  const std::vector<std::string> expected = {"progress:321:4:4", "progress:5113:316:0",
                                             "progress:320:7:8:C:\\B.DAT"};
  std::vector<std::string> received;
  platform::PortMessage m;
  while (received.size() < expected.size() &&
         port_.receive(m, std::chrono::seconds(5)) == platform::Error::None)
    received.push_back("progress:" + std::to_string(m.message) + ":" + std::to_string(m.param1) +
                       ":" + std::to_string(m.param2) + (m.hasText ? ":" + m.text : ""));
  EXPECT_EQ(received, expected);
}

// A child of fork() holds nothing of what its parent held: only the parent sends it.
TEST_F(WindowPostsTest, AChildOfForkDoesNotSendWhatItsParentHeld) {
  HoldPost(held_, progress_, 321, 1, 1);
  const pid_t child = fork();
  if (child == 0) {
    PostToWindowProgram(held_, progress_, 5119, 2, 2);
    HeldPosts mine;
    HoldPost(mine, progress_, 321, 3, 3);
    SendHeldPosts(mine);
    _exit(0);
  }
  int status = 1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  SendHeldPosts(held_);
  EXPECT_EQ(Received(), (std::vector<std::string>{"progress:5119:2:2", "progress:321:3:3",
                                                  "progress:321:1:1"}));
}

// A fork while the sending thread posts what waited never hangs: a fork takes the sender's lock
// before the port's own, in the order the thread takes them.
TEST_F(WindowPostsTest, AForkWhileHeldMessagesGoOutNeverHangs) {
  HeldPosts held(std::chrono::milliseconds(0));
  for (std::uint32_t n = 0; n < 1000; ++n) {
    HoldPost(held, progress_, 321, n, 0);
    const pid_t child = fork();
    if (child == 0)
      _exit(0);
    int status = 1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
  }
  SendHeldPosts(held);
  EXPECT_EQ(Received().size(), 1000u);
}

}  // namespace
}  // namespace installer::shared
