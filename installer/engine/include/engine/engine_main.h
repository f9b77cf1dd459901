// The processing program: its entry, its exit-list procedure and the action loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/action_run.h"
#include "engine/dmi_registration.h"
#include "engine/edited_files.h"
#include "engine/transfer_file.h"
#include "language/package_context.h"
#include "platform/dynamic_library.h"
#include "platform/event_semaphore.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "shared/component_block.h"
#include "shared/engine_protocol.h"
#include "shared/exit_library.h"
#include "shared/inst_block.h"
#include "shared/request_block.h"

namespace installer::engine {

struct EngineState;

// One entry of the action dispatch table. Actions whose code is not built yet stay empty and are
// logged as not available.
using ActionHandler = void (*)(EngineState& engine);
using ActionHandlers = std::array<ActionHandler, shared::kActionCount>;

// The engine's own handlers by action code, built once.
const ActionHandlers& ActionTable();

// What the reading actions keep from one action to the next.
struct ReadingState {
  // Over the installer block's first 6,921 bytes, with the statement list of the last read;
  // made on first use (see LoadedPackage).
  std::optional<language::PackageContext> package;
  const std::byte* packageBytes = nullptr;  // where `package` was made over
  // 1 from the start of a package fetch until the product's MIF file is fetched.
  std::int32_t mifFlag = 0;
  // The package files read in package mode; the install driver copies and empties it.
  std::vector<std::string> packageFiles;
};

// Process-wide state of the engine: the one EngineState lives in EngineMain and is handed to
// every action; the functions below the actions get the piece they need as a parameter.
// Everything else lives in the installer block. EngineMain never returns, so its EngineState
// lives as long as the process: the exit-list procedure holds on to `transfer` and may read it
// from whichever thread ends the process.
struct EngineState {
  std::string programDirectory;  // with a trailing backslash
  std::string prefix;
  platform::DynamicLibrary backupLibrary;
  platform::SharedMemory instMemory;
  platform::SharedMemory componentMemory;
  platform::EventSemaphore startEvent;
  platform::EventSemaphore answerEvent;
  shared::InstBlock block;
  shared::ComponentBlock components;
  // What RunAction dispatches through; a test may put its own handlers here.
  ActionHandlers actions = ActionTable();
  ReadingState reading;
  EditingState editing;
  DmiBinding dmi;
  shared::QuestionState questions;
  TransferState transfer;
  PlacementState placement;
  DeferralState deferral;
  // The exit library: the default one from the start, then the one of the last exit.
  shared::ExitLibraryState exits;
};

// Runs the action whose code stands in the installer block; codes outside the table do nothing.
void RunAction(EngineState& engine, std::int32_t code);

// The program's entry: attaches to the window program's shared objects and loops for ever.
// Ends the process with exit code 1 when the shared objects cannot be opened.
int EngineMain(int argc, char** argv);

// The exit-list procedure: deletes the partly transferred file that this engine put in the
// installer block.
void EngineExitHandler(TransferState& transfer, platform::ExitReason reason);

// A line to the engine's log.
void EngineLog(std::string_view text);

}  // namespace installer::engine
