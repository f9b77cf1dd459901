#include "platform/byte_io.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::string_literals;

// Each width and sign, with bytes that tell a swapped or sign-extended byte from the right one.
TEST(ByteIoTest, IntegersAreStoredLowByteFirstAtTheirOffset) {
  std::string bytes(12, '\0');
  StoreLittleEndian<std::uint16_t>(bytes, 1, 0xA1B2);
  StoreLittleEndian<std::int32_t>(bytes, 3, -2);
  StoreLittleEndian<std::uint32_t>(bytes, 7, 0x80C0E0F0);
  StoreLittleEndian<std::uint8_t>(bytes, 11, 0x7F);
  EXPECT_EQ(bytes, "\x00\xB2\xA1\xFE\xFF\xFF\xFF\xF0\xE0\xC0\x80\x7F"s);

  EXPECT_EQ(LoadLittleEndian<std::uint16_t>(bytes, 1), 0xA1B2);
  EXPECT_EQ(LoadLittleEndian<std::int16_t>(bytes, 1), std::int16_t(0xA1B2 - 0x10000));
  EXPECT_EQ(LoadLittleEndian<std::int32_t>(bytes, 3), -2);
  EXPECT_EQ(LoadLittleEndian<std::uint32_t>(bytes, 7), 0x80C0E0F0u);
  EXPECT_EQ(LoadLittleEndian<std::uint8_t>(bytes, 11), 0x7F);

  // The same bytes read the same through every kind of buffer.
  std::array<std::byte, 8> asBytes{};
  std::array<unsigned char, 8> asUnsigned{};
  StoreLittleEndian<std::uint64_t>(asBytes, 0, 0x0102030405060708);
  StoreLittleEndian<std::uint64_t>(asUnsigned, 0, 0x0102030405060708);
  EXPECT_EQ(LoadLittleEndian<std::uint64_t>(asBytes, 0), 0x0102030405060708u);
  EXPECT_EQ(LoadLittleEndian<std::uint64_t>(asUnsigned, 0), 0x0102030405060708u);
  EXPECT_EQ(std::to_integer<int>(asBytes[0]), 0x08);
  EXPECT_EQ(asUnsigned[7], 0x01);
}

TEST(ByteIoTest, WritersAppendTheSameBytesToEitherBuffer) {
  const auto writeAll = [](auto& writer) {
    writer.u8(1);
    writer.i16(-1);
    writer.u32(0x11223344);
    EXPECT_TRUE(writer.text("ab"));
    EXPECT_FALSE(writer.text(std::string(0x10000, 'x'))) << "too long for its length";
  };
  std::string text;
  std::vector<std::byte> wire;
  ByteWriter toText(text);
  BasicByteWriter toWire(wire);
  writeAll(toText);
  writeAll(toWire);

  const std::string expected =
      "\x01\xFF\xFF\x44\x33\x22\x11\x02\x00"
      "ab"s;
  EXPECT_EQ(text, expected);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wire.data()), wire.size()), expected);
}

// A read that does not fit fails without moving on, so the reader can still be used (or checked
// for its end) after it.
TEST(ByteIoTest, ReadsThatRunOutFailAndLeaveOutputAndPositionAlone) {
  const std::string bytes =
      "\x06\x00"
      "abc"
      "\x34\x12"s;  // a text that claims 6 bytes, then a word
  ByteReader reader(bytes);
  std::string text = "kept";
  EXPECT_FALSE(reader.text(text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(reader.left(), bytes.size());

  std::uint32_t word = 7;
  std::uint16_t length = 0;
  std::string_view raw;
  ASSERT_TRUE(reader.u16(length));
  EXPECT_FALSE(reader.bytes(6, raw));
  ASSERT_TRUE(reader.bytes(3, raw));
  EXPECT_EQ(raw, "abc");
  EXPECT_FALSE(reader.u32(word));
  EXPECT_EQ(word, 7u);
  ASSERT_TRUE(reader.u16(length));
  EXPECT_EQ(length, 0x1234);
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(reader.u16(length));
  EXPECT_EQ(length, 0x1234);

  const std::array<std::byte, 2> wire = {std::byte{0xFE}, std::byte{0xFF}};
  ByteReader fromWire{std::span<const std::byte>(wire)};
  std::int16_t signedWord = 0;
  ASSERT_TRUE(fromWire.i16(signedWord));
  EXPECT_EQ(signedWord, -2);
}

}  // namespace
}  // namespace platform
