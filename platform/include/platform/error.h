// Tarvo error numbers. Every platform call reports one of these; host errno values are mapped
// to them in one table (error.cpp) so the rest of the system never sees errno.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The formatter does not know an attribute on an enum: it would fold the list.
// clang-format off
enum class [[nodiscard]] Error : std::uint16_t {
  None = 0,
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  NotEnoughMemory = 8,
  InvalidAccess = 12,
  InvalidData = 13,
  InvalidDrive = 15,
  CurrentDirectory = 16,
  NotSameDevice = 17,
  NoMoreFiles = 18,
  WriteProtect = 19,
  NotReady = 21,
  SharingViolation = 32,
  LockViolation = 33,
  HandleEof = 38,
  FileExists = 80,
  CannotMake = 82,
  InvalidParameter = 87,
  DiskChange = 107,  // the one diskette drive answers to the other of its two letters now
  OpenFailed = 110,
  BufferOverflow = 111,
  DiskFull = 112,
  InvalidName = 123,
  NoVolumeLabel = 125,
  ProcNotFound = 127,
  DirectoryNotEmpty = 145,
  FilenameExceedsRange = 206,
  // Profile (INI) store
  IniDamaged = 1105,  // the file is not a valid profile: nothing of it was loaded
  IniKeyNotFound = 1106,
  IniNotOpen = 1107,
  // Named objects and processes
  AlreadyExists = 183,     // exclusive create of a name that a living holder already has
  BadExeFormat = 193,      // a program or library that cannot be loaded or started
  InvalidProcessId = 303,  // no such process (or not one this process may wait for)
  QueueEmpty = 342,        // reading a queue without waiting found no element
  Timeout = 640,           // a wait with a time-out ran out
};
// clang-format on

constexpr std::uint16_t Code(Error e) {
  return static_cast<std::uint16_t>(e);
}
constexpr bool Failed(Error e) {
  return e != Error::None;
}

// Drops the result of a clean-up whose failure changes nothing for the caller: a release in a
// destructor or before a handle is reused, or an undo on a path that already reports an error.
constexpr void BestEffort(Error) {}

// The one errno -> Tarvo error table.
Error ErrorFromErrno(int errnum);

// A short English name for logs and test output ("ERROR_SHARING_VIOLATION(32)" style is not used:
// the name alone, e.g. "sharing violation").
std::string_view ErrorText(Error e);

}  // namespace platform
