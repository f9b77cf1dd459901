// The ASCII attribute reader: what it gives for the forms an attribute value takes, and that it
// stays inside both the buffer and the value.
#include "editor/ascii_ea.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/filesystem.h"
#include "testing/temp_machine.h"

namespace editor::app {
namespace {

// Builds an attribute value: the bytes FD FF, the declared length with its low byte first, then
// the text. The declared length is passed apart from the text so that a case can make the two
// disagree: Ascii("abc", 200) gives FD FF C8 00 followed by only three bytes.
std::string Ascii(std::string_view text, std::size_t declared) {
  std::string value = {'\xFD', '\xFF', static_cast<char>(declared & 0xFF),
                       static_cast<char>(declared >> 8)};
  return value + std::string(text);
}

TEST(AsciiEaTest, ValueForms) {
  struct Case {
    const char* what;
    std::string value;
    std::size_t room;
    bool result;
    std::size_t length;
    std::string text;
  };
  // 300 is 0x012C, stored as 2C 01, so both length bytes count. It also exceeds the room of 256:
  // the text is cut to 255 characters and a terminator, while the reported length stays 300.
  const std::string longName(300, 'n');
  const Case cases[] = {
      {"no attribute", "", 256, true, 0, ""},
      {"text", Ascii("Mail box", 8), 256, true, 8, "Mail box"},
      {"cut to the buffer", Ascii(longName, 300), 256, true, 300, longName.substr(0, 255)},
      {"declared beyond the value", Ascii("abc", 200), 256, true, 3, "abc"},
      {"other type", std::string("\xFE\xFF\x01\x00z", 5), 256, false, 0, ""},
      {"shorter than its head", std::string("\xFD\xFF\x01", 3), 256, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One byte more than the largest room, filled with 'x', so that a write just past the span
    // shows up in the last check.
    std::array<char, 257> buffer;
    buffer.fill('x');
    std::size_t length = c.room;
    EXPECT_EQ(ParseAsciiEa(c.value, std::span(buffer.data(), c.room), length), c.result);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(std::string(buffer.data()), c.text);
    EXPECT_EQ(buffer[c.room], 'x');
  }
}

TEST(AsciiEaTest, LengthZeroAsksForTheLengthAlone) {
  char untouched = 'x';
  std::size_t length = 0;
  EXPECT_TRUE(ParseAsciiEa(Ascii("Mail", 4), std::span(&untouched, 1), length));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(untouched, 'x');
}

TEST(AsciiEaTest, ReadsTheFilesAttribute) {
  platform::testing::TempMachine machine;
  machine.writeFile("C:\\DESK\\MAIL", "");
  ASSERT_FALSE(platform::Failed(
      platform::WriteExtendedAttribute("C:\\DESK\\MAIL", ".LONGNAME", Ascii("Mail box", 8))));
  std::array<char, 256> buffer{};
  std::size_t length = buffer.size();
  EXPECT_TRUE(ReadAsciiEa("C:\\DESK\\MAIL", ".LONGNAME", buffer, length));
  EXPECT_EQ(std::string(buffer.data()), "Mail box");
  // The length goes in as room and comes out as the attribute's length, so it must be set again
  // before each call.
  length = buffer.size();
  EXPECT_FALSE(ReadAsciiEa("C:\\DESK\\GONE", ".LONGNAME", buffer, length));
  EXPECT_EQ(length, 0u);
  // The buffer still held "Mail box" from the call before, so this shows that a failed read
  // empties it.
  EXPECT_EQ(buffer[0], '\0');
}

}  // namespace
}  // namespace editor::app
