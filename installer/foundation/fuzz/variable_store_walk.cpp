// The variable store is written by other programs (exit programs among them): whatever bytes
// it holds, walking, finding and removing entries must stay inside the block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  // The first byte picks the name's length; the rest is the store.
  const std::size_t nameLength = data[0] % 16;
  if (size < 1 + nameLength)
    return 0;
  const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
  std::vector<std::byte> store(size - 1 - nameLength + 2);
  for (std::size_t i = 0; i + 2 < store.size(); ++i) {
    store[i] = static_cast<std::byte>(data[1 + nameLength + i]);
  }
  (void)installer::foundation::VariableStoreUsedSize(store);
  (void)installer::foundation::FindVariable(name, store);
  (void)installer::foundation::RemoveVariable(name, store);
  return 0;
}
