// The command line of the window program and the response file it may name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace installer::window_program {

// ParseCommandLine's answer when an argument asked for help: the help document has been shown and
// the program ends with 0.
inline constexpr int kHelpShown = 1;

// Parses the arguments (without the program's path) into the options record, publishes the
// installer variables the options set and settles the error and history logs. 0; kHelpShown; or
// the number of the message shown about a rejected command line (203, 204, 220, 237), the overall
// result code of the installer block then holding 5632.
int ParseCommandLine(platform::win::WindowHandle frame, std::span<const std::string> arguments,
                     std::span<std::byte> options);

// Where a response file run stopped.
struct ResponseFileStop {
  int line = 0;
  std::string programName;  // the user-exit program concerned
  std::string fileName;     // the response file in which reading stopped
};

// Runs the response file at start-up. 0, or the error number (177, 178, 187, 114, 188, 207, 208,
// or the error of a nested file) with `stop` saying where.
std::uint16_t RunResponseFile(std::string_view fileName, std::span<std::byte> options,
                              ResponseFileStop& stop);

}  // namespace installer::window_program
