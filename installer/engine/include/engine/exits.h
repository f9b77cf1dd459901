// Exits: a package's own code, run from an exit library after a FILE or PACKFILE statement has
// placed its file. ADDCONFIG and UPDATECONFIG are built in; every other entry is looked for in
// the exit library (shared/exit_library.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/action_run.h"
#include "language/package_statement.h"

namespace installer::engine {

inline constexpr std::size_t kExitEntryNameLimit = 255;
inline constexpr std::size_t kExitArgumentLimit = 1024;

// An exit command: the entry name (upper case, at most 255 characters) and the argument text
// after the first blank (empty when there is none).
struct ExitCommand {
  std::string entry;
  std::string argument;
};
ExitCommand SplitExitCommand(std::string_view command);

// The library an exit runs in: the default exit library (in the processing program's
// directory) for an empty name or one that begins with the default's stem, a name holding a
// directory as it is written, any other name without its ".DLL".
std::string ExitLibraryPath(const ActionRun& run, std::string_view exitLibrary);

// Runs the EXIT of a FILE or PACKFILE statement in the current exit library (empty: the default
// one) with `directory` as the current directory. The 16-bit result: 0, or non-zero for a failure
// that has been reported; 0 for other statements and for an exit whose errors are ignored.
std::uint16_t RunExitOfStatement(const ActionRun& run, const language::PackageStatement& statement,
                                 std::string_view exitLibrary, std::string_view directory);

// Runs one exit command. With `report` a failure is shown to the user; without it the exit's
// result is dropped and the installer block's result code is left as it was. 0, the number of
// a message shown, 1 for a failure of the library; the block's result code instead when it is of
// a class that ends the action's statements (0xFE00, 0xFF00, the 0xFD00 group).
std::uint16_t RunExitCommand(const ActionRun& run, std::string_view library,
                             std::string_view command, std::string_view directory, bool report);

}  // namespace installer::engine
