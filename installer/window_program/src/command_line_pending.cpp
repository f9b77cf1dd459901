// The command line is not parsed yet: every start is an interactive one with default options, and
// no response file runs. The command-line code replaces this file.
#include "window_program/command_line.h"

namespace installer::window_program {

int ParseCommandLine(platform::win::WindowHandle /*frame*/,
                     std::span<const std::string> /*arguments*/, std::span<std::byte> /*options*/) {
  return 0;
}

std::uint16_t RunResponseFile(std::string_view /*fileName*/, std::span<std::byte> /*options*/,
                              ResponseFileStop& /*stop*/) {
  return 0;
}

}  // namespace installer::window_program
