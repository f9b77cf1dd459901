/*
 * Reads and sets the process's environment variables; returned values are copies, and an unset
 * variable differs from an empty one.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

Error SetEnvironmentValue(std::string_view name, std::string_view value) {
  // The environment stores "name=value", so a name cannot itself contain an equals sign.
  if (name.empty() || name.find('=') != std::string_view::npos)
    return Error::InvalidParameter;
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0)
    return Error::NotEnoughMemory;
  return Error::None;
}

}  // namespace platform
