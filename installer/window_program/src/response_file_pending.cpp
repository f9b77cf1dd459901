// Response files are not read yet: a named one runs as an empty file. The response-file code
// replaces this file.
#include "window_program/command_line.h"

namespace installer::window_program {

std::uint16_t RunResponseFile(std::string_view /*fileName*/, std::span<std::byte> /*options*/,
                              ResponseFileStop& /*stop*/) {
  return 0;
}

}  // namespace installer::window_program
