// The ending rule of description files over any bytes: never more than the ending is dropped.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "window/description_window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string shown = installer::window::DescriptionTextOf(bytes);
  if (shown.size() > bytes.size() || bytes.size() - shown.size() > 3 ||
      bytes.substr(0, shown.size()) != shown) {
    __builtin_trap();
  }
  return 0;
}
