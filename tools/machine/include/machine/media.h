// Putting a disk into a removable drive of the machine and taking it out, as a user at the
// machine would while a program waits for the disk.
#pragma once

#include <ostream>
#include <string_view>

namespace tools::machine {

// `drive` is a letter with or without its colon ("A:", "a"). An inserted disk gets `label` as its
// volume label unless that is empty. 0, or 1 with the reason written to `err`.
int ChangeMedium(std::string_view drive, bool present, std::ostream& err,
                 std::string_view label = {});

}  // namespace tools::machine
