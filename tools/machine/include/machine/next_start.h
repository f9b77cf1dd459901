// What the boot-time replacement driver does at the next system start, for a machine on the
// host: the command files named on its CONFIG.SYS lines are carried out and emptied.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tools::machine {

// The words of a command line: separated by blanks; a word in double quotes keeps its blanks.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Carries out the COPY, ERASE and RMDIR lines of one command file (end marks anywhere in it are
// passed over), reporting each failure to `log`, then leaves the file empty. The number of
// commands that failed, or -1 when the file cannot be read.
int RunCommandFile(std::string_view path, std::ostream& log);

// Runs the command file of every driver line in the boot drive's CONFIG.SYS. The number of
// commands that failed, or -1 when CONFIG.SYS or a command file cannot be read.
int RunNextStart(std::ostream& log);

}  // namespace tools::machine
