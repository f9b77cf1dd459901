// Arbitrary bytes as an attribute value, read into buffers of several sizes: the text stays inside
// the buffer, is NUL-terminated, and its length never exceeds the bytes the value holds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "editor/ascii_ea.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  for (std::size_t room : {0u, 1u, 2u, 16u, 256u}) {
    std::array<char, 257> buffer;
    buffer.fill('x');
    std::size_t length = room;
    const bool ascii = editor::app::ParseAsciiEa(value, std::span(buffer.data(), room), length);
    if (buffer[room] != 'x')
      __builtin_trap();  // written past the buffer
    if (!ascii && length != 0)
      __builtin_trap();
    if (length + 4 > size && length != 0)
      __builtin_trap();
    if (room != 0 && std::memchr(buffer.data(), '\0', room) == nullptr)
      __builtin_trap();
  }
  return 0;
}
