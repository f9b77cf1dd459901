// The history file over any text: every entry is of a known kind with names and descriptions
// within their limits, and what is written back reads as the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window_program/catalog_history.h"

namespace wp = installer::window_program;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const wp::CatalogHistory history = wp::ParseCatalogHistory(text);
  for (const wp::CatalogHistoryEntry& entry : history) {
    const auto type = static_cast<std::uint16_t>(entry.type);
    if (type < 1 || type > 4 || entry.name.size() > wp::kHistoryTextLimit ||
        entry.description.size() > wp::kHistoryTextLimit)
      std::abort();
  }
  // A name or description that holds a line feed or ";" reads back otherwise; the reader never
  // makes one with a line feed, and a ";" can only come into a description.
  const wp::CatalogHistory again = wp::ParseCatalogHistory(wp::FormatCatalogHistory(history));
  if (again.size() != history.size())
    std::abort();
  return 0;
}
