// Arbitrary bytes as a typed path or a password on a double-byte machine: the first byte picks
// the limit. A cut is a start of the text that ends between two characters, and no longer one
// would; a separator found is a character of its own and the first or the last one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editor/code_page_text.h"

namespace {

constexpr std::uint16_t kCodePage = 932;

bool IsLead(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The character boundaries of the text, walked from its start.
template <typename Visit>
void ForEachCharacter(std::string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = IsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
    visit(i, length);
    i += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t limit = data[0] % 40;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string_view cut = editor::app::CutAtCharacter(text, limit, kCodePage);
  if (cut.data() != text.data() || cut.size() > limit)
    std::abort();
  bool boundary = cut.size() == text.size();
  std::size_t firstSeparator = std::string_view::npos;
  std::size_t lastSeparator = std::string_view::npos;
  ForEachCharacter(text, [&](std::size_t at, std::size_t length) {
    if (at == cut.size())
      boundary = true;
    if (at == cut.size() && at + length <= limit)
      std::abort();  // the next character would still have fitted
    if (length == 1 && (text[at] == '\\' || text[at] == '/')) {
      firstSeparator = std::min(firstSeparator, at);
      lastSeparator = at;
    }
  });
  if (!boundary)
    std::abort();
  if (editor::app::LastPathSeparator(text, kCodePage) != lastSeparator)
    std::abort();
  if (editor::app::FindFirstCharacter(text, "\\/", kCodePage) != firstSeparator)
    std::abort();
  return 0;
}
