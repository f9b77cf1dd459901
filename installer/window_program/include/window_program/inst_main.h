// The window program's entry: start-up (one instance per machine and user, resource library,
// main window, shared blocks and events, libraries, command line, INI defaults), the message loop
// and the shutdown that ends every processing program it started.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace installer::window_program {

// Results of the start-up that end the program.
inline constexpr std::uint16_t kCommandLineRejected = 5632;
inline constexpr std::uint16_t kStartUpFailed = 5636;

// Runs the whole program with its arguments (argument 0 is the program's path) and returns its
// 16-bit result; the program's main hands it to platform::ExitProgram.
std::uint16_t InstMain(std::span<const std::string> arguments);

// Registers the classes and creates the main frame with its client, list box and object window.
// 1 on success, 0 when a class cannot be registered or a window cannot be created.
int CreateMainWindow();

// The program's result for an overall result code: the code itself, a code of the FD00 group
// reduced to its low byte.
std::uint16_t ProgramExitCode(std::uint32_t overallResult);

}  // namespace installer::window_program
