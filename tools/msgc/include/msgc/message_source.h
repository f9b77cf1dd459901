// The message source: the text from which the message compiler builds a message file.
//
// The source is a text file of code-page bytes (no conversion is made), read line by line; a line
// ends with LF or CR LF.
//   - A line that is empty, holds only blanks, or begins with "#" is passed over.
//   - A line that begins with a decimal number starts a message: the number (0 to 4294967295),
//     one or more blanks, then the message text (which may be empty).
//   - A line that begins with a blank or a TAB continues the message above it: its blanks are
//     dropped and the rest is joined to the text with one blank between (none after an empty
//     text or a line break).
//   - Blanks at the end of a line are dropped.
//   - In the text a backslash starts an escape: "\n" a line break (CR LF) inside the message,
//     "\\" a backslash, "\xHH" the byte of two hexadecimal digits. Any other escape is an error.
//   - %1 to %9 are inserts and pass through unchanged.
// Every message text is stored with CR LF at its end. A number may occur only once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_file.h"

namespace tools::msgc {

struct SourceError {
  std::size_t line = 0;  // 1-based line of the source
  std::string what;
};

// Parses a whole source. On an error returns false with the first error; `out` is then
// unspecified.
bool ParseMessageSource(std::string_view source, std::vector<platform::MessageEntry>& out,
                        SourceError& error);

}  // namespace tools::msgc
