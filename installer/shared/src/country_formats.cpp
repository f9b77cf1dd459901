/*
 * Reads the user's national settings and the clock, and turns dates and times into text for
 * display. QueryCountryFormats fills a CountryFormats with separators and codes cut to fixed
 * widths; FormatTimeStamp and FormatDate take that filled record from the caller, while
 * MakeTimeStamp does the whole chain itself. FormatDate reduces a binary record and a digit string
 * to the same DateParts first, so both go through one set of ordering and clock rules.
 */
#include "shared/country_formats.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>

#include "foundation/dbcs.h"
#include "platform/nls.h"

using namespace installer::foundation;

namespace installer::shared {
namespace {

// Cuts a setting to the width of its field, never inside a double-byte character.
std::string CutToFit(std::string_view text, std::size_t maxBytes) {
  // Steps by whole characters and stops at the first that would pass the limit: two double-byte
  // characters cut to 3 bytes leave 2. A lead byte that ends the text counts as one byte.
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t length =
        IsDbcsLeadByte(static_cast<unsigned char>(text[end])) != 0 && end + 1 < text.size() ? 2 : 1;
    if (end + length > maxBytes)
      break;
    end += length;
  }
  return std::string(text.substr(0, end));
}

// Local and universal time of one instant differ by less than a day.
int MinutesAheadOfUtc(const std::tm& local, const std::tm& utc) {
  // The day of the year restarts at New Year, so across a year change only the direction counts.
  // Local 1 January 01:00 against 31 December 23:00 UTC gives 1 day, and (24 + 1 - 23) * 60 = 120
  // minutes.
  int days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year)
    days = local.tm_year > utc.tm_year ? 1 : -1;
  return (days * 24 + local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min;
}

// The leading decimal digits of a text, as `atoi` reads them.
int LeadingNumber(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A position past the end yields an empty part; substr alone would throw there.
std::string_view Part(std::string_view text, std::size_t position, std::size_t length) {
  return position < text.size() ? text.substr(position, length) : std::string_view{};
}

struct DateParts {
  std::string day, month, year;  // year with four digits
  int hour = 0;
  int minutes = 0;
  bool timeGiven = false;
};

// Takes YYYYMMDD, optionally followed by HHMM. A ninth character is what makes the time count as
// given; a shorter text just leaves its later parts empty.
DateParts PartsOfText(std::string_view text) {
  DateParts parts;
  parts.year = Part(text, 0, 4);
  parts.month = Part(text, 4, 2);
  parts.day = Part(text, 6, 2);
  parts.timeGiven = text.size() > 8;
  if (parts.timeGiven) {
    parts.hour = LeadingNumber(Part(text, 8, 2));
    parts.minutes = LeadingNumber(Part(text, 10, 2));
  }
  return parts;
}

// TwoDigits pads but does not shorten, so a year such as 1997 keeps the four digits FormatDate
// cuts its last two from.
DateParts PartsOfRecord(const DateTime& record) {
  DateParts parts;
  TwoDigits(record.day, parts.day);
  TwoDigits(record.month, parts.month);
  TwoDigits(record.year, parts.year);
  parts.hour = record.hours;
  parts.minutes = record.minutes;
  parts.timeGiven = true;
  return parts;
}

}  // namespace

void QueryCountryFormats(CountryFormats& formats) {
  const platform::nls::NationalSettings settings = platform::nls::ReadNationalSettings();
  formats.dateOrder = static_cast<std::int16_t>(settings.iDate);
  formats.clockFormat = static_cast<std::int16_t>(settings.iTime);
  formats.dateSeparator = CutToFit(settings.sDate, 3);
  formats.timeSeparator = CutToFit(settings.sTime, 3);
  formats.amText = CutToFit(settings.s1159, 2);
  formats.pmText = CutToFit(settings.s2359, 2);
  formats.thousandsSeparator = CutToFit(settings.sThousand, 1);
}

DateTime CurrentDateTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  std::tm utc{};
  {
    // std::localtime and std::gmtime hand out one shared record.
    static std::mutex guard;
    // Both results must be copied out under the lock, the first before the second call can
    // overwrite it.
    const std::lock_guard lock(guard);
    if (const std::tm* shared = std::localtime(&seconds))
      local = *shared;
    if (const std::tm* shared = std::gmtime(&seconds))
      utc = *shared;
  }
  DateTime when;
  when.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  when.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  when.day = static_cast<std::uint8_t>(local.tm_mday);
  when.hours = static_cast<std::uint8_t>(local.tm_hour);
  when.minutes = static_cast<std::uint8_t>(local.tm_min);
  // A leap second may be reported as 60; it is kept at 59.
  when.seconds = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));
  when.hundredths = static_cast<std::uint8_t>(milliseconds / 10);
  when.timeZone = static_cast<std::int16_t>(MinutesAheadOfUtc(local, utc));
  when.weekday = static_cast<std::uint8_t>(local.tm_wday);
  return when;
}

// Appends to the text without clearing it. 7 becomes "07", while numbers of three or more digits
// are written in full. The result is always 1.
int TwoDigits(std::uint16_t value, std::string& out) {
  if (value < 10)
    out += '0';
  out += std::to_string(value);
  return 1;
}

// Year first and 24-hour clock whatever the user's date order and clock format; only the
// separators follow the settings, as in "1997-03-15 09:05:07.42".
std::string FormatTimeStamp(const DateTime& when, const CountryFormats& formats) {
  std::string stamp;
  TwoDigits(when.year, stamp);
  stamp += formats.dateSeparator;
  TwoDigits(when.month, stamp);
  stamp += formats.dateSeparator;
  TwoDigits(when.day, stamp);
  stamp += ' ';
  TwoDigits(when.hours, stamp);
  stamp += formats.timeSeparator;
  TwoDigits(when.minutes, stamp);
  stamp += formats.timeSeparator;
  TwoDigits(when.seconds, stamp);
  stamp += '.';
  TwoDigits(when.hundredths, stamp);
  return stamp;
}

// The buffer is zeroed first and its last byte never written, so the text is terminated even when
// it is cut.
void MakeTimeStamp(std::span<char> buffer) {
  if (buffer.empty())
    return;
  std::fill(buffer.begin(), buffer.end(), '\0');
  const DateTime when = CurrentDateTime();
  CountryFormats formats;
  QueryCountryFormats(formats);
  const std::string stamp = FormatTimeStamp(when, formats);
  std::copy_n(stamp.begin(), std::min(stamp.size(), buffer.size() - 1), buffer.begin());
}

// Exactly one source must be given: both or neither return 1 with an empty text. An empty date
// text is no error and gives an empty result.
int FormatDate(const DateTime* record, std::optional<std::string_view> dateText,
               const CountryFormats& formats, std::string& out) {
  out.clear();
  if ((record != nullptr) == dateText.has_value())
    return 1;
  if (dateText && dateText->empty())
    return 0;
  const DateParts parts = record != nullptr ? PartsOfRecord(*record) : PartsOfText(*dateText);
  const std::string year(Part(parts.year, 2, 2));

  const std::string& separator = formats.dateSeparator;
  switch (formats.dateOrder) {
    case 0:
      out = parts.month + separator + parts.day + separator + year;
      break;
    case 1:
      out = parts.day + separator + parts.month + separator + year;
      break;
    default:
      out = year + separator + parts.month + separator + parts.day;
      break;
  }
  if (!parts.timeGiven)
    return 0;

  // On the twelve-hour clock the am or pm text is chosen before the hour is changed: 0 becomes 12
  // am, 12 stays 12 pm, 13 becomes 1 pm.
  int hour = parts.hour;
  std::string after;
  switch (formats.clockFormat) {
    case 0:
      after = hour < 12 ? formats.amText : formats.pmText;
      if (hour > 12)
        hour -= 12;
      if (hour == 0)
        hour = 12;  // the hour after midnight on a twelve-hour clock
      break;
    case 1:
      break;
    // An unknown clock format returns 1, but the date is already in the output by then.
    default:
      return 1;
  }
  out += ' ';
  TwoDigits(static_cast<std::uint16_t>(hour), out);
  out += formats.timeSeparator;
  TwoDigits(static_cast<std::uint16_t>(parts.minutes), out);
  out += ' ';
  out += after;
  return 0;
}

}  // namespace installer::shared
