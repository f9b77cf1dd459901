#include "foundation/product_prefix.h"

#include <algorithm>

namespace installer::foundation {

// Read through a volatile access so the compiler never folds the letters into the code: the
// bytes in the built file are the ones a packaging tool may have changed.
extern const volatile char kProductPrefixField[kPrefixFieldSize];
[[gnu::used]] const volatile char kProductPrefixField[kPrefixFieldSize] = {
    'V', 'K', 'O', 'P', 'R', 'E', 'F', 'I', 'X', ':', 'V', 'K', 'O', '\0'};

void GetProductPrefix(std::span<char> out) {
  const std::size_t letters = kPrefixFieldSize - kPrefixMarkerLength;  // with the terminator
  const std::size_t n = std::min(out.size(), letters);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = kProductPrefixField[kPrefixMarkerLength + i];
    if (out[i] == '\0')
      return;
  }
  if (n > 0)
    out[n - 1] = '\0';
}

std::string GetProductPrefix() {
  char buffer[kPrefixFieldSize - kPrefixMarkerLength];
  GetProductPrefix(buffer);
  return buffer;
}

}  // namespace installer::foundation
