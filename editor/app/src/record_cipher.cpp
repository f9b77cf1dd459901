#include "editor/record_cipher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "record_cipher_tables.h"

namespace editor::app {
namespace {

// Sums and differences of each byte position apart, without carries or borrows from one byte into
// the next: the top bit of each byte is left out of the arithmetic and put back by XOR.
constexpr std::uint32_t kLowSevenBits = 0x7F7F7F7Fu;
constexpr std::uint32_t kTopBits = 0x80808080u;

std::uint32_t AddBytes(std::uint32_t x, std::uint32_t y) {
  return ((x & kLowSevenBits) + (y & kLowSevenBits)) ^ ((x ^ y) & kTopBits);
}

std::uint32_t SubtractBytes(std::uint32_t x, std::uint32_t y) {
  return ((x | kTopBits) - (y & kLowSevenBits)) ^ ((x ^ ~y) & kTopBits);
}

// The byte mixing before the rounds: per byte position j, a(j) += b(j), then b(j) += a(j).
void Whiten(std::uint32_t& a, std::uint32_t& b) {
  a = AddBytes(a, b);
  b = AddBytes(b, a);
}

void Unwhiten(std::uint32_t& a, std::uint32_t& b) {
  b = SubtractBytes(b, a);
  a = SubtractBytes(a, b);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<CipherKey> ParseCipherKey(std::string_view hexDigits) {
  CipherKey key;
  if (hexDigits.size() != 2 * key.bytes.size())
    return std::nullopt;
  for (std::size_t i = 0; i < key.bytes.size(); ++i) {
    const int high = HexDigitValue(hexDigits[2 * i]);
    const int low = HexDigitValue(hexDigits[2 * i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    key.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

std::string FormatCipherKey(const CipherKey& key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : key.bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::uint8_t RoundKey(const CipherKey& key, int round) {
  const std::uint8_t byte = key.bytes[static_cast<std::size_t>(round / 2)];
  return static_cast<std::uint8_t>(round % 2 == 0 ? byte & 15 : byte >> 4);
}

namespace {

// What the round keys give the round function, worked out once per key rather than once per
// round of every block: a string of many blocks then costs only the byte lookups of each round.
class RoundSeeds {
 public:
  // Round 2i takes the low nibble of key byte i and round 2i + 1 its high nibble (RoundKey).
  explicit RoundSeeds(const CipherKey& key) {
    for (std::size_t i = 0; i < key.bytes.size(); ++i) {
      seeds_[2 * i] = cipher_tables::kSeedPart[key.bytes[i] & 15];
      seeds_[2 * i + 1] = cipher_tables::kSeedPart[key.bytes[i] >> 4];
    }
  }
  std::uint32_t value(int round, std::uint32_t right) const {
    using cipher_tables::kBytePart;
    return seeds_[static_cast<std::size_t>(round)] ^ kBytePart[0][right & 0xFF] ^
           kBytePart[1][(right >> 8) & 0xFF] ^ kBytePart[2][(right >> 16) & 0xFF] ^
           kBytePart[3][right >> 24];
  }

 private:
  std::array<std::uint32_t, kCipherRounds> seeds_{};
};

static_assert(kCipherRounds % 2 == 0, "the rounds are taken in pairs");

template <std::size_t Lanes>
using LaneWords = std::array<std::uint32_t, Lanes>;

// Enciphers blocks of different texts at once, each round taken for all of them in turn: the
// blocks do not depend on one another, so their table loads overlap instead of each round waiting
// for the last. The halves are worked on as locals: through the references every table load would
// have to re-read them. Two rounds at a time, each half updated in place, so the halves never swap.
template <std::size_t Lanes>
void EncipherBlocksWith(const RoundSeeds& seeds, LaneWords<Lanes>& a, LaneWords<Lanes>& b) {
  LaneWords<Lanes> left = a;
  LaneWords<Lanes> right = b;
  const auto eachLane = [](auto step) {
    [&step]<std::size_t... lane>(std::index_sequence<lane...>) {
      (step(lane), ...);
    }
    (std::make_index_sequence<Lanes>{});
  };
  eachLane([&](std::size_t lane) {
    Whiten(left[lane], right[lane]);
    left[lane] = std::rotl(left[lane], 20);
    right[lane] = std::rotl(right[lane], 20);
  });
  for (int round = 0; round < kCipherRounds; round += 2) {
    eachLane([&](std::size_t lane) { left[lane] ^= seeds.value(round, right[lane]); });
    eachLane([&](std::size_t lane) { right[lane] ^= seeds.value(round + 1, left[lane]); });
  }
  a = left;
  b = right;
}

void EncipherBlockWith(const RoundSeeds& seeds, std::uint32_t& a, std::uint32_t& b) {
  LaneWords<1> left{a};
  LaneWords<1> right{b};
  EncipherBlocksWith<1>(seeds, left, right);
  a = left[0];
  b = right[0];
}

void DecipherBlockWith(const RoundSeeds& seeds, std::uint32_t& a, std::uint32_t& b) {
  std::uint32_t left = a;
  std::uint32_t right = b;
  for (int round = kCipherRounds - 1; round > 0; round -= 2) {
    right ^= seeds.value(round, left);
    left ^= seeds.value(round - 1, right);
  }
  left = std::rotr(left, 20);
  right = std::rotr(right, 20);
  Unwhiten(left, right);
  a = left;
  b = right;
}

}  // namespace

std::uint32_t RoundValue(std::uint8_t roundKey, std::uint32_t right) {
  using cipher_tables::kBytePart;
  return cipher_tables::kSeedPart[roundKey] ^ kBytePart[0][right & 0xFF] ^
         kBytePart[1][(right >> 8) & 0xFF] ^ kBytePart[2][(right >> 16) & 0xFF] ^
         kBytePart[3][right >> 24];
}

void CipherRound(std::uint32_t& left, std::uint32_t& right, std::uint8_t roundKey) {
  const std::uint32_t newRight = left ^ RoundValue(roundKey, right);
  left = right;
  right = newRight;
}

void EncipherBlock(const CipherKey& key, std::uint32_t& a, std::uint32_t& b) {
  EncipherBlockWith(RoundSeeds(key), a, b);
}

void DecipherBlock(const CipherKey& key, std::uint32_t& a, std::uint32_t& b) {
  DecipherBlockWith(RoundSeeds(key), a, b);
}

std::optional<std::size_t> PaddedCipherLength(std::size_t length, std::size_t maximumLength) {
  std::size_t total = length;
  if (maximumLength != 0) {
    if (length >= maximumLength)
      return std::nullopt;
    total = maximumLength;
  }
  const std::size_t remainder = total % kCipherBlockSize;
  if (remainder != 0) {
    if (total > SIZE_MAX - kCipherBlockSize)
      return std::nullopt;
    total += kCipherBlockSize - remainder;
  }
  return total;
}

namespace {

bool PadForCipher(std::string& text, std::size_t maximumLength) {
  const auto total = PaddedCipherLength(text.size(), maximumLength);
  if (!total || *total > text.max_size())
    return false;
  text.resize(*total, '\0');
  return true;
}

// A block half, byte 0 lowest. Written out byte by byte rather than as a loop, so that the
// compiler makes each a single load or store.
std::uint32_t LoadHalf(const char* at) {
  const auto byte = [at](int i) { return std::uint32_t{static_cast<unsigned char>(at[i])}; };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

void StoreHalf(char* at, std::uint32_t value) {
  at[0] = static_cast<char>(value & 0xFF);
  at[1] = static_cast<char>((value >> 8) & 0xFF);
  at[2] = static_cast<char>((value >> 16) & 0xFF);
  at[3] = static_cast<char>(value >> 24);
}

// Byte by byte, done as one 8-byte word: XOR knows no byte order.
void XorBlock(const char* from, char* into) {
  static_assert(sizeof(std::uint64_t) == kCipherBlockSize);
  std::uint64_t source = 0;
  std::uint64_t target = 0;
  std::memcpy(&source, from, kCipherBlockSize);
  std::memcpy(&target, into, kCipherBlockSize);
  target ^= source;
  std::memcpy(into, &target, kCipherBlockSize);
}

}  // namespace

bool EncipherString(const CipherKey& key, std::string& text, std::size_t maximumLength) {
  if (!PadForCipher(text, maximumLength))
    return false;
  const RoundSeeds seeds(key);
  char* data = text.data();
  for (std::size_t offset = 0; offset < text.size(); offset += kCipherBlockSize) {
    std::uint32_t a = LoadHalf(data + offset);
    std::uint32_t b = LoadHalf(data + offset + 4);
    EncipherBlockWith(seeds, a, b);
    StoreHalf(data + offset, a);
    StoreHalf(data + offset + 4, b);
    if (offset + kCipherBlockSize < text.size()) {
      XorBlock(data + offset, data + offset + kCipherBlockSize);
    }
  }
  return true;
}

namespace {

// Blocks enciphered side by side: enough for their loads to overlap, few enough for the halves
// of every lane to stay in registers.
constexpr std::size_t kCipherLanes = 4;

// A text being enciphered in a lane, from `offset` on.
struct CipherLane {
  char* data = nullptr;  // none: the lane is idle
  std::size_t size = 0;
  std::size_t offset = 0;
};

// Enciphers the padded texts in kCipherLanes lanes, block by block. A lane whose text runs out
// takes the next text at once, so lanes stay busy until the texts run out, however their lengths
// differ; only then do lanes fall idle.
void EncipherInLanes(const RoundSeeds& seeds, std::span<const CipherText> texts) {
  std::size_t next = 0;
  const auto takeNext = [&](CipherLane& lane) {
    lane = CipherLane{};
    while (next < texts.size() && lane.data == nullptr) {
      std::string& text = *texts[next++].text;
      if (!text.empty())
        lane = CipherLane{text.data(), text.size(), 0};
    }
    return lane.data != nullptr;
  };
  std::array<CipherLane, kCipherLanes> lanes{};
  std::size_t busy = 0;
  for (CipherLane& lane : lanes)
    busy += takeNext(lane) ? 1 : 0;
  while (busy > 0) {
    LaneWords<kCipherLanes> a{};
    LaneWords<kCipherLanes> b{};
    for (std::size_t i = 0; i < kCipherLanes; ++i) {
      if (lanes[i].data != nullptr) {
        a[i] = LoadHalf(lanes[i].data + lanes[i].offset);
        b[i] = LoadHalf(lanes[i].data + lanes[i].offset + 4);
      }
    }
    EncipherBlocksWith<kCipherLanes>(seeds, a, b);
    for (std::size_t i = 0; i < kCipherLanes; ++i) {
      CipherLane& lane = lanes[i];
      if (lane.data == nullptr)
        continue;
      char* block = lane.data + lane.offset;
      StoreHalf(block, a[i]);
      StoreHalf(block + 4, b[i]);
      lane.offset += kCipherBlockSize;
      if (lane.offset < lane.size)
        XorBlock(block, block + kCipherBlockSize);
      else if (!takeNext(lane))
        --busy;
    }
  }
}

}  // namespace

bool EncipherStrings(const CipherKey& key, std::span<const CipherText> texts) {
  for (const CipherText& entry : texts) {
    const auto total = PaddedCipherLength(entry.text->size(), entry.maximumLength);
    if (!total || *total > entry.text->max_size())
      return false;
  }
  for (const CipherText& entry : texts)
    PadForCipher(*entry.text, entry.maximumLength);  // checked above: cannot fail
  const RoundSeeds seeds(key);
  EncipherInLanes(seeds, texts);
  return true;
}

bool DecipherString(const CipherKey& key, std::string& text, std::size_t maximumLength) {
  if (!PadForCipher(text, maximumLength))
    return false;
  const RoundSeeds seeds(key);
  char* data = text.data();
  // Last block first, so that the block before each one is still ciphertext when it is needed.
  for (std::size_t offset = text.size(); offset > 0;) {
    offset -= kCipherBlockSize;
    std::uint32_t a = LoadHalf(data + offset);
    std::uint32_t b = LoadHalf(data + offset + 4);
    DecipherBlockWith(seeds, a, b);
    StoreHalf(data + offset, a);
    StoreHalf(data + offset + 4, b);
    if (offset > 0) {
      XorBlock(data + offset - kCipherBlockSize, data + offset);
    }
  }
  return true;
}

}  // namespace editor::app
