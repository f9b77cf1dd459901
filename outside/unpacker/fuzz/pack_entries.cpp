// Packs from outside, read as the unpacker reads them: whatever the bytes, every entry it accepts
// has a relative name of plain parts that stays inside the target directory, and the data it
// hands on for an accepted pack never exceeds the sizes the pack declared within the limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive_names.h"
#include "pack_reader.h"

namespace {

// The input bytes are read twice over one MemorySource: ListEntries first lists and judges the
// pack, then a second Pack walks the same entries and copies their data. A broken promise ends in
// abort, which the fuzzer reports as a crash; a pack that is refused or turns out damaged is an
// ordinary result and returns 0. The limit of 1,048,576 bytes bounds what all files may hold
// together.
constexpr std::uint64_t kLimit = 1 << 20;

class MemorySource : public unpacker::PackSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::int64_t read(std::span<std::byte> buffer) override {
    // seek keeps position_ between 0 and the size, so the subtraction cannot wrap; at the end
    // count is 0, which tells the reader there is no more.
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    std::memcpy(buffer.data(), bytes_.data() + position_, count);
    position_ += count;
    return static_cast<std::int64_t>(count);
  }

  std::int64_t seek(std::int64_t offset, int whence) override {
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? static_cast<std::int64_t>(position_)
                                                   : static_cast<std::int64_t>(bytes_.size());
    const std::int64_t target = base + offset;
    // The end itself is a valid position; one byte past it gives -1 and leaves position_ as it
    // was.
    if (target < 0 || target > static_cast<std::int64_t>(bytes_.size()))
      return -1;
    position_ = static_cast<std::size_t>(target);
    return target;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

void CheckInside(const std::string& path) {
  if (path.empty() || path.front() == '\\' || path.find(':') != std::string::npos)
    std::abort();
  std::size_t start = 0;
  // With <= a final backslash is caught too: for "A\" start reaches 2, the size, and the last part
  // is empty.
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
  MemorySource source({data, size});
  std::vector<unpacker::PackEntry> entries;
  if (unpacker::ListEntries(source, kLimit, entries) != unpacker::PackVerdict::Good)
    return 0;
  for (const unpacker::PackEntry& entry : entries)
    CheckInside(entry.path);

  unpacker::Pack pack;
  if (!pack.open(source))
    return 0;
  std::uint64_t handedOn = 0;
  archive_entry* header = nullptr;
  for (const unpacker::PackEntry& expected : entries) {
    unpacker::PackEntry entry;
    if (archive_read_next_header(pack.get(), &header) != ARCHIVE_OK ||
        !unpacker::EntryOf(header, entry) || entry.path != expected.path)
      return 0;
    if (entry.directory)
      continue;
    std::uint64_t copied = 0;
    const auto result = unpacker::CopyEntryData(pack.get(), entry.size, [&](auto piece) {
      copied += piece.size();
      return true;
    });
    // Checked before the result, so that data handed on ahead of damage counts as well.
    if (copied > entry.size)
      std::abort();
    handedOn += copied;
    if (result != unpacker::CopyResult::Done)
      return 0;
  }
  // The loop compares only paths with the first pass, not sizes, so the sum is held against the
  // limit itself.
  if (handedOn > kLimit)
    std::abort();
  return 0;
}
