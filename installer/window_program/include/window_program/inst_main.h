// The window program's entry: start-up (one instance per machine and user, resource library,
// main window, shared blocks and events, libraries, command line, INI defaults), the message loop
// and the shutdown that ends every processing program it started.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shared/result_classes.h"

namespace installer::window_program {

// Results of the start-up that end the program.
inline constexpr std::uint16_t kCommandLineRejected = shared::kResultCommandLineRejected;
inline constexpr std::uint16_t kStartUpFailed = shared::kResultSevereError;

// Runs the whole program with its arguments (argument 0 is the program's path) and returns its
// 16-bit result; the program's main hands it to platform::ExitProgram.
std::uint16_t InstMain(std::span<const std::string> arguments);

// InstMain in its three parts, for a caller that owns the window system (tests run the program's
// own steps in their process). StartUp ends with the frame shown (when it is to be) and the first
// catalog read started; it answers whether the message loop is to run, else the result to end
// with. CleanUp releases what the start-up made, ends the processing programs still listed and
// answers the program's result.
struct StartUpOutcome {
  bool runLoop = false;
  std::uint16_t exitCode = 0;
};
StartUpOutcome StartUp(std::span<const std::string> arguments);
std::uint16_t CleanUp();

// The path of one of the program's libraries: in the program's own directory, else in the
// directory named by the installer variable VKOITMPDIR; the own directory's path when neither
// holds it. Never the current directory nor a search list of the environment.
std::string FindProgramLibrary(std::string_view name);

// Registers the classes and creates the main frame with its client, list box and object window.
// 1 on success, 0 when a class cannot be registered or a window cannot be created.
int CreateMainWindow();

// The program's result for an overall result code: the code itself, a code of the FD00 group
// reduced to its low byte.
std::uint16_t ProgramExitCode(std::uint32_t overallResult);

}  // namespace installer::window_program
