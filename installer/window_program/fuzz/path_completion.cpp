// The completion of a command line's path over any bytes: the buffer stays terminated, and a
// path is either left alone or completed in front of its own text.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "window_program/command_line_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<char, 256> path{};
  std::memcpy(path.data(), data, std::min(size, path.size() - 1));
  const std::string_view before(path.data(), strnlen(path.data(), path.size()));
  const std::string given(before);
  installer::window_program::MakePathAbsolute(path);
  const std::size_t length = strnlen(path.data(), path.size());
  if (length == path.size())
    __builtin_trap();
  const std::string_view after(path.data(), length);
  const std::string_view tail = given.size() >= 2 && given[1] == ':'
                                    ? std::string_view(given).substr(2)
                                    : std::string_view(given);
  if (after != given &&
      (after.size() < tail.size() || after.substr(after.size() - tail.size()) != tail))
    __builtin_trap();
  if (after.find("\\\\") != std::string_view::npos && given.find("\\\\") == std::string::npos &&
      after != given) {
    __builtin_trap();
  }
  return 0;
}
