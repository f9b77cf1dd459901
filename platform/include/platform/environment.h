// The process environment, for the few names that the system reads from there rather than from
// the installer variables (an exit leaves the name of a program it could not add in one).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// The value of the variable; nullopt when it is not set.
std::optional<std::string> EnvironmentValue(std::string_view name);
// Sets the variable for this process and the programs it starts. InvalidParameter for an empty
// name or one holding "=".
Error SetEnvironmentValue(std::string_view name, std::string_view value);

}  // namespace platform
