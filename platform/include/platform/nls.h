// National language support: the machine's code page and country, double-byte lead-byte ranges,
// case mapping, country formats, the user's national settings, and conversion to and from UTF-8
// at the edges (host file names, windows).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::nls {

std::uint16_t CurrentCodePage();  // from the machine (850 when none is configured)
std::uint16_t CurrentCountry();   // from the machine (1 when none is configured)

// Lead-byte ranges as (first, last) pairs ended by a 0,0 pair: at most 9 ranges in 20 bytes.
// codePage 0 means the current one. An empty table (first pair 0,0) for single-byte code pages.
using LeadByteTable = std::array<std::uint8_t, 20>;
Error QueryLeadByteRanges(std::uint16_t codePage, LeadByteTable& out);
bool IsDoubleByteCodePage(std::uint16_t codePage);
// The double-byte blank of a double-byte code page (0x8140 for 932/942/943; 0xA1A1 for 949,
// 950 and 1381); 0 for single-byte code pages.
std::uint16_t DoubleByteBlank(std::uint16_t codePage);

// Upper-cases in place by the case map of the code page (0 = current). Double-byte characters
// are left as they are. Returns the same span.
std::span<char> UpperCase(std::span<char> text, std::uint16_t codePage = 0);
char UpperCaseChar(char c, std::uint16_t codePage = 0);

enum class DateOrder : std::uint8_t { MonthDayYear = 0, DayMonthYear = 1, YearMonthDay = 2 };

struct CountryInfo {
  std::uint16_t country = 1;
  std::uint16_t codePage = 850;
  DateOrder dateOrder = DateOrder::MonthDayYear;
  char dateSeparator = '-';
  char timeSeparator = ':';
  char thousandsSeparator = ',';
  char decimalSeparator = '.';
  bool clock24 = false;
};
CountryInfo QueryCountryInfo(std::uint16_t country = 0, std::uint16_t codePage = 0);

// The user profile's application "QY_National" (keys iDate, iTime, sDate, sTime, s1159, s2359,
// sThousand). Missing keys take the country's defaults.
struct NationalSettings {
  int iDate = 0;  // date order as above
  int iTime = 0;  // 0: 12-hour clock, 1: 24-hour clock
  std::string sDate = "-";
  std::string sTime = ":";
  std::string s1159 = "AM";
  std::string s2359 = "PM";
  std::string sThousand = ",";
};
NationalSettings ReadNationalSettings();

// Conversion at the edges. Bytes that cannot be converted become "?" (to the code page) or
// U+FFFD (to UTF-8); the conversions never fail.
std::string ToUtf8(std::string_view codePageText, std::uint16_t codePage = 0);
std::string FromUtf8(std::string_view utf8, std::uint16_t codePage = 0);

}  // namespace platform::nls
