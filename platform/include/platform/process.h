// Processes: starting Tarvo programs, their 16-bit results, child sessions reported on a
// termination queue, killing a process tree, must-complete sections, exit-list procedures, the
// running program's own path and the watch on a partner process.
//
// Results. A Tarvo program's result is 16 bits. A program started through this layer gets a side
// channel (a pipe named in the environment variable TARVO_RESULT_FD) on which ExitProgram leaves
// the full result, so the starter sees all 16 bits. The host exit status is 0 only for result 0
// (otherwise the low byte, or 255 when the low byte is 0), so a Linux caller still tells success
// from failure. A program that returns from main instead of calling ExitProgram is seen with its
// host exit status.
//
// Inheritance. A started program gets the starter's environment plus TARVO_ROOT (the machine),
// TARVO_CURDIRS (current drive and directories) and its own TARVO_RESULT_FD. It runs in a process
// group of its own, apart from its starter.
//
// Ending. A kill is a termination request (SIGTERM) to the process and its tree. A process that has
// registered an exit-list procedure or entered a must-complete section handles the request on a
// thread of its own: it waits until no must-complete section is active, runs the exit list, and
// then ends as killed. The exit list also runs at a normal end (return from main, std::exit,
// ExitProgram), once. The killer waits, and kills hard only after a time-out. A process made by
// fork() starts without this handling and without its parent's exit list.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

using ProcessId = std::int32_t;  // the host process id
using SessionId = std::uint16_t;

struct ProgramResult {
  std::uint16_t result = 0;
  bool abnormal = false;  // ended by a signal (killed or crashed); then `result` is 0xFFFF
};

// Result reported for a program that ended abnormally.
constexpr std::uint16_t kAbnormalEndResult = 0xFFFF;

// `program` is a Tarvo path (resolved with ResolvePath; the current drive and directory apply).
// `arguments` is the command line after the program name; it is split into arguments at blanks,
// and a part in double quotes is kept together (the quotes are dropped).
// Errors: the path's error; FileNotFound when the program does not exist; BadExeFormat when it
// cannot be started.

// A program started with StartProgram, owned by its starter. An owner that goes settles the
// program: one that ended is reaped, one still running is killed with its tree (KillProcessTree)
// and reaped. A program that was waited for, or killed and reaped through its id, is left alone;
// so is a detached one, which runs on on its own and is reaped in the background when it ends.
class ChildProgram {
 public:
  ChildProgram() = default;
  ~ChildProgram();
  ChildProgram(ChildProgram&& other) noexcept;
  ChildProgram& operator=(ChildProgram&& other) noexcept;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // 0 when no program is owned (never started, moved from, waited for or detached).
  ProcessId pid() const { return pid_; }

  // Waits for the program's end. InvalidProcessId when no program is owned or it was already
  // reaped (by a kill through its id).
  Error wait(ProgramResult& result);
  // As above, giving up with Timeout after `timeout` (the program stays owned).
  Error wait(std::chrono::milliseconds timeout, ProgramResult& result);

  // Gives the program up without settling it.
  void detach();

 private:
  friend Error StartProgram(std::string_view program, std::string_view arguments,
                            ChildProgram& started);
  friend Error StartProgram(std::string_view program, std::span<const std::string> arguments,
                            ChildProgram& started);
  void settle();
  bool owned() const;
  void forget();

  ProcessId pid_ = 0;
  std::uint64_t serial_ = 0;  // tells this start from a later child that reuses the id
};

// Starts a program and returns at once; `started` (settled first if it owned one) owns it.
Error StartProgram(std::string_view program, std::string_view arguments, ChildProgram& started);

// Starts a program and waits for its end.
Error RunProgram(std::string_view program, std::string_view arguments, ProgramResult& result);

// The same two with the arguments one by one: each reaches the program as it is, one argument
// whatever blanks or quotes it holds (an empty one too). Nothing is split and no shell is asked.
Error StartProgram(std::string_view program, std::span<const std::string> arguments,
                   ChildProgram& started);
Error RunProgram(std::string_view program, std::span<const std::string> arguments,
                 ProgramResult& result);

// What a child session runs: the program itself, or a command file that the system's command
// processor (/bin/sh) reads, given the file's path and then the arguments.
enum class SessionProgram : std::uint8_t { Program, CommandFile };

// How a child session is started. Each argument reaches the program (or the command file) as it
// is; nothing is split and no command line is composed. A `workingDirectory` ("X:\DIR", a full
// Tarvo path) becomes the child's current drive and directory, while the starter's stay as they
// are; empty: the child inherits the starter's. `terminationQueue` names a queue that the caller
// created beforehand (see named_queue.h).
struct ChildSessionOptions {
  std::string_view program;
  std::span<const std::string> arguments;
  SessionProgram kind = SessionProgram::Program;
  std::string_view workingDirectory;
  std::string_view terminationQueue;
};

// A child session and its program, owned by the starter. When the program ends, a
// TerminationNotice (session id, 16-bit result; kAbnormalEndResult when it ended abnormally) is
// written to the termination queue, whatever becomes of the owner. An owner that goes settles
// the session: a program still running is killed with its tree (KillProcessTree), and the owner
// returns once the program is reaped and its notice is on the queue. A detached session is left
// running on its own; its end is still reaped and reported.
class ChildSession {
 public:
  ChildSession() = default;
  ~ChildSession();
  ChildSession(ChildSession&& other) noexcept;
  ChildSession& operator=(ChildSession&& other) noexcept;
  ChildSession(const ChildSession&) = delete;
  ChildSession& operator=(const ChildSession&) = delete;

  // 0 when no session is owned (never started, moved from or detached).
  SessionId id() const { return id_; }
  ProcessId pid() const { return pid_; }

  // Gives the session up without settling it.
  void detach();

 private:
  friend Error StartChildSession(const ChildSessionOptions& options, ChildSession& child);
  void settle();

  SessionId id_ = 0;
  ProcessId pid_ = 0;
};

// Starts a program as a child session; `child` (settled first if it owned one) owns it.
Error StartChildSession(const ChildSessionOptions& options, ChildSession& child);

// True while the session's program has not ended.
bool SessionExists(SessionId session);

// True while the process lives (a child of this process that ended but was not yet waited for
// counts as ended).
bool IsProcessAlive(ProcessId pid);

constexpr std::chrono::milliseconds kDefaultKillTimeout{30000};

// Sends a termination request to `pid`, its process group and every process descended from it,
// waits for all of them to end, kills them all hard when any still lives after `timeout`, and
// reaps `pid` when it is a child of this process. InvalidProcessId when there is no such process.
Error KillProcessTree(ProcessId pid, std::chrono::milliseconds timeout = kDefaultKillTimeout);
// Kills the process alone (not its group), with the same waiting and time-out.
Error KillProcess(ProcessId pid, std::chrono::milliseconds timeout = kDefaultKillTimeout);

// Ends the running program with a 16-bit result: runs the exit list, leaves the full result on
// the side channel and exits with the host status described above.
[[noreturn]] void ExitProgram(std::uint16_t result);

enum class ExitReason {
  NormalEnd,    // return from main, std::exit or ExitProgram
  Killed,       // a termination request
  PartnerGone,  // the partner process of WatchPartner ended
};

// Exit-list procedures run once, last added first, on the thread that ends the process. A
// procedure must not depend on objects that may be gone when the process ends: after a return from
// main or std::exit the list runs from an exit-time hook, when static objects made after the first
// procedure was added are already destroyed (ExitProgram runs it before anything is torn down).
using ExitListProcedure = std::function<void(ExitReason)>;
void AddExitListProcedure(ExitListProcedure procedure);

// While any MustCompleteSection object lives in the process (on any thread), a termination
// request is deferred, never refused: it takes effect when the last section ends. Sections nest.
// Exit-list procedures may use sections too.
class MustCompleteSection {
 public:
  MustCompleteSection();
  ~MustCompleteSection();
  MustCompleteSection(const MustCompleteSection&) = delete;
  MustCompleteSection& operator=(const MustCompleteSection&) = delete;
};

// Ends this program (as a kill would: deferred by must-complete sections, exit list run with
// ExitReason::PartnerGone) once the process `partner` has ended. One partner per program; a later
// call replaces the earlier one. InvalidProcessId when `partner` is not alive now.
Error WatchPartner(ProcessId partner);

// The running program's own path: the host path of its executable, and its Tarvo path (FileNotFound
// when the executable lies outside every drive of the machine).
std::filesystem::path ProgramHostPath();
Error ProgramPath(std::string& tarvoPath);
// The Tarvo directory of the running program, without a final backslash ("C:\TRV\INSTALL"; a
// drive's root is "C:\").
Error ProgramDirectory(std::string& tarvoDirectory);

}  // namespace platform
