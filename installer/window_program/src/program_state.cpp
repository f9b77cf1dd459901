/*
 * Gives all callers the same state object, built on first use.
 */
#include "window_program/program_state.h"

namespace installer::window_program {

ProgramState& Program() {
  static ProgramState state;
  return state;
}

}  // namespace installer::window_program
