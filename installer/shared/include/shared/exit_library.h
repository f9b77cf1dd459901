// Exit and hook libraries: outside code that a package (through its exits) or the window program
// (through its hook library) has the installer call by entry name. One library stays loaded while
// consecutive calls name the same one; the entries of the hook library have call forms of their
// own.
//
// A library is looked for, in this order, as the installer variable VKOITMPDIR's directory + its
// file name, as written when the name holds a directory, and in the program directory that the
// command line options name and the running program's own directory (file names get ".DLL").
// Never in the current directory or along PATH: a library that a package names runs with the
// installer's rights, so it is taken only from places the installer itself chose.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dynamic_library.h"
#include "shared/inst_block.h"
#include "shared/message_ids.h"

// The call forms of the entries, with C linkage; a library declares its entries with them
// ("extern "C" ExitEntry ADDPROGRAM;") so that a wrong form does not build.
extern "C" {
// Any entry that is not a hook entry of the hook library: the argument text (at most 1,024
// characters, variables substituted). A non-zero result goes into the installer block's result
// code and is judged by its class.
using ExitEntry = std::uint16_t(const char* argument);
// VKOIHOOK1: 1 when the caller's argument text is not empty, else 0; the usable length of each
// directory field (128); the FILE, WORK and AUX1 to AUX18 directory fields of the installer
// block, which the entry may change in place. The result is not used.
using HookEntry1 = std::uint16_t(std::int32_t notEmpty, std::int32_t fieldLength, char* file,
                                 char* work, char* aux1, char* aux2, char* aux3, char* aux4,
                                 char* aux5, char* aux6, char* aux7, char* aux8, char* aux9,
                                 char* aux10, char* aux11, char* aux12, char* aux13, char* aux14,
                                 char* aux15, char* aux16, char* aux17, char* aux18);
// VKOIHOOK2: no arguments; the result is returned to the caller.
using HookEntry2 = std::uint16_t();
// VKOIHOOK3: the installer block's result code and a value preset to 0. The value goes into the
// block's hook result; a non-zero result replaces the block's result code.
using HookEntry3 = std::uint16_t(std::int32_t resultCode, std::int32_t* value);
}

namespace installer::shared {

inline constexpr std::uint16_t kExitLibraryNotFound = kMessageLibraryNotFound;
inline constexpr std::uint16_t kExitEntryNotFound = kMessageExportMissing;
inline constexpr std::int32_t kHookFieldLength = 128;

// Which place an entry's address is kept in, by its call form.
enum class ExitEntryForm : std::size_t { General = 0, Hook1 = 1, Hook2 = 2, Hook3 = 3 };

// What CallExitLibrary keeps between calls, for the life of the process (one per process: the
// engine keeps it in its state, the window program in its own).
struct ExitLibraryState {
  std::string loadedLibrary;  // as the call named it
  std::string loadedEntry;
  platform::DynamicLibrary module;
  // The general entry and the three hook entries, by ExitEntryForm.
  std::array<void*, 4> entries{};
};

// Loads `library` (when it is not the one loaded) and calls `entry` with `argument` in the entry's
// call form; the hook entries of the block's hook library get the block's fields. 0 or the
// entry's 16-bit result; 144 when the library cannot be loaded, 145 when it has no such entry.
// The current drive and directories are the same after the call as before it.
std::uint16_t CallExitLibrary(ExitLibraryState& state, const InstBlock& block,
                              std::string_view library, std::string_view entry,
                              std::string_view argument);

// The call form `entry` gets in `library`: a hook form only for the three hook entry names in
// the block's hook library (both compared without regard to case).
ExitEntryForm EntryFormOf(const InstBlock& block, std::string_view library, std::string_view entry);

// Frees the loaded library and forgets it.
void ReleaseExitLibrary(ExitLibraryState& state);

}  // namespace installer::shared
