/*
 * Unpacks a typed text value, two little-endian words (type, then text length) followed by the
 * text, into a caller's buffer. ReadAsciiEa fetches the value and ParseAsciiEa checks and copies
 * it; length carries the room in and the text length out.
 */
#include "editor/ascii_ea.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/filesystem.h"

namespace editor::app {
namespace {

std::uint16_t Word(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

bool ParseAsciiEa(std::string_view value, std::span<char> buffer, std::size_t& length) {
  const std::size_t room = std::min(length, buffer.size());
  if (room != 0)
    buffer[0] = '\0';
  length = 0;
  if (value.empty())
    return true;
  if (value.size() < 4 || Word(value, 0) != kAsciiEaType)
    return false;
  // A stored length larger than the bytes after the header is cut to them, so the copy stays
  // inside value.
  const std::size_t textLength = std::min<std::size_t>(Word(value, 2), value.size() - 4);
  if (room != 0) {
    const std::size_t copied = std::min(textLength, room - 1);
    std::memcpy(buffer.data(), value.data() + 4, copied);
    buffer[copied] = '\0';
  }
  // The uncut length: with room 4 and a text of 10, three characters and a NUL are copied and
  // length becomes 10.
  length = textLength;
  return true;
}

bool ReadAsciiEa(std::string_view tarvoPath, std::string_view name, std::span<char> buffer,
                 std::size_t& length) {
  std::string value;
  if (platform::Failed(platform::ReadExtendedAttribute(tarvoPath, name, value))) {
    if (std::min(length, buffer.size()) != 0)
      buffer[0] = '\0';
    length = 0;
    return false;
  }
  return ParseAsciiEa(value, buffer, length);
}

}  // namespace editor::app
