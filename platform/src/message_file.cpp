/*
 * Writes, checks and reads message files: a header, an index sorted by number, then the texts.
 * Encoding builds the bytes; decoding and lookup both go through MessageFileView, whose open()
 * must succeed before its other methods are used, since they check nothing. RetrieveMessage is the
 * whole path: find the file, read it, look the number up and fill in the inserts. Views into a
 * file's bytes hold only while the caller keeps those bytes.
 */
#include "platform/message_file.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/byte_io.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr std::uint64_t kMaxFileSize = std::numeric_limits<std::uint32_t>::max();

struct IndexEntry {
  std::uint32_t number;
  std::uint32_t offset;
  std::uint32_t length;
};

// The checked view of a message file: the header holds, the index lies inside the file and is
// sorted, and every text lies between the end of the index and the end of the file.
class MessageFileView {
 public:
  Error open(std::string_view bytes) {
    // The size test comes first because the loads after it need a whole header.
    if (bytes.size() < kMessageFileHeaderSize || bytes.size() > kMaxFileSize)
      return Error::InvalidData;
    if (bytes.substr(0, 4) != kMessageFileMagic ||
        LoadLittleEndian<std::uint16_t>(bytes, 4) != kMessageFileVersion)
      return Error::InvalidData;
    const std::uint64_t count = LoadLittleEndian<std::uint32_t>(bytes, 8);
    // Computed in 64 bits, so that a huge count cannot wrap round to an index that seems to fit.
    const std::uint64_t indexEnd = kMessageFileHeaderSize + count * kMessageIndexEntrySize;
    if (indexEnd > bytes.size())
      return Error::InvalidData;
    bytes_ = bytes;
    count_ = static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < count_; ++i) {
      const IndexEntry e = entry(i);
      // Strictly ascending: a duplicate number is refused as well, and find() relies on the order.
      if (i > 0 && e.number <= entry(i - 1).number)
        return Error::InvalidData;
      // The sum is 64 bits wide: offset 4294967295 with length 2 would wrap to 1 in 32 bits and
      // pass. An empty text right at the end of the file is accepted.
      if (e.offset < indexEnd || std::uint64_t{e.offset} + e.length > bytes.size())
        return Error::InvalidData;
    }
    return Error::None;
  }

  std::size_t count() const { return count_; }

  IndexEntry entry(std::size_t i) const {
    const std::size_t at = kMessageFileHeaderSize + i * kMessageIndexEntrySize;
    return {LoadLittleEndian<std::uint32_t>(bytes_, at),
            LoadLittleEndian<std::uint32_t>(bytes_, at + 4),
            LoadLittleEndian<std::uint32_t>(bytes_, at + 8)};
  }

  std::string_view text(const IndexEntry& e) const { return bytes_.substr(e.offset, e.length); }

  // Binary search over the sorted index.
  bool find(std::uint32_t number, IndexEntry& out) const {
    std::size_t low = 0;
    std::size_t high = count_;
    while (low < high) {
      // The range searched is [low, high). For 15 among 10, 20, 30: middle 1 holds 20, so high
      // becomes 1; middle 0 holds 10, so low becomes 1, and the empty range ends the search.
      const std::size_t middle = low + (high - low) / 2;
      const IndexEntry e = entry(middle);
      if (e.number == number) {
        out = e;
        return true;
      }
      if (e.number < number)
        low = middle + 1;
      else
        high = middle;
    }
    return false;
  }

 private:
  std::string_view bytes_;
  std::size_t count_ = 0;
};

bool NamesADirectory(std::string_view file) {
  return file.find_first_of(":\\/") != std::string_view::npos;
}

bool IsFile(const std::string& tarvoPath) {
  FileInfo info;
  return !Failed(QueryPathInfo(tarvoPath, info)) && (info.attributes & attr::kDirectory) == 0;
}

// `directory` must not be empty, as back() needs a last character.
std::string JoinTarvo(std::string directory, std::string_view name) {
  if (directory.back() != '\\' && directory.back() != '/')
    directory += '\\';
  directory += name;
  return directory;
}

// The program's own directory comes first, then the variable's entries in their order. If the
// former cannot be learned, it is just left out.
std::vector<std::string> MessageSearchDirectories() {
  std::vector<std::string> directories;
  if (std::string own; !Failed(ProgramDirectory(own)))
    directories.push_back(std::move(own));
  if (const char* list = std::getenv(kMessagePathVariable); list != nullptr) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const std::size_t semicolon = rest.find(';');
      // Without a further semicolon this takes the whole rest. "A;;B" yields A, an empty entry and
      // B; the empty one is dropped below, which JoinTarvo needs.
      directories.emplace_back(rest.substr(0, semicolon));
      rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    }
  }
  std::erase_if(directories, [](const std::string& d) { return d.empty(); });
  return directories;
}

// The Tarvo path of the message file: as given when it names a directory, else the first match
// along the search directories.
Error FindMessageFile(std::string_view file, std::string& path) {
  if (file.empty())
    return Error::FileNotFound;
  if (NamesADirectory(file)) {
    path = std::string(file);
    return Error::None;
  }
  for (const std::string& directory : MessageSearchDirectories()) {
    std::string candidate = JoinTarvo(directory, file);
    if (IsFile(candidate)) {
      path = std::move(candidate);
      return Error::None;
    }
  }
  return Error::FileNotFound;
}

}  // namespace

Error EncodeMessageFile(std::span<const MessageEntry> entries, std::string& out) {
  std::vector<const MessageEntry*> sorted;
  sorted.reserve(entries.size());
  for (const MessageEntry& e : entries)
    sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(),
            [](const MessageEntry* a, const MessageEntry* b) { return a->number < b->number; });
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i]->number == sorted[i - 1]->number)
      return Error::InvalidParameter;
  }

  // Summed in 64 bits and checked before writing, so the casts to 32 bits below lose nothing.
  std::uint64_t size = kMessageFileHeaderSize + sorted.size() * kMessageIndexEntrySize;
  for (const MessageEntry* e : sorted)
    size += e->text.size();
  if (size > kMaxFileSize)
    return Error::InvalidParameter;

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  ByteWriter writer(bytes);
  writer.raw(kMessageFileMagic);
  writer.u16(kMessageFileVersion);
  writer.u16(0);
  writer.u32(static_cast<std::uint32_t>(sorted.size()));
  writer.u32(0);
  // Texts start right after the index. With a 16-byte header and two 12-byte entries, texts of 5
  // and 3 bytes get offsets 40 and 45, and the file ends at 48.
  auto offset =
      static_cast<std::uint32_t>(kMessageFileHeaderSize + sorted.size() * kMessageIndexEntrySize);
  for (const MessageEntry* e : sorted) {
    writer.u32(e->number);
    writer.u32(offset);
    writer.u32(static_cast<std::uint32_t>(e->text.size()));
    offset += static_cast<std::uint32_t>(e->text.size());
  }
  for (const MessageEntry* e : sorted)
    writer.raw(e->text);
  out = std::move(bytes);
  return Error::None;
}

Error DecodeMessageFile(std::string_view bytes, std::vector<MessageEntry>& out) {
  out.clear();
  MessageFileView view;
  if (const Error e = view.open(bytes); Failed(e))
    return e;
  out.reserve(view.count());
  for (std::size_t i = 0; i < view.count(); ++i) {
    const IndexEntry entry = view.entry(i);
    out.push_back({entry.number, std::string(view.text(entry))});
  }
  return Error::None;
}

// `text` points into `bytes` and is empty on failure. open() walks the whole index on each call,
// so the cost grows with the file despite the binary search.
Error FindMessage(std::string_view bytes, std::uint32_t number, std::string_view& text) {
  text = {};
  MessageFileView view;
  if (const Error e = view.open(bytes); Failed(e))
    return e;
  IndexEntry entry{};
  if (!view.find(number, entry))
    return Error::InvalidParameter;
  text = view.text(entry);
  return Error::None;
}

// Inserted text is not scanned again. With the inserts A and B, "%1 to %3, 100%" gives "A to ,
// 100%": an insert not given leaves nothing, and a lone percent sign stays. One digit is read, so
// "%12" is the first insert followed by 2.
std::string ApplyMessageInserts(std::string_view text, std::span<const std::string_view> inserts) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%" and the digits lie below 0x40, so neither can be the trail byte of a double-byte
    // character: the scan needs no code-page knowledge.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < inserts.size())
        out.append(inserts[n]);
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

Error RetrieveMessage(std::string_view file, std::uint32_t number,
                      std::span<const std::string_view> inserts, std::string& out) {
  out.clear();
  std::string path;
  if (const Error e = FindMessageFile(file, path); Failed(e))
    return e;
  std::string bytes;
  if (const Error e = ReadWholeFile(path, bytes); Failed(e))
    return e;
  std::string_view text;
  if (const Error e = FindMessage(bytes, number, text); Failed(e))
    return e;
  // first() must not ask for more inserts than there are, hence the minimum. `text` points into
  // the local `bytes`, so the result is built before they go.
  out = ApplyMessageInserts(text, inserts.first(std::min(inserts.size(), kMaxMessageInserts)));
  return Error::None;
}

}  // namespace platform
