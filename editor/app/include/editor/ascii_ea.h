// Text attributes of files: the ASCII type of extended attribute, a 16-bit type mark 0xFFFD, a
// 16-bit text length (little-endian) and the text. The editor reads the long name of a dropped
// desktop object's file with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace editor::app {

inline constexpr std::uint16_t kAsciiEaType = 0xFFFD;

// `length` holds the buffer's size on entry. An empty value (no such attribute) gives length 0
// and true. An ASCII value gives true, its text in `buffer` (cut to the buffer's size minus one,
// NUL-terminated) and its full text length in `length`; a buffer size of 0 asks for the length
// alone and leaves the buffer untouched. A text length beyond the value's own bytes counts only
// the bytes that are there. Any other type gives false and length 0.
bool ParseAsciiEa(std::string_view value, std::span<char> buffer, std::size_t& length);

// The attribute `name` of the file at `tarvoPath`, as ParseAsciiEa gives it; false as well (and
// length 0) when the platform cannot read the file's attributes.
bool ReadAsciiEa(std::string_view tarvoPath, std::string_view name, std::span<char> buffer,
                 std::size_t& length);

}  // namespace editor::app
