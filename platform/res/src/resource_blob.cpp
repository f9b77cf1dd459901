/*
 * Builds a resource blob from a list of resources and finds resources in one without copying their
 * bytes. EncodeResourceBlob sorts by type and id, refuses duplicates and writes header, directory
 * and resource bytes. ResourceBlob::parse checks the header and each directory entry and keeps the
 * view only if all hold; find and entries then slice the bytes with no checks of their own, so
 * they depend on it. Writer and reader share the order given by Before, which the binary search
 * needs.
 */
#include "platform/res/resource_blob.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "platform/byte_io.h"

namespace platform::res {
namespace {

// Compares the type's number first, then the id. The order is strict, false for equal pairs, so
// requiring Before of each two neighbours refuses duplicates as well as a wrong order.
bool Before(ResourceType typeA, std::uint16_t idA, ResourceType typeB, std::uint16_t idB) {
  return std::tuple(static_cast<std::uint16_t>(typeA), idA) <
         std::tuple(static_cast<std::uint16_t>(typeB), idB);
}

struct DirectoryEntry {
  std::uint16_t type = 0;
  std::uint16_t id = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// The caller makes sure that the entry lies inside the blob; the read results are not looked at
// here.
DirectoryEntry ReadDirectoryEntry(std::string_view blob, std::size_t index) {
  ByteReader reader(blob.substr(kResourceBlobHeaderSize + index * kResourceDirectoryEntrySize,
                                kResourceDirectoryEntrySize));
  DirectoryEntry e;
  reader.u16(e.type);
  reader.u16(e.id);
  reader.u32(e.offset);
  reader.u32(e.size);
  return e;
}

}  // namespace

bool EncodeResourceBlob(std::span<const CompiledResource> resources, std::string& out) {
  std::vector<const CompiledResource*> sorted;
  for (const CompiledResource& r : resources)
    sorted.push_back(&r);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto* a, const auto* b) { return Before(a->type, a->id, b->type, b->id); });
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (!Before(sorted[i - 1]->type, sorted[i - 1]->id, sorted[i]->type, sorted[i]->id))
      return false;
  }

  // Two resources of 5 and 3 bytes give 16 + 2 * 12 + 5 + 3 = 48, with offsets 40 and 45. The
  // limit is checked before any size is narrowed to 32 bits and before `out` is touched.
  std::uint64_t total = kResourceBlobHeaderSize + sorted.size() * kResourceDirectoryEntrySize;
  for (const CompiledResource* r : sorted)
    total += r->bytes.size();
  if (total > std::numeric_limits<std::uint32_t>::max())
    return false;

  out.clear();
  ByteWriter writer(out);
  writer.raw(kResourceBlobMagic);
  writer.u16(kResourceBlobVersion);
  writer.u16(0);
  writer.u32(static_cast<std::uint32_t>(sorted.size()));
  writer.u32(static_cast<std::uint32_t>(total));
  std::uint32_t offset = static_cast<std::uint32_t>(kResourceBlobHeaderSize +
                                                    sorted.size() * kResourceDirectoryEntrySize);
  for (const CompiledResource* r : sorted) {
    writer.u16(static_cast<std::uint16_t>(r->type));
    writer.u16(r->id);
    writer.u32(offset);
    writer.u32(static_cast<std::uint32_t>(r->bytes.size()));
    offset += static_cast<std::uint32_t>(r->bytes.size());
  }
  for (const CompiledResource* r : sorted)
    writer.raw(r->bytes);
  return true;
}

bool ResourceBlob::parse(std::string_view bytes) {
  bytes_ = {};
  count_ = 0;
  if (bytes.size() < kResourceBlobHeaderSize || bytes.substr(0, 4) != kResourceBlobMagic)
    return false;
  ByteReader header(bytes.substr(4, kResourceBlobHeaderSize - 4));
  std::uint16_t version = 0;
  std::uint16_t reserved = 0;
  std::uint32_t count = 0;
  std::uint32_t total = 0;
  header.u16(version);
  header.u16(reserved);
  header.u32(count);
  header.u32(total);
  if (version != kResourceBlobVersion || total != bytes.size())
    return false;
  // Computed in 64 bits: a count of 0x15555556 times 12 would wrap to 8 in 32 bits and let a huge
  // directory pass as a tiny one.
  const std::uint64_t dataStart =
      kResourceBlobHeaderSize + std::uint64_t{count} * kResourceDirectoryEntrySize;
  if (dataStart > bytes.size())
    return false;

  for (std::size_t i = 0; i < count; ++i) {
    const DirectoryEntry e = ReadDirectoryEntry(bytes, i);
    // The sum is widened for the same reason: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10
    // and look as if it lay inside.
    if (e.offset < dataStart || std::uint64_t{e.offset} + e.size > bytes.size())
      return false;
    if (i > 0) {
      const DirectoryEntry previous = ReadDirectoryEntry(bytes, i - 1);
      if (!Before(static_cast<ResourceType>(previous.type), previous.id,
                  static_cast<ResourceType>(e.type), e.id))
        return false;
    }
  }
  // Stored only after every check, so a refused blob leaves the empty view set at the top.
  bytes_ = bytes;
  count_ = count;
  return true;
}

std::optional<std::string_view> ResourceBlob::find(ResourceType type, std::uint16_t id) const {
  // The directory was checked to be sorted: a binary search over it.
  std::size_t low = 0;
  // `high` is exclusive, so an empty view skips the loop and answers nothing.
  std::size_t high = count_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const DirectoryEntry e = ReadDirectoryEntry(bytes_, middle);
    const auto entryType = static_cast<ResourceType>(e.type);
    if (entryType == type && e.id == id)
      return bytes_.substr(e.offset, e.size);
    if (Before(entryType, e.id, type, id))
      low = middle + 1;
    else
      high = middle;
  }
  return std::nullopt;
}

std::vector<ResourceBlob::Entry> ResourceBlob::entries() const {
  std::vector<Entry> all;
  for (std::size_t i = 0; i < count_; ++i) {
    const DirectoryEntry e = ReadDirectoryEntry(bytes_, i);
    all.push_back({static_cast<ResourceType>(e.type), e.id, bytes_.substr(e.offset, e.size)});
  }
  return all;
}

}  // namespace platform::res
