// Exits: a package's own code, run from an exit library after a FILE or PACKFILE statement has
// placed its file.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/action_run.h"
#include "language/package_statement.h"

namespace installer::engine {

// Runs the EXIT of a FILE or PACKFILE statement in the current exit library (empty: the default
// one) with `directory` as the current directory. The 16-bit result: 0, or non-zero for a failure
// that has been reported; 0 for other statements.
std::uint16_t RunExitOfStatement(const ActionRun& run, const language::PackageStatement& statement,
                                 std::string_view exitLibrary, std::string_view directory);

}  // namespace installer::engine
