// Configuring the host sessions that the emulator stand-in serves (termlink.cfg in the machine
// root): a session letter, its host type, the host folder it serves and the codes scripted for
// its functions.
#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

namespace tools::machine {

// `args` is empty (list the sessions), "X: --delete", or "X: TYPE FOLDER [FUNCTION=CODES...]"
// (configure session X anew; a relative FOLDER is taken from the current directory). 0, or 1 with
// the reason written to `err`.
int HostSessionCommand(const std::filesystem::path& root, std::span<const std::string> args,
                       std::ostream& out, std::ostream& err);

}  // namespace tools::machine
