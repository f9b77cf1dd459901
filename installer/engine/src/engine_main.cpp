#include "engine/engine_main.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>

#include "engine/backup_library.h"
#include "engine/delete_products.h"
#include "engine/host_receive.h"
#include "engine/install_components.h"
#include "engine/package_actions.h"
#include "engine/restore_products.h"
#include "engine/transfer_file.h"
#include "foundation/dbcs.h"
#include "foundation/product_prefix.h"
#include "platform/message_port.h"
#include "shared/request_block.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {
namespace {

using platform::Error;

// How often the idle engine looks whether the window program is still there.
constexpr std::chrono::milliseconds kPartnerCheckInterval{200};
constexpr std::uint16_t kExitCannotAttach = 1;

// Loads a library from the program's own directory, else by name from the directories the
// system names (never from the current directory or along PATH).
void LoadLibrary(const EngineState& engine, std::string_view name, platform::DynamicLibrary& out) {
  if (!Failed(out.load(engine.programDirectory + std::string(name))))
    return;
  std::ignore = out.load(name);  // the caller asks isLoaded()
}

// The default exit library is loaded from the start, from the program's own directory only, and
// stays loaded for the exits that name it.
void LoadDefaultExitLibrary(EngineState& engine) {
  std::string path = engine.programDirectory + ExitLibraryName(engine.prefix);
  if (Failed(engine.exits.module.load(path)))
    return;  // an exit that needs it reports it
  UpperCaseNls(path);
  engine.exits.loadedLibrary = std::move(path);
}

bool AttachSharedObjects(EngineState& engine) {
  if (Failed(engine.instMemory.open(InstBlockName(engine.prefix))) ||
      engine.instMemory.size() < InstBlockLayout::kSize) {
    return false;
  }
  engine.block = InstBlock({engine.instMemory.data(), engine.instMemory.size()});
  if (Failed(engine.componentMemory.open(ComponentBlockName(engine.prefix))) ||
      engine.componentMemory.size() < ComponentBlockLayout::kSize) {
    return false;
  }
  engine.components =
      ComponentBlock({engine.componentMemory.data(), engine.componentMemory.size()});
  if (Failed(engine.startEvent.open(StartEventName(engine.prefix))))
    return false;
  engine.block.setStartEvent(engine.startEvent.handle());
  if (Failed(engine.answerEvent.open(AnswerEventName(engine.prefix))))
    return false;
  engine.block.setAnswerEvent(engine.answerEvent.handle());
  return true;
}

// Waits for the next start event; false when the window program is gone.
bool WaitForNextAction(EngineState& engine) {
  for (;;) {
    const Error e = engine.startEvent.wait(kPartnerCheckInterval);
    if (!Failed(e))
      return true;
    if (e != Error::Timeout)
      return false;
    if (!PartnerAlive(engine.block, engine.block.transferRequest().window()))
      return false;
  }
}

}  // namespace

const ActionHandlers& ActionTable() {
  static const ActionHandlers table = [] {
    ActionHandlers t{};
    RegisterReadingActions(t);
    RegisterInstallActions(t);
    RegisterRestoreActions(t);
    RegisterDeleteActions(t);
    RegisterHostActions(t);
    return t;
  }();
  return table;
}

void EngineLog(std::string_view text) {
  std::fprintf(stderr, "VKOIPRCS: %.*s\n", static_cast<int>(text.size()), text.data());
}

void RunAction(EngineState& engine, std::int32_t code) {
  if (code < 0 || code >= kActionCount)
    return;
  const ActionHandler handler = engine.actions[static_cast<std::size_t>(code)];
  if (handler == nullptr) {
    EngineLog("action " + std::to_string(code) + " is not available");
    return;
  }
  handler(engine);
  // However the action ended, nothing it held back waits for the next one.
  SendHeldPosts(engine.questions.held);
}

void EngineExitHandler(TransferState& transfer, platform::ExitReason /*reason*/) {
  platform::MustCompleteSection section;
  platform::SharedMemory memory;
  if (Failed(memory.open(InstBlockName(GetProductPrefix()))) ||
      memory.size() < InstBlockLayout::kSize) {
    return;
  }
  DeletePartlyTransferredFile(transfer, InstBlock({memory.data(), memory.size()}));
}

int EngineMain(int /*argc*/, char** /*argv*/) {
  EngineState engine;
  {
    platform::MustCompleteSection startUp;
    engine.prefix = GetProductPrefix();
    std::string directory;
    if (!Failed(platform::ProgramDirectory(directory))) {
      engine.programDirectory = directory + "\\";
    }
    platform::AddExitListProcedure([&transfer = engine.transfer](platform::ExitReason reason) {
      EngineExitHandler(transfer, reason);
    });
    LoadDefaultExitLibrary(engine);
    LoadLibrary(engine, BackupLibraryName(engine.prefix), engine.backupLibrary);
    if (!AttachSharedObjects(engine)) {
      EngineLog("the installer's shared objects cannot be opened");
      std::fputc('\a', stderr);  // the alarm
      platform::ExitProgram(kExitCannotAttach);
    }
    const bool hostInterface = LoadHostInterface(engine.block) == 0;
    engine.block.setEngineReady(1);
    if (hostInterface)
      ResetHostSession();
    // A post that came before this point is dropped; resetting cannot fail.
    std::ignore = engine.startEvent.reset();
    (void)InitDbcs();
  }
  for (;;) {
    RunAction(engine, engine.block.actionCode());
    if (engine.questions.partnerGone || !WaitForNextAction(engine)) {
      EngineLog("the window program is gone");
      platform::ExitProgram(0);
    }
    platform::MustCompleteSection section;
    std::ignore = engine.startEvent.reset();  // resetting an event we hold open cannot fail
  }
}

}  // namespace installer::engine
