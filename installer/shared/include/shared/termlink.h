// The terminal emulator's programming interface: one entry, TERMLINK, in the emulator's library
// TLKSRV32. The emulator is outside the installer; the engine receives host files through it and
// the window program lists the host sessions through it. Each process loads it once and keeps it
// loaded until it ends.
#pragma once

#include <cstdint>
#include <span>

extern "C" {
// Function number, data buffer, data length (in and out) and the emulator's return code, all by
// reference.
using TermlinkEntry = void(std::uint16_t* function, char* data, std::uint16_t* length,
                           std::uint16_t* returnCode);
}

namespace installer::shared {

// Functions of the interface the installer uses.
enum class TermlinkFunction : std::uint16_t {
  Connect = 1,
  Disconnect = 2,
  SendKeys = 3,
  SetParameters = 9,
  QuerySessions = 10,
  Reserve = 11,
  Reset = 21,
  QuerySessionStatus = 22,
  ReceiveFile = 91,
};

// Loads TLKSRV32 (by its module name: the program's own directory, then the system's library
// directory on the boot drive) and looks up TERMLINK; 0 when
// the entry is there, 1 when the library or the entry is missing. Loading again after a success
// keeps the loaded entry.
std::uint16_t LoadTermlink();

// Whether the entry is loaded.
bool TermlinkLoaded();

// What one call returned: the emulator's return code and the length it left.
struct TermlinkResult {
  std::uint16_t returnCode = 0;
  std::uint16_t length = 0;
};

// Calls the loaded entry with `function`, `data` and the length `length` (at most data's size).
// With no entry loaded, nothing is called and the result carries kTermlinkNotLoaded.
inline constexpr std::uint16_t kTermlinkNotLoaded = 0xFFFF;
TermlinkResult CallTermlink(TermlinkFunction function, std::span<char> data, std::uint16_t length);

}  // namespace installer::shared
