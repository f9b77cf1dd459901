// The window program's side of starting and ending processing programs: the table of started
// processing programs, StartProcessor and KillChildProcess.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/window_handle.h"
#include "shared/inst_block.h"

namespace installer::shared {

// The processing programs this window program started. Slots are reused first in, and the table
// grows beyond its first 100 slots rather than forgetting a program it started.
class ChildTable {
 public:
  static constexpr std::size_t kInitialSlots = 100;
  ChildTable() : slots_(kInitialSlots, 0) {}

  void Clear() { slots_.assign(kInitialSlots, 0); }
  void Add(platform::ProcessId pid);
  // Frees the first slot that holds the id; false when none does.
  bool Remove(platform::ProcessId pid);
  bool Contains(platform::ProcessId pid) const;
  std::vector<platform::ProcessId> Listed() const;

 private:
  std::vector<platform::ProcessId> slots_;  // 0 marks a free slot
};

enum class KillKind { ProcessTree, ProcessOnly };

// Shows a message of the window program (number, inserts, style); the window program hands in
// its message box here.
using ShowMessageFn = std::function<void(std::int32_t message, std::string_view insert1,
                                         std::string_view insert2, std::uint16_t style)>;

// What the window program keeps about its processing programs.
struct ProcessorControl {
  InstBlock block;
  std::string programDirectory;  // the window program's own directory, without final "\"
  ChildTable children;
  // The programs started, owned: one still running when it is dropped (or the control goes) is
  // killed, one that ended is reaped.
  std::vector<platform::ChildProgram> started;
  platform::ProcessId currentEngine = 0;  // every kill of "the engine" ends this one
  ShowMessageFn showMessage;              // may be empty (nothing shown)
};

// Hands an action to the engine: posts the start event to a ready engine, or starts a new
// processing program (a "ready" engine that is no longer alive is forgotten and replaced).
// 0, or the system's error code of the program start (the user has been told: message 163 for
// no memory, else 165).
std::uint16_t StartProcessor(ProcessorControl& control, platform::WindowHandle window,
                             std::int32_t action);

// Ends a process (with its descendants for KillKind::ProcessTree), frees its slot and waits for
// it. 0 ended (also when it had already ended); 303 unknown process id (the engine-ready flag is
// then cleared); otherwise the system's error code.
std::uint16_t KillChildProcess(ProcessorControl& control, KillKind kind, platform::ProcessId pid);

// At the window program's end: ends every process still listed (the process only).
void KillListedChildren(ProcessorControl& control);

}  // namespace installer::shared
