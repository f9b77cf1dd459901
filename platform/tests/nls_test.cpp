/*
 * Checks national language support: lead-byte ranges, upper-casing, conversion to and from UTF-8,
 * country formats and the user's national settings. Most tests walk a table of cases and pass code
 * page and country explicitly, so they need no machine. Those that pass zero or no argument, or
 * read the settings, first build a TempMachine, whose code page and country then serve as the
 * defaults. Settings found in the user profile take precedence over the country's.
 */
#include "platform/nls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ini_profile.h"
#include "testing/temp_machine.h"

namespace platform::nls {
namespace {

using platform::testing::TempMachine;

std::vector<DriveConfig> BootDriveOnly() {
  DriveConfig c;
  c.letter = 'C';
  c.label = "SYSTEM";
  return {c};
}

// An empty range list marks a single-byte code page: IsDoubleByteCodePage must then be false and
// the blank 0.
struct CodePageCase {
  std::uint16_t codePage;
  std::vector<std::uint8_t> ranges;  // pairs, without the closing 0, 0
  std::uint16_t blank;
};

const CodePageCase kCodePages[] = {
    {850, {}, 0},
    {437, {}, 0},
    {852, {}, 0},
    {932, {0x81, 0x9F, 0xE0, 0xFC}, 0x8140},
    {942, {0x81, 0x9F, 0xE0, 0xFC}, 0x8140},
    {943, {0x81, 0x9F, 0xE0, 0xFC}, 0x8140},
    {949, {0x81, 0xFE}, 0xA1A1},
    {950, {0x81, 0xFE}, 0xA1A1},
    {1381, {0x81, 0xFE}, 0xA1A1},
};

TEST(NlsCodePages, LeadByteRangesAndBlankByCodePage) {
  for (const CodePageCase& c : kCodePages) {
    SCOPED_TRACE(c.codePage);
    LeadByteTable table;
    // The filler shows up any entry the query leaves unwritten, since the whole table is compared.
    // For 932 it must read 0x81, 0x9F, 0xE0, 0xFC and then zeros to the end.
    table.fill(0xEE);
    EXPECT_EQ(QueryLeadByteRanges(c.codePage, table), Error::None);
    LeadByteTable expected{};
    std::copy(c.ranges.begin(), c.ranges.end(), expected.begin());
    EXPECT_EQ(table, expected);
    EXPECT_EQ(IsDoubleByteCodePage(c.codePage), !c.ranges.empty());
    EXPECT_EQ(DoubleByteBlank(c.codePage), c.blank);
  }
}

TEST(NlsCodePages, CodePageZeroAndCountryFollowTheMachine) {
  {
    TempMachine machine(BootDriveOnly(), 'C', 932, 81);
    EXPECT_EQ(CurrentCodePage(), 932);
    EXPECT_EQ(CurrentCountry(), 81);
    LeadByteTable table{};
    ASSERT_EQ(QueryLeadByteRanges(0, table), Error::None);
    EXPECT_EQ(table[0], 0x81);
    EXPECT_EQ(table[3], 0xFC);
    EXPECT_TRUE(IsDoubleByteCodePage(0));
  }
  {
    // The block above has ended the 932 machine, so code page 0 must now mean 850, which has no
    // lead bytes; a table kept from the first machine would fail here.
    TempMachine machine;
    EXPECT_EQ(CurrentCodePage(), 850);
    EXPECT_EQ(CurrentCountry(), 1);
    LeadByteTable table{};
    ASSERT_EQ(QueryLeadByteRanges(0, table), Error::None);
    EXPECT_EQ(table[0], 0);
  }
}

struct CaseMapCase {
  std::uint16_t codePage;
  unsigned char lower;
  unsigned char upper;  // equal to lower when the byte has no upper-case form in the code page
};

TEST(NlsCaseMap, SingleByteCodePagesUseTheirOwnCaseMap) {
  const CaseMapCase cases[] = {
      {850, 'a', 'A'},   {850, 'z', 'Z'},   {850, 'A', 'A'},
      {850, '1', '1'},   {850, 0, 0},       {850, 0x81, 0x9A},  // u umlaut
      {850, 0x87, 0x80},                                        // c cedilla
      {850, 0xA4, 0xA5},                                        // n tilde
      {850, 0x82, 0x90},                                        // e acute
      {850, 0xE1, 0xE1},                     // sharp s has no single upper-case letter
      {850, 0x98, 0x98},                     // y diaeresis: its capital is not in 850
      {850, 0x9A, 0x9A},                     // already upper case
      {437, 0x84, 0x8E},                     // a umlaut
      {437, 0x81, 0x9A}, {852, 0xA5, 0xA4},  // a ogonek
  };
  for (const CaseMapCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codePage << " byte " << int(c.lower));
    // Both sides are compared as unsigned char because plain char may be signed, and 0x9A would
    // then come out negative.
    EXPECT_EQ(static_cast<unsigned char>(UpperCaseChar(static_cast<char>(c.lower), c.codePage)),
              c.upper);
  }
}

TEST(NlsCaseMap, DoubleByteCodePagesLeavePairsAlone) {
  // 0x82 0x61 is a pair whose trail byte has the value of "a"; 0xB1 is a one-byte katakana.
  std::string text = "ab\x82\x61z\xB1\x82";
  // Traced: "a" and "b" are raised, 0x82 0x61 is stepped over as a pair, "z" is raised, 0xB1
  // stays, and the last 0x82 stays although no trail byte follows it.
  UpperCase(std::span<char>(text), 932);
  EXPECT_EQ(text, "AB\x82\x61Z\xB1\x82");

  std::string single = "ab\x82\x61";
  // The same bytes in a single-byte code page are separate letters, so 0x82 becomes 0x90 and 0x61
  // becomes 0x41.
  UpperCase(std::span<char>(single), 850);
  EXPECT_EQ(single, "AB\x90\x41");
}

TEST(NlsCaseMap, CodePageZeroIsTheMachines) {
  TempMachine machine(BootDriveOnly(), 'C', 932, 81);
  std::string text = "x\x81\x61";
  UpperCase(std::span<char>(text));
  EXPECT_EQ(text, "X\x81\x61");
  // A lead byte on its own comes back unchanged. Code page 850 would turn 0x81 into 0x9A, so this
  // also shows that the machine's 932 is used.
  EXPECT_EQ(UpperCaseChar('\x81'), '\x81');
}

// Either text can be the input: the round trip uses both directions, while the invalid-input tests
// convert one field and expect the other.
struct ConversionCase {
  std::uint16_t codePage;
  std::string codePageText;
  std::string utf8;
};

TEST(NlsConversion, RoundTrips) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\xE1"
  // followed directly by "e" would be read as one longer escape.
  const ConversionCase cases[] = {
      {850,
       "Gr\x81\xE1"
       "e \x8E\x99\x9A",
       "Grüße ÄÖÜ"},
      {437, "\x84\x94\x81", "äöü"},
      {932, "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
      {932, "\x95\x5C\\", "表\\"},  // trail byte 0x5C stays inside its character
      {932, "\xB1", "ｱ"},
      {943, "\x82\xA0", "あ"},
      {949, "\xC7\xD1", "한"},
      {950, "\xA4\xA4", "中"},
      {1381, "\xD6\xD0", "中"},
      {37, "\xC8\x89\x25", "Hi\n"},  // a host code page, known by its three-digit name
      {850, "", ""},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToUtf8(c.codePageText, c.codePage), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8, c.codePage), c.codePageText);
  }
}

TEST(NlsConversion, InvalidInputIsSubstitutedNeverLost) {
  // Only the lead byte is replaced when its trail byte is impossible: in 0x82 0x20 the space
  // survives as a character of its own.
  const ConversionCase toUtf8[] = {
      {932, "ab\x82", "ab\uFFFD"},       // lead byte cut off by the end
      {932, "a\x82\x20z", "a\uFFFD z"},  // lead byte with an impossible trail byte
      {932, "\x80", "\uFFFD"},
  };
  for (const ConversionCase& c : toUtf8) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToUtf8(c.codePageText, c.codePage), c.utf8);
  }
  // The number of question marks is the rule here: a cut-off sequence gives one, the over-long
  // 0xC0 0xAF two, the three surrogate bytes three, and a valid character the code page lacks just
  // one, however many bytes it has.
  const ConversionCase fromUtf8[] = {
      {850, "a?", "a\xE2\x82"},  // sequence cut off by the end
      {850, "?b",
       "\xFF"
       "b"},  // byte that never starts a sequence
      {850, "??b",
       "\xC0\xAF"
       "b"},  // over-long form: each byte alone
      {850, "a???b",
       "a\xED\xA0\x80"
       "b"},                // a surrogate is not a character
      {850, "x?y", "x€y"},  // a character the code page lacks goes whole
      {932, "?", "😀"},
  };
  for (const ConversionCase& c : fromUtf8) {
    SCOPED_TRACE(c.codePageText);
    EXPECT_EQ(FromUtf8(c.utf8, c.codePage), c.codePageText);
  }
}

TEST(NlsConversion, UnknownCodePageKeepsAscii) {
  // Bytes from 0x80 up have no known meaning here, so 0xC8 becomes the replacement character; the
  // two UTF-8 bytes of the umlaut give a single question mark.
  EXPECT_EQ(ToUtf8("ab\xC8", 9999), "ab\uFFFD");
  EXPECT_EQ(FromUtf8("abä", 9999), "ab?");
}

struct CountryCase {
  std::uint16_t country;
  DateOrder order;
  char date, time, thousands, decimal;
  bool clock24;
};

TEST(NlsCountry, FormatsByCountry) {
  const CountryCase cases[] = {
      {1, DateOrder::MonthDayYear, '-', ':', ',', '.', false},
      {49, DateOrder::DayMonthYear, '.', ':', '.', ',', true},
      {44, DateOrder::DayMonthYear, '/', ':', ',', '.', true},
      {81, DateOrder::YearMonthDay, '-', ':', ',', '.', true},
      {33, DateOrder::DayMonthYear, '/', ':', ' ', ',', true},
      {999, DateOrder::MonthDayYear, '-', ':', ',', '.', false},  // unknown: as the US
  };
  for (const CountryCase& c : cases) {
    SCOPED_TRACE(c.country);
    const CountryInfo info = QueryCountryInfo(c.country, 437);
    // The number asked for is returned even when it is unknown: 999 stays 999 and only its formats
    // are those of the US.
    EXPECT_EQ(info.country, c.country);
    EXPECT_EQ(info.codePage, 437);
    EXPECT_EQ(info.dateOrder, c.order);
    EXPECT_EQ(info.dateSeparator, c.date);
    EXPECT_EQ(info.timeSeparator, c.time);
    EXPECT_EQ(info.thousandsSeparator, c.thousands);
    EXPECT_EQ(info.decimalSeparator, c.decimal);
    EXPECT_EQ(info.clock24, c.clock24);
  }
}

TEST(NlsCountry, ZeroMeansTheMachinesCountryAndCodePage) {
  TempMachine machine(BootDriveOnly(), 'C', 850, 49);
  const CountryInfo info = QueryCountryInfo();
  EXPECT_EQ(info.country, 49);
  EXPECT_EQ(info.codePage, 850);
  EXPECT_EQ(info.dateSeparator, '.');
}

TEST(NlsNationalSettings, MissingKeysTakeTheCountrysDefaults) {
  TempMachine machine(BootDriveOnly(), 'C', 850, 49);
  const NationalSettings settings = ReadNationalSettings();
  // Nothing was written to the profile, so country 49 decides: day-month-year gives iDate 1 and
  // the 24-hour clock gives iTime 1.
  EXPECT_EQ(settings.iDate, 1);
  EXPECT_EQ(settings.iTime, 1);
  EXPECT_EQ(settings.sDate, ".");
  EXPECT_EQ(settings.sTime, ":");
  EXPECT_EQ(settings.sThousand, ".");
  EXPECT_EQ(settings.s1159, "AM");
  EXPECT_EQ(settings.s2359, "PM");
}

TEST(NlsNationalSettings, ReadFromTheUserProfile) {
  TempMachine machine;
  std::filesystem::create_directories(machine.hostPath("C:\\TRV\\SYSTEM"));
  {
    IniProfile user;
    ASSERT_EQ(user.openUser(), Error::None);
    ASSERT_EQ(user.write("QY_National", "iDate", "2"), Error::None);
    // The stored value is two bytes long, with a zero at its end that must not keep it from being
    // read as 1. "nachm" below is stored the same way and must come back without the zero.
    ASSERT_EQ(user.write("QY_National", "iTime", std::string_view("1\0", 2)), Error::None);
    ASSERT_EQ(user.write("QY_National", "sDate", "/"), Error::None);
    ASSERT_EQ(user.write("QY_National", "sTime", "."), Error::None);
    ASSERT_EQ(user.write("QY_National", "s1159", "vorm"), Error::None);
    ASSERT_EQ(user.write("QY_National", "s2359", std::string_view("nachm\0", 6)), Error::None);
    ASSERT_EQ(user.write("QY_National", "sThousand", "'"), Error::None);
    ASSERT_EQ(user.close(), Error::None);
  }
  const NationalSettings settings = ReadNationalSettings();
  EXPECT_EQ(settings.iDate, 2);
  EXPECT_EQ(settings.iTime, 1);
  EXPECT_EQ(settings.sDate, "/");
  EXPECT_EQ(settings.sTime, ".");
  EXPECT_EQ(settings.s1159, "vorm");
  EXPECT_EQ(settings.s2359, "nachm");
  EXPECT_EQ(settings.sThousand, "'");
}

TEST(NlsNationalSettings, UnusableNumbersKeepTheDefaults) {
  TempMachine machine;  // country 1
  std::filesystem::create_directories(machine.hostPath("C:\\TRV\\SYSTEM"));
  {
    IniProfile user;
    ASSERT_EQ(user.openUser(), Error::None);
    ASSERT_EQ(user.write("QY_National", "iDate", "7"), Error::None);
    ASSERT_EQ(user.write("QY_National", "iTime", "x"), Error::None);
    ASSERT_EQ(user.close(), Error::None);
  }
  const NationalSettings settings = ReadNationalSettings();
  // Neither 7 nor "x" is usable, so both settings fall back to country 1: month-day-year and the
  // 12-hour clock, each 0. The test above shows that an iDate of 2 is still accepted.
  EXPECT_EQ(settings.iDate, 0);
  EXPECT_EQ(settings.iTime, 0);
}

}  // namespace
}  // namespace platform::nls
