// Arbitrary bytes as a card's data: every record id is looked for, and a found record's text never
// holds more digits than the data hold bytes after the record's id.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/card_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view card(reinterpret_cast<const char*>(data), size);
  std::string text;
  for (unsigned id = 0; id < 256; ++id) {
    const bool found = editor::app::ExtractCardRecord(card, static_cast<std::uint8_t>(id), text);
    if (!found && !text.empty())
      __builtin_trap();
    if (found && (text.empty() || text.back() != '\0' || text.size() > size))
      __builtin_trap();
  }
  std::uint16_t lengthWord = size >= 2 ? static_cast<std::uint16_t>(data[0] << 8 | data[1]) : 0;
  const auto read = editor::app::CardDataFromRead({data, size}, lengthWord);
  if (read && read->size() > size)
    __builtin_trap();
  return 0;
}
