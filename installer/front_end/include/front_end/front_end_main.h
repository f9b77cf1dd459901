// The front end's entry: start-up, the main window's message loop and the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace installer::front_end {

// Runs the front end with the program's arguments (its own name first); the exit code.
std::int32_t InstallFrontEndMain(std::span<const std::string> arguments);

// The two halves around the message loop, with the window system already there: the start-up
// (nullopt when the main window runs, else the exit code) and the end (the exit code).
std::optional<std::int32_t> StartFrontEnd(std::span<const std::string> arguments);
std::int32_t EndFrontEnd();

}  // namespace installer::front_end
