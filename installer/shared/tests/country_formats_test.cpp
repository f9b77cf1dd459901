/*
 * Tests how dates and times are shown: the separators and clock taken from the country and the
 * user's national settings, the time stamp, the date text and the current time. Tests that depend
 * on settings build a temporary machine, write the settings into its user profile and query them;
 * the FormatDate tests fill the formats by hand and need no machine. Most expectations sit in
 * tables whose case name is printed on failure.
 */
#include "shared/country_formats.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>

#include "platform/ini_profile.h"
#include "platform/testing/temp_machine.h"

namespace installer::shared {
namespace {

using platform::DriveConfig;
using platform::DriveKind;
using platform::testing::TempMachine;
using Settings = std::map<std::string, std::string>;

// Returns void because the ASSERT macros leave the function with a plain return. A failure here
// ends only this helper; the calling test goes on.
void WriteNationalSettings(const TempMachine& machine, const Settings& settings) {
  machine.writeFile("C:\\TRV\\SYSTEM\\KEEP", "");
  platform::IniProfile user;
  ASSERT_EQ(user.openUser(), platform::Error::None);
  for (const auto& [key, value] : settings)
    ASSERT_EQ(user.write("QY_National", key, value), platform::Error::None);
  ASSERT_EQ(user.close(), platform::Error::None);
}

// Each call has its own machine, so no settings leak from one case into the next. The query has to
// run while that machine still exists, hence before the return.
CountryFormats FormatsOf(std::uint16_t country, const Settings& settings) {
  TempMachine machine({DriveConfig{'C', {}, DriveKind::Fixed, "SYSTEM"}}, 'C', 850, country);
  WriteNationalSettings(machine, settings);
  CountryFormats formats;
  QueryCountryFormats(formats);
  return formats;
}

// 7 March 1999, 14:05:09.33
constexpr DateTime kWhen{14, 5, 9, 33, 7, 3, 1999};

struct StampCase {
  const char* name;
  std::uint16_t country;
  Settings settings;
  std::string stamp;
};

// A setting wins over the country, but the order stays year, month, day even when iDate asks for
// another. Separators hold three characters: "::::" is cut to ":::" while "hms" fits whole.
TEST(TimeStamp, TakesOnlyTheSeparatorsFromTheNationalSettings) {
  const StampCase cases[] = {
      {"United States", 1, {}, "1999-03-07 14:05:09.33"},
      {"Italy", 39, {}, "1999/03/07 14.05.09.33"},
      {"Germany", 49, {}, "1999.03.07 14:05:09.33"},
      {"Denmark", 45, {}, "1999-03-07 14.05.09.33"},
      {"settings over the country", 1, {{"sDate", "/"}, {"sTime", "."}}, "1999/03/07 14.05.09.33"},
      {"date order has no say", 1, {{"iDate", "1"}, {"iTime", "0"}}, "1999-03-07 14:05:09.33"},
      {"separators of three characters",
       1,
       {{"sDate", "::::"}, {"sTime", "hms"}},
       "1999:::03:::07 14hms05hms09.33"},
  };
  for (const StampCase& c : cases)
    EXPECT_EQ(FormatTimeStamp(kWhen, FormatsOf(c.country, c.settings)), c.stamp) << c.name;
}

TEST(TimeStamp, EveryFieldBelowTenHasALeadingZero) {
  const DateTime early{1, 2, 3, 4, 5, 6, 2001};
  EXPECT_EQ(FormatTimeStamp(early, FormatsOf(1, {})), "2001-06-05 01:02:03.04");
}

TEST(TimeStamp, MakeTimeStampFillsTheCallersBuffer) {
  TempMachine machine;
  WriteNationalSettings(machine, {{"sDate", "/"}, {"sTime", "."}});
  std::array<char, kTimeStampBufferSize> buffer;
  // The filler shows that the terminator checked in the last byte was written by MakeTimeStamp and
  // was not there before.
  buffer.fill('x');
  MakeTimeStamp(buffer);
  const std::string stamp(buffer.data());
  // The stamp holds the current time, so only its shape and the separators from the settings can
  // be checked.
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}/\d\d/\d\d \d\d\.\d\d\.\d\d\.\d\d)")))
      << stamp;
  EXPECT_EQ(buffer.back(), '\0');

  // Eight bytes leave room for seven characters and the terminator. Those seven are the year, a
  // separator and the month, so this later call matches the first stamp although its seconds or
  // hundredths may differ.
  std::array<char, 8> small;
  MakeTimeStamp(small);
  EXPECT_EQ(std::string(small.data()), stamp.substr(0, 7));
}

TEST(QueryCountryFormats, SettingsFallBackToTheCountry) {
  const CountryFormats us = FormatsOf(1, {});
  EXPECT_EQ(us.dateOrder, 0);
  EXPECT_EQ(us.clockFormat, 0);
  EXPECT_EQ(us.dateSeparator, "-");
  EXPECT_EQ(us.timeSeparator, ":");
  EXPECT_EQ(us.amText, "AM");
  EXPECT_EQ(us.pmText, "PM");
  EXPECT_EQ(us.thousandsSeparator, ",");

  // Only the given settings replace the country's values: the afternoon text is not set and stays
  // "PM". The thousands separator keeps one character, so "'." becomes "'".
  const CountryFormats germany = FormatsOf(49, {{"s1159", "vorm"}, {"sThousand", "'."}});
  EXPECT_EQ(germany.dateOrder, 1);
  EXPECT_EQ(germany.clockFormat, 1);
  EXPECT_EQ(germany.dateSeparator, ".");
  EXPECT_EQ(germany.amText, "vo");  // the field holds two characters
  EXPECT_EQ(germany.pmText, "PM");
  EXPECT_EQ(germany.thousandsSeparator, "'");

  const CountryFormats chosen = FormatsOf(1, {{"iDate", "2"}, {"iTime", "1"}});
  EXPECT_EQ(chosen.dateOrder, 2);
  EXPECT_EQ(chosen.clockFormat, 1);
}

// The time separator and the AM and PM texts are fixed, so the cases vary only in date order, date
// separator and clock.
CountryFormats Formats(std::int16_t order, std::string separator, std::int16_t clock) {
  CountryFormats formats;
  formats.dateOrder = order;
  formats.dateSeparator = std::move(separator);
  formats.clockFormat = clock;
  formats.timeSeparator = ":";
  formats.amText = "AM";
  formats.pmText = "PM";
  formats.thousandsSeparator = ",";
  return formats;
}

struct DateCase {
  const char* name;
  std::string text;
  CountryFormats formats;
  int result;
  std::string shown;
};

// The text is year, month, day and optionally hours and minutes, all digits. On the 12-hour clock
// 1405 becomes 02:05 PM and 0030 becomes 12:30 AM. An unknown clock fails only if there is a time
// to show, and the date is still given. Short text leaves its missing parts empty: "1999" has a
// year but no day or month, hence "..99".
TEST(FormatDate, ShowsTheDateTextPerDateOrderAndClock) {
  const DateCase cases[] = {
      {"day month year", "19990307", Formats(1, ".", 1), 0, "07.03.99"},
      {"month day year", "19990307", Formats(0, "/", 1), 0, "03/07/99"},
      {"year month day", "19990307", Formats(2, "-", 1), 0, "99-03-07"},
      {"other order", "19990307", Formats(7, "-", 1), 0, "99-03-07"},
      {"afternoon, 12-hour", "199903071405", Formats(1, ".", 0), 0, "07.03.99 02:05 PM"},
      {"noon, 12-hour", "199903071205", Formats(1, ".", 0), 0, "07.03.99 12:05 PM"},
      {"morning, 12-hour", "199903070905", Formats(1, ".", 0), 0, "07.03.99 09:05 AM"},
      {"24-hour ends with a blank", "199903071405", Formats(1, ".", 1), 0, "07.03.99 14:05 "},
      {"after midnight, 24-hour", "199903070030", Formats(1, ".", 1), 0, "07.03.99 00:30 "},
      {"after midnight, 12-hour", "199903070030", Formats(1, ".", 0), 0, "07.03.99 12:30 AM"},
      {"unknown clock", "199903071405", Formats(1, ".", 2), 1, "07.03.99"},
      {"unknown clock without time", "19990307", Formats(1, ".", 2), 0, "07.03.99"},
      {"empty text", "", Formats(1, ".", 0), 0, ""},
      {"short text", "1999", Formats(1, ".", 0), 0, "..99"},
  };
  for (const DateCase& c : cases) {
    // Old content must be replaced in each case, also by the empty result for empty text.
    std::string shown = "stale";
    EXPECT_EQ(FormatDate(nullptr, c.text, c.formats, shown), c.result) << c.name;
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

TEST(FormatDate, ShowsADateTimeRecord) {
  std::string shown;
  EXPECT_EQ(FormatDate(&kWhen, std::nullopt, Formats(1, ".", 0), shown), 0);
  EXPECT_EQ(shown, "07.03.99 02:05 PM");
  // A record always carries a time, so midnight is shown as 00:00, unlike a text of eight digits,
  // which shows the date alone.
  const DateTime midnight{0, 0, 0, 0, 31, 12, 2005};
  EXPECT_EQ(FormatDate(&midnight, std::nullopt, Formats(0, "/", 1), shown), 0);
  EXPECT_EQ(shown, "12/31/05 00:00 ");
}

// Both sources at once and neither of them are errors, and either way the output is emptied rather
// than left stale.
TEST(FormatDate, WantsExactlyOneSource) {
  std::string shown = "stale";
  EXPECT_EQ(FormatDate(&kWhen, "19990307", Formats(1, ".", 0), shown), 1);
  EXPECT_EQ(shown, "");
  shown = "stale";
  EXPECT_EQ(FormatDate(nullptr, std::nullopt, Formats(1, ".", 0), shown), 1);
  EXPECT_EQ(shown, "");
}

// The digits are appended, so the ">" already there must survive. Despite the name, a larger value
// such as 1999 is written in full.
TEST(TwoDigits, PadsBelowTen) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0, "00"}, {7, "07"}, {10, "10"}, {59, "59"}, {1999, "1999"}};
  for (const auto& [value, text] : cases) {
    std::string out = ">";
    EXPECT_EQ(TwoDigits(value, out), 1);
    EXPECT_EQ(out, std::string(">") + text);
  }
}

TEST(CurrentDateTime, NamesTheWeekdayOfItsDateAndAZoneOffsetInQuarterHours) {
  const DateTime now = CurrentDateTime();
  const std::chrono::year_month_day date{std::chrono::year(now.year), std::chrono::month(now.month),
                                         std::chrono::day(now.day)};
  // The weekday is computed from the date, which means something only for a valid one, so the test
  // stops here otherwise. The encoding counts from Sunday as 0.
  ASSERT_TRUE(date.ok());
  EXPECT_EQ(now.weekday, std::chrono::weekday(std::chrono::sys_days(date)).c_encoding());
  // The offset is in minutes: at most 14 hours, or 840, either way. Five and a half hours would be
  // 330, a multiple of 15.
  EXPECT_LE(std::abs(now.timeZone), 14 * 60);
  EXPECT_EQ(now.timeZone % 15, 0);
}

}  // namespace
}  // namespace installer::shared
