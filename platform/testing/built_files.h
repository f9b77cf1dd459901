// Files the build made (programs, libraries, compiled resources and messages), found by the
// Tarvo file name their programs know them by, so that no test spells a build path.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/testing/temp_machine.h"

namespace platform::testing {

// The host path of a built file ("VKOIPRCS.EXE"). Throws std::runtime_error for a name the build
// does not make, so a missing file fails the test that needs it with its name.
std::filesystem::path BuiltFile(std::string_view name);

// Copies a built file into the machine at `tarvoPath`, making its directories, replacing what is
// there.
void InstallBuiltFile(const TempMachine& machine, std::string_view name, std::string_view tarvoPath);

}  // namespace platform::testing
