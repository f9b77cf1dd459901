/*
 * Converts 32-bit integers to and from their stored form of four little-endian bytes; a value of
 * any other size is refused.
 */
#include "editor/ini_values.h"

#include "platform/byte_io.h"

namespace editor::app {

std::string EncodeInt32(std::int32_t value) {
  std::string stored;
  platform::ByteWriter(stored).i32(value);
  return stored;
}

std::optional<std::int32_t> DecodeInt32(std::string_view stored) {
  if (stored.size() != 4)
    return std::nullopt;
  return platform::LoadLittleEndian<std::int32_t>(stored, 0);
}

}  // namespace editor::app
