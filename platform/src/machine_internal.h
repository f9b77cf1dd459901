// Private to the platform: swapping in a changed machine without invalidating the configuration
// that callers of CurrentMachine() may still hold.
#pragma once

#include <functional>

#include "platform/machine.h"

namespace platform::detail {

// Makes `config` the process's machine. The previous one stays readable (it is retired, not
// freed), so pointers handed out earlier never dangle.
void ReplaceCurrentMachine(MachineConfig config);

// Re-reads the machine's configuration file (another program may have changed it), lets
// `change` alter it, writes it back and makes it the process's machine.
Error UpdateMachineConfig(const std::function<Error(MachineConfig&)>& change);

// Makes the process's machine the one its configuration file describes now: media and drive
// mappings change under a running program.
Error RefreshCurrentMachine();

}  // namespace platform::detail
