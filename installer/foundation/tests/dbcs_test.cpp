#include "foundation/dbcs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_machine.h"

namespace installer::foundation {
namespace {

using platform::testing::TempMachine;

// Every case runs on a single-byte machine (850) and a double-byte one (932). In 932 the bytes
// 0x82 0xA0 form one character, 0x95 0x5C is a character whose trail byte is "\" and 0x81 0x40
// is the double-byte blank; in 850 each of these bytes is a character of its own.
constexpr std::uint16_t kSingle = 850;
constexpr std::uint16_t kDouble = 932;

class DbcsTest : public ::testing::TestWithParam<std::uint16_t> {
 protected:
  void SetUp() override { ResetDbcsForTesting(); }
  void TearDown() override { ResetDbcsForTesting(); }

  bool doubleByte() const { return GetParam() == kDouble; }
  // The expectation for this machine's kind of code page.
  template <typename T>
  T pick(T single, T dbcs) const {
    return doubleByte() ? dbcs : single;
  }

 private:
  static std::vector<platform::DriveConfig> Drives() {
    platform::DriveConfig c;
    c.letter = 'C';
    return {c};
  }
  TempMachine machine_{Drives(), 'C', GetParam(),
                       GetParam() == kDouble ? std::uint16_t{81} : std::uint16_t{1}};
};

INSTANTIATE_TEST_SUITE_P(CodePages, DbcsTest, ::testing::Values(kSingle, kDouble),
                         [](const auto& param) { return "CP" + std::to_string(param.param); });

TEST_P(DbcsTest, InitDbcsReportsWhetherTheTableHoldsRanges) {
  int hasRanges = -1;
  EXPECT_EQ(InitDbcs(&hasRanges), 0);
  EXPECT_EQ(hasRanges, pick(0, 1));
  hasRanges = -1;
  EXPECT_EQ(InitDbcs(&hasRanges), 0);  // already read
  EXPECT_EQ(hasRanges, pick(0, 1));
  EXPECT_EQ(InitDbcs(), 0);
}

TEST_P(DbcsTest, LeadBytesAndAsciiLowerCase) {
  struct Case {
    unsigned char byte;
    int single, dbcs;
  };
  const Case cases[] = {{0x81, 0, 1}, {0x9F, 0, 1}, {0xA0, 0, 0}, {0xE0, 0, 1},
                        {0xFC, 0, 1}, {0xFD, 0, 0}, {'A', 0, 0},  {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byte));
    EXPECT_EQ(IsDbcsLeadByte(c.byte), pick(c.single, c.dbcs));
  }
  EXPECT_EQ(IsAsciiLower('a'), 1);
  EXPECT_EQ(IsAsciiLower('z'), 1);
  EXPECT_EQ(IsAsciiLower('A'), 0);
  EXPECT_EQ(IsAsciiLower(0x81), 0);
}

TEST_P(DbcsTest, BlankLength) {
  struct Case {
    const char* text;
    int single, dbcs;
  };
  const Case cases[] = {
      {" x", 1, 1}, {"\tx", 1, 1}, {"\x81\x40", 0, 2}, {"\x81", 0, 0}, {"x", 0, 0}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BlankLengthAt(c.text), pick(c.single, c.dbcs));
    EXPECT_EQ(BlankLengthAt(std::string_view(c.text)), pick(c.single, c.dbcs));
  }
}

static_assert(static_cast<std::uint16_t>(DbcsKind::Single) == 0xFFBF);
static_assert(static_cast<std::uint16_t>(DbcsKind::Lead) == 0xFFBC);
static_assert(static_cast<std::uint16_t>(DbcsKind::Trail) == 0xFFBB);

TEST_P(DbcsTest, ByteType) {
  struct Case {
    const char* text;
    std::size_t index;
    DbcsKind single, dbcs;
  };
  const Case cases[] = {
      {"\x82\xA0x", 0, DbcsKind::Single, DbcsKind::Lead},
      {"\x82\xA0x", 1, DbcsKind::Single, DbcsKind::Trail},
      {"\x82\xA0x", 2, DbcsKind::Single, DbcsKind::Single},
      {"x\x82\xA0", 0, DbcsKind::Single, DbcsKind::Single},
      {"x\x82\xA0", 2, DbcsKind::Single, DbcsKind::Trail},
      {"\x82\x82\x82", 1, DbcsKind::Single, DbcsKind::Trail},  // a lead-valued trail byte
      {"\x82\x82\x82", 2, DbcsKind::Single, DbcsKind::Lead},   // lead byte at the end
      {"x\x82", 1, DbcsKind::Single, DbcsKind::Lead},
      {"x\x82", 2, DbcsKind::Single, DbcsKind::Single},  // the terminator
      {"x\x82", 9, DbcsKind::Single, DbcsKind::Single},  // past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " @" << c.index);
    EXPECT_EQ(DbcsByteType(c.text, c.index), pick(c.single, c.dbcs));
  }
}

struct TrimCase {
  std::string text;
  std::string single, dbcs;  // results on each kind of machine
};

TEST_P(DbcsTest, TrimRight) {
  const TrimCase cases[] = {
      {"", "", ""},
      {"ab  \t", "ab", "ab"},
      {"ab\x81\x40", "ab\x81\x40", "ab"},
      {" \t\x81\x40 \x81\x40", " \t\x81\x40 \x81\x40", ""},
      {"  \t ", "", ""},
      {"\x82\xA0 ", "\x82\xA0", "\x82\xA0"},
      {"a\x82 ", "a\x82", "a\x82 "},   // in 932 the blank is the trail byte of 0x82
      {"a \x82", "a \x82", "a \x82"},  // a lead byte at the end is a character
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string& expected = pick(c.single, c.dbcs);
    char buffer[32] = {};
    c.text.copy(buffer, c.text.size());
    EXPECT_EQ(TrimRight(buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    std::string text = c.text;
    EXPECT_EQ(TrimRight(text), expected.size());
    EXPECT_EQ(text, expected);
  }
}

TEST_P(DbcsTest, TrimLeft) {
  const TrimCase cases[] = {
      {"", "", ""},
      {"  \x81\x40X", "\x81\x40X", "X"},
      {"\t x ", "x ", "x "},
      {"\x81\x40\x81\x40", "\x81\x40\x81\x40", ""},
      {" \x82", "\x82", "\x82"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string& expected = pick(c.single, c.dbcs);
    char buffer[32] = {};
    c.text.copy(buffer, c.text.size());
    EXPECT_EQ(TrimLeft(buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    std::string text = c.text;
    EXPECT_EQ(TrimLeft(text), expected.size());
    EXPECT_EQ(text, expected);
  }
}

constexpr std::size_t kNotFound = std::string_view::npos;

TEST_P(DbcsTest, StrChrAndStrRChr) {
  struct Case {
    const char* text;
    std::uint16_t character;
    std::size_t firstSingle, firstDbcs;
    std::size_t lastSingle, lastDbcs;
  };
  const Case cases[] = {
      // The trail byte 0x5C of 0x95 0x5C is no backslash in 932.
      {"\x95\x5C"
       "A\\B",
       '\\', 1, 3, 3, 3},
      {"C:\\\x95\x5C", '\\', 2, 2, 4, 2},
      {"\x95\x5C", '\\', 1, kNotFound, 1, kNotFound},
      {"a\x82\xA0\x82\xA2", 0x82A2, kNotFound, 3, kNotFound, 3},
      // 0x82 0xA2 straddling two characters is no match.
      {"\x81\x82\xA2", 0x82A2, kNotFound, kNotFound, kNotFound, kNotFound},
      {"ab", 0, 2, 2, kNotFound, kNotFound},  // the terminator
      {"xyx", 'x', 0, 0, 2, 2},
      {"xyx", 'q', kNotFound, kNotFound, kNotFound, kNotFound},
      {"a\x82", 0x82, 1, 1, 1, 1},  // lead byte at the end is a character
      {"\xE9\x82", static_cast<std::uint16_t>(static_cast<char>(0xE9)), 0, kNotFound, 0,
       kNotFound},  // a sign-extended char is that byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " / " << c.character);
    const std::size_t first = pick(c.firstSingle, c.firstDbcs);
    const std::size_t last = pick(c.lastSingle, c.lastDbcs);
    EXPECT_EQ(DbcsStrChr(std::string_view(c.text), c.character), first);
    EXPECT_EQ(DbcsStrRChr(std::string_view(c.text), c.character), last);
    const char* found = DbcsStrChr(c.text, c.character);
    EXPECT_EQ(found == nullptr ? kNotFound : std::size_t(found - c.text), first);
    found = DbcsStrRChr(c.text, c.character);
    EXPECT_EQ(found == nullptr ? kNotFound : std::size_t(found - c.text), last);
  }
}

TEST_P(DbcsTest, Span) {
  struct Case {
    const char* text;
    const char* set;
    std::size_t single, dbcs;
  };
  const Case cases[] = {
      {"abc", "", 3, 3},
      {"", "abc", 0, 0},
      {"abc;d", ";,", 3, 3},
      {"abc", "xyz", 3, 3},
      // Only the exact pair stops the span, not another pair with its lead byte.
      {"\x82\xA2\x82\xA0", "\x82\xA0", 0, 2},
      {"\x95\x5C"
       "a\\",
       "\\", 1, 3},
      {"ab\x82", "\x82", 2, 2},  // lone lead byte at the end of text and set
      {"a\x82\xA0", "\xA0", 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " / " << c.set);
    EXPECT_EQ(DbcsSpan(c.text, c.set), pick(c.single, c.dbcs));
    EXPECT_EQ(DbcsSpan(std::string_view(c.text), std::string_view(c.set)), pick(c.single, c.dbcs));
  }
}

TEST_P(DbcsTest, SpanKeepsOnlyTheFirst256PairsOfASet) {
  std::string set;
  for (int i = 0; i < 256; ++i) {
    set += '\x82';
    set += static_cast<char>(0x40 + i % 189);  // 189 distinct pairs, then repeats
  }
  set += "\x83\x40";  // pair 257 is ignored
  EXPECT_EQ(DbcsSpan("12\x83\x40", set.c_str()), pick(std::size_t{2}, std::size_t{4}));
  EXPECT_EQ(DbcsSpan("12\x82\x41", set.c_str()), 2u);
}

TEST_P(DbcsTest, LowerAsciiLetters) {
  struct Case {
    std::string text, single, dbcs;
  };
  const Case cases[] = {
      {"ABC xyz 09", "abc xyz 09", "abc xyz 09"},
      {"A\x82\x41Z", "a\x82\x61z", "a\x82\x41z"},  // trail byte "A" stays in 932
      {"\x81", "\x81", "\x81"},
      {"Q\x82", "q\x82", "q\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[32] = {};
    c.text.copy(buffer, c.text.size());
    EXPECT_EQ(LowerAsciiLetters(buffer), buffer);
    EXPECT_EQ(std::string(buffer), pick(c.single, c.dbcs));
    std::string text = c.text;
    EXPECT_EQ(LowerAsciiLetters(text), pick(c.single, c.dbcs));
  }
}

TEST_P(DbcsTest, UpperCaseByTheCodePagesCaseMap) {
  struct Case {
    std::string text, single, dbcs;
  };
  const Case cases[] = {
      {"abc XYZ", "ABC XYZ", "ABC XYZ"},
      {"\x81"
       "ber",
       "\x9A"
       "BER",
       "\x81"
       "bER"},  // 850: u umlaut; 932: 0x81 0x62 is a pair
      {"x\x82\x61",
       "X\x90"
       "A",
       "X\x82\x61"},
      {"z\x82", "Z\x90", "Z\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[32] = {};
    c.text.copy(buffer, c.text.size());
    EXPECT_EQ(UpperCaseNls(buffer), buffer);
    EXPECT_EQ(std::string(buffer), pick(c.single, c.dbcs));
    std::string text = c.text;
    EXPECT_EQ(UpperCaseNls(text), pick(c.single, c.dbcs));
  }
  EXPECT_EQ(UpperCaseCharNls('a'), 'A');
  EXPECT_EQ(UpperCaseCharNls('\0'), '\0');
  EXPECT_EQ(UpperCaseCharNls('\x81'), pick('\x9A', '\x81'));
}

TEST(DbcsTable, ReadOncePerProcessUntilReset) {
  ResetDbcsForTesting();
  platform::DriveConfig c;
  c.letter = 'C';
  {
    TempMachine machine({c}, 'C', 932, 81);
    EXPECT_EQ(IsDbcsLeadByte(0x81), 1);
  }
  {
    // The table of the first machine stays in use: it is read once per process.
    TempMachine machine({c}, 'C', 850, 1);
    EXPECT_EQ(IsDbcsLeadByte(0x81), 1);
    ResetDbcsForTesting();
    EXPECT_EQ(IsDbcsLeadByte(0x81), 0);
  }
  ResetDbcsForTesting();
}

}  // namespace
}  // namespace installer::foundation
