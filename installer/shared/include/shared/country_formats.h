// The national date and time settings, the time stamp of log lines and the date shown in the
// window program's product views.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace installer::shared {

struct CountryFormats {
  std::string dateSeparator;       // up to 3 characters
  std::int16_t dateOrder = 0;      // 0 month-day-year, 1 day-month-year, else year-month-day
  std::string timeSeparator;       // up to 3 characters
  std::int16_t clockFormat = 0;    // 0 twelve-hour clock, 1 twenty-four-hour clock
  std::string amText;              // up to 2 characters
  std::string pmText;              // up to 2 characters
  std::string thousandsSeparator;  // one character
};

// The country information of the current country and code page, overridden key by key by the
// user profile's "QY_National" settings.
void QueryCountryFormats(CountryFormats& formats);

struct DateTime {
  std::uint8_t hours = 0;
  std::uint8_t minutes = 0;
  std::uint8_t seconds = 0;
  std::uint8_t hundredths = 0;
  std::uint8_t day = 1;
  std::uint8_t month = 1;
  std::uint16_t year = 1980;
  std::int16_t timeZone = 0;  // minutes by which local time is ahead of UTC
  std::uint8_t weekday = 0;   // 0 = Sunday
};

// The system's current local date and time.
DateTime CurrentDateTime();

// Appends the decimal digits of the value, with a leading "0" below 10. 1.
int TwoDigits(std::uint16_t value, std::string& out);

inline constexpr std::size_t kTimeStampBufferSize = 33;

// "YYYY-MM-DD HH:MM:SS.hh" with the date and time separators of the formats; order and 24-hour
// clock are fixed.
std::string FormatTimeStamp(const DateTime& when, const CountryFormats& formats);
// The stamp of the current time in the country's separators, terminated, in a caller's buffer of
// 33 bytes (a shorter buffer gets as much as fits).
void MakeTimeStamp(std::span<char> buffer);

// The date (two-digit year, the country's order and separator) and, when a time is given, one
// blank and the time in the country's clock. Exactly one of `record` and `dateText`
// ("YYYYMMDD" or "YYYYMMDDHHMM") must be given. 0, or 1 for a bad call or an unknown clock
// format (the output then holds the date alone, or nothing).
int FormatDate(const DateTime* record, std::optional<std::string_view> dateText,
               const CountryFormats& formats, std::string& out);

}  // namespace installer::shared
