// Install and update (actions 1 and 2): the loaded package is walked once, component by
// component; each processed FILE statement brings its file to its target, and a closing phase
// that the window program cannot interrupt writes the edited files and the product's records.
#pragma once

#include <cstdint>

#include "engine/action_run.h"
#include "engine/engine_main.h"
#include "shared/message_ids.h"

namespace installer::engine {

// Messages of the install driver.
inline constexpr std::uint16_t kDirectoryNotCreated = shared::kMessageLevelIsFile;
inline constexpr std::uint16_t kEditedFileNotPlaced = shared::kMessageFileNotOpened;
inline constexpr std::uint16_t kProductNotRecorded = shared::kMessageFileNotUsable;
inline constexpr std::uint16_t kDateNotSet = shared::kMessageDateNotSet;
inline constexpr std::uint16_t kConfigStatementFailed = shared::kMessageNoMemory;
inline constexpr std::uint16_t kExitAskedToGoOn = shared::kMessageExitStopped;
inline constexpr std::uint16_t kLockDriverFailed = shared::kMessageDeferNotPrepared;

// Creates the FILE, WORK and AUX1 to AUX18 directories with every missing level (empty ones are
// passed over). 1, or 0 after message 132 for the first that cannot be made.
int CreateTargetDirectories(const ActionRun& run);

// Installs (mode 1) or updates (mode 2) the selected components of the loaded package. 1 when
// the run ended well, 0 when it failed or was given up (the user has been told).
int InstallComponents(EngineState& engine, const ActionRun& run);

// Action 1 or 2: InstallComponents, then the end messages when it succeeded.
int InstallAction(EngineState& engine, std::uint16_t mode);

// Enters actions 1 and 2 into the engine's dispatch table.
void RegisterInstallActions(ActionHandlers& table);

}  // namespace installer::engine
