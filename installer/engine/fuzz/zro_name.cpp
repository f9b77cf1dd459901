// ZRO host file names from catalogs and packages: whatever the bytes, the split loses no
// character but the two dots that end library and sublibrary, and a name the engine accepts
// yields options and a transfer text without a second option bracket.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/host_receive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace installer::engine;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const ZroName split = SplitZroName(name);
  const auto dots = std::min<std::size_t>(std::count(name.begin(), name.end(), '.'), 2);
  if (split.library.size() + split.sublibrary.size() + split.hostFile.size() + dots != size)
    __builtin_trap();
  if (!IsZroName(split))
    return 0;
  const std::string options = ZroReceiveOptions(split, FetchKind::Text, 1, HostCodePages{});
  const auto text = BuildTransferString("C:\\X", "A", split.hostFile, options);
  if (text && text->find_first_of("([") != text->find(" (FILE=") + 1)
    __builtin_trap();
  return 0;
}
