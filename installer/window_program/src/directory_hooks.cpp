// The hook entries that the directories dialog calls. The call forms (the directory fields of the
// first entry, bounded to their size) are those of CallExitLibrary for the hook library.
#include <string>

#include "window_program/hook_calls.h"
#include "window_program/program_state.h"

namespace installer::window_program {
namespace {

// Tells the first entry that the dialog opens or stores its fields for the first time.
constexpr std::string_view kFirstStoreArgument = "Ocagzaw";

std::uint16_t CallHook(std::string_view entry, std::string_view argument) {
  ProgramState& program = Program();
  // A copy: the entry may change the installer block while it runs.
  const std::string library(program.block.hookLibraryPath());
  return shared::CallExitLibrary(program.exitLibrary, program.block, library, entry, argument);
}

}  // namespace

std::uint16_t CallHookEntry1(bool firstStore) {
  return CallHook("VKOIHOOK1", firstStore ? kFirstStoreArgument : std::string_view{});
}

std::uint16_t CallHookEntry2() {
  return CallHook("VKOIHOOK2", {});
}

}  // namespace installer::window_program
