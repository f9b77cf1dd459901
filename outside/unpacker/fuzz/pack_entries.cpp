// Packs from outside: whatever the bytes, every entry name the unpacker accepts is a relative
// path of plain parts that stays inside the target directory.
#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive_names.h"

namespace {

void CheckInside(const std::string& path) {
  if (path.empty() || path.front() == '\\' || path.find(':') != std::string::npos)
    std::abort();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (part.empty() || part == "." || part == "..")
      std::abort();
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  archive* reader = archive_read_new();
  archive_read_support_format_all(reader);
  archive_read_support_filter_all(reader);
  if (archive_read_open_memory(reader, data, size) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    for (int n = 0; n < 1000 && archive_read_next_header(reader, &entry) == ARCHIVE_OK; ++n) {
      const char* name = archive_entry_pathname(entry);
      if (const auto relative = unpacker::RelativeEntryPath(name != nullptr ? name : ""))
        CheckInside(*relative);
    }
  }
  archive_read_free(reader);
  return 0;
}
