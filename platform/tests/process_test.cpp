/*
 * Runs a small child program inside a temporary machine and checks how programs and sessions are
 * started, awaited, killed and reported. The first word of the child's arguments picks what it
 * does; it answers through its result, a ready semaphore, and a log or output file that the tests
 * read back. Direct children are reaped through their owner object or a kill, while sessions
 * report their end as a notice on a named queue that must exist before the start. Tests that need
 * the child in a known state wait for the semaphore before they act. The last tests fork this
 * process itself to check termination handling across a fork.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "platform/event_semaphore.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/named_queue.h"
#include "platform/path.h"
#include "platform/testing/built_files.h"
#include "testing/temp_machine.h"

// POSIX leaves it to the program to declare this variable; the direct posix_spawn below passes it
// on as the child's environment.
extern char** environ;

namespace platform {
namespace {

using namespace std::chrono_literals;

// Paths as the machine's programs see them. Code that needs the file on the host goes through
// machine.hostPath.
constexpr const char* kChild = "C:\\TRV\\CHILD.EXE";
constexpr const char* kReady = "\\SEM32\\READY";
constexpr const char* kLog = "C:\\LOG.TXT";

// Gives each test a fresh machine with the child program copied in and the ready semaphore
// created. The machine is declared before the semaphore, so it is set up first and torn down last.
class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() {
    std::filesystem::create_directories(machine.hostPath("C:\\TRV"));
    std::filesystem::copy_file(platform::testing::BuiltFile("tarvo_test_child"),
                               machine.hostPath(kChild));
    // Created here, before a child runs, because the children are only given its name.
    EXPECT_EQ(ready.create(kReady), Error::None);
  }

  // Starts the child with `arguments` and waits until it says it is ready.
  ChildProgram StartReady(const std::string& arguments) {
    // Without the reset, a signal left from an earlier start would let the wait below return
    // before the new child is ready.
    EXPECT_EQ(ready.reset(), platform::Error::None);
    ChildProgram child;
    EXPECT_EQ(StartProgram(kChild, arguments, child), Error::None);
    // An ASSERT macro returns without a value and so cannot stand in a function that returns the
    // child; a failure is recorded and the test goes on.
    EXPECT_EQ(ready.wait(20s), Error::None);
    return child;
  }

  // A log that does not exist reads as empty, so a child that wrote nothing shows up as a plain
  // mismatch in the comparison.
  std::string Log() const { return machine.exists(kLog) ? machine.readFile(kLog) : ""; }

  testing::TempMachine machine;
  EventSemaphore ready;
};

// The child reads its result as hexadecimal digits, so "exit 1234" means 0x1234. A host exit
// status keeps only eight bits, so 0xFF00 and 0xFE40 show that the upper byte arrives too. A crash
// is told apart by the abnormal flag as well as by its result.
TEST_F(ProcessTest, FullSixteenBitResultsReachTheStarter) {
  struct Case {
    const char* arguments;
    std::uint16_t result;
    bool abnormal;
  };
  const Case cases[] = {
      {"exit 0", 0, false},         {"exit 1234", 0x1234, false},
      {"exit FF00", 0xFF00, false}, {"exit FE40", 0xFE40, false},
      {"return 7", 7, false},       {"crash", kAbnormalEndResult, true},
  };
  for (const Case& c : cases) {
    ProgramResult result;
    ASSERT_EQ(RunProgram(kChild, c.arguments, result), Error::None) << c.arguments;
    EXPECT_EQ(result.result, c.result) << c.arguments;
    EXPECT_EQ(result.abnormal, c.abnormal) << c.arguments;
  }
}

// A Linux program that starts a Tarvo program sees only the host exit status: 0 only for 0.
TEST_F(ProcessTest, HostCallerSeesZeroOnlyForResultZero) {
  // The host status is normally the low byte: 0x1234 gives 0x34. For 0xFF00 the low byte is 0 and
  // would look like success, so 0xFF is expected instead.
  const std::pair<const char*, int> cases[] = {{"0", 0}, {"1234", 0x34}, {"FF00", 0xFF}, {"1", 1}};
  // posix_spawn takes an array of non-const char pointers, so the program path and both arguments
  // are held in writable strings that outlive the call.
  std::string host = machine.hostPath(kChild).string();
  for (const auto& [result, status] : cases) {
    std::string mode = "exit";
    std::string value = result;
    char* argv[] = {host.data(), mode.data(), value.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv, environ), 0);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), status) << result;
  }
}

TEST_F(ProcessTest, ChildGetsArgumentsDirectoriesAndItsOwnPath) {
  std::filesystem::create_directories(machine.hostPath("C:\\WORK\\SUB"));
  ASSERT_EQ(SetCurrentDirectory("C:\\WORK\\SUB"), Error::None);
  ProgramResult result;
  // The first two words choose the mode and the output file, and the rest is echoed. The double
  // blank makes no empty argument, the quotes keep "b c" together, and the empty pair of quotes
  // arrives as an empty argument. The child then adds its current directory and its own path, one
  // to a line.
  ASSERT_EQ(RunProgram(kChild, "echo C:\\OUT.TXT a  \"b c\" \"\" d", result), Error::None);
  EXPECT_EQ(result.result, 0);
  EXPECT_EQ(machine.readFile("C:\\OUT.TXT"), "[a][b c][][d]\nC:\\WORK\\SUB\nC:\\TRV\\CHILD.EXE\n");
  // Goes back to the root, so the folder made for this test does not stay the current directory.
  EXPECT_EQ(SetCurrentDirectory("C:\\"), platform::Error::None);
}

// An argument vector is passed as it is: the quotes and blanks that the text form would split
// at or drop stay inside their arguments.
TEST_F(ProcessTest, ArgumentVectorReachesTheChildUnsplit) {
  // None of these paths has to exist, since the child only echoes them. The set covers blanks,
  // inner quotes, an empty argument, a lone quote and a tab.
  const std::vector<std::string> arguments = {
      "echo", "C:\\OUT.TXT", "D:\\MY DIR\\A B.PK_", "say \"hi\"", "", "\"", "tab\there"};
  ProgramResult result;
  ASSERT_EQ(RunProgram(kChild, arguments, result), Error::None);
  EXPECT_EQ(result.result, 0);
  const std::string echoed = "[D:\\MY DIR\\A B.PK_][say \"hi\"][][\"][tab\there]\n";
  // Compares only the echoed arguments at the front; the directory and program path that follow
  // are checked in the test above.
  EXPECT_EQ(machine.readFile("C:\\OUT.TXT").substr(0, echoed.size()), echoed);

  ChildProgram child;
  const std::vector<std::string> exit = {"exit", "ABCD"};
  ASSERT_EQ(StartProgram(kChild, exit, child), Error::None);
  ASSERT_EQ(child.wait(result), Error::None);
  EXPECT_EQ(result.result, 0xABCD);
}

TEST_F(ProcessTest, StartErrors) {
  ChildProgram child;
  EXPECT_EQ(StartProgram("C:\\TRV\\NOTHERE.EXE", "", child), Error::FileNotFound);
  machine.writeFile("C:\\TRV\\TEXT.EXE", "not a program");
  EXPECT_EQ(StartProgram("C:\\TRV\\TEXT.EXE", "", child), Error::BadExeFormat);
  // Only the failure matters here; which error an unknown drive gives is left open.
  EXPECT_NE(StartProgram("Q:\\X.EXE", "", child), Error::None);
  ProgramResult result;
  // The starts above failed, so the object owns no program and there is nothing to wait for.
  EXPECT_EQ(child.wait(result), Error::InvalidProcessId);
  // Zero must be refused, because the POSIX kill call takes a process id of 0 to mean the caller's
  // whole process group, which here would include the test itself.
  EXPECT_EQ(KillProcessTree(0), Error::InvalidProcessId);
}

TEST_F(ProcessTest, AsynchronousStartWaitAndTimeout) {
  ChildProgram child;
  ASSERT_EQ(StartProgram(kChild, "wait", child), Error::None);
  const ProcessId pid = child.pid();
  EXPECT_TRUE(IsProcessAlive(pid));
  ProgramResult result;
  // Running out of time does not give up the child: it is still alive and is killed by its id
  // next.
  EXPECT_EQ(child.wait(50ms, result), Error::Timeout);
  ASSERT_EQ(KillProcessTree(pid), Error::None);
  EXPECT_FALSE(IsProcessAlive(pid));
  EXPECT_EQ(child.wait(result), Error::InvalidProcessId);  // the kill reaped it

  // The same object can take a second program once the first one is gone.
  ASSERT_EQ(StartProgram(kChild, "exit ABCD", child), Error::None);
  ASSERT_EQ(child.wait(20s, result), Error::None);
  EXPECT_EQ(result.result, 0xABCD);
}

// Whether the process is still a child of this one that nobody reaped.
bool Unreaped(ProcessId pid) {
  // WNOWAIT leaves the child as it was, so asking does not reap it. With WNOHANG the call also
  // succeeds for a child that is still running, so true means either running or ended but not yet
  // collected. Once it is reaped, waitid fails and the answer is false.
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// An owner that goes settles its program: a running one is killed and reaped, one that ended is
// reaped.
TEST_F(ProcessTest, AnOwnerThatGoesSettlesItsProgram) {
  ProcessId running = 0;
  ProcessId ended = 0;
  {
    ChildProgram runs;
    ChildProgram ends;
    ASSERT_EQ(StartProgram(kChild, "wait", runs), Error::None);
    ASSERT_EQ(StartProgram(kChild, "exit 0", ends), Error::None);
    running = runs.pid();
    ended = ends.pid();
    siginfo_t info{};
    // Blocks until the second program has ended but leaves it uncollected, so the end of the block
    // meets an ended program and not one still running.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT), 0);
    // The move empties the source, whose id becomes 0, so only the new owner has the running
    // program to settle when the block ends.
    const ChildProgram moved = std::move(runs);
    EXPECT_EQ(runs.pid(), 0);
    EXPECT_EQ(moved.pid(), running);
  }
  EXPECT_FALSE(IsProcessAlive(running));
  // Being dead is not enough: an ended child that nobody waited for stays in the process table,
  // and waitid would still find it.
  EXPECT_FALSE(Unreaped(running));
  EXPECT_FALSE(Unreaped(ended));
}

// A detached program outlives its owner; its end is still reaped.
TEST_F(ProcessTest, ADetachedProgramRunsOnAndIsReapedWhenItEnds) {
  ProcessId pid = 0;
  {
    ChildProgram child;
    ASSERT_EQ(StartProgram(kChild, "wait", child), Error::None);
    pid = child.pid();
    child.detach();
    // With the id cleared, the end of the block has no program left to kill.
    EXPECT_EQ(child.pid(), 0);
  }
  EXPECT_TRUE(IsProcessAlive(pid));
  ASSERT_EQ(KillProcessTree(pid), Error::None);
  EXPECT_FALSE(IsProcessAlive(pid));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // No owner is left to wait for the program, so the reaping may come a little after the kill; the
  // loop allows it up to 20 seconds.
  while (Unreaped(pid) && std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_FALSE(Unreaped(pid));
}

TEST_F(ProcessTest, ChildSessionEndsOnTheTerminationQueue) {
  NamedQueue queue;
  ASSERT_EQ(queue.create("\\QUEUES\\VKOITERM.QUE"), Error::None);
  const std::vector<std::string> exit1234{"exit", "1234"};
  const std::vector<std::string> crash{"crash"};
  ChildSession firstChild;
  ChildSession secondChild;
  ASSERT_EQ(
      StartChildSession(
          {.program = kChild, .arguments = exit1234, .terminationQueue = "\\QUEUES\\VKOITERM.QUE"},
          firstChild),
      Error::None);
  ASSERT_EQ(
      StartChildSession(
          {.program = kChild, .arguments = crash, .terminationQueue = "\\QUEUES\\VKOITERM.QUE"},
          secondChild),
      Error::None);
  const SessionId first = firstChild.id();
  const SessionId second = secondChild.id();
  EXPECT_NE(first, second);

  // Keyed by session, because the two programs run side by side and their notices may arrive in
  // either order.
  std::map<SessionId, std::uint16_t> ended;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (ended.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    TerminationNotice notice;
    Error e = queue.read(notice);
    // An empty queue only means that no session has ended since the last read; another error stops
    // the test at the assertion below.
    if (e == Error::QueueEmpty) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    ASSERT_EQ(e, Error::None);
    ended[notice.sessionId] = notice.result;
  }
  // A session whose notice never came would be added here with the result 0, which matches neither
  // expected value, so a timeout fails these checks.
  EXPECT_EQ(ended[first], 0x1234);
  EXPECT_EQ(ended[second], kAbnormalEndResult);
  EXPECT_FALSE(SessionExists(first));

  const std::vector<std::string> exit0{"exit", "0"};
  ChildSession session;
  // A termination queue that nobody created is reported by the start itself, not when the program
  // ends.
  EXPECT_EQ(StartChildSession(
                {.program = kChild, .arguments = exit0, .terminationQueue = "\\QUEUES\\NOBODY.QUE"},
                session),
            Error::FileNotFound);
}

// A reader that polls SessionExists and then reads the queue once must find the notice: the
// session is gone only after its notice is on the queue.
TEST_F(ProcessTest, ASessionIsGoneOnlyOnceItsNoticeIsOnTheQueue) {
  NamedQueue queue;
  ASSERT_EQ(queue.create("\\QUEUES\\VKOITERM.QUE"), Error::None);
  const std::vector<std::string> exit7{"exit", "7"};
  // Repeated because a wrong order of the two steps would show only when the reader happens to
  // look between them.
  for (int round = 0; round < 30; ++round) {
    ChildSession child;
    ASSERT_EQ(
        StartChildSession(
            {.program = kChild, .arguments = exit7, .terminationQueue = "\\QUEUES\\VKOITERM.QUE"},
            child),
        Error::None);
    const SessionId session = child.id();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Spins without a sleep, so the single read below comes as soon as possible after the session
    // disappears. A pause here could hide a notice that arrives late.
    while (SessionExists(session) && std::chrono::steady_clock::now() < deadline) {
    }
    TerminationNotice notice;
    ASSERT_EQ(queue.read(notice), Error::None) << "round " << round;
    EXPECT_EQ(notice.sessionId, session);
    EXPECT_EQ(notice.result, 7);
  }
}

// A command file runs through the command processor and gets every argument as it is, blanks
// and quotes included.
TEST_F(ProcessTest, ACommandFileSessionGetsItsArgumentsOneByOne) {
  // The script prints each argument in brackets into ARGS.TXT beside itself and ends with 3. "$@"
  // keeps the arguments apart, so joined or split ones would show. The last argument, $HOME;x,
  // would be expanded and cut at the semicolon if a shell parsed the arguments again.
  machine.writeFile(
      "C:\\TRV\\ARGS.CMD",
      "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/ARGS.TXT\"\n"
      "exit 3\n");
  NamedQueue queue;
  ASSERT_EQ(queue.create("\\QUEUES\\VKOITERM.QUE"), Error::None);
  const std::vector<std::string> arguments{"/Q", "two words", "\"quoted\"", "", "$HOME;x"};
  ChildSession session;
  ASSERT_EQ(StartChildSession({.program = "C:\\TRV\\ARGS.CMD",
                               .arguments = arguments,
                               .kind = SessionProgram::CommandFile,
                               .terminationQueue = "\\QUEUES\\VKOITERM.QUE"},
                              session),
            Error::None);
  TerminationNotice notice;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  Error e = Error::QueueEmpty;
  // Only an empty queue keeps the loop going. A real error ends it at once, and a timeout leaves
  // QueueEmpty in e, so the assertion below catches both.
  while ((e = queue.read(notice)) == Error::QueueEmpty &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(e, Error::None);
  EXPECT_EQ(notice.result, 3);
  EXPECT_EQ(machine.readFile("C:\\TRV\\ARGS.TXT"), "[/Q][two words][\"quoted\"][][$HOME;x]");
}

// An owner that goes ends the session's program and returns once its end is on the queue.
TEST_F(ProcessTest, AChildSessionIsSettledByItsOwner) {
  NamedQueue queue;
  ASSERT_EQ(queue.create("\\QUEUES\\VKOITERM.QUE"), Error::None);
  const std::vector<std::string> wait{"wait"};
  // Kept outside the block, because the owner that knows the id is gone when the notice is
  // checked.
  SessionId session = 0;
  {
    ChildSession child;
    ASSERT_EQ(
        StartChildSession(
            {.program = kChild, .arguments = wait, .terminationQueue = "\\QUEUES\\VKOITERM.QUE"},
            child),
        Error::None);
    session = child.id();
    EXPECT_TRUE(IsProcessAlive(child.pid()));
  }
  EXPECT_FALSE(SessionExists(session));
  TerminationNotice notice;
  ASSERT_EQ(queue.read(notice), Error::None);
  EXPECT_EQ(notice.sessionId, session);
  // The program did not end by itself, so its notice carries the same result as a crash.
  EXPECT_EQ(notice.result, kAbnormalEndResult);
}

// A session handed on is settled by its new owner alone; a detached one runs on and is still
// reported when it ends.
TEST_F(ProcessTest, AMovedOrDetachedChildSessionRunsOn) {
  NamedQueue queue;
  ASSERT_EQ(queue.create("\\QUEUES\\VKOITERM.QUE"), Error::None);
  const std::vector<std::string> wait{"wait"};
  ChildSession owner;
  {
    ChildSession first;
    ASSERT_EQ(
        StartChildSession(
            {.program = kChild, .arguments = wait, .terminationQueue = "\\QUEUES\\VKOITERM.QUE"},
            first),
        Error::None);
    // The target outlives the block while the emptied source is destroyed at its end. The session
    // still existing afterwards shows that the old owner did not settle it.
    owner = std::move(first);
  }
  // Both ids are read before the detach, which clears them in the owner.
  const SessionId session = owner.id();
  const ProcessId pid = owner.pid();
  EXPECT_TRUE(SessionExists(session));
  owner.detach();
  EXPECT_EQ(owner.id(), 0);
  EXPECT_TRUE(SessionExists(session));
  EXPECT_TRUE(IsProcessAlive(pid));

  ASSERT_EQ(KillProcessTree(pid), Error::None);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The kill names only the process, and the session may disappear a little later. Once it has,
  // its notice is on the queue and one read is enough.
  while (SessionExists(session) && std::chrono::steady_clock::now() < deadline) {
  }
  TerminationNotice notice;
  ASSERT_EQ(queue.read(notice), Error::None);
  EXPECT_EQ(notice.sessionId, session);
  EXPECT_EQ(notice.result, kAbnormalEndResult);
}

TEST_F(ProcessTest, KillTakesEffectOnlyAfterTheMustCompleteSection) {
  const ChildProgram child = StartReady(std::string("section ") + kReady + " " + kLog + " 700");
  const ProcessId pid = child.pid();
  // The clock starts after the child's ready signal, when part of its section may already have
  // passed, so the check below asks for a lower bound well short of the whole section.
  auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(KillProcessTree(pid), Error::None);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
  EXPECT_FALSE(IsProcessAlive(pid));
  // The order of the lines is what counts: the section ran to its end before the exit list did.
  EXPECT_EQ(Log(), "section-end\nexit-list killed\n");
}

// A library the program loaded shares the program's termination handling: its own sections do not
// take the program's away.
TEST_F(ProcessTest, ASectionInALoadedLibraryKeepsTheProgramsSectionsInForce) {
  // The program and the library go into the same folder, since the child is given the library's
  // name without a path.
  std::filesystem::copy_file(platform::testing::BuiltFile("tarvo_test_child"),
                             machine.hostPath("C:\\CHILD.EXE"));
  std::filesystem::copy_file(platform::testing::BuiltFile("tarvo_test_library"),
                             machine.hostPath("C:\\TESTLIB.DLL"));
  ChildProgram child;
  ASSERT_EQ(ready.reset(), Error::None);
  // StartReady always starts the copy in C:\TRV, so the reset, the start and the wait are repeated
  // here for this one, in the same order.
  ASSERT_EQ(StartProgram("C:\\CHILD.EXE",
                         std::string("librarysection TESTLIB.DLL ") + kReady + " " + kLog + " 500",
                         child),
            Error::None);
  const ProcessId pid = child.pid();
  ASSERT_EQ(ready.wait(20s), Error::None);
  ASSERT_EQ(KillProcessTree(pid), Error::None);
  EXPECT_FALSE(IsProcessAlive(pid));
  EXPECT_EQ(Log(), "section-end\nexit-list killed\n");
}

TEST_F(ProcessTest, ExitListRunsOnKillAndOnNormalEnd) {
  // Uses KillProcess, where the tests above kill the whole tree; the exit list must run for both.
  const ChildProgram child = StartReady(std::string("section ") + kReady + " " + kLog + " 0");
  const ProcessId pid = child.pid();
  ASSERT_EQ(KillProcess(pid), Error::None);
  EXPECT_EQ(Log(), "section-end\nexit-list killed\n");

  // Cleared so that the line of the normal end is not mixed with what the killed child wrote.
  machine.writeFile(kLog, "");
  ProgramResult result;
  ASSERT_EQ(RunProgram(kChild, std::string("exitlist ") + kLog + " 0102", result), Error::None);
  EXPECT_EQ(result.result, 0x0102);
  EXPECT_EQ(Log(), "exit-list normal\n");
}

TEST_F(ProcessTest, ProgramThatIgnoresTheRequestIsKilledAfterTheTimeout) {
  const ChildProgram child = StartReady(std::string("ignore ") + kReady);
  const ProcessId pid = child.pid();
  // The child does not act on the request, so the kill has to use force after 200 ms, and it still
  // reports success.
  ASSERT_EQ(KillProcessTree(pid, 200ms), Error::None);
  EXPECT_FALSE(IsProcessAlive(pid));
}

TEST_F(ProcessTest, KillingATreeEndsTheProgramsItStarted) {
  const ChildProgram child = StartReady(std::string("tree ") + kReady + " " + kLog);
  const ProcessId pid = child.pid();
  // The child has put the id of the program it started into the log by the time it signals ready.
  // An empty log would make stoi throw and fail the test.
  ProcessId grandchild = std::stoi(Log());
  ASSERT_TRUE(IsProcessAlive(grandchild));
  ASSERT_EQ(KillProcessTree(pid), Error::None);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // The end of the grandchild is given up to 10 seconds here; the next test demands it at once.
  while (IsProcessAlive(grandchild) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(IsProcessAlive(grandchild));
}

// The direct child honours the request at once; its own child ignores it and must still be gone
// when the kill returns.
TEST_F(ProcessTest, HardKillReachesADescendantThatIgnoresTheRequest) {
  const ChildProgram child = StartReady(std::string("tree ") + kReady + " " + kLog + " stubborn");
  const ProcessId pid = child.pid();
  ProcessId grandchild = std::stoi(Log());
  ASSERT_TRUE(IsProcessAlive(grandchild));
  ASSERT_EQ(KillProcessTree(pid, 200ms), Error::None);
  EXPECT_FALSE(IsProcessAlive(pid));
  EXPECT_FALSE(IsProcessAlive(grandchild));
  // Cleans up after a failed check, since a program that ignores the request would otherwise run
  // on after the test.
  if (IsProcessAlive(grandchild))
    ::kill(grandchild, SIGKILL);
}

// An exit-list procedure may remove a file that its own process still holds open (a copy cut
// short by the end), but never one that another program holds open.
TEST_F(ProcessTest, ExitListDeleteIsBlockedOnlyByOtherProgramsOpens) {
  constexpr const char* kHeld = "C:\\HELD.TMP";
  struct Case {
    bool openHere;
    const char* log;
    bool remains;
  };
  // When only the child has the file open, its second code is 0 and the file goes. When this
  // process holds it open as well, both codes are 32 and the file stays.
  for (const Case& c : {Case{false, "32 0", false}, Case{true, "32 32", true}}) {
    machine.writeFile(kLog, "");
    // Written anew for each case, because the first one ends with the file deleted.
    machine.writeFile(kHeld, "old");
    // Lives until the end of the round, so the open made below lasts for the child's whole run.
    File here;
    if (c.openHere) {
      ASSERT_EQ(here.open(kHeld, Access::Read, Share::DenyNone), Error::None);
    }
    ProgramResult result;
    ASSERT_EQ(RunProgram(kChild, std::string("deleteown ") + kHeld + " " + kLog, result),
              Error::None);
    EXPECT_EQ(result.result, 0);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(machine.exists(kHeld), c.remains);
  }
}

TEST_F(ProcessTest, ProgramEndsWhenItsPartnerIsGone) {
  ChildProgram partner;
  ASSERT_EQ(StartProgram(kChild, "wait", partner), Error::None);
  ChildProgram child =
      StartReady("partner " + std::to_string(partner.pid()) + " " + kReady + " " + kLog);
  // Kills only the partner; the child gets no request from here and must end on its own, which it
  // reports as abnormal.
  ASSERT_EQ(KillProcess(partner.pid()), Error::None);
  ProgramResult result;
  ASSERT_EQ(child.wait(20s, result), Error::None);
  EXPECT_TRUE(result.abnormal);
  EXPECT_EQ(Log(), "exit-list partner\n");
  // The partner is already gone, so a watch on its id is refused instead of waiting for an end
  // that has passed.
  EXPECT_EQ(WatchPartner(partner.pid()), Error::InvalidProcessId);
}

// A process forked from one that handles termination requests has none of its threads; it must
// still end on a request, even one that arrives at once.
TEST_F(ProcessTest, ForkedProcessEndsOnATerminationRequest) {
  { MustCompleteSection section; }  // this process now handles requests itself
  // The signal is sent right after the fork and may reach the child before it gets to pause.
  // Twenty rounds give that timing several chances to occur.
  for (int round = 0; round < 20; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;)
        pause();
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // The child must die of the signal itself; one that handled the request and exited normally
    // would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  }
}

// An exit-list procedure that deletes a file other threads open and close over and over: the
// file goes, and stays gone, however the kill falls between the opens and the closes.
TEST_F(ProcessTest, TheExitListDeletesAFileThatAnotherThreadIsOpening) {
  struct Opener {
    const char* what;
    Access access;
    Share share;
    Disposition disposition;
    int threads;
  };
  // The writer makes the file again on each open, so it could bring it back after the delete; it
  // works alone because its share mode shuts out other writers. The readers only open what exists,
  // but four of them can hold it at the same time.
  const Opener openers[] = {
      {"a writer that makes it", Access::Write, Share::DenyWrite, Disposition::CreateOrTruncate, 1},
      {"readers that share it", Access::Read, Share::DenyNone, Disposition::OpenExisting, 4},
  };
  constexpr const char* kOpened = "C:\\OPENED.DAT";
  for (const Opener& opener : openers) {
    for (int round = 0; round < 40; ++round) {
      // Carries the result of the delete from the dying child to the parent, which makes the
      // checks.
      int report[2];
      ASSERT_EQ(pipe(report), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(report[0]);
        // Registered before the file first appears, because its appearance is the parent's cue to
        // kill. The write end is captured by value for use when the process ends.
        AddExitListProcedure([out = report[1]](ExitReason) {
          const char rc = static_cast<char>(Code(DeleteFile(kOpened)));
          [[maybe_unused]] const ssize_t written = ::write(out, &rc, 1);
        });
        if (opener.disposition == Disposition::OpenExisting) {
          File made;  // made once the exit list is set, which is when the parent kills
          std::ignore =
              made.open(kOpened, Access::Write, Share::DenyNone, Disposition::CreateOrTruncate);
        }
        for (int t = 0; t < opener.threads; ++t) {
          // Each pass closes the file when the object leaves scope, so the kill can fall before,
          // during or after an open. The threads are detached since they loop until the process
          // dies.
          std::thread([opener] {
            for (;;) {
              File file;
              std::ignore = file.open(kOpened, opener.access, opener.share, opener.disposition);
            }
          }).detach();
        }
        for (;;)
          pause();
      }
      ::close(report[1]);
      while (!machine.exists(kOpened))
        std::this_thread::sleep_for(100us);
      // Shifts the kill from 0 to 900 microseconds after the file is seen, in steps of 100, and
      // runs through that range four times in 40 rounds; round 13 waits 300.
      std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 10)));
      kill(child, SIGTERM);
      int status = 0;
      waitpid(child, &status, 0);
      // Starts at a value other than 0, so a missing report cannot pass for a successful delete.
      char rc = -1;
      // The parent closed its own write end after the fork. If the child died without reporting,
      // the read therefore returns 0 instead of blocking.
      EXPECT_EQ(::read(report[0], &rc, 1), 1);
      ::close(report[0]);
      EXPECT_EQ(rc, 0) << opener.what << ", round " << round;
      EXPECT_FALSE(machine.exists(kOpened)) << opener.what << ", round " << round;
      // A file left by a failed round would end the next round's wait before its child had set up
      // the exit list.
      std::filesystem::remove(machine.hostPath(kOpened));
    }
  }
}

// The test program itself runs from a host folder outside the temporary machine, so it has a host
// path but none that the machine could name.
TEST_F(ProcessTest, OwnPathOutsideTheMachineIsNotATarvoPath) {
  EXPECT_TRUE(std::filesystem::exists(ProgramHostPath()));
  std::string path;
  EXPECT_EQ(ProgramPath(path), Error::FileNotFound);
}

}  // namespace
}  // namespace platform
