// Code page, country, lead-byte ranges, country formats and the user's national settings.
#include "platform/nls.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/ini_profile.h"
#include "platform/machine.h"

namespace platform::nls {

namespace {

// This and the default country apply when there is no current machine or its configuration holds
// 0.
constexpr std::uint16_t kDefaultCodePage = 850;
constexpr std::uint16_t kDefaultCountry = 1;

struct LeadByteRange {
  std::uint8_t first;
  std::uint8_t last;
};

// Ranges are filled from the front, because QueryLeadByteRanges stops at the first one that begins
// with 0.
struct DoubleByteCodePage {
  std::uint16_t codePage;
  std::uint16_t blank;
  std::array<LeadByteRange, 2> ranges;  // unused ranges are {0, 0}
};

// Every double-byte code page the system knows; any other code page is single-byte.
constexpr DoubleByteCodePage kDoubleByteCodePages[] = {
    {932, 0x8140, {{{0x81, 0x9F}, {0xE0, 0xFC}}}},
    {942, 0x8140, {{{0x81, 0x9F}, {0xE0, 0xFC}}}},
    {943, 0x8140, {{{0x81, 0x9F}, {0xE0, 0xFC}}}},
    {949, 0xA1A1, {{{0x81, 0xFE}}}},
    {950, 0xA1A1, {{{0x81, 0xFE}}}},
    {1381, 0xA1A1, {{{0x81, 0xFE}}}},
};

// Code page 0 stands for the current one. The result points into the constant table; null means a
// single-byte code page, which callers take as an answer and not as an error.
const DoubleByteCodePage* FindDoubleByte(std::uint16_t codePage) {
  if (codePage == 0) {
    codePage = CurrentCodePage();
  }
  for (const DoubleByteCodePage& entry : kDoubleByteCodePages) {
    if (entry.codePage == codePage) {
      return &entry;
    }
  }
  return nullptr;
}

struct CountryFormats {
  std::uint16_t country;
  DateOrder dateOrder;
  char dateSeparator;
  char timeSeparator;
  char thousandsSeparator;
  char decimalSeparator;
  bool clock24;
};

// Formats by country code; countries not listed use those of the United States.
constexpr CountryFormats kCountryFormats[] = {
    {1, DateOrder::MonthDayYear, '-', ':', ',', '.', false},   // United States
    {2, DateOrder::YearMonthDay, '-', ':', ' ', ',', true},    // Canada (French)
    {31, DateOrder::DayMonthYear, '-', ':', '.', ',', true},   // Netherlands
    {32, DateOrder::DayMonthYear, '/', ':', '.', ',', true},   // Belgium
    {33, DateOrder::DayMonthYear, '/', ':', ' ', ',', true},   // France
    {34, DateOrder::DayMonthYear, '/', ':', '.', ',', true},   // Spain
    {39, DateOrder::DayMonthYear, '/', '.', '.', ',', true},   // Italy
    {41, DateOrder::DayMonthYear, '.', ':', '\'', '.', true},  // Switzerland
    {44, DateOrder::DayMonthYear, '/', ':', ',', '.', true},   // United Kingdom
    {45, DateOrder::DayMonthYear, '-', '.', '.', ',', true},   // Denmark
    {46, DateOrder::YearMonthDay, '-', '.', ' ', ',', true},   // Sweden
    {47, DateOrder::DayMonthYear, '.', ':', ' ', ',', true},   // Norway
    {49, DateOrder::DayMonthYear, '.', ':', '.', ',', true},   // Germany
    {61, DateOrder::DayMonthYear, '/', ':', ',', '.', false},  // Australia
    {81, DateOrder::YearMonthDay, '-', ':', ',', '.', true},   // Japan
    {82, DateOrder::YearMonthDay, '.', ':', ',', '.', true},   // Korea
    {86, DateOrder::YearMonthDay, '-', ':', ',', '.', true},   // China
    {88, DateOrder::YearMonthDay, '/', ':', ',', '.', true},   // Taiwan
};

// The first row doubles as the fallback, so it has to stay first: country 99 matches nothing and
// gets the formats of country 1.
const CountryFormats& FormatsOf(std::uint16_t country) {
  for (const CountryFormats& entry : kCountryFormats) {
    if (entry.country == country) {
      return entry;
    }
  }
  return kCountryFormats[0];
}

// Profile values may carry the terminator their writer stored with them.
std::string TextValue(std::string value) {
  // A stored "2" followed by a NUL becomes plain "2". With the NUL left in, SmallNumber would
  // reject it, because parsing would stop before the end of the text.
  const std::size_t end = value.find('\0');
  if (end != std::string::npos) {
    value.resize(end);
  }
  return value;
}

// Reads a decimal number from 0 to `highest`, ignoring spaces at both ends but no other white
// space. With `highest` 2, " 2 " gives 2, while "3", "-1", "2x" and an empty text give nothing.
std::optional<int> SmallNumber(std::string_view text, int highest) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters, and `ec` covers both text without digits and
  // numbers too large for an int.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > highest) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// Never gives 0, so FindDoubleByte can replace its 0 with this result and search the table just
// once.
std::uint16_t CurrentCodePage() {
  const MachineConfig* machine = CurrentMachine();
  return machine != nullptr && machine->codePage != 0 ? machine->codePage : kDefaultCodePage;
}

std::uint16_t CurrentCountry() {
  const MachineConfig* machine = CurrentMachine();
  return machine != nullptr && machine->country != 0 ? machine->country : kDefaultCountry;
}

// Writes first and last bytes as pairs from the start of the table and leaves the rest zero. Code
// page 932 gives 81 9F E0 FC in hex, 949 gives 81 FE, and a single-byte code page leaves only
// zeros; none of these is a failure.
Error QueryLeadByteRanges(std::uint16_t codePage, LeadByteTable& out) {
  out.fill(0);
  if (const DoubleByteCodePage* entry = FindDoubleByte(codePage)) {
    std::size_t at = 0;
    for (const LeadByteRange& range : entry->ranges) {
      if (range.first == 0) {
        break;
      }
      out[at++] = range.first;
      out[at++] = range.last;
    }
  }
  return Error::None;
}

bool IsDoubleByteCodePage(std::uint16_t codePage) {
  return FindDoubleByte(codePage) != nullptr;
}

// 932 gives 0x8140; 0 says that the code page has no double-byte blank.
std::uint16_t DoubleByteBlank(std::uint16_t codePage) {
  const DoubleByteCodePage* entry = FindDoubleByte(codePage);
  return entry != nullptr ? entry->blank : 0;
}

// Zero for either argument picks the current value. `info.country` keeps the code asked for even
// when the formats are the fallback: 99 comes back as 99 with the formats of country 1. The code
// page is only reported and does not influence the formats.
CountryInfo QueryCountryInfo(std::uint16_t country, std::uint16_t codePage) {
  CountryInfo info;
  info.country = country != 0 ? country : CurrentCountry();
  info.codePage = codePage != 0 ? codePage : CurrentCodePage();
  const CountryFormats& formats = FormatsOf(info.country);
  info.dateOrder = formats.dateOrder;
  info.dateSeparator = formats.dateSeparator;
  info.timeSeparator = formats.timeSeparator;
  info.thousandsSeparator = formats.thousandsSeparator;
  info.decimalSeparator = formats.decimalSeparator;
  info.clock24 = formats.clock24;
  return info;
}

// Works in two layers: the country's formats fill the settings first, then each key found in the
// user's profile replaces its own field. A profile may therefore hold just a few of the keys.
NationalSettings ReadNationalSettings() {
  const CountryInfo country = QueryCountryInfo();
  NationalSettings settings;
  settings.iDate = static_cast<int>(country.dateOrder);
  settings.iTime = country.clock24 ? 1 : 0;
  settings.sDate = std::string(1, country.dateSeparator);
  settings.sTime = std::string(1, country.timeSeparator);
  settings.sThousand = std::string(1, country.thousandsSeparator);

  IniProfile profile;
  // A profile that cannot be opened is no error for the caller; the country's formats stand alone.
  if (Failed(profile.openUser())) {
    return settings;
  }
  constexpr std::string_view kApp = "QY_National";
  // An absent key gives nullopt, which leaves the field as it was; a key with empty text still
  // counts as a value.
  auto read = [&profile, kApp](std::string_view key) -> std::optional<std::string> {
    std::optional<std::string> value = profile.read(kApp, key);
    if (value) {
      return TextValue(std::move(*value));
    }
    return std::nullopt;
  };
  // A number that is malformed or out of range keeps the country's choice: "3" here leaves the
  // date order unchanged.
  if (auto value = read("iDate")) {
    settings.iDate = SmallNumber(*value, 2).value_or(settings.iDate);
  }
  if (auto value = read("iTime")) {
    settings.iTime = SmallNumber(*value, 1).value_or(settings.iTime);
  }
  // Text values are taken as they stand, without a check of their length, so a separator from the
  // profile may be longer than the single character a country supplies.
  if (auto value = read("sDate")) {
    settings.sDate = *value;
  }
  if (auto value = read("sTime")) {
    settings.sTime = *value;
  }
  // The country table has nothing for s1159 and s2359; without a profile value they keep what
  // NationalSettings starts with.
  if (auto value = read("s1159")) {
    settings.s1159 = *value;
  }
  if (auto value = read("s2359")) {
    settings.s2359 = *value;
  }
  if (auto value = read("sThousand")) {
    settings.sThousand = *value;
  }
  return settings;
}

}  // namespace platform::nls
