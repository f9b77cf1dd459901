/*
 * Checks event semaphores within one process, between threads and between forked processes, some
 * of which are killed while they use an event. One object creates an event and others open it by
 * name or handle; posts and resets made through one are seen through the others. Children report
 * by exit code, which the parent collects with waitpid. Events are made before the fork that needs
 * them, so a child can open them at once.
 */
#include "platform/event_semaphore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "event_table.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class EventSemaphoreTest : public ::testing::Test {
 protected:
  // Runs `body` in a forked process; its exit code is the number of failed checks.
  static pid_t Fork(const std::function<int()>& body) {
    pid_t pid = fork();
    // _exit keeps the child from returning into the test runner and from destroying its copies of
    // the parent's objects; only the locals of `body` are destroyed, when it returns.
    if (pid == 0)
      _exit(body());
    return pid;
  }
  // Blocks until the child ends, and can reap a child only once. Death by a signal gives 100 plus
  // its number, so SIGKILL (9) gives 109, well apart from the small codes the bodies return.
  static int ExitCodeOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }

  testing::TempMachine machine;
};

TEST_F(EventSemaphoreTest, PostResetAndCount) {
  EventSemaphore event;
  ASSERT_EQ(event.create("\\SEM32\\VKOISTRT.SEM"), Error::None);
  // Starts at 99 so that the 0 expected below must have been written by the query.
  std::uint32_t count = 99;
  ASSERT_EQ(event.queryPostCount(count), Error::None);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(event.wait(0ms), Error::Timeout);

  EXPECT_EQ(event.post(), platform::Error::None);
  EXPECT_EQ(event.post(), platform::Error::None);
  EXPECT_EQ(event.post(), platform::Error::None);
  ASSERT_EQ(event.queryPostCount(count), Error::None);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(event.wait(), Error::None);  // a wait leaves the event posted
  EXPECT_EQ(event.wait(0ms), Error::None);

  // A reset hands back the count it clears: 3 after the three posts, then 0, as resetting an
  // unposted event is no error.
  std::uint32_t previous = 0;
  ASSERT_EQ(event.reset(&previous), Error::None);
  EXPECT_EQ(previous, 3u);
  ASSERT_EQ(event.reset(&previous), Error::None);
  EXPECT_EQ(previous, 0u);
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(event.wait(50ms), Error::Timeout);
  // Only the lower bound is checked, since a busy host may wake the waiter late.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);

  EventSemaphore posted;
  ASSERT_EQ(posted.create("", true), Error::None);
  EXPECT_EQ(posted.wait(0ms), Error::None);
}

TEST_F(EventSemaphoreTest, NamesHandlesAndLifetime) {
  EventSemaphore first;
  ASSERT_EQ(first.create("\\SEM32\\VKOIERR.SEM"), Error::None);
  EventSemaphore second;
  // Names are compared without case, and create never falls back to opening what exists. The
  // failed object can still be used to open the event.
  EXPECT_EQ(second.create("\\sem32\\vkoierr.sem"), Error::AlreadyExists);
  ASSERT_EQ(second.open("\\SEM32\\VkoiErr.sem"), Error::None);
  EXPECT_EQ(second.handle(), first.handle());
  EXPECT_EQ(first.post(), platform::Error::None);
  std::uint32_t count = 0;
  EXPECT_EQ(second.queryPostCount(count), platform::Error::None);
  EXPECT_EQ(count, 1u);

  EventSemaphore unnamed;
  ASSERT_EQ(unnamed.create(""), Error::None);
  EventSemaphore byHandle;
  ASSERT_EQ(byHandle.open(unnamed.handle()), Error::None);
  EXPECT_EQ(unnamed.post(), platform::Error::None);
  EXPECT_EQ(byHandle.wait(0ms), Error::None);

  // An event lives while a holder lives; a stale handle never reaches a newer event.
  EventHandle stale = unnamed.handle();
  // Both holders must close before the event goes; the handle is kept as a plain value to try it
  // afterwards.
  EXPECT_EQ(unnamed.close(), platform::Error::None);
  EXPECT_EQ(byHandle.close(), platform::Error::None);
  EventSemaphore newer;
  ASSERT_EQ(newer.create(""), Error::None);
  EXPECT_NE(newer.handle(), stale);
  EXPECT_EQ(byHandle.open(stale), Error::InvalidHandle);
  EXPECT_EQ(first.close(), platform::Error::None);
  EXPECT_EQ(second.close(), platform::Error::None);
  EXPECT_EQ(second.open("\\SEM32\\VKOIERR.SEM"), Error::FileNotFound);

  EXPECT_EQ(first.create("\\QUEUES\\X"), Error::InvalidName);
  // An empty name makes an unnamed event in create, but open has nothing to find by it. After
  // these failures the object holds no event, hence InvalidHandle from the post.
  EXPECT_EQ(first.open(""), Error::InvalidName);
  EXPECT_EQ(first.post(), Error::InvalidHandle);
}

TEST_F(EventSemaphoreTest, WaiterInAnotherThreadIsReleasedByPost) {
  EventSemaphore event;
  ASSERT_EQ(event.create(""), Error::None);
  std::thread waiter([&] { EXPECT_EQ(event.wait(10s), Error::None); });
  // Gives the waiter time to block. If it is slower than that, the test still passes, because a
  // posted event stays posted.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(event.post(), platform::Error::None);
  waiter.join();
}

// The engine's start event: one process waits, the other posts, and back again.
TEST_F(EventSemaphoreTest, PostsCrossProcesses) {
  EventSemaphore start;
  EventSemaphore answer;
  ASSERT_EQ(start.create("\\SEM32\\START"), Error::None);
  ASSERT_EQ(answer.create(""), Error::None);
  EventHandle answerHandle = answer.handle();
  pid_t child = Fork([answerHandle] {
    EventSemaphore childStart;
    EventSemaphore childAnswer;
    if (childStart.open("\\SEM32\\START") != Error::None)
      return 1;
    if (childAnswer.open(answerHandle) != Error::None)
      return 2;
    for (int round = 0; round < 20; ++round) {
      if (childStart.wait(10s) != Error::None)
        return 3;
      // The reset must come before the answer: the parent posts the next start as soon as it has
      // the answer, and a later reset would wipe that post out.
      EXPECT_EQ(childStart.reset(), platform::Error::None);
      EXPECT_EQ(childAnswer.post(), platform::Error::None);
    }
    return 0;
  });
  for (int round = 0; round < 20; ++round) {
    // Cleared before the start is posted, or the reset could erase the child's answer to this very
    // round and the wait would time out.
    EXPECT_EQ(answer.reset(), platform::Error::None);
    EXPECT_EQ(start.post(), platform::Error::None);
    ASSERT_EQ(answer.wait(10s), Error::None) << round;
  }
  EXPECT_EQ(ExitCodeOf(child), 0);
}

// Objects of one process that open the same event share the process's hold: the event lives
// until the last of them closes.
TEST_F(EventSemaphoreTest, ObjectsOfOneProcessKeepTheEventUntilTheLastCloses) {
  EventSemaphore creator;
  ASSERT_EQ(creator.create(""), Error::None);
  const EventHandle handle = creator.handle();
  EventSemaphore first;
  EventSemaphore second;
  ASSERT_EQ(first.open(handle), Error::None);
  ASSERT_EQ(second.open(handle), Error::None);
  // Probes from a forked process, which has none of this process's holds: 0 means the event still
  // lives, 1 that it is gone.
  const auto openedElsewhere = [handle] {
    return ExitCodeOf(Fork([handle] {
      EventSemaphore other;
      return other.open(handle) == Error::None ? 0 : 1;
    }));
  };
  EXPECT_EQ(first.close(), Error::None);
  EXPECT_EQ(creator.close(), Error::None);
  EXPECT_EQ(openedElsewhere(), 0);
  EXPECT_EQ(second.post(), Error::None);
  EXPECT_EQ(second.close(), Error::None);
  EXPECT_EQ(openedElsewhere(), 1);
}

// A child of fork() inherits its parent's objects but not its holds: closing its copies leaves
// the parent's events, and the holds the child takes itself end with the child.
TEST_F(EventSemaphoreTest, ForkedChildrenHoldOnlyWhatTheyOpenThemselves) {
  EventSemaphore parents;
  ASSERT_EQ(parents.create("\\SEM32\\PARENTS"), Error::None);
  // The child closes only its inherited copy; that the name can still be opened below shows the
  // parent's hold was untouched.
  EXPECT_EQ(ExitCodeOf(Fork([&] { return parents.close() == Error::None ? 0 : 1; })), 0);
  EventSemaphore again;
  ASSERT_EQ(again.open("\\SEM32\\PARENTS"), Error::None);
  EXPECT_EQ(again.handle(), parents.handle());

  EXPECT_EQ(ExitCodeOf(Fork([] {
              EventSemaphore childs;
              EventSemaphore opened;
              // The child takes a hold on an event of its own and one on the parent's, so its end
              // must drop the first event and leave the second.
              if (childs.create("\\SEM32\\CHILDS") != Error::None ||
                  opened.open("\\SEM32\\PARENTS") != Error::None)
                return 1;
              _exit(0);  // killed, as it were: nothing is closed
            })),
            0);
  EventSemaphore childs;
  EXPECT_EQ(childs.open("\\SEM32\\CHILDS"), Error::FileNotFound);
  EXPECT_EQ(parents.close(), Error::None);
  EXPECT_EQ(again.close(), Error::None);
  EXPECT_EQ(again.open("\\SEM32\\PARENTS"), Error::FileNotFound);
}

// A holder killed while it holds the event's internal lock must not block anyone.
TEST_F(EventSemaphoreTest, HolderKilledWhileHoldingTheLockDoesNotDeadlock) {
  EventSemaphore event;
  EventSemaphore locked;
  ASSERT_EQ(event.create("\\SEM32\\VICTIM"), Error::None);
  // Carries the child's signal that it has opened both events, so VICTIM itself is not posted
  // before the kill.
  ASSERT_EQ(locked.create(""), Error::None);
  EventHandle lockedHandle = locked.handle();
  pid_t child = Fork([&] {
    EventSemaphore victim;
    EventSemaphore signal;
    if (victim.open("\\SEM32\\VICTIM") != Error::None || signal.open(lockedHandle) != Error::None)
      return 1;
    EXPECT_EQ(signal.post(), platform::Error::None);
    detail::LockEventEntryForTest(victim.handle());
    for (;;)
      pause();
  });
  ASSERT_EQ(locked.wait(10s), Error::None);
  kill(child, SIGKILL);
  // 109 shows that the child died by the kill and did not return 1 from a failed open.
  EXPECT_EQ(ExitCodeOf(child), 100 + SIGKILL);

  EXPECT_EQ(event.post(), Error::None);
  std::uint32_t count = 0;
  EXPECT_EQ(event.queryPostCount(count), Error::None);
  // The dead holder left the count as it was, so the first post makes it 1.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(event.wait(1s), Error::None);
}

// The window program kills the engine while the engine waits on the start event; later posts
// must still release the next engine.
TEST_F(EventSemaphoreTest, WaiterKilledWhileWaitingLeavesTheEventUsable) {
  EventSemaphore event;
  ASSERT_EQ(event.create("\\SEM32\\START"), Error::None);
  pid_t waiting = Fork([] {
    EventSemaphore start;
    if (start.open("\\SEM32\\START") != Error::None)
      return 1;
    // Waits without a limit, and nothing posts before the kill, so the child dies as a waiter.
    EXPECT_EQ(start.wait(), platform::Error::None);
    return 0;
  });
  std::this_thread::sleep_for(50ms);
  kill(waiting, SIGKILL);
  // Reaps the killed waiter before the next one starts; its exit code does not matter here.
  ExitCodeOf(waiting);

  pid_t next = Fork([] {
    EventSemaphore start;
    if (start.open("\\SEM32\\START") != Error::None)
      return 1;
    // The limit turns a post that releases nobody into exit code 2, apart from 1 for a failed
    // open, instead of a test that hangs.
    return start.wait(10s) == Error::None ? 0 : 2;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(event.post(), platform::Error::None);
  EXPECT_EQ(ExitCodeOf(next), 0);
}

}  // namespace
}  // namespace platform
