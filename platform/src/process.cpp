#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "named_object.h"
#include "platform/detail/unique_fd.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/path.h"
#include "process_internal.h"
#include "queue_internal.h"

extern char** environ;

namespace platform {

namespace {

using detail::UniqueFd;

constexpr const char* kResultChannelVariable = "TARVO_RESULT_FD";

// ---------------------------------------------------------------------------------------------
// Process-wide state. Deliberately never destroyed: the termination thread, session watchers and
// exit-time code may still use it while static objects are being torn down.

struct ChildRecord {
  UniqueFd resultFd;     // read end of the child's result channel
  bool watched = false;  // a thread of ours reaps it (a session watcher or a detached program's)
  std::uint64_t serial = 0;
};

struct ProcessState {
  std::mutex mutex;
  std::condition_variable changed;
  int mustCompleteDepth = 0;
  bool ending = false;  // the exit list has started (kill, partner gone or normal end)
  std::vector<ExitListProcedure> exitList;
  std::map<ProcessId, ChildRecord> children;
  std::map<SessionId, ProcessId> sessions;
  SessionId lastSession = 0;
  std::uint64_t lastChildSerial = 0;
  std::uint64_t partnerGeneration = 0;
  bool handling = false;  // the termination thread runs and SIGTERM is ours
  bool exitHookRegistered = false;
  UniqueFd wakeRead, wakeWrite;  // the signal handler wakes the termination thread
};

thread_local bool tOnEndingThread = false;
std::atomic<int> gPendingReason{static_cast<int>(ExitReason::Killed)};
std::atomic<int> gWakeWriteFd{-1};  // read by the signal handler
// Mirrors ProcessState::handling once it is set, so that sections, entered for every file an
// install places, need not take the lock only to learn that the handling is in place.
std::atomic<bool> gHandling{false};

// A process made by fork() (tests do this) has none of our threads: it starts afresh, with
// termination requests handled the host's way until it uses the facilities again.
void ForgetAfterFork();

// A termination request must not reach the new process before it has forgotten our handling
// of them: it is held back over the fork and arrives afterwards.
thread_local sigset_t tMaskBeforeFork;

void HoldTerminationRequests() {
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &terminate, &tMaskBeforeFork);
}

void BeforeFork();
void AfterForkInParent();
void AfterForkInChild();

ProcessState& State() {
  static auto* state = [] {
    auto* fresh = new ProcessState;
    ::pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
    return fresh;
  }();
  return *state;
}

void BeforeFork() {
  HoldTerminationRequests();
  State().mutex.lock();
}

void AfterForkInParent() {
  State().mutex.unlock();
  pthread_sigmask(SIG_SETMASK, &tMaskBeforeFork, nullptr);
}

void AfterForkInChild() {
  ForgetAfterFork();
  pthread_sigmask(SIG_SETMASK, &tMaskBeforeFork, nullptr);
}

void ForgetAfterFork() {
  ProcessState& state = State();
  state.mutex.unlock();
  if (state.handling)
    ::signal(SIGTERM, SIG_DFL);
  state.wakeRead.reset();
  state.wakeWrite.reset();
  gWakeWriteFd = -1;
  state.handling = false;
  gHandling.store(false, std::memory_order_release);
  state.mustCompleteDepth = 0;
  state.ending = false;
  state.exitList.clear();
  state.children.clear();
  state.sessions.clear();
  ++state.partnerGeneration;
  tOnEndingThread = false;
}

UniqueFd PidfdOpen(ProcessId pid) {
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// ---------------------------------------------------------------------------------------------
// Ending the process.

void RunExitList(ExitReason reason) {
  std::vector<ExitListProcedure> procedures;
  {
    std::lock_guard lock(State().mutex);
    procedures.swap(State().exitList);
  }
  for (auto it = procedures.rbegin(); it != procedures.rend(); ++it)
    (*it)(reason);
}

// Kills the process as a termination request would have, after its exit list ran.
[[noreturn]] void EndAsKilled() {
  ::signal(SIGTERM, SIG_DFL);
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
  ::kill(::getpid(), SIGTERM);
  for (;;)
    ::pause();
}

// Waits until no must-complete section is active, then claims the end. False when another thread
// already ends the process.
bool ClaimEnd(std::unique_lock<std::mutex>& lock) {
  ProcessState& state = State();
  state.changed.wait(lock, [&] { return state.ending || state.mustCompleteDepth == 0; });
  if (state.ending)
    return false;
  state.ending = true;
  return true;
}

void TerminationThread(int wakeFd) {
  ProcessState& state = State();
  for (;;) {
    char byte = 0;
    ssize_t got = ::read(wakeFd, &byte, 1);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return;
    {
      std::unique_lock lock(state.mutex);
      if (!ClaimEnd(lock))
        continue;  // a normal end is under way
    }
    tOnEndingThread = true;
    RunExitList(static_cast<ExitReason>(gPendingReason.load()));
    EndAsKilled();
  }
}

void OnTerminationRequest(int) {
  int savedErrno = errno;
  gPendingReason.store(static_cast<int>(ExitReason::Killed));
  [[maybe_unused]] ssize_t ignored = ::write(gWakeWriteFd.load(), "k", 1);
  errno = savedErrno;
}

void RunExitListAtNormalEnd() {
  {
    std::unique_lock lock(State().mutex);
    if (State().ending && !tOnEndingThread) {
      // A kill is being carried out on another thread; it ends the process.
      for (;;)
        State().changed.wait(lock);
    }
    if (State().ending)
      return;
    State().ending = true;
  }
  tOnEndingThread = true;
  RunExitList(ExitReason::NormalEnd);
}

// Termination requests are handled on a thread of our own, so that exit-list procedures run as
// ordinary code (never inside a signal handler) and wait for must-complete sections.
void EnsureTerminationHandling() {
  if (gHandling.load(std::memory_order_acquire))
    return;
  ProcessState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.handling)
    return;
  if (!detail::OpenPipe(state.wakeRead, state.wakeWrite))
    return;
  ::fcntl(state.wakeWrite.get(), F_SETFL, O_NONBLOCK);
  gWakeWriteFd = state.wakeWrite.get();
  std::thread(TerminationThread, state.wakeRead.get()).detach();
  struct sigaction action {};
  action.sa_handler = OnTerminationRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  if (!state.exitHookRegistered)
    std::atexit(RunExitListAtNormalEnd);
  state.exitHookRegistered = true;
  state.handling = true;
  gHandling.store(true, std::memory_order_release);
}

void RequestEnd(ExitReason reason) {
  EnsureTerminationHandling();
  gPendingReason.store(static_cast<int>(reason));
  [[maybe_unused]] ssize_t ignored = ::write(gWakeWriteFd.load(), "p", 1);
}

// ---------------------------------------------------------------------------------------------
// The result channel this program got from its starter: "<descriptor>.<starter's pid>". A value
// that a program did not get from its own starter (passed on by some other program) is ignored.

int OwnResultChannel() {
  static const int fd = [] {
    const char* value = std::getenv(kResultChannelVariable);
    if (value == nullptr)
      return -1;
    int channel = -1;
    long starter = 0;
    if (std::sscanf(value, "%d.%ld", &channel, &starter) != 2)
      return -1;
    if (channel < 0 || starter != static_cast<long>(::getppid()))
      return -1;
    struct stat info {};
    if (::fstat(channel, &info) != 0 || !S_ISFIFO(info.st_mode))
      return -1;
    ::fcntl(channel, F_SETFD, FD_CLOEXEC);  // never passed on to programs we start
    return channel;
  }();
  return fd;
}

int HostExitStatus(std::uint16_t result) {
  if (result == 0)
    return 0;
  return (result & 0xFF) != 0 ? (result & 0xFF) : 0xFF;
}

// ---------------------------------------------------------------------------------------------
// Starting programs.

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument)
        arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument)
    arguments.push_back(std::move(current));
  return arguments;
}

std::vector<std::string> ChildEnvironment(int resultWriteFd, std::string_view workingDirectory) {
  std::vector<std::string> environment;
  auto replaced = [](std::string_view entry) {
    for (std::string_view name : {"TARVO_ROOT=", "TARVO_CURDIRS=", "TARVO_RESULT_FD="})
      if (entry.substr(0, name.size()) == name)
        return true;
    return false;
  };
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (!replaced(*entry))
      environment.emplace_back(*entry);
  if (const MachineConfig* machine = CurrentMachine())
    environment.push_back("TARVO_ROOT=" + machine->root.string());
  environment.push_back("TARVO_CURDIRS=" +
                        (workingDirectory.empty()
                             ? SerializeCurrentDirectories()
                             : SerializeCurrentDirectoriesWith(workingDirectory)));
  environment.push_back(std::string(kResultChannelVariable) + "=" + std::to_string(resultWriteFd) +
                        "." + std::to_string(::getpid()));
  return environment;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The system knows no permission to run a file: a program that was written as any file is (copied,
// unpacked, received from a host) runs all the same. The host wants execute bits for it; they go
// where the file may be read. Where they cannot be set, the start is refused.
void GiveExecuteBits(const ResolvedPath& resolved, const struct stat& info) {
  const mode_t readable = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  const mode_t runnable = info.st_mode | (readable >> 2);
  if ((runnable & 07777) != (info.st_mode & 07777))
    std::ignore = ::chmod(resolved.hostPath.c_str(), runnable & 07777);  // else the start fails
}

Error FindProgram(std::string_view program, ResolvedPath& resolved, bool run) {
  if (Error e = ResolvePath(program, resolved); Failed(e))
    return e;
  struct stat info {};
  if (::stat(resolved.hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return Error::FileNotFound;
  if (run)
    GiveExecuteBits(resolved, info);
  return Error::None;
}

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnAttributes() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// The system's command processor, which reads a command file given as its first argument.
constexpr char kCommandProcessor[] = "/bin/sh";

struct SpawnedChild {
  ProcessId pid = 0;
  std::uint64_t serial = 0;
};

Error Spawn(std::string_view program, std::vector<std::string> argumentTexts, bool watched,
            SpawnedChild& spawned, SessionProgram kind = SessionProgram::Program,
            std::string_view workingDirectory = {}) {
  const bool commandFile = kind == SessionProgram::CommandFile;
  ResolvedPath resolved;
  if (Error e = FindProgram(program, resolved, !commandFile); Failed(e))
    return e;
  OwnResultChannel();  // mark our own channel close-on-exec before any child exists

  UniqueFd channelRead, channelWrite;
  if (!detail::OpenPipe(channelRead, channelWrite))
    return ErrorFromErrno(errno);
  ::fcntl(channelRead.get(), F_SETFL, O_NONBLOCK);

  if (commandFile)
    argumentTexts.insert(argumentTexts.begin(), resolved.hostPath.string());
  argumentTexts.insert(argumentTexts.begin(), commandFile ? "sh" : resolved.tarvoPath);
  std::vector<std::string> environmentTexts =
      ChildEnvironment(channelWrite.get(), workingDirectory);
  std::vector<char*> argv = PointersTo(argumentTexts);
  std::vector<char*> envp = PointersTo(environmentTexts);

  SpawnAttributes spawn;
  // Duplicating a descriptor onto itself clears its close-on-exec flag in the child only.
  posix_spawn_file_actions_adddup2(&spawn.actions, channelWrite.get(), channelWrite.get());
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&spawn.attributes, &signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
    sigaddset(&signals, signal);
  posix_spawnattr_setsigdefault(&spawn.attributes, &signals);
  posix_spawnattr_setpgroup(&spawn.attributes, 0);  // a group of its own: its tree
  posix_spawnattr_setflags(&spawn.attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  std::unique_lock lock(State().mutex);  // the child is known before anyone can wait for it
  int failed = ::posix_spawn(&child, commandFile ? kCommandProcessor : resolved.hostPath.c_str(),
                             &spawn.actions, &spawn.attributes, argv.data(), envp.data());
  channelWrite.reset();  // the child's copy alone keeps the channel open
  if (failed != 0) {
    if (failed == ENOENT)
      return Error::FileNotFound;
    if (failed == ENOEXEC || failed == ENOTDIR)
      return Error::BadExeFormat;
    return ErrorFromErrno(failed);
  }
  const std::uint64_t serial = ++State().lastChildSerial;
  State().children[child] = ChildRecord{std::move(channelRead), watched, serial};
  spawned = SpawnedChild{child, serial};
  return Error::None;
}

ProgramResult ResultOf(int status, int resultFd) {
  ProgramResult result;
  unsigned char bytes[2] = {0, 0};
  bool fullResult = resultFd >= 0 && ::read(resultFd, bytes, sizeof bytes) == 2;
  if (WIFSIGNALED(status)) {
    result.abnormal = true;
    result.result = kAbnormalEndResult;
  } else if (fullResult) {
    result.result = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  } else {
    result.result = static_cast<std::uint16_t>(WEXITSTATUS(status));
  }
  return result;
}

// Reaps a child (blocking) and forgets it.
ProgramResult Reap(ProcessId pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  UniqueFd resultFd;
  {
    std::lock_guard lock(State().mutex);
    auto found = State().children.find(pid);
    if (found != State().children.end()) {
      resultFd = std::move(found->second.resultFd);
      State().children.erase(found);
    }
  }
  return ResultOf(status, resultFd.get());
}

// Waits until the process has ended (a child: until it can be reaped), at most `timeout`
// (none: no limit). False on time-out.
bool WaitForEnd(ProcessId pid, const std::chrono::milliseconds* timeout) {
  auto deadline = std::chrono::steady_clock::now() +
                  (timeout != nullptr ? *timeout : std::chrono::milliseconds(0));
  const UniqueFd pidfd = PidfdOpen(pid);
  for (;;) {
    if (!IsProcessAlive(pid))
      break;
    int waitMs = 10;
    if (timeout != nullptr) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return false;
      waitMs = static_cast<int>(std::min<long long>(left.count(), 100));
    }
    if (pidfd.valid()) {
      pollfd ended{pidfd.get(), POLLIN, 0};
      ::poll(&ended, 1, timeout != nullptr ? waitMs : 100);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 10)));
    }
  }
  return true;
}

bool IsWaitableChild(ProcessId pid) {
  std::lock_guard lock(State().mutex);
  auto found = State().children.find(pid);
  return found != State().children.end() && !found->second.watched;
}

bool IsChild(ProcessId pid) {
  std::lock_guard lock(State().mutex);
  return State().children.count(pid) != 0;
}

// True while the child of that start is not reaped and no thread of ours reaps it.
bool IsWaitableStart(ProcessId pid, std::uint64_t serial) {
  std::lock_guard lock(State().mutex);
  auto found = State().children.find(pid);
  return found != State().children.end() && !found->second.watched &&
         found->second.serial == serial;
}

void WatchSession(SessionId session, ProcessId pid, std::string queueName) {
  ProgramResult result = Reap(pid);
  // The notice is on the queue before the session is gone: a reader that sees the session gone
  // and finds its queue empty may take that as an end without a notice.
  // Looked up now: the queue's owner may have made it anew since the session started.
  std::string address;
  if (!Failed(detail::QueueSocketAddress(queueName, address))) {
    auto element = detail::EncodeTerminationNotice(TerminationNotice{session, result.result});
    std::ignore = detail::SendRecord(address, element.data(), element.size(),
                                     std::chrono::seconds(5));  // refused: nobody waits for it
  }
  std::lock_guard lock(State().mutex);
  State().sessions.erase(session);
  State().changed.notify_all();  // an owner settling the session waits for this
}

// A small file of /proc; empty when the process went away meanwhile (reads then fail with ESRCH,
// which file streams would turn into an exception).
std::string ReadProcFile(const std::filesystem::path& path) {
  std::string text;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid())
    return text;
  char buffer[1024];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// The parent of every process of the host, read from /proc.
std::map<ProcessId, ProcessId> ParentsOfAllProcesses() {
  std::map<ProcessId, ProcessId> parents;
  std::error_code ec;
  // Processes come and go while we look: iterate without exceptions.
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string text = ReadProcFile(entry.path() / "stat");
    auto close = text.rfind(')');
    if (close == std::string::npos)
      continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2)
      parents[std::stoi(name)] = parent;
  }
  return parents;
}

// `pid` and every process descended from it. Programs started in turn lead groups of their own,
// so the tree is found through the parent links, taken before anything is ended (an orphan would
// lose its link).
std::vector<ProcessId> ProcessTree(ProcessId pid) {
  std::map<ProcessId, std::vector<ProcessId>> children;
  for (const auto& [child, parent] : ParentsOfAllProcesses())
    children[parent].push_back(child);
  std::vector<ProcessId> tree{pid};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (ProcessId child : children[tree[i]])
      tree.push_back(child);
  return tree;
}

// The processes a kill ends, each held by a process descriptor where the host gives one, so that
// an id that a process which ended meanwhile left to a new one is never signalled.
class KillTargets {
 public:
  explicit KillTargets(const std::vector<ProcessId>& pids) {
    for (ProcessId pid : pids) {
      UniqueFd pidfd = PidfdOpen(pid);
      if (pidfd.valid() || errno != ESRCH)
        members_.push_back(Member{pid, std::move(pidfd)});
    }
  }
  KillTargets(const KillTargets&) = delete;
  KillTargets& operator=(const KillTargets&) = delete;

  void signal(int number) const {
    for (const Member& member : members_) {
      if (!member.pidfd.valid())
        ::kill(member.pid, number);
      else
        ::syscall(SYS_pidfd_send_signal, member.pidfd.get(), number, nullptr, 0);
    }
  }

  // Waits until every one has ended, at most `timeout` (none: no limit). False on time-out.
  bool waitForAll(const std::chrono::milliseconds* timeout) const {
    const auto deadline = std::chrono::steady_clock::now() +
                          (timeout != nullptr ? *timeout : std::chrono::milliseconds(0));
    for (;;) {
      std::vector<pollfd> living;
      bool unwatchable = false;
      for (const Member& member : members_) {
        if (!Lives(member))
          continue;
        if (member.pidfd.valid())
          living.push_back(pollfd{member.pidfd.get(), POLLIN, 0});
        else
          unwatchable = true;
      }
      if (living.empty() && !unwatchable)
        return true;
      int waitMs = unwatchable ? 10 : 100;
      if (timeout != nullptr) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
          return false;
        waitMs = static_cast<int>(std::min<long long>(left.count(), waitMs));
      }
      if (living.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      else
        ::poll(living.data(), living.size(), waitMs);
    }
  }

 private:
  struct Member {
    ProcessId pid = 0;
    UniqueFd pidfd;  // none where the host gives no process descriptors
  };

  // A process descriptor becomes readable when its process has ended, reaped or not.
  static bool Lives(const Member& member) {
    if (!member.pidfd.valid())
      return IsProcessAlive(member.pid);
    pollfd ended{member.pidfd.get(), POLLIN, 0};
    return ::poll(&ended, 1, 0) == 0;
  }

  std::vector<Member> members_;
};

// The hard kill after the time-out reaches every process of the tree, not only `pid`: a program
// that ignores the request may live on below one that honoured it.
Error Kill(ProcessId pid, bool wholeTree, std::chrono::milliseconds timeout) {
  if (pid <= 0 || !IsProcessAlive(pid)) {
    if (pid > 0 && IsWaitableChild(pid)) {
      Reap(pid);
      return Error::None;
    }
    return Error::InvalidProcessId;
  }
  const KillTargets targets(wholeTree ? ProcessTree(pid) : std::vector<ProcessId>{pid});
  auto send = [&](int signal) {
    if (wholeTree)
      ::kill(-pid, signal);  // its group, when it leads one
    targets.signal(signal);
  };
  send(SIGTERM);
  if (!targets.waitForAll(&timeout)) {
    send(SIGKILL);
    targets.waitForAll(nullptr);
  }
  if (IsWaitableChild(pid))
    Reap(pid);
  return Error::None;
}

bool IsZombie(ProcessId pid) {
  std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace

// -----------------------------------------------------------------------------------------------

bool detail::OnEndingThread() {
  return tOnEndingThread;
}

detail::OpeningFile::OpeningFile() {
  ProcessState& state = State();
  std::unique_lock lock(state.mutex);
  if (!state.handling || tOnEndingThread)
    return;
  if (state.ending) {
    for (;;)
      state.changed.wait(lock);
  }
  ++state.mustCompleteDepth;
  counted_ = true;
}

detail::OpeningFile::~OpeningFile() {
  if (!counted_)
    return;
  std::lock_guard lock(State().mutex);
  if (--State().mustCompleteDepth == 0)
    State().changed.notify_all();
}

Error StartProgram(std::string_view program, std::string_view arguments, ChildProgram& started) {
  started.settle();
  SpawnedChild spawned;
  if (Error e = Spawn(program, SplitArguments(arguments), false, spawned); Failed(e))
    return e;
  started.pid_ = spawned.pid;
  started.serial_ = spawned.serial;
  return Error::None;
}

Error StartProgram(std::string_view program, std::span<const std::string> arguments,
                   ChildProgram& started) {
  started.settle();
  SpawnedChild spawned;
  if (Error e = Spawn(program, {arguments.begin(), arguments.end()}, false, spawned); Failed(e))
    return e;
  started.pid_ = spawned.pid;
  started.serial_ = spawned.serial;
  return Error::None;
}

Error RunProgram(std::string_view program, std::string_view arguments, ProgramResult& result) {
  SpawnedChild spawned;
  if (Error e = Spawn(program, SplitArguments(arguments), false, spawned); Failed(e))
    return e;
  result = Reap(spawned.pid);
  return Error::None;
}

Error RunProgram(std::string_view program, std::span<const std::string> arguments,
                 ProgramResult& result) {
  SpawnedChild spawned;
  if (Error e = Spawn(program, {arguments.begin(), arguments.end()}, false, spawned); Failed(e))
    return e;
  result = Reap(spawned.pid);
  return Error::None;
}

ChildProgram::~ChildProgram() {
  settle();
}

ChildProgram::ChildProgram(ChildProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), serial_(std::exchange(other.serial_, 0)) {}

ChildProgram& ChildProgram::operator=(ChildProgram&& other) noexcept {
  if (this != &other) {
    settle();
    pid_ = std::exchange(other.pid_, 0);
    serial_ = std::exchange(other.serial_, 0);
  }
  return *this;
}

bool ChildProgram::owned() const {
  return pid_ != 0 && IsWaitableStart(pid_, serial_);
}

void ChildProgram::forget() {
  pid_ = 0;
  serial_ = 0;
}

Error ChildProgram::wait(ProgramResult& result) {
  if (!owned())
    return Error::InvalidProcessId;
  result = Reap(pid_);
  forget();
  return Error::None;
}

Error ChildProgram::wait(std::chrono::milliseconds timeout, ProgramResult& result) {
  if (!owned())
    return Error::InvalidProcessId;
  if (!WaitForEnd(pid_, &timeout))
    return Error::Timeout;
  result = Reap(pid_);
  forget();
  return Error::None;
}

// Nobody waits for a detached program: a thread of ours reaps it when it ends, so that it leaves
// no dead entry in the host's process table.
void ChildProgram::detach() {
  if (pid_ != 0) {
    bool handedOver = false;
    {
      std::lock_guard lock(State().mutex);
      auto found = State().children.find(pid_);
      if (found != State().children.end() && found->second.serial == serial_ &&
          !found->second.watched) {
        found->second.watched = true;
        handedOver = true;
      }
    }
    if (handedOver)
      std::thread([pid = pid_] { Reap(pid); }).detach();
  }
  forget();
}

// A program that was reaped meanwhile (waited for, or killed through its id) is no child of ours
// any more, and its id may be another process's by now: only this start's unreaped child is
// killed. A kill of a program that already ended only reaps it.
void ChildProgram::settle() {
  if (owned())
    BestEffort(KillProcessTree(pid_));  // InvalidProcessId: it was reaped meanwhile
  forget();
}

Error StartChildSession(const ChildSessionOptions& options, ChildSession& child) {
  child.settle();
  std::string address;
  if (Error e = detail::QueueSocketAddress(options.terminationQueue, address); Failed(e))
    return e;
  if (Error e = detail::ProbeRecordSocket(address); Failed(e))
    return e;

  SpawnedChild spawned;
  if (Error e = Spawn(options.program, {options.arguments.begin(), options.arguments.end()}, true,
                      spawned, options.kind, options.workingDirectory);
      Failed(e))
    return e;
  const ProcessId pid = spawned.pid;
  SessionId session = 0;
  {
    std::lock_guard lock(State().mutex);
    ProcessState& state = State();
    do {
      ++state.lastSession;
    } while (state.lastSession == 0 || state.sessions.count(state.lastSession) != 0);
    session = state.lastSession;
    state.sessions[session] = pid;
  }
  std::thread(WatchSession, session, pid, std::string(options.terminationQueue)).detach();
  child.id_ = session;
  child.pid_ = pid;
  return Error::None;
}

ChildSession::~ChildSession() {
  settle();
}

ChildSession::ChildSession(ChildSession&& other) noexcept
    : id_(std::exchange(other.id_, 0)), pid_(std::exchange(other.pid_, 0)) {}

ChildSession& ChildSession::operator=(ChildSession&& other) noexcept {
  if (this != &other) {
    settle();
    id_ = std::exchange(other.id_, 0);
    pid_ = std::exchange(other.pid_, 0);
  }
  return *this;
}

void ChildSession::detach() {
  id_ = 0;
  pid_ = 0;
}

// The session's watcher reaps the program and reports its end; the owner only makes the end come
// and waits for the report. A program the watcher has reaped is no child of ours any more, and
// its id may be another process's by now: only an unreaped one is killed.
void ChildSession::settle() {
  if (id_ == 0)
    return;
  if (SessionExists(id_) && IsChild(pid_))
    BestEffort(KillProcessTree(pid_));  // InvalidProcessId: it ended meanwhile
  std::unique_lock lock(State().mutex);
  State().changed.wait(lock, [&] { return State().sessions.count(id_) == 0; });
  detach();
}

bool SessionExists(SessionId session) {
  std::lock_guard lock(State().mutex);
  return State().sessions.count(session) != 0;
}

bool IsProcessAlive(ProcessId pid) {
  if (pid <= 0)
    return false;
  if (IsChild(pid)) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
      return false;
    return info.si_pid != pid;
  }
  if (::kill(pid, 0) != 0 && errno != EPERM)
    return false;
  return !IsZombie(pid);
}

Error KillProcessTree(ProcessId pid, std::chrono::milliseconds timeout) {
  return Kill(pid, true, timeout);
}

Error KillProcess(ProcessId pid, std::chrono::milliseconds timeout) {
  return Kill(pid, false, timeout);
}

void ExitProgram(std::uint16_t result) {
  if (int channel = OwnResultChannel(); channel >= 0) {
    unsigned char bytes[2] = {static_cast<unsigned char>(result & 0xFF),
                              static_cast<unsigned char>(result >> 8)};
    [[maybe_unused]] ssize_t ignored = ::write(channel, bytes, sizeof bytes);
  }
  bool handling = false;
  {
    std::lock_guard lock(State().mutex);
    handling = State().handling;
  }
  // Run the exit list here, before static objects are torn down; the exit-time hook then finds
  // it done.
  if (handling)
    RunExitListAtNormalEnd();
  std::exit(HostExitStatus(result));
}

void AddExitListProcedure(ExitListProcedure procedure) {
  EnsureTerminationHandling();
  std::lock_guard lock(State().mutex);
  State().exitList.push_back(std::move(procedure));
}

MustCompleteSection::MustCompleteSection() {
  EnsureTerminationHandling();
  std::unique_lock lock(State().mutex);
  if (State().ending && !tOnEndingThread) {
    // The process is ending on another thread: this thread must not start new work.
    for (;;)
      State().changed.wait(lock);
  }
  ++State().mustCompleteDepth;
}

MustCompleteSection::~MustCompleteSection() {
  std::lock_guard lock(State().mutex);
  if (--State().mustCompleteDepth == 0)
    State().changed.notify_all();
}

Error WatchPartner(ProcessId partner) {
  if (!IsProcessAlive(partner))
    return Error::InvalidProcessId;
  EnsureTerminationHandling();
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(State().mutex);
    generation = ++State().partnerGeneration;
  }
  std::thread([partner, generation] {
    const UniqueFd pidfd = PidfdOpen(partner);
    for (;;) {
      {
        std::lock_guard lock(State().mutex);
        if (State().partnerGeneration != generation)
          break;  // replaced
      }
      if (!IsProcessAlive(partner)) {
        RequestEnd(ExitReason::PartnerGone);
        break;
      }
      if (pidfd.valid()) {
        pollfd ended{pidfd.get(), POLLIN, 0};
        ::poll(&ended, 1, 200);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }).detach();
  return Error::None;
}

std::filesystem::path ProgramHostPath() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

Error ProgramPath(std::string& tarvoPath) {
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr)
    return MachineError();
  std::error_code ec;
  std::filesystem::path program = std::filesystem::weakly_canonical(ProgramHostPath(), ec);
  for (const DriveConfig& drive : machine->drives) {
    std::filesystem::path folder = std::filesystem::weakly_canonical(drive.folder, ec);
    std::filesystem::path relative = program.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..")
      continue;
    tarvoPath = std::string(1, drive.letter) + ":";
    for (const auto& part : relative)
      tarvoPath += "\\" + nls::FromUtf8(part.string());
    return Error::None;
  }
  return Error::FileNotFound;
}

Error ProgramDirectory(std::string& tarvoDirectory) {
  std::string path;
  if (Error e = ProgramPath(path); Failed(e))
    return e;
  auto slash = path.rfind('\\');
  tarvoDirectory = path.substr(0, slash);
  if (tarvoDirectory.size() == 2)
    tarvoDirectory += '\\';  // "C:\" for the root
  return Error::None;
}

}  // namespace platform
