// The processing program: its entry, its exit-list procedure and the action loop.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/event_semaphore.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "shared/component_block.h"
#include "shared/engine_protocol.h"
#include "shared/inst_block.h"

namespace installer::engine {

// Process-wide state of the engine; everything else lives in the installer block.
struct EngineState {
  std::string programDirectory;  // with a trailing backslash
  std::string prefix;
  platform::DynamicLibrary exitLibrary;
  platform::DynamicLibrary backupLibrary;
  platform::SharedMemory instMemory;
  platform::SharedMemory componentMemory;
  platform::EventSemaphore startEvent;
  platform::EventSemaphore answerEvent;
  shared::InstBlock block;
  shared::ComponentBlock components;
};

// One entry of the action dispatch table. Actions whose code is not built yet stay empty and are
// logged as not available.
using ActionHandler = void (*)(EngineState& engine);
std::array<ActionHandler, shared::kActionCount>& ActionTable();

// Runs the action whose code stands in the installer block; codes outside the table do nothing.
void RunAction(EngineState& engine, std::int32_t code);

// The program's entry: attaches to the window program's shared objects and loops for ever.
// Ends the process with exit code 1 when the shared objects cannot be opened.
int EngineMain(int argc, char** argv);

// The exit-list procedure: deletes the partly transferred file that this engine put in the
// installer block.
void EngineExitHandler(platform::ExitReason reason);

// A line to the engine's log.
void EngineLog(std::string_view text);

}  // namespace installer::engine
