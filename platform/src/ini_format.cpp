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

void PutBytes(ByteWriter& writer, std::string_view bytes) {
  writer.u32(static_cast<std::uint32_t>(bytes.size()));
  writer.raw(bytes);
}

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
  out.clear();
  // Sized once: a profile of many keys would otherwise be copied at every growth of the buffer.
  std::size_t size = kHeaderSize + 4 + kChecksumSize;
  for (const auto& [app, keys] : data) {
    size += 4 + app.size() + 4;
    for (const auto& [key, value] : keys) {
      size += 4 + key.size() + 4 + value.size();
    }
  }
  out.reserve(size);
  ByteWriter writer(out);
  writer.raw(kMagic);
  writer.u16(kVersion);
  writer.u16(0);
  writer.u32(0);  // body length, set below
  writer.u32(static_cast<std::uint32_t>(data.size()));
  for (const auto& [app, keys] : data) {
    PutBytes(writer, app);
    writer.u32(static_cast<std::uint32_t>(keys.size()));
    for (const auto& [key, value] : keys) {
      PutBytes(writer, key);
      PutBytes(writer, value);
    }
  }
  const std::size_t bodyLength = out.size() - kHeaderSize;
  if (bodyLength > std::numeric_limits<std::uint32_t>::max()) {
    out.clear();
    return false;
  }
  StoreLittleEndian<std::uint32_t>(out, kBodyLengthOffset, static_cast<std::uint32_t>(bodyLength));
  writer.u32(Crc32(out));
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
