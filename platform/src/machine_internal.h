// Private to the platform: swapping in a changed machine without invalidating the configuration
// that callers of CurrentMachine() may still hold.
#pragma once

#include "platform/machine.h"

namespace platform::detail {

// Makes `config` the process's machine. The previous one stays readable (it is retired, not
// freed), so pointers handed out earlier never dangle.
void ReplaceCurrentMachine(MachineConfig config);

}  // namespace platform::detail
