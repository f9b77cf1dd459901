#include "window_program/hook_calls.h"

#include "shared/exit_library.h"
#include "window_program/program_state.h"

namespace installer::window_program {

std::uint16_t CallHookEntry3() {
  ProgramState& program = Program();
  // The exit-library call gives the entry the overall result code and the hook result field of
  // the block, and takes over a non-zero result as the new overall result code.
  return shared::CallExitLibrary(program.exitLibrary, program.block,
                                 program.block.hookLibraryPath(), "VKOIHOOK3", "");
}

}  // namespace installer::window_program
