#include "editor/ini_values.h"

namespace editor::app {

std::string EncodeInt32(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::string stored(4, '\0');
  for (int i = 0; i < 4; ++i) {
    stored[static_cast<std::size_t>(i)] =
        static_cast<char>(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  return stored;
}

std::optional<std::int32_t> DecodeInt32(std::string_view stored) {
  if (stored.size() != 4)
    return std::nullopt;
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) {
    bits = (bits << 8) | static_cast<std::uint8_t>(stored[static_cast<std::size_t>(i)]);
  }
  return static_cast<std::int32_t>(bits);
}

}  // namespace editor::app
