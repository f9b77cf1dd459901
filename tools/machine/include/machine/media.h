// Putting a disk into a removable drive of the machine and taking it out, as a user at the
// machine would while a program waits for the disk; and a drive's free space as it reports it.
#pragma once

#include <ostream>
#include <string_view>

namespace tools::machine {

// `drive` is a letter with or without its colon ("A:", "a"). An inserted disk gets `label` as its
// volume label unless that is empty. 0, or 1 with the reason written to `err`.
int ChangeMedium(std::string_view drive, bool present, std::ostream& err,
                 std::string_view label = {});

// Makes the drive report `bytes` (decimal) as its free space, or the host's again for "host".
// 0, or 1 with the reason written to `err`.
int SetFreeSpace(std::string_view drive, std::string_view bytes, std::ostream& err);

}  // namespace tools::machine
