/*
 * Pins down the cipher for stored records: exact output bytes, key parsing, padding, block
 * chaining and the round function. Strings are zero-padded to whole 8-byte blocks, and each
 * enciphered block is XORed into the next plain block before that one is enciphered.
 * EncipherString and EncipherStrings build on EncipherBlock, which applies CipherRound's step with
 * nibbles taken from the key. The tests compare with frozen bytes, with the reverse operation, and
 * with a slow reference written here.
 */
#include "editor/record_cipher.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/byte_io.h"

namespace editor::app {
namespace {

// Takes the digits in pairs and ignores an odd last one. A pair that does not start with a hex
// digit makes std::stoi throw.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (char c : bytes) {
    // char may be signed, so without this cast a byte from 0x80 up would become a negative index
    // into the digits.
    const auto byte = static_cast<std::uint8_t>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

const CipherKey kOtherKey{{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// Stored records depend on these bytes: a change here means existing INI files become
// unreadable.
struct GoldenCase {
  const char* name;
  CipherKey key;
  std::string plaintext;
  // 0 sets no limit and pads to the next whole block. Any other value is the size to pad to,
  // rounded up to whole blocks, and the text must be shorter than it.
  std::size_t maximumLength;
  std::string_view cipherHex;
};

TEST(RecordCipherGolden, StringsEncipherToFrozenBytes) {
  const std::vector<GoldenCase> cases = {
      {"empty", kDefaultCipherKey, "", 0, ""},
      {"one byte", kDefaultCipherKey, "A", 0, "F37ACFEB5A207BD6"},
      {"zero block", kDefaultCipherKey, std::string(8, '\0'), 0, "51C07438E8F6D409"},
      {"password", kDefaultCipherKey, "SECRET", 32,
       "9990F43F37B430A44C1BFF2D83FBB66EC52A56CD72FC994616B8FEE13C8D3D72"},
      {"admin flag", kDefaultCipherKey, "ADMINISTR1", 0, "5CDEE7198001E229E4986F2CA0B7BB40"},
      {"three blocks", kDefaultCipherKey, "01234567890123456789", 0,
       "F5F0C54B5517559F43D7589C26ABA9D2F7DFA35C63340637"},
      {"other key zero block", kOtherKey, std::string(8, '\0'), 0, "452B9A2010B17600"},
      {"other key password", kOtherKey, "SECRET", 32,
       "8D7B1A27CFF392ADD6C70569C624EF238416A5BE6E505FCA64E9CE97C3C0A298"},
      {"other key admin flag", kOtherKey, "ADMINISTR1", 0, "48350901784640205D55CDADCE05DD78"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.plaintext;
    ASSERT_TRUE(EncipherString(c.key, text, c.maximumLength));
    EXPECT_EQ(ToHex(text), c.cipherHex);

    // The maximum is 0 here because the length rule also holds for deciphering: 32 cipher bytes
    // with a maximum of 32 would be refused.
    std::string back = FromHex(c.cipherHex);
    ASSERT_TRUE(DecipherString(c.key, back, 0));
    // Deciphering does not strip the padding, so "SECRET" enciphered with a maximum of 32 comes
    // back as 32 bytes, 26 of them zero.
    std::string padded = c.plaintext;
    padded.resize(back.size(), '\0');
    EXPECT_EQ(back, padded);
  }
}

TEST(RecordCipherGolden, RoundFunctionAndBlockAreFrozen) {
  EXPECT_EQ(RoundValue(0, 0), 0xBCC3D551u);
  EXPECT_EQ(RoundValue(15, 0x12345678u), 0x02136347u);

  struct BlockCase {
    std::uint32_t a, b, cipherA, cipherB;
  };
  // Strings are loaded as little-endian words. The result 3874C051 09D4F6E8 is therefore the same
  // as the bytes 51C07438E8F6D409 of the "zero block" case above.
  for (const BlockCase& c : {BlockCase{0, 0, 0x3874C051u, 0x09D4F6E8u},
                             BlockCase{0x04030201u, 0x08070605u, 0x7FE4C059u, 0x235775E4u}}) {
    std::uint32_t a = c.a, b = c.b;
    EncipherBlock(kDefaultCipherKey, a, b);
    EXPECT_EQ(a, c.cipherA);
    EXPECT_EQ(b, c.cipherB);
  }
}

TEST(RecordCipherKey, DefaultKeyAndRoundKeyNibbles) {
  EXPECT_EQ(FormatCipherKey(kDefaultCipherKey), "5D0E39A7C4B2F861");
  // Low nibble of byte 0 first, high nibble of byte 7 last.
  EXPECT_EQ(RoundKey(kDefaultCipherKey, 0), 0xD);
  // The key's first byte is 5D, so round 0 uses D and round 1 uses 5; the next byte, 0E, gives E
  // for round 2.
  EXPECT_EQ(RoundKey(kDefaultCipherKey, 1), 0x5);
  EXPECT_EQ(RoundKey(kDefaultCipherKey, 2), 0xE);
  EXPECT_EQ(RoundKey(kDefaultCipherKey, 14), 0x1);
  EXPECT_EQ(RoundKey(kDefaultCipherKey, 15), 0x6);
}

// Either letter case is accepted, but the text must be exactly sixteen digits. One digit fewer,
// one more, a letter past F or a space inside gives no key at all.
TEST(RecordCipherKey, ParsesOnlySixteenHexDigits) {
  struct Case {
    std::string_view text;
    std::optional<CipherKey> key;
  };
  const std::vector<Case> cases = {
      {"5D0E39A7C4B2F861", kDefaultCipherKey}, {"5d0e39a7c4b2f861", kDefaultCipherKey},
      {"0123456789abcdef", kOtherKey},         {"", std::nullopt},
      {"5D0E39A7C4B2F86", std::nullopt},       {"5D0E39A7C4B2F8610", std::nullopt},
      {"5D0E39A7C4B2F86G", std::nullopt},      {"5D0E39A7C4B2F8 1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(ParseCipherKey(c.text), c.key);
  }
}

// With a maximum of 0 the length is rounded up to a multiple of 8, so 9 becomes 16 and 0 stays 0.
// With a maximum the length must be strictly below it, and the total depends on the maximum alone:
// 3 and 19 with a maximum of 20 both give 24, while 20 is refused.
TEST(RecordCipherLength, LengthRule) {
  struct Case {
    std::size_t length, maximum;
    std::optional<std::size_t> total;
  };
  const std::vector<Case> cases = {
      {0, 0, 0},
      {5, 0, 8},
      {8, 0, 8},
      {9, 0, 16},
      {16, 0, 16},
      {31, 32, 32},
      {0, 32, 32},
      {32, 32, std::nullopt},
      {40, 32, std::nullopt},
      {3, 20, 24},
      {19, 20, 24},
      {20, 20, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, maximum " << c.maximum);
    EXPECT_EQ(PaddedCipherLength(c.length, c.maximum), c.total);

    const std::string original(c.length, 'x');
    std::string enciphered = original;
    // Deciphering plain text gives meaningless bytes; here it only serves to show that both
    // directions follow the same length rule.
    std::string deciphered = original;
    EXPECT_EQ(EncipherString(kDefaultCipherKey, enciphered, c.maximum), c.total.has_value());
    EXPECT_EQ(DecipherString(kDefaultCipherKey, deciphered, c.maximum), c.total.has_value());
    const std::size_t expectedSize = c.total.value_or(c.length);
    EXPECT_EQ(enciphered.size(), expectedSize);
    EXPECT_EQ(deciphered.size(), expectedSize);
    // A refusal must come before the padding and the first block, since both functions work in
    // place and the caller keeps its text.
    if (!c.total) {
      EXPECT_EQ(enciphered, original);
      EXPECT_EQ(deciphered, original);
    }
  }
}

TEST(RecordCipherString, RoundTripsEveryLengthUpTo40) {
  for (const CipherKey& key : {kDefaultCipherKey, kOtherKey}) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t maximum : {std::size_t{0}, std::size_t{32}}) {
        // Such lengths are refused by the length rule, so there is nothing to round-trip.
        if (maximum != 0 && length >= maximum)
          continue;
        SCOPED_TRACE(testing::Message()
                     << FormatCipherKey(key) << " length " << length << " maximum " << maximum);
        std::string plain;
        // 37 is odd, so the bytes of one text all differ, and none of the first 40 is zero. Zeros
        // after deciphering can therefore only be padding.
        for (std::size_t i = 0; i < length; ++i)
          plain += static_cast<char>(i * 37 + 1);
        std::string text = plain;
        ASSERT_TRUE(EncipherString(key, text, maximum));
        EXPECT_EQ(text.size(), *PaddedCipherLength(length, maximum));
        // With no bytes to compare, both sides would be empty and equal, so length 0 is left out.
        if (length > 0) {
          EXPECT_NE(text.substr(0, length), plain);
        }
        ASSERT_TRUE(DecipherString(key, text, 0));
        plain.resize(text.size(), '\0');
        EXPECT_EQ(text, plain);
      }
    }
  }
}

// Texts enciphered together, more of them than run side by side and of lengths that run out at
// different blocks, come out as each would alone; one too long for its maximum changes none.
TEST(RecordCipherString, TextsEncipheredTogetherMatchEachEncipheredAlone) {
  std::vector<std::string> texts;
  std::vector<CipherText> entries;
  std::vector<std::string> alone;
  // The entries point at the strings inside this vector. Without the reservation a push_back could
  // move the strings and leave the earlier pointers dangling.
  texts.reserve(9);
  for (std::size_t i = 0; i < 9; ++i) {
    // Texts 0, 3 and 6 are padded to 32 bytes; the others only to their next whole block.
    const std::size_t maximum = i % 3 == 0 ? 32 : 0;
    std::string plain;
    // The lengths come out as 0, 11, 22, 31, 3, 14, 25, 36 and 6. Text 3 would have 33 bytes, but
    // the second condition stops it at 31, the most that a maximum of 32 allows.
    for (std::size_t j = 0; j < (i * 11) % 41 && (maximum == 0 || j + 1 < maximum); ++j)
      plain += static_cast<char>(i * 31 + j * 7 + 1);
    texts.push_back(plain);
    entries.push_back({&texts.back(), maximum});
    alone.push_back(plain);
    ASSERT_TRUE(EncipherString(kOtherKey, alone.back(), maximum));
  }
  ASSERT_TRUE(EncipherStrings(kOtherKey, entries));
  EXPECT_EQ(texts, alone);

  std::string fits = "short";
  std::string tooLong(32, 'x');
  // The text that fits comes first, so it would already be changed if lengths were checked one by
  // one while enciphering.
  const std::vector<CipherText> refused = {{&fits, 0}, {&tooLong, 32}};
  EXPECT_FALSE(EncipherStrings(kOtherKey, refused));
  EXPECT_EQ(fits, "short");
  EXPECT_EQ(tooLong, std::string(32, 'x'));
}

TEST(RecordCipherBlock, DecipherUndoesEncipherForEveryKey) {
  // A fixed seed makes each run try the same keys and blocks. Key bytes are taken from the top of
  // the word because the low bits of such a generator repeat after short periods.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed;
  };
  for (int trial = 0; trial < 200; ++trial) {
    CipherKey key;
    for (auto& byte : key.bytes)
      byte = static_cast<std::uint8_t>(next() >> 24);
    const std::uint32_t a = next(), b = next();
    std::uint32_t x = a, y = b;
    EncipherBlock(key, x, y);
    EXPECT_FALSE(x == a && y == b);
    DecipherBlock(key, x, y);
    EXPECT_EQ(x, a);
    EXPECT_EQ(y, b);
  }
}

// The first block has nothing chained into it, so it enciphers as it would alone. The second has
// the first's cipher bytes XORed in, so equal plain blocks give different output.
TEST(RecordCipherChaining, EqualBlocksDifferAndFirstBlockStandsAlone) {
  const std::string block = "SAMEBLK!";
  std::string twice = block + block;
  ASSERT_TRUE(EncipherString(kDefaultCipherKey, twice, 0));
  EXPECT_NE(twice.substr(0, 8), twice.substr(8, 8));

  std::string alone = block;
  ASSERT_TRUE(EncipherString(kDefaultCipherKey, alone, 0));
  EXPECT_EQ(twice.substr(0, 8), alone);
}

TEST(RecordCipherChaining, DamagedBlockSpoilsOnlyItselfAndTheNext) {
  // The text is 40 bytes, exactly five blocks, so no padding comes into the comparison.
  const std::string plain = "block 0.block 1.block 2.block 3.block 4.";
  constexpr std::size_t kBlocks = 5;
  std::string cipher = plain;
  ASSERT_TRUE(EncipherString(kDefaultCipherKey, cipher, 0));

  for (std::size_t damaged = 0; damaged < kBlocks; ++damaged) {
    SCOPED_TRACE(testing::Message() << "damaged block " << damaged);
    std::string text = cipher;
    // Flips a single bit in the fourth byte of the block.
    text[damaged * 8 + 3] = static_cast<char>(text[damaged * 8 + 3] ^ 0x10);
    ASSERT_TRUE(DecipherString(kDefaultCipherKey, text, 0));
    for (std::size_t i = 0; i < kBlocks; ++i) {
      const bool spoiled = text.substr(i * 8, 8) != plain.substr(i * 8, 8);
      // A plain block is its deciphered block XORed with the cipher block before it. Damage to
      // block 1 thus spoils blocks 1 and 2 and nothing later; damage to block 4 spoils that block
      // alone.
      EXPECT_EQ(spoiled, i == damaged || i == damaged + 1) << "block " << i;
    }
  }
}

// The round function as the format defines it: a 32-bit shift register seeded from the round key
// and fed with the bits of `right`, lowest first. The product computes it by tables.
std::uint32_t RoundValueBitByBit(std::uint8_t roundKey, std::uint32_t right) {
  std::uint32_t s = roundKey * kRecordCipherSeedMultiplier + kRecordCipherSeedAddend;
  for (int i = 0; i < 32; ++i) {
    // The new bit is the XOR of register bits 0, 26, 27 and 31 with bit i of `right`; the mask
    // drops everything above the lowest bit.
    const std::uint32_t feedback = (s ^ (s >> 26) ^ (s >> 27) ^ (s >> 31) ^ (right >> i)) & 1u;
    s = (s << 1) | feedback;
  }
  return s;
}

TEST(RecordCipherRound, RoundFunctionMatchesTheShiftRegisterForRandomWords) {
  std::mt19937 random(20240611);
  // The parameter is a byte, so all 256 values are compared, not just the sixteen that a key
  // nibble can have.
  for (int roundKey = 0; roundKey < 256; ++roundKey) {
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t right = random();
      ASSERT_EQ(RoundValue(static_cast<std::uint8_t>(roundKey), right),
                RoundValueBitByBit(static_cast<std::uint8_t>(roundKey), right))
          << roundKey << " " << right;
    }
  }
}

// Whole records enciphered with the tables are the bytes the shift register gives.
TEST(RecordCipherRound, RandomRecordsEncipherAsWithTheShiftRegister) {
  std::mt19937 random(7);
  for (int record = 0; record < 200; ++record) {
    CipherKey key;
    for (auto& byte : key.bytes)
      byte = static_cast<std::uint8_t>(random());
    // Lengths run from 0 to 39, so empty records, whole blocks and padded ones can all occur.
    std::string text(random() % 40, '\0');
    for (char& c : text)
      c = static_cast<char>(random());
    std::string expected = text;
    ASSERT_TRUE(EncipherString(key, text, 0));
    // The same chaining, block by block, with the reference round function.
    expected.resize(*PaddedCipherLength(expected.size(), 0), '\0');
    for (std::size_t offset = 0; offset < expected.size(); offset += kCipherBlockSize) {
      std::uint32_t a = platform::LoadLittleEndian<std::uint32_t>(expected, offset);
      std::uint32_t b = platform::LoadLittleEndian<std::uint32_t>(expected, offset + 4);
      std::uint32_t whitenA = a;
      std::uint32_t whitenB = b;
      // Each pass changes the lowest byte of both words and rotates by 8, so after four passes
      // each byte has been changed once and is back in its place.
      for (int pass = 0; pass < 4; ++pass) {
        // With low bytes 01 and 05 the new ones are 06 and 0B. The step can be undone: the second
        // byte is 0B - 06 = 05 and the first is 06 - 05 = 01. The cast drops the carry, so it does
        // not reach the next byte.
        const auto newA = static_cast<std::uint8_t>(whitenA + whitenB);
        const auto newB = static_cast<std::uint8_t>(newA + whitenB);
        whitenA = std::rotr((whitenA & 0xFFFFFF00u) | newA, 8);
        whitenB = std::rotr((whitenB & 0xFFFFFF00u) | newB, 8);
      }
      a = std::rotl(whitenA, 20);
      b = std::rotl(whitenB, 20);
      for (int round = 0; round < kCipherRounds; ++round) {
        // Computed before `a` is overwritten, since it needs the old left half. The halves are
        // swapped after the last round too.
        const std::uint32_t newB = a ^ RoundValueBitByBit(RoundKey(key, round), b);
        a = b;
        b = newB;
      }
      platform::StoreLittleEndian<std::uint32_t>(expected, offset, a);
      platform::StoreLittleEndian<std::uint32_t>(expected, offset + 4, b);
      // The finished cipher block is mixed into the following plain block before the loop loads
      // that one. The last block has no follower, and without this check the writes would run past
      // the string.
      if (offset + kCipherBlockSize < expected.size())
        for (std::size_t i = 0; i < kCipherBlockSize; ++i)
          expected[offset + kCipherBlockSize + i] ^= expected[offset + i];
    }
    EXPECT_EQ(text, expected) << record;
  }
}

TEST(RecordCipherRound, RoundIsAFeistelStep) {
  std::uint32_t left = 0x11111111u, right = 0x22222222u;
  CipherRound(left, right, 7);
  EXPECT_EQ(left, 0x22222222u);
  // Compared with the literal because `left` already holds the old right half by now.
  EXPECT_EQ(right, 0x11111111u ^ RoundValue(7, 0x22222222u));
}

}  // namespace
}  // namespace editor::app
