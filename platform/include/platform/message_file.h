// Message files: numbered texts with inserts %1 to %9, compiled from a text source by the
// message compiler (tools/msgc) and read by number.
//
// File format (all integers little-endian, offsets from the start of the file):
//
//   header, 16 bytes
//     0   char[4]  magic "TMSG"
//     4   u16      format version, 1
//     6   u16      0
//     8   u32      count of messages
//     12  u32      0
//   index, count entries of 12 bytes, sorted by number, each number once
//     0   u32      message number
//     4   u32      offset of the text
//     8   u32      length of the text in bytes
//   texts: code-page bytes, not terminated; each lies wholly after the index and inside the file
//
// A text holds the inserts %1 to %9 as written; "%" followed by anything else stays as it is.
// Message texts of the system end with CR LF; the format itself does not require it.
//
// The reader trusts nothing in a file: a file whose header, index or text places do not hold is
// reported as damaged (InvalidData), never read past its end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

inline constexpr std::string_view kMessageFileMagic = "TMSG";
inline constexpr std::uint16_t kMessageFileVersion = 1;
inline constexpr std::size_t kMessageFileHeaderSize = 16;
inline constexpr std::size_t kMessageIndexEntrySize = 12;
inline constexpr std::size_t kMaxMessageInserts = 9;

// The environment variable that names the directories searched for message files given by name
// alone: Tarvo directories separated by ";".
inline constexpr const char* kMessagePathVariable = "DPATH";

struct MessageEntry {
  std::uint32_t number = 0;
  std::string text;  // code-page bytes
};

// The bytes of a message file holding the entries (in any order). InvalidParameter when a number
// occurs twice or the file would not fit the format's 32-bit sizes.
Error EncodeMessageFile(std::span<const MessageEntry> entries, std::string& out);

// Every entry of a message file's bytes, sorted by number. InvalidData for damaged bytes.
Error DecodeMessageFile(std::string_view bytes, std::vector<MessageEntry>& out);

// The text of one message out of a message file's bytes, inserts not yet replaced.
// InvalidData for damaged bytes; InvalidParameter when the file holds no message of that number.
Error FindMessage(std::string_view bytes, std::uint32_t number, std::string_view& text);

// Replaces %1 to %9 in `text` by the inserts; an insert that is not given is replaced by empty
// text. Inserted texts are not scanned again.
std::string ApplyMessageInserts(std::string_view text, std::span<const std::string_view> inserts);

// Reads message `number` from a message file with up to nine inserts.
//
// `file` is a Tarvo path when it holds a drive, a "\" or a "/"; otherwise it is a file name
// looked for in the running program's own directory and then in each directory named by DPATH
// (an empty entry is passed over), the first file found being used.
//
// Errors: FileNotFound when no file is found (or the path names none); the file's own error when
// it cannot be read; InvalidData when it is damaged; InvalidParameter when it holds no message
// of that number. `out` is empty after an error.
Error RetrieveMessage(std::string_view file, std::uint32_t number,
                      std::span<const std::string_view> inserts, std::string& out);

}  // namespace platform
