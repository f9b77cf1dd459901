// How the editor stores values in its INI files: texts as their bytes without a terminator,
// integers as 4-byte little-endian signed values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace editor::app {

std::string EncodeInt32(std::int32_t value);
// A value that is not exactly 4 bytes long is no integer: std::nullopt, read as absent.
std::optional<std::int32_t> DecodeInt32(std::string_view stored);

}  // namespace editor::app
