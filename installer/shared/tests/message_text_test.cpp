/*
 * Turns message numbers into text against a temporary machine and checks the lookup of the message
 * file, the inserts, the removed line end, the cut to a buffer and the fallback built from the
 * number alone. Tests write an encoded message file where they need one, then call GetMessageText
 * with settings that name the program directory. The DBCS state and the search path variable
 * outlive a single machine, so the fixture resets them before each test. The last test needs no
 * machine: it reads the settings out of an installer block.
 */
#include "shared/message_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/dbcs.h"
#include "platform/message_file.h"
#include "platform/testing/temp_machine.h"

using namespace installer::foundation;

namespace installer::shared {
namespace {

using platform::testing::TempMachine;

constexpr const char* kProgramDirectory = "C:\\VKOI\\";
constexpr const char* kMessageFile = "C:\\VKOI\\VKOIMSG.MSG";

// A function that returns a value cannot use ASSERT, so a failed encoding marks the test as failed
// and the caller still gets whatever is in the string.
std::string MessageFile(const std::vector<platform::MessageEntry>& entries) {
  std::string bytes;
  EXPECT_EQ(platform::EncodeMessageFile(entries, bytes), platform::Error::None);
  return bytes;
}

std::vector<platform::DriveConfig> DriveC() {
  platform::DriveConfig c;
  c.letter = 'C';
  return {c};
}

class MessageTextTest : public ::testing::Test {
 protected:
  // A path variable inherited from the environment would let a lookup succeed where a test expects
  // the fallback.
  void SetUp() override {
    ResetDbcsForTesting();
    ::unsetenv(platform::kMessagePathVariable);
  }
  void TearDown() override { ResetDbcsForTesting(); }

  MessageSettings settings{kProgramDirectory, ""};
};

TEST_F(MessageTextTest, FallbackWhenFileOrNumberIsMissing) {
  TempMachine machine;
  struct Case {
    int number;
    const char* expected;
  };
  // The number is padded with blanks, not zeros, to three places: 7 gives two blanks and the
  // digit, while 1000 keeps all four digits.
  const Case cases[] = {{239, "VKOIE239"}, {7, "VKOIE  7"}, {1000, "VKOIE1000"}};
  for (const Case& c : cases)
    EXPECT_EQ(GetMessageText(settings, c.number, {"x", "", "", ""}), c.expected);

  machine.writeFile(kMessageFile, MessageFile({{100, "VKOIE100: text\r\n"}}));
  EXPECT_EQ(GetMessageText(settings, 239, {}), "VKOIE239");
  // Number 100 was in the file just replaced, so the fallback also shows that no text of the
  // earlier file is still used.
  machine.writeFile(kMessageFile, "damaged");
  EXPECT_EQ(GetMessageText(settings, 100, {}), "VKOIE100");
}

TEST_F(MessageTextTest, TextsWithInsertsAndLineEnds) {
  TempMachine machine;
  machine.writeFile(kMessageFile, MessageFile({
                                      {7, "Disk full\r\n"},
                                      {8, "VKOIE008: %1 on %2, %3%4.\r\n"},
                                      {9, "ends in LF\n"},
                                      {10, "ends in CR\r"},
                                      {11, "no line end"},
                                      {12, "%1\r\n"},
                                  }));
  struct Case {
    int number;
    MessageInserts inserts;
    const char* expected;
  };
  // Only a closing CR LF pair is removed; a lone LF or CR stays. In message 8 the empty third
  // insert leaves nothing behind, so "%3%4." becomes "!.".
  const Case cases[] = {
      {7, {}, "Disk full"},
      {8, {"A.DLL", "C:", "", "!"}, "VKOIE008: A.DLL on C:, !."},
      {9, {}, "ends in LF\n"},
      {10, {}, "ends in CR\r"},
      {11, {}, "no line end"},
      {12, {"text\r\n"}, "text\r\n"},  // only the message's own line end goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(GetMessageText(settings, c.number, c.inserts), c.expected);
  }
}

TEST_F(MessageTextTest, FileByNameWhenNotInTheProgramDirectory) {
  TempMachine machine;
  machine.writeFile("D:\\MSG\\VKOIMSG.MSG", MessageFile({{7, "from the path\r\n"}}));
  // The file on D: must stay unfound while the variable is unset, or the next lookup would prove
  // nothing about the variable.
  EXPECT_EQ(GetMessageText(settings, 7, {}), "VKOIE  7");
  ::setenv(platform::kMessagePathVariable, "D:\\MSG", 1);
  EXPECT_EQ(GetMessageText(settings, 7, {}), "from the path");
  // The program directory's own file wins.
  machine.writeFile(kMessageFile, MessageFile({{7, "from the program directory\r\n"}}));
  EXPECT_EQ(GetMessageText(settings, 7, {}), "from the program directory");
  // A directory without its final backslash is used the same way.
  EXPECT_EQ(GetMessageText({"C:\\VKOI", ""}, 7, {}), "from the program directory");
  ::unsetenv(platform::kMessagePathVariable);
}

// Cutting to the buffer on a single-byte and on a double-byte machine. In 932 0x82 0xA0 is one
// character.
TEST_F(MessageTextTest, LongTextIsCutOnACharacterBoundary) {
  struct Case {
    std::uint16_t codePage;
    std::size_t buffer;
    const char* expected;
  };
  // The buffer size includes the closing zero. The full text has 10 bytes, so 11 is the first size
  // that holds it. With 10, the zero takes the place of the LF, and the CR left at the end is
  // dropped too. In 850 the byte 0x82 is a character of its own and may stand last.
  const Case cases[] = {
      {932, 4, "ABC"},          // last byte is a lead byte: it goes
      {932, 5, "ABC"},          // last byte is its trail: the pair goes
      {932, 6, "ABC\x82\xA0"},  // last byte is single: the pair stays
      {850, 4, "ABC"},
      {850, 5, "ABC\x82"},
      {932, 11, "ABC\x82\xA0XYZ"},  // fits, line end cut
      {932, 10, "ABC\x82\xA0XYZ"},
      {932, 9, "ABC\x82\xA0XYZ"},  // one byte too long: ends before the CR
      {932, 8, "ABC\x82\xA0XY"},
      {932, 1, ""},
      {932, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " buffer " + std::to_string(c.buffer));
    // Must come before the new machine is used, so that the lead bytes are those of this case's
    // code page and not of the previous one.
    ResetDbcsForTesting();
    TempMachine machine(DriveC(), 'C', c.codePage, c.codePage == 932 ? 81 : 1);
    machine.writeFile(kMessageFile, MessageFile({{5, "ABC\x82\xA0XYZ\r\n"}}));
    EXPECT_EQ(GetMessageText(settings, 5, {}, c.buffer), c.expected);
  }
}

TEST_F(MessageTextTest, IntoACallersBuffer) {
  TempMachine machine;
  char buffer[6];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  // No message file exists, so the fallback is cut: three characters and the zero fill the span of
  // 4, and the fifth byte keeps its 'x'.
  GetMessageText(settings, 239, {}, std::span<char>(buffer, 4));
  EXPECT_EQ(std::string(buffer, 5), std::string("VKO\0x", 5));
  // An empty span has no room even for the zero, so the 'V' of the call before must survive.
  GetMessageText(settings, 239, {}, std::span<char>(buffer, 0));
  EXPECT_EQ(buffer[0], 'V');
}

TEST(MessageSettings, ReadFromTheInstallerBlocksOptions) {
  std::vector<std::byte> bytes(InstBlockLayout::kSize);
  const InstBlock block(bytes);
  const std::string directory = "C:\\VKOI\\";
  const std::string log = "C:\\TRV\\INSTALL\\INST_L1.LOG";
  std::span<std::byte> options = block.commandLineOptions();
  // The offsets are written as numbers to pin the stored layout. No closing zero is copied: the
  // vector starts out zeroed and supplies it.
  std::memcpy(options.data() + 11558, directory.data(), directory.size());
  std::memcpy(options.data() + 12326, log.data(), log.size());

  const MessageSettings settings = MessageSettingsOf(block);
  EXPECT_EQ(settings.programDirectory, directory);
  EXPECT_EQ(settings.errorLog, log);
  EXPECT_EQ(MessageSettingsOf(InstBlock()).programDirectory, "");
  // The first 100 bytes end before either field begins; options that short give an empty text
  // instead of a read past their end.
  EXPECT_EQ(MessageSettingsFromOptions(options.first(100)).errorLog, "");
}

}  // namespace
}  // namespace installer::shared
