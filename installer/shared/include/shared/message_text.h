// Installer message texts by number.
//
// The texts live in the message file prefix + "IMSG.MSG" (platform/message_file.h), one per
// installation. A text begins with its identifier ("VKOIE239:" and the like) and ends with CR LF;
// it may hold the inserts %1 to %4. A missing file or number is not an error for the caller: the
// text "VKOIE" + the number right-aligned in three places takes the message's place.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "shared/inst_block.h"

namespace installer::shared {

inline constexpr std::size_t kMessageInsertCount = 4;
inline constexpr std::size_t kMessageTextSize = 1024;  // the buffer the engine's log line uses

using MessageInserts = std::array<std::string_view, kMessageInsertCount>;

// Where an installer program finds its message file and its error log: the program directory and
// the error-log name of its command-line options (in the engine: the installer block's copy).
struct MessageSettings {
  std::string programDirectory;  // the program's full path cut after its last "\"
  std::string errorLog;          // empty: none named
};

// The two fields out of the bytes of a command-line options record.
MessageSettings MessageSettingsFromOptions(std::span<const std::byte> options);
// The same out of the installer block's copy of the options.
MessageSettings MessageSettingsOf(const InstBlock& block);

// prefix + "IMSG.MSG".
std::string MessageFileName();

// The text of message `number` with the inserts, as it fits a buffer of `bufferLength` bytes
// with its terminator (so at most bufferLength - 1 bytes):
// - the file is the program directory's message file when one is there, else the message file
//   by name alone, found by the system's search for message files;
// - when the text cannot be had, "VKOIE%3d" with the number;
// - a text that fits loses its final CR LF (only when it really ends so);
// - a longer text is cut to the buffer, never between the two bytes of a double-byte character.
std::string GetMessageText(const MessageSettings& settings, int number,
                           const MessageInserts& inserts,
                           std::size_t bufferLength = kMessageTextSize);
// The same into a caller's buffer, terminated; nothing is written into an empty buffer.
void GetMessageText(const MessageSettings& settings, int number, const MessageInserts& inserts,
                    std::span<char> buffer);

}  // namespace installer::shared
