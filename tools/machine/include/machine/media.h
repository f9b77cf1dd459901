// Putting a disk into a removable drive of the machine and taking it out, as a user at the
// machine would while a program waits for the disk.
#pragma once

#include <ostream>
#include <string_view>

namespace tools::machine {

// `drive` is a letter with or without its colon ("A:", "a"). 0, or 1 with the reason written to
// `err`.
int ChangeMedium(std::string_view drive, bool present, std::ostream& err);

}  // namespace tools::machine
