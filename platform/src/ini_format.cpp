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

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace platform::ini {
namespace {

constexpr std::array<unsigned char, 8> kMagic = {0x89, 'T', 'P', 'R', 'O', 0x0D, 0x0A, 0x1A};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kReservedOffset = 10;
constexpr std::size_t kBodyLengthOffset = 12;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kChecksumSize = 4;
static_assert(kMagic.size() == kVersionOffset);
static_assert(kBodyLengthOffset + 4 == kHeaderSize);
// Length fields plus a one-byte name: what a count may claim at most per byte left.
constexpr std::size_t kSmallestKeyRecord = 4 + 1 + 4;
constexpr std::size_t kSmallestApplicationRecord = 4 + 1 + 4 + kSmallestKeyRecord;

// Slicing-by-8 tables: table[0] is the classic byte table, table[k][n] the CRC of byte n
// followed by k zero bytes, so eight input bytes are folded in per step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    tables[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n) {
    for (std::size_t k = 1; k < 8; ++k) {
      const std::uint32_t previous = tables[k - 1][n];
      tables[k][n] = tables[0][previous & 0xFF] ^ (previous >> 8);
    }
  }
  return tables;
}
constexpr CrcTables kCrc = MakeCrcTables();

void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

void SetU32(std::string& out, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
}

std::uint32_t GetU32(std::string_view bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
  }
  return v;
}

std::uint16_t GetU16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

void PutBytes(std::string& out, std::string_view bytes) {
  PutU32(out, static_cast<std::uint32_t>(bytes.size()));
  out.append(bytes);
}

// Reads the body front to back; every read checks what is left first, so a length field can
// never make it reach past the end or allocate more than the file holds.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : rest_(body) {}

  bool u32(std::uint32_t& out) {
    if (rest_.size() < 4) {
      return false;
    }
    out = GetU32(rest_, 0);
    rest_.remove_prefix(4);
    return true;
  }
  bool bytes(std::string_view& out) {
    std::uint32_t length = 0;
    if (!u32(length) || length > rest_.size()) {
      return false;
    }
    out = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return true;
  }
  bool name(std::string_view& out) { return bytes(out) && IsValidName(out); }
  bool atEnd() const { return rest_.empty(); }
  std::size_t left() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

// Room for what a count claims, but never more than the bytes left could hold, nor more than a
// modest start: a damaged count must not make us allocate what the file does not contain.
std::size_t ReserveFor(std::uint32_t count, std::size_t fits) {
  return std::min<std::size_t>({count, fits, std::size_t{1} << 16});
}

bool DecodeKeys(BodyReader& reader, KeyMap& keys) {
  std::uint32_t count = 0;
  if (!reader.u32(count) || count == 0) {
    return false;
  }
  keys.reserve(ReserveFor(count, reader.left() / kSmallestKeyRecord));
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view key;
    std::string_view value;
    std::string* slot = nullptr;
    if (!reader.name(key) || !reader.bytes(value) || (slot = keys.add(key)) == nullptr) {
      return false;
    }
    slot->assign(value);
  }
  return true;
}

bool DecodeBody(std::string_view body, ProfileData& out) {
  BodyReader reader(body);
  std::uint32_t count = 0;
  if (!reader.u32(count)) {
    return false;
  }
  out.reserve(ReserveFor(count, reader.left() / kSmallestApplicationRecord));
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view app;
    KeyMap* keys = nullptr;
    if (!reader.name(app) || (keys = out.add(app)) == nullptr || !DecodeKeys(reader, *keys)) {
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
  std::uint32_t c = 0xFFFFFFFFu;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    const std::uint32_t low = c ^ (p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24));
    c = kCrc[7][low & 0xFF] ^ kCrc[6][(low >> 8) & 0xFF] ^ kCrc[5][(low >> 16) & 0xFF] ^
        kCrc[4][low >> 24] ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
  }
  for (; n > 0; ++p, --n) {
    c = kCrc[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

bool EncodeProfile(const ProfileData& data, std::string& out) {
  out.clear();
  out.append(reinterpret_cast<const char*>(kMagic.data()), kMagic.size());
  PutU16(out, kVersion);
  PutU16(out, 0);
  PutU32(out, 0);  // body length, set below
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  for (const auto& [app, keys] : data) {
    PutBytes(out, app);
    PutU32(out, static_cast<std::uint32_t>(keys.size()));
    for (const auto& [key, value] : keys) {
      PutBytes(out, key);
      PutBytes(out, value);
    }
  }
  const std::size_t bodyLength = out.size() - kHeaderSize;
  if (bodyLength > std::numeric_limits<std::uint32_t>::max()) {
    out.clear();
    return false;
  }
  SetU32(out, kBodyLengthOffset, static_cast<std::uint32_t>(bodyLength));
  PutU32(out, Crc32(out));
  return true;
}

bool DecodeProfile(std::string_view bytes, ProfileData& out) {
  out = ProfileData{};
  if (bytes.size() < kHeaderSize + kChecksumSize ||
      std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0 ||
      GetU16(bytes, kVersionOffset) != kVersion || GetU16(bytes, kReservedOffset) != 0) {
    return false;
  }
  const std::uint64_t bodyLength = GetU32(bytes, kBodyLengthOffset);
  if (bytes.size() != kHeaderSize + bodyLength + kChecksumSize) {
    return false;
  }
  const std::string_view covered = bytes.substr(0, kHeaderSize + bodyLength);
  if (Crc32(covered) != GetU32(bytes, covered.size())) {
    return false;
  }
  return DecodeBody(covered.substr(kHeaderSize), out);
}

}  // namespace platform::ini
