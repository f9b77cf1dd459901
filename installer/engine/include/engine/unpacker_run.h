// Running the unpacker: the installer's own unpacker program (prefix + "IUPK2.EXE" in the
// processing program's directory) for UNPACK "YES", or the command an UNPACK value names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/message_ids.h"

namespace installer::engine {

// Message numbers of an unpacking run.
inline constexpr std::uint16_t kUnpackNoMemory = shared::kMessageNoMemory;
inline constexpr std::uint16_t kUnpackCannotStart = shared::kMessageCannotStart;
inline constexpr std::uint16_t kUnpackEndedAbnormally = shared::kMessageUnpackerEndedAbnormally;
inline constexpr std::uint16_t kUnpackFailed = shared::kMessageUnpackerFailed;
inline constexpr std::uint16_t kUnpackTargetInUse = shared::kMessageFileInUse;
inline constexpr std::uint16_t kUnpackDamaged = shared::kMessagePackedFileDamaged;

// Exit codes of the installer's unpacker program.
inline constexpr std::uint16_t kUnpackerDone = 0;
inline constexpr std::uint16_t kUnpackerBadPack = 1;
inline constexpr std::uint16_t kUnpackerTargetInUse = 2;

// Runs the unpacker and waits for it: 0 or a message number. `commandText` receives the command
// for messages, `exitCode` the program's exit code (the system's error code when it could not be
// started).
std::uint16_t RunUnpacker(std::string_view packedFile, std::string_view targetDirectory,
                          std::string_view unpack, std::string& commandText,
                          std::uint16_t& exitCode);

}  // namespace installer::engine
