// Exit and hook libraries: outside code that a package (through its exits) or the window program
// (through its hook library) has the installer call by entry name. One library stays loaded while
// consecutive calls name it; the entries of the hook library have call forms of their own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dynamic_library.h"
#include "shared/inst_block.h"

namespace installer::shared {

inline constexpr std::uint16_t kExitLibraryNotFound = 144;
inline constexpr std::uint16_t kExitEntryNotFound = 145;

// What CallExitLibrary keeps between calls, for the life of the process (one per process: the
// engine keeps it in its state, the window program in its own).
struct ExitLibraryState {
  std::string loadedLibrary;  // as the call named it, or the path that was loaded
  std::string loadedEntry;
  platform::DynamicLibrary module;
  // The general entry and the three hook entries.
  std::array<void*, 4> entries{};
};

// Loads `library` (when it is not the one loaded) and calls `entry` with `argument` in the entry's
// call form; the hook entries of the block's hook library get the block's fields. 0 or the
// entry's 16-bit result; 144 when the library cannot be loaded, 145 when it has no such entry.
std::uint16_t CallExitLibrary(ExitLibraryState& state, const InstBlock& block,
                              std::string_view library, std::string_view entry,
                              std::string_view argument);

// Frees the loaded library and forgets it.
void ReleaseExitLibrary(ExitLibraryState& state);

}  // namespace installer::shared
