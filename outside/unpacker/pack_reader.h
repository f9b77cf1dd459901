// Reading a pack from any source with random access: the unpacker reads packs from files, the
// fuzz target from memory. A pack is a ZIP archive read through its central directory; nothing
// else libarchive knows is a pack, and a ZIP whose central directory is missing or cut off is
// damaged. Data is streamed in pieces, never held whole.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive_names.h"

namespace unpacker {

// Random access to the bytes of a pack.
class PackSource {
 public:
  virtual ~PackSource() = default;
  // Reads up to buffer.size() bytes at the position: the count (0 at the end), or -1.
  virtual std::int64_t read(std::span<std::byte> buffer) = 0;
  // Moves the position as lseek does (SEEK_SET, SEEK_CUR, SEEK_END): the new position, or -1.
  virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
};

// A pack open for reading, from its start.
class Pack {
 public:
  Pack() = default;
  Pack(const Pack&) = delete;
  Pack& operator=(const Pack&) = delete;

  // False when the source holds no pack.
  bool open(PackSource& source) {
    source_ = &source;
    reader_.reset(archive_read_new());
    if (!reader_ || source.seek(0, SEEK_SET) != 0 ||
        archive_read_support_format_zip_seekable(reader_.get()) != ARCHIVE_OK ||
        archive_read_set_read_callback(reader_.get(), &Read) != ARCHIVE_OK ||
        archive_read_set_seek_callback(reader_.get(), &Seek) != ARCHIVE_OK ||
        archive_read_set_callback_data(reader_.get(), this) != ARCHIVE_OK ||
        archive_read_open1(reader_.get()) != ARCHIVE_OK) {
      reader_.reset();
      return false;
    }
    return true;
  }

  archive* get() const { return reader_.get(); }

 private:
  static la_ssize_t Read(archive* /*a*/, void* data, const void** buffer) {
    auto* pack = static_cast<Pack*>(data);
    *buffer = pack->buffer_.data();
    const std::int64_t got = pack->source_->read(pack->buffer_);
    return got < 0 ? ARCHIVE_FATAL : static_cast<la_ssize_t>(got);
  }

  static la_int64_t Seek(archive* /*a*/, void* data, la_int64_t offset, int whence) {
    const std::int64_t position = static_cast<Pack*>(data)->source_->seek(offset, whence);
    return position < 0 ? ARCHIVE_FATAL : position;
  }

  struct Free {
    void operator()(archive* a) const { archive_read_free(a); }
  };
  std::unique_ptr<archive, Free> reader_;
  PackSource* source_ = nullptr;
  std::array<std::byte, 64 * 1024> buffer_{};
};

struct PackEntry {
  std::string path;  // relative Tarvo path below the target directory
  bool directory = false;
  std::uint64_t size = 0;  // of a file, as the central directory gives it
};

// The entry whose header was just read; false when the unpacker takes no such entry: a name that
// would leave the target directory, something that is neither a file nor a directory, or a file
// of unknown size.
inline bool EntryOf(archive_entry* entry, PackEntry& out) {
  const char* name = archive_entry_pathname(entry);
  auto relative = RelativeEntryPath(name != nullptr ? name : "");
  if (!relative)
    return false;
  const auto type = archive_entry_filetype(entry);
  if (type != AE_IFREG && type != AE_IFDIR)
    return false;
  out.path = std::move(*relative);
  out.directory = type == AE_IFDIR;
  out.size = 0;
  if (!out.directory) {
    if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0)
      return false;
    out.size = static_cast<std::uint64_t>(archive_entry_size(entry));
  }
  return true;
}

enum class PackVerdict { Good, Damaged, TooLarge };

// Reads every header of the pack, no data. Damaged when the source holds no pack, when an entry is
// not one the unpacker takes, or when the directory of entries does not end as it should;
// TooLarge when the files together would hold more than `limit` bytes.
inline PackVerdict ListEntries(PackSource& source, std::uint64_t limit,
                               std::vector<PackEntry>& out) {
  out.clear();
  Pack pack;
  if (!pack.open(source))
    return PackVerdict::Damaged;
  std::uint64_t total = 0;
  bool tooLarge = false;
  archive_entry* header = nullptr;
  int rc = ARCHIVE_OK;
  while ((rc = archive_read_next_header(pack.get(), &header)) == ARCHIVE_OK) {
    PackEntry entry;
    if (!EntryOf(header, entry))
      return PackVerdict::Damaged;
    if (entry.size > limit - total)
      tooLarge = true;
    else
      total += entry.size;
    out.push_back(std::move(entry));
  }
  if (rc != ARCHIVE_EOF)
    return PackVerdict::Damaged;
  return tooLarge ? PackVerdict::TooLarge : PackVerdict::Good;
}

enum class CopyResult { Done, Damaged, SinkFailed };

// Hands the data of the entry whose header was just read to `sink`, piece by piece. Damaged when
// the data fails its check or is not exactly `size` bytes, so a pack cannot put more into a file
// than it declared; SinkFailed as soon as `sink` returns false.
inline CopyResult CopyEntryData(archive* reader, std::uint64_t size,
                                const std::function<bool(std::span<const std::byte>)>& sink) {
  std::array<std::byte, 64 * 1024> buffer{};
  std::uint64_t copied = 0;
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, buffer.data(), buffer.size());
    if (got < 0)
      return CopyResult::Damaged;
    if (got == 0)
      return copied == size ? CopyResult::Done : CopyResult::Damaged;
    const auto piece = static_cast<std::uint64_t>(got);
    if (piece > size - copied)
      return CopyResult::Damaged;
    copied += piece;
    if (!sink(std::span(buffer).first(static_cast<std::size_t>(got))))
      return CopyResult::SinkFailed;
  }
}

}  // namespace unpacker
