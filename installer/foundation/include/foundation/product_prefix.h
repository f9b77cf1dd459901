// The product prefix: the three letters ("VKO") from which the installer builds most of its
// run-time names. Every deliverable carries it in a patchable data field that begins with the
// marker "VKOPREFIX:", so a packaging tool can find the field in the built file and change the
// letters without rebuilding.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace installer::foundation {

inline constexpr std::size_t kPrefixFieldSize = 14;  // marker (10), letters (3), terminator (1)
inline constexpr std::size_t kPrefixMarkerLength = 10;

// Copies the prefix text with its terminator into `out` (at least 4 bytes); always succeeds.
void GetProductPrefix(std::span<char> out);
// The same as a string.
std::string GetProductPrefix();

}  // namespace installer::foundation
