// Calls into the hook library (prefix + "IHOOK.DLL") that lets an installation adjust the window
// program's decisions; a missing library or entry is not an error.
#pragma once

#include <cstdint>

namespace installer::window_program {

// Calls "VKOIHOOK1" with the installer block's target directories, which the entry may change;
// `firstStore` tells it that the directories dialog opens or stores its fields for the first
// time. 0, 144 when the library cannot be loaded, 145 when it has no such entry.
std::uint16_t CallHookEntry1(bool firstStore);

// Calls "VKOIHOOK2" before an install starts: the entry's 16-bit result, non-zero (other than
// 144 and 145) when the hook wants the directories dialog to stay open.
std::uint16_t CallHookEntry2();

// Calls "VKOIHOOK3" with the overall result code at the end of an action: the value it writes
// lands in the installer block's hook result, a non-zero return replaces the overall result code.
// 0, 144 when the library cannot be loaded, 145 when it has no such entry.
std::uint16_t CallHookEntry3();

}  // namespace installer::window_program
