// Arbitrary bytes as a stored enciphered value: deciphering must pad by the length rule, never
// fail without a maximum, and be undone exactly by enciphering.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/record_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string stored(reinterpret_cast<const char*>(data), size);
  std::string text = stored;
  if (!editor::app::DecipherString(editor::app::kDefaultCipherKey, text, 0))
    std::abort();
  if (text.size() != *editor::app::PaddedCipherLength(size, 0))
    std::abort();

  if (!editor::app::EncipherString(editor::app::kDefaultCipherKey, text, 0))
    std::abort();
  std::string padded = stored;
  padded.resize(text.size(), '\0');
  if (text != padded)
    std::abort();
  return 0;
}
