/*
 * Starts, wakes and ends the engine program and keeps track of the child programs. StartProcessor
 * prefers to wake a waiting engine through its start event and starts a new one when that is not
 * possible. A started program is recorded in three places of the control: the table of ids, the
 * list of owners and the current engine. Code that ends a program has to keep these in step, as
 * Forget and KillChildProcess do.
 */
#include "shared/process_table.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "foundation/product_prefix.h"
#include "platform/event_semaphore.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"

using namespace installer::foundation;

namespace installer::shared {
namespace {

using platform::Code;
using platform::Error;

Error PostStartEvent(const InstBlock& block) {
  platform::EventSemaphore start;
  Error e = start.open(block.startEvent());
  if (!Failed(e))
    e = start.post();
  return e;
}

// Drops the owner of a program that was just ended through its id.
void DropOwner(ProcessorControl& control, platform::ProcessId pid) {
  std::erase_if(control.started,
                [pid](const platform::ChildProgram& program) { return program.pid() == pid; });
}

void Forget(ProcessorControl& control, platform::ProcessId pid) {
  control.children.Remove(pid);
  DropOwner(control, pid);
  if (control.currentEngine == pid)
    control.currentEngine = 0;
}

}  // namespace

// Zero marks a free slot, and the first one is reused before the table grows: adding 12 to 7, 0, 9
// gives 7, 12, 9.
void ChildTable::Add(platform::ProcessId pid) {
  auto free = std::find(slots_.begin(), slots_.end(), 0);
  if (free != slots_.end()) {
    *free = pid;
  } else {
    slots_.push_back(pid);
  }
}

bool ChildTable::Remove(platform::ProcessId pid) {
  auto slot = std::find(slots_.begin(), slots_.end(), pid);
  // Zero must be refused here, since the search would find a free slot and report a removal.
  if (pid == 0 || slot == slots_.end())
    return false;
  *slot = 0;
  return true;
}

bool ChildTable::Contains(platform::ProcessId pid) const {
  return pid != 0 && std::find(slots_.begin(), slots_.end(), pid) != slots_.end();
}

std::vector<platform::ProcessId> ChildTable::Listed() const {
  std::vector<platform::ProcessId> listed;
  std::copy_if(slots_.begin(), slots_.end(), std::back_inserter(listed),
               [](platform::ProcessId pid) { return pid != 0; });
  return listed;
}

std::uint16_t StartProcessor(ProcessorControl& control, platform::WindowHandle /*window*/,
                             std::int32_t action) {
  const InstBlock& block = control.block;
  const std::string program =
      control.programDirectory + "\\" + ProcessorProgramName(GetProductPrefix());
  block.setErrorCount(0);
  // Neither the event nor the start call carries the action, so it has to be in the block before
  // either of them.
  block.setActionCode(action);

  if (block.engineReady() != 0) {
    // An engine that died without the window program noticing would never wake up again.
    const platform::ProcessId engine = control.currentEngine;
    // With no engine id recorded there is nothing to check, and posting the event decides alone.
    const bool alive = engine == 0 || platform::IsProcessAlive(engine);
    if (alive && !Failed(PostStartEvent(block)))
      return 0;
    if (engine != 0) {
      // Reaps it; one already gone is forgotten all the same.
      std::ignore = platform::KillProcessTree(engine);
      Forget(control, engine);
    }
    // Otherwise the next call would try to wake the engine just given up instead of starting one.
    block.setEngineReady(0);
  }

  platform::ChildProgram started;
  const Error e = platform::StartProgram(program, "", started);
  if (Failed(e)) {
    if (control.showMessage) {
      if (e == Error::NotEnoughMemory) {
        control.showMessage(kMessageNoMemory, "", "", STYLE_CANCEL_ERROR_HELP);
      } else {
        control.showMessage(kMessageCannotStart, program, std::to_string(Code(e)),
                            STYLE_CANCEL_ERROR_HELP);
      }
    }
    return Code(e);
  }
  // The id is read before the move below hands the program over to the list of owners.
  control.currentEngine = started.pid();
  control.children.Add(started.pid());
  control.started.push_back(std::move(started));
  return 0;
}

std::uint16_t KillChildProcess(ProcessorControl& control, KillKind kind, platform::ProcessId pid) {
  Error e = Error::InvalidProcessId;  // 0 or a negative id would name process groups
  if (pid > 0) {
    e = kind == KillKind::ProcessTree ? platform::KillProcessTree(pid) : platform::KillProcess(pid);
  }
  control.children.Remove(pid);
  DropOwner(control, pid);
  if (e == Error::InvalidProcessId)
    control.block.setEngineReady(0);
  // After any other error the process may still be running, so it stays the current engine.
  if ((!Failed(e) || e == Error::InvalidProcessId) && control.currentEngine == pid) {
    control.currentEngine = 0;
  }
  return Code(e);
}

void KillListedChildren(ProcessorControl& control) {
  // Listed returns a copy, so KillChildProcess can clear slots in the table during the loop.
  for (platform::ProcessId pid : control.children.Listed()) {
    (void)KillChildProcess(control, KillKind::ProcessOnly, pid);
  }
}

}  // namespace installer::shared
