/*
 * Checks how the raw bytes of a card read become text, and how long to wait after failed reads.
 * CardDataFromRead first cuts the buffer to the length the read reported and refuses data with a
 * high bit in its second byte. ExtractCardRecord then walks the length-prefixed records in such
 * data and turns the wanted one into hex digits. CardReadBackoff is independent of both and
 * depends on the failure count alone. The tests are tables of literal bytes and need no card
 * reader.
 */
#include "editor/card_data.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace editor::app {
namespace {

using namespace std::string_literals;

// A record is a length byte, an id and data, and the length counts the id too. In 03 02 A1 B2 the
// length 3 covers id 2 and two data bytes, whose low nibbles give "12"; a zero byte is then
// appended. A length of 0 has no id, so the walk moves on by one byte.
TEST(ExtractCardRecord, FindsTheRecordAndTakesLowNibblesUpToTheData) {
  struct Case {
    const char* what;
    std::string data;
    std::uint8_t id;
    bool found;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"first record", "\x03\x02\xA1\xB2"s, 2, true, "12\0"s},
      {"an empty record is stepped over", "\x00\x03\x01\x5F\x3C"s, 1, true, "FC\0"s},
      {"a record of its id only", "\x01\x07"s, 7, true, "\0"s},
      {"second record", "\x02\x01\xAA\x03\x02\x0B\x0C"s, 2, true, "BC\0"s},
      {"no such id", "\x03\x02\xA1\xB2"s, 1, false, ""},
      {"no data", "", 2, false, ""},
      // A length byte that reaches past the data takes only the bytes there are.
      {"record longer than the data", "\x09\x02\x01\x02"s, 2, true, "12\0"s},
      {"length byte is the last byte", "\x03\x05\x01\x02\x04"s, 4, false, ""},
      {"a length that jumps past the end", "\xFF\x02"s, 3, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts non-empty so that the cases without a match show that the output is cleared.
    std::string out = "left over";
    EXPECT_EQ(ExtractCardRecord(c.data, c.id, out), c.found);
    EXPECT_EQ(out, c.text);
  }
}

TEST(CardDataFromRead, TakesTheLengthWordsBytesWithinTheBuffer) {
  // Taking i modulo 64 keeps each byte below 0x40. Otherwise the second byte could have one of the
  // high bits that make CardDataFromRead refuse the data.
  std::array<unsigned char, kCardBufferSize> buffer{};
  for (std::size_t i = 0; i < buffer.size(); ++i)
    buffer[i] = static_cast<unsigned char>(i % 64);
  struct Case {
    const char* what;
    std::uint16_t lengthWord;
    std::size_t size;
  };
  for (const Case& c :
       {Case{"ten bytes", 10, 10}, Case{"nothing", 0, 0}, Case{"a whole buffer", 500, 500},
        Case{"a length word past the buffer is held to it", 600, 500},
        Case{"the largest length word", 0xFFFF, 500}}) {
    SCOPED_TRACE(c.what);
    const auto data = CardDataFromRead(buffer, c.lengthWord);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->size(), c.size);
    EXPECT_EQ(*data, std::string(buffer.begin(), buffer.begin() + static_cast<long>(c.size)));
  }
}

TEST(CardDataFromRead, RejectsDataWhoseSecondByteHasAHighBit) {
  // Either of the two top bits is enough for a refusal, and 0x3F below is the largest second byte
  // accepted.
  for (unsigned char second : {0x40, 0x80, 0xC0}) {
    const std::array<unsigned char, 3> buffer = {0x02, second, 0x01};
    EXPECT_FALSE(CardDataFromRead(buffer, 3).has_value()) << int{second};
  }
  const std::array<unsigned char, 3> fine = {0x02, 0x3F, 0x01};
  EXPECT_TRUE(CardDataFromRead(fine, 3).has_value());
  // The second byte of the buffer is only looked at when the read delivered it.
  const std::array<unsigned char, 3> stale = {0x05, 0x40, 0x01};
  EXPECT_EQ(CardDataFromRead(stale, 1), std::optional<std::string>("\x05"));
}

TEST(CardReadBackoff, GrowsWithFailuresInARowUpToASecond) {
  using std::chrono::milliseconds;
  EXPECT_EQ(CardReadBackoff(0), milliseconds(0));
  EXPECT_GT(CardReadBackoff(1), milliseconds(0));
  // The comparison allows equal neighbours because the delay stops growing once it reaches its
  // limit of a second.
  for (unsigned n = 1; n < 40; ++n)
    EXPECT_LE(CardReadBackoff(n), CardReadBackoff(n + 1)) << n;
  EXPECT_EQ(CardReadBackoff(1000), milliseconds(1000));
  // The largest possible count must still give the limit, so the delay may not wrap round on the
  // way.
  EXPECT_EQ(CardReadBackoff(~0u), milliseconds(1000));
}

}  // namespace
}  // namespace editor::app
