// Exit libraries are not loaded yet: every call reports a library that cannot be found. The exit
// library code replaces this file.
#include "shared/exit_library.h"

namespace installer::shared {

std::uint16_t CallExitLibrary(ExitLibraryState& /*state*/, const InstBlock& /*block*/,
                              std::string_view /*library*/, std::string_view /*entry*/,
                              std::string_view /*argument*/) {
  return kExitLibraryNotFound;
}

void ReleaseExitLibrary(ExitLibraryState& state) {
  state.module.unload();
  state.loadedLibrary.clear();
  state.loadedEntry.clear();
  state.entries = {};
}

}  // namespace installer::shared
