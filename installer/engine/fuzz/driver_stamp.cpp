// The version stamp of a boot-time driver file found on the machine.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/deferred_replacement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  // Without the stamp mark every file is rewritten.
  if (contents.find("VerStamp: WQ ") == std::string_view::npos &&
      !installer::engine::DriverStampNeedsUpdate(contents))
    __builtin_trap();
  return 0;
}
