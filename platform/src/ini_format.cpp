// On-disk layout of a profile file. All integers are unsigned little-endian.
//
//   offset  size  field
//   0       8     magic 89 'T' 'P' 'R' 'O' 0D 0A 1A (the CR LF and ^Z catch text-mode copies)
//   8       2     format version, 1
//   10      2     reserved, 0
//   12      4     body length B
//   16      B     body:
//                   u32 application count
//                   per application:  u32 name length, name bytes, u32 key count,
//                     per key:        u32 name length, name bytes, u32 value length, value bytes
//   16+B    4     CRC-32 (IEEE 802.3, reflected, as zlib computes it) of bytes 0 .. 16+B-1
//
// A file is accepted only whole: exact size, known magic and version, matching checksum, every
// length inside the body, no empty or NUL-holding names, no duplicate names, no application
// without keys, nothing left over. Anything else is a damaged file and none of it is used.
// Applications and keys are stored in the order the profile lists them.
#include "ini_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/byte_io.h"

namespace platform::ini {
namespace {

constexpr std::string_view kMagic("\x89TPRO\x0D\x0A\x1A", 8);
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kBodyLengthOffset = 12;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kChecksumSize = 4;
static_assert(kMagic.size() == kVersionOffset);
static_assert(kBodyLengthOffset + 4 == kHeaderSize);
// Length fields plus a one-byte name: what a count may claim at most per byte left.
constexpr std::size_t kSmallestKeyRecord = 4 + 1 + 4;
constexpr std::size_t kSmallestApplicationRecord = 4 + 1 + 4 + kSmallestKeyRecord;

// Fills a buffer sized beforehand, so that encoding copies each name and value once and checks
// no capacity on the way.
class Filler {
 public:
  explicit Filler(std::string& out) : out_(out) {}
  void u16(std::uint16_t value) {
    StoreLittleEndian<std::uint16_t>(out_, position_, value);
    position_ += 2;
  }
  void u32(std::uint32_t value) {
    StoreLittleEndian<std::uint32_t>(out_, position_, value);
    position_ += 4;
  }
  void raw(std::string_view bytes) {
    if (!bytes.empty()) {
      std::memcpy(out_.data() + position_, bytes.data(), bytes.size());
    }
    position_ += bytes.size();
  }
  void sized(std::string_view bytes) {
    u32(static_cast<std::uint32_t>(bytes.size()));
    raw(bytes);
  }
  std::size_t position() const { return position_; }

 private:
  std::string& out_;
  std::size_t position_ = 0;
};

// The body is read front to back and every read checks what is left first, so a length field can
// never make it reach past the end or allocate more than the file holds.
bool GetBytes(ByteReader& reader, std::string_view& out) {
  std::uint32_t length = 0;
  return reader.u32(length) && reader.bytes(length, out);
}

bool GetName(ByteReader& reader, std::string_view& out) {
  return GetBytes(reader, out) && IsValidName(out);
}

// Room for what a count claims, but never more than the bytes left could hold, nor more than a
// modest start: a damaged count must not make us allocate what the file does not contain.
std::size_t ReserveFor(std::uint32_t count, std::size_t fits) {
  return std::min<std::size_t>({count, fits, std::size_t{1} << 16});
}

bool DecodeKeys(ByteReader& reader, KeyMap& keys) {
  std::uint32_t count = 0;
  if (!reader.u32(count) || count == 0) {
    return false;
  }
  keys.reserve(ReserveFor(count, reader.left() / kSmallestKeyRecord));
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view key;
    std::string_view value;
    std::string* slot = nullptr;
    if (!GetName(reader, key) || !GetBytes(reader, value) || (slot = keys.add(key)) == nullptr) {
      return false;
    }
    slot->assign(value);
  }
  return true;
}

bool DecodeBody(std::string_view body, ProfileData& out) {
  ByteReader reader(body);
  std::uint32_t count = 0;
  if (!reader.u32(count)) {
    return false;
  }
  out.reserve(ReserveFor(count, reader.left() / kSmallestApplicationRecord));
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view app;
    KeyMap* keys = nullptr;
    if (!GetName(reader, app) || (keys = out.add(app)) == nullptr || !DecodeKeys(reader, *keys)) {
      return false;
    }
  }
  return reader.atEnd();
}

}  // namespace

bool IsValidName(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos &&
         name.size() <= std::numeric_limits<std::uint32_t>::max();
}

std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

bool EncodeProfile(const ProfileData& data, std::string& out) {
  std::size_t bodyLength = 4;
  for (const auto& [app, keys] : data) {
    bodyLength += 4 + app.size() + 4;
    for (const auto& [key, value] : keys) {
      bodyLength += 4 + key.size() + 4 + value.size();
    }
  }
  if (bodyLength > std::numeric_limits<std::uint32_t>::max()) {
    out.clear();
    return false;
  }
  // Every byte is filled below: a buffer kept from the last encoding is only cut or extended,
  // so that only bytes beyond its old size are zeroed on the way. One too small is emptied first,
  // so that growing it copies none of the old bytes.
  const std::size_t total = kHeaderSize + bodyLength + kChecksumSize;
  if (total > out.capacity()) {
    out.clear();
  }
  out.resize(total);
  Filler filler(out);
  filler.raw(kMagic);
  filler.u16(kVersion);
  filler.u16(0);
  filler.u32(static_cast<std::uint32_t>(bodyLength));
  filler.u32(static_cast<std::uint32_t>(data.size()));
  for (const auto& [app, keys] : data) {
    filler.sized(app);
    filler.u32(static_cast<std::uint32_t>(keys.size()));
    for (const auto& [key, value] : keys) {
      filler.sized(key);
      filler.sized(value);
    }
  }
  filler.u32(Crc32(std::string_view(out.data(), filler.position())));
  return true;
}

bool DecodeProfile(std::string_view bytes, ProfileData& out) {
  out = ProfileData{};
  ByteReader header(bytes);
  std::string_view magic;
  std::uint16_t version = 0;
  std::uint16_t reserved = 0;
  std::uint32_t bodyLength = 0;
  if (!header.bytes(kMagic.size(), magic) || magic != kMagic || !header.u16(version) ||
      version != kVersion || !header.u16(reserved) || reserved != 0 || !header.u32(bodyLength)) {
    return false;
  }
  if (bytes.size() != kHeaderSize + std::uint64_t{bodyLength} + kChecksumSize) {
    return false;
  }
  const std::string_view covered = bytes.substr(0, kHeaderSize + bodyLength);
  if (Crc32(covered) != LoadLittleEndian<std::uint32_t>(bytes, covered.size())) {
    return false;
  }
  return DecodeBody(covered.substr(kHeaderSize), out);
}

}  // namespace platform::ini
