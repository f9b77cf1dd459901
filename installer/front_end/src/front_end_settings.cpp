/*
 * Builds FrontEndSettings from numbered resource strings, with command line options taking
 * precedence over some of them. LoadFrontEndSettings runs a SettingsReader through the window, the
 * source list, the hosts and the start parameters, in that order, because the source list decides
 * which host settings are required. A required setting that is missing or malformed throws
 * Failure, which ends the reading and comes back as a message number and setting id. Optional
 * settings stay empty instead.
 */
#include "front_end/front_end_settings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <new>
#include <utility>

#include "foundation/dbcs.h"
#include "foundation/fixed_record.h"
#include "foundation/paths.h"
#include "front_end/front_end_options.h"
#include "front_end/iirc_ids.h"
#include "shared/command_line_options.h"
#include "shared/message_ids.h"

namespace installer::front_end {

namespace {

using OL = shared::CommandLineOptionsLayout;

// Maps ids to the names that error messages show the user. Ids not listed, other than the
// bitmaps', give an empty name.
constexpr std::pair<std::uint16_t, std::string_view> kKeyNames[] = {
    {EXIT_BUTTON_COORDS, "EXIT_BUTTON_COORDS"},
    {INST_WINDOW_SIZE, "INST_WINDOW_SIZE"},
    {INST_WINDOW_TITLETEXT, "INST_WINDOW_TITLETEXT"},
    {INST_BACKGROUND_COLOR, "INST_BACKGROUND_COLOR"},
    {INFO1_DISPLAY, "INFO1_DISPLAY"},
    {INFO1_TITLE, "INFO1_TITLE"},
    {INFO1_COORDS, "INFO1_COORDS"},
    {INFO1_FILE, "INFO1_FILE"},
    {INFO2_DISPLAY, "INFO2_DISPLAY"},
    {INFO2_TITLE, "INFO2_TITLE"},
    {INFO2_COORDS, "INFO2_COORDS"},
    {INFO2_FILE, "INFO2_FILE"},
    {INST_SOURCES, "INST_SOURCES"},
    {KRO_BASE_3Q, "KRO_BASE_3Q"},
    {KRO_NLS_3Q, "KRO_NLS_3Q"},
    {JQ_BASE_TYPE, "JQ_BASE_TYPE"},
    {JQ_NLS_TYPE, "JQ_NLS_TYPE"},
    {ZRO_BASE_Q, "ZRO_BASE_Q"},
    {ZRO_NLS_Q, "ZRO_BASE_Q"},  // the national-language location goes by the base location's key
    {INST_DESTINATION, "INST_DESTINATION"},
    {SOURCE_DIALOG_POS, "SOURCE_DIALOG_POS"},
    {KRO_DIALOG_POS, "KRO_DIALOG_POS"},
    {KRO_SOURCE_DSN, "KRO_SOURCE_DSN"},
    {ZRO_DIALOG_POS, "ZRO_DIALOG_POS"},
    {ZRO_SOURCE_NAME, "ZRO_SOURCE_NAME"},
    {JQ_DIALOG_POS, "JQ_DIALOG_POS"},
    {JQ_SOURCE_MINIDISK, "JQ_SOURCE_MINIDISK"},
    {PROGRESS_DIALOG_POS, "PROGRESS_DIALOG_POS"},
    {STARTPARM_CATALOG_DRIVE, "STARTPARM_CATALOG_DRIVE"},
    {STARTPARM_CATALOG_KRO, "STARTPARM_CATALOG_KRO"},
    {STARTPARM_CATALOG_JQ, "STARTPARM_CATALOG_JQ"},
    {STARTPARM_CATALOG_ZRO, "STARTPARM_CATALOG_ZRO"},
    {STARTPARM_PRODUCT, "STARTPARM_PRODUCT"},
    {STARTPARM_ACTION, "STARTPARM_ACTION"},
    {STARTPARM_POSITION, "STARTPARM_POSITION"},
    {STARTPARM_RESPFILE, "STARTPARM_RESPFILE"},
};

constexpr std::uint16_t kFirstBitmap = INST_BITMAP1_COORDS;
constexpr std::uint16_t kPageTextStrings = 20;

// The window system's standard colour indices.
constexpr std::pair<std::string_view, int> kColours[] = {
    {"WHITE", -2},    {"BLACK", -1},   {"BACKGROUND", 0}, {"BLUE", 1},      {"RED", 2},
    {"PINK", 3},      {"GREEN", 4},    {"CYAN", 5},       {"YELLOW", 6},    {"NEUTRAL", 7},
    {"DARKGRAY", 8},  {"DARKBLUE", 9}, {"DARKRED", 10},   {"DARKPINK", 11}, {"DARKGREEN", 12},
    {"DARKCYAN", 13}, {"BROWN", 14},   {"PALEGRAY", 15},
};

// Each bit serves twice: in the mask of allowed sources and as the code that the source option
// stores in the record.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> kSourceNames{{
    {"KRO", kSourceKro},
    {"JQ", kSourceJq},
    {"DRIVE", kSourceDrive},
    {"ZRO", kSourceZro},
}};

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

// A failed step: the message and the setting it is about.
class Failure {
 public:
  Failure(std::uint16_t message, std::uint16_t id) : error_{message, id} {}
  SettingsError error() const { return error_; }

 private:
  SettingsError error_;
};

// The setting's text cut to width - 1 bytes (never inside a double-byte character) and trimmed.
// 194 when the entry does not exist or is empty.
std::uint16_t LoadSettingString(const SettingStrings& strings, std::uint16_t id, std::size_t width,
                                std::string& out) {
  out.clear();
  const std::optional<std::string> entry = strings(id);
  if (!entry || entry->empty())
    return MSG_SETTING_MISSING;
  // The width counts the terminating zero, so a width of 2 keeps one character. Text made up of
  // blanks passes the test above and comes out empty with a result of 0; callers that need content
  // must check it themselves.
  std::vector<char> buffer(width, '\0');
  // A longer value is cut to the width.
  std::ignore = foundation::CopyUntil(entry->c_str(), '\0', buffer);
  out = buffer.data();
  foundation::TrimLeft(out);
  foundation::TrimRight(out);
  return 0;
}

// The next comma-separated integer at `cursor`; the cursor moves past its comma. 195 for an empty
// or malformed number and one that does not fit a 32-bit integer.
std::uint16_t ParseSettingInts(std::string_view& cursor, int& value) {
  if (cursor.empty())
    return MSG_SETTING_BAD;
  std::array<char, 30> chunk{};
  const std::string text(cursor);
  const char* stop = foundation::CopyUntil(text.c_str(), ',', chunk);
  cursor.remove_prefix(static_cast<std::size_t>(stop - text.c_str()));
  std::string number = chunk.data();
  foundation::TrimRight(number);
  // A lone sign passes this test and leaves the value at 0, since no digits follow it.
  if (number.empty() || !IsIntegerText(number))
    return MSG_SETTING_BAD;
  value = 0;
  std::string_view digits = number;
  const bool negative = digits.front() == '-';
  if (digits.front() == '+' || digits.front() == '-')
    digits.remove_prefix(1);
  if (!digits.empty()) {
    // The wider type lets the range be checked after the sign is applied: -2147483648 is accepted
    // although 2147483648 alone would be too large. A number too long even for this type is
    // reported by from_chars.
    long long magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const long long signedValue = negative ? -magnitude : magnitude;
    if (error != std::errc() || end != digits.data() + digits.size() || signedValue < INT32_MIN ||
        signedValue > INT32_MAX)
      return MSG_SETTING_BAD;
    value = static_cast<int>(signedValue);
  }
  // Blanks are skipped here so that the next call starts on a sign or digit: "10, 20" gives 10 and
  // leaves "20". The blanks before the first number were already trimmed by LoadSettingString.
  if (!cursor.empty() && cursor.front() == ',') {
    cursor.remove_prefix(1);
    while (!cursor.empty() && foundation::BlankLengthAt(cursor) > 0)
      cursor.remove_prefix(static_cast<std::size_t>(foundation::BlankLengthAt(cursor)));
  }
  return 0;
}

// Reads typed values and throws Failure, with the id of the setting, when a required one is
// unusable. It keeps references to the lookup and the arguments and a view of the option bytes, so
// it must not outlive them. Reading can change the arguments: sourceOverride removes a session
// prefix from them.
class SettingsReader {
 public:
  SettingsReader(const SettingStrings& strings, std::span<std::byte> options,
                 std::vector<std::string>& arguments)
      : strings_(strings), options_(options), arguments_(arguments) {}

  void text(std::uint16_t id, std::size_t width, std::string& out) const {
    if (const std::uint16_t error = LoadSettingString(strings_, id, width, out))
      throw Failure(error, id);
  }
  void optionalText(std::uint16_t id, std::size_t width, std::string& out) const {
    // Optional: a missing text stays empty.
    std::ignore = LoadSettingString(strings_, id, width, out);
  }

  // Exactly N integers; with `sizesFrom`, the values from that index on are sizes, never
  // negative.
  template <std::size_t N>
  void ints(std::uint16_t id, std::array<int, N>& values, std::size_t sizesFrom = N) const {
    std::string text;
    this->text(id, 80, text);
    std::string_view cursor = text;
    // Too few numbers fail because parsing an empty cursor is an error; too many fail on the text
    // left over. The values go to the caller once all of them are good, so a failure leaves the
    // caller's array unchanged. With sizesFrom 2, "-5,10,100,50" passes for four values and
    // "5,10,-100,50" does not.
    std::array<int, N> read{};
    for (std::size_t i = 0; i < N; ++i) {
      if (ParseSettingInts(cursor, read[i]) != 0 || (i >= sizesFrom && read[i] < 0))
        throw Failure(MSG_SETTING_BAD, id);
    }
    if (!cursor.empty())
      throw Failure(MSG_SETTING_BAD, id);
    values = read;
  }

  bool flag(std::uint16_t id) const {
    std::string text;
    this->text(id, 80, text);
    if (text != "1" && text != "0")
      throw Failure(MSG_SETTING_BAD, id);
    return text == "1";
  }

  int colour(std::uint16_t id) const {
    std::string text;
    this->text(id, 80, text);
    for (const auto& [name, index] : kColours) {
      if (SameName(text, name))
        return index;
    }
    throw Failure(MSG_SETTING_BAD, id);
  }

  // false when the entry does not exist: the list of bitmaps ends there.
  bool bitmap(std::uint16_t id, BitmapPlacement& entry) const {
    std::string text;
    if (LoadSettingString(strings_, id, 128, text) != 0)
      return false;
    entry = {};
    std::string_view cursor = text;
    if (ParseSettingInts(cursor, entry.startX) != 0)
      throw Failure(MSG_SETTING_BAD, id);
    // The target defaults to the start, so "10,20" describes a bitmap that stands still at 10, 20
    // below the top. "-1,40,100,5" starts one beyond the left edge, as LoadNext reads a negative
    // start, and moves it to 100 in steps of 5.
    entry.targetX = entry.startX;
    if (ParseSettingInts(cursor, entry.topOffset) != 0)
      throw Failure(MSG_SETTING_BAD, id);
    for (int* field : {&entry.targetX, &entry.step, &entry.slices, &entry.pause}) {
      if (cursor.empty())
        break;
      if (ParseSettingInts(cursor, *field) != 0)
        throw Failure(MSG_SETTING_BAD, id);
    }
    if (!cursor.empty() || entry.slices < 0)
      throw Failure(MSG_SETTING_BAD, id);
    return true;
  }

  std::uint32_t sourceList(std::uint16_t id) const {
    std::string text;
    this->text(id, 80, text);
    // The setting has been read by now, so it must exist even when the option replaces it. An
    // option code that matches no single source gives an empty name and fails below as an unknown
    // item.
    if (const std::uint16_t given = options_.u16(OL::kSourceType); given != 0)
      text = SourceName(given);  // the option alone decides
    std::uint32_t mask = 0;
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = text.find(',', start);
      std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
      foundation::TrimLeft(item);
      foundation::TrimRight(item);
      const auto known =
          std::find_if(kSourceNames.begin(), kSourceNames.end(),
                       [&](const auto& source) { return SameName(item, source.first); });
      if (known == kSourceNames.end())
        throw Failure(MSG_SETTING_BAD, id);  // also an empty item
      // "KRO, drive" gives the KRO and drive bits: blanks and case do not matter, and a name given
      // twice sets the same bit again. The mask is not zero on return, because an empty list
      // already failed.
      mask |= known->second;
      if (comma == std::string::npos)
        break;
      start = comma + 1;
    }
    return mask;
  }

  void page(std::uint16_t base, InfoPageSettings& page) const {
    page = {};
    // Without a user the page is not displayed and its title and position are not read, so they
    // may be missing. The page's text is collected in both cases.
    page.display = !unattended() && flag(base);
    if (page.display) {
      text(base + 1, 80, page.title);
      ints(base + 2, page.coords, 2);
      optionalText(base + 3, 256, page.file);
    }
    try {
      // The parts take the ids from base + 4 to base + 23 and are joined without a separator. A
      // missing id ends the text, while an empty part does not.
      for (std::uint16_t i = 0; i < kPageTextStrings; ++i) {
        const std::optional<std::string> part = strings_(static_cast<std::uint16_t>(base + 4 + i));
        if (!part)
          break;
        page.text += *part;
      }
    } catch (const std::bad_alloc&) {
      throw Failure(shared::kMessageNoMemory, base);
    }
  }

  // A source option overrides the host's proposed name; its "X:" prefix names the session.
  bool sourceOverride(std::string& field, std::size_t width, char& session) {
    std::string_view source = options_.text(OL::kSourceDirectory);
    if (source.empty())
      return false;
    // "h:NAME" gives session 'H' and the field "NAME". The option record keeps its prefix, so KRO,
    // ZRO and JQ each find the session there.
    if (source.size() >= 2 && source[1] == ':') {
      session = Upper(source[0]);
      source.remove_prefix(2);
      // Once is enough, however many hosts ask: a second call could cut into the name of
      // "/s=H:K:NAME" or change an earlier source argument.
      if (!sessionStripped_) {
        StripSessionFromSourceArg(arguments_);
        sessionStripped_ = true;
      }
    }
    field = std::string(source.substr(0, width - 1));
    return true;
  }

  bool unattended() const { return (options_.u16(OL::kFlags) & OL::kFlagNonInteractive) != 0; }
  std::string_view optionText(foundation::TextField field) const { return options_.text(field); }
  std::uint16_t optionCode(std::size_t offset) const { return options_.u16(offset); }
  const SettingStrings& strings() const { return strings_; }

 private:
  static std::string_view SourceName(std::uint16_t code) {
    for (const auto& [name, bit] : kSourceNames) {
      if (bit == code)
        return name;
    }
    return "";
  }

  const SettingStrings& strings_;
  foundation::FixedRecord options_;
  std::vector<std::string>& arguments_;
  bool sessionStripped_ = false;
};

void ReadWindow(const SettingsReader& reader, FrontEndSettings& s) {
  reader.ints(EXIT_BUTTON_COORDS, s.exitButton, 2);
  // A sizesFrom of 0 means that neither dimension may be negative.
  reader.ints(INST_WINDOW_SIZE, s.windowSize, 0);
  reader.text(INST_WINDOW_TITLETEXT, 80, s.windowTitle);
  if (LoadSettingString(reader.strings(), START_ITEM_TEXT, 80, s.startItemText) != 0)
    // The built-in default is always there.
    std::ignore = LoadSettingString(reader.strings(), START_ITEM_DEFAULT, 80, s.startItemText);
  s.backgroundColour = reader.colour(INST_BACKGROUND_COLOR);
  s.bitmaps.clear();
  BitmapPlacement entry;
  // The limit is tested first, so no id past the last bitmap is read. The ids run on without gaps,
  // and the first missing one ends the list: with bitmaps 1, 2 and 4 defined, just two are taken.
  for (std::uint16_t id = kFirstBitmap; s.bitmaps.size() < kMaxBitmaps && reader.bitmap(id, entry);
       ++id)
    s.bitmaps.push_back(entry);
  reader.page(INFO1_DISPLAY, s.infoPages[0]);
  reader.page(INFO2_DISPLAY, s.infoPages[1]);
}

// Requires just what the chosen sources need, so a product can leave out the settings of hosts it
// does not offer. An option for the target or the source name stands in for the matching setting,
// which may then be missing.
void ReadHosts(SettingsReader& reader, FrontEndSettings& s) {
  const std::uint32_t mask = s.sources;
  const bool kro = (mask & kSourceKro) != 0;
  const bool jq = (mask & kSourceJq) != 0;
  const bool zro = (mask & kSourceZro) != 0;
  if (kro) {
    reader.optionalText(KRO_BASE_3Q, 10, s.kroBaseQualifiers);
    reader.optionalText(KRO_NLS_3Q, 10, s.kroNlsQualifiers);
    for (std::uint16_t i = 0; i < 3; ++i)
      reader.optionalText(static_cast<std::uint16_t>(KRO_MEMBERS + i), 10, s.kroMembers[i]);
  }
  if (jq) {
    reader.text(JQ_BASE_TYPE, 10, s.jqBaseType);
    reader.text(JQ_NLS_TYPE, 10, s.jqNlsType);
  }
  for (std::uint16_t i = 0; i < 3; ++i)
    reader.optionalText(static_cast<std::uint16_t>(JQ_MEMBERS + i), 20, s.jqMembers[i]);
  if (zro) {
    reader.text(ZRO_BASE_Q, 20, s.zroBaseLocation);
    reader.text(ZRO_NLS_Q, 20, s.zroNlsLocation);
    for (std::uint16_t i = 0; i < 3; ++i)
      reader.optionalText(static_cast<std::uint16_t>(ZRO_MEMBERS + i), 20, s.zroMembers[i]);
  }
  if (kro || jq || zro) {
    if (const std::string_view target = reader.optionText(OL::kTargetDirectory); !target.empty())
      s.destination = std::string(target.substr(0, 255));
    else
      reader.text(INST_DESTINATION, 256, s.destination);
  }
  // With a single source there is nothing to choose, so the position of the source dialog is not
  // required.
  if (std::popcount(mask) != 1)
    reader.ints(SOURCE_DIALOG_POS, s.sourceDialogPos);
  if (kro) {
    reader.ints(KRO_DIALOG_POS, s.kroDialogPos);
    if (!reader.sourceOverride(s.kroSourceDsn, 80, s.rememberedSession))
      reader.text(KRO_SOURCE_DSN, 80, s.kroSourceDsn);
  }
  if (zro) {
    reader.ints(ZRO_DIALOG_POS, s.zroDialogPos);
    if (!reader.sourceOverride(s.zroSourceName, 80, s.rememberedSession))
      reader.text(ZRO_SOURCE_NAME, 80, s.zroSourceName);
  }
  if (jq) {
    reader.ints(JQ_DIALOG_POS, s.jqDialogPos);
    // For JQ the option contributes its session and the name is dropped. Giving the option also
    // makes the minidisk setting optional, whereas without it the setting must be there.
    std::string ignoredName;
    if (reader.sourceOverride(ignoredName, 80, s.rememberedSession))
      reader.optionalText(JQ_SOURCE_MINIDISK, 2, s.jqSourceMinidisk);
    else
      reader.text(JQ_SOURCE_MINIDISK, 2, s.jqSourceMinidisk);
  }
  if (kro || jq)
    reader.ints(PROGRESS_DIALOG_POS, s.progressDialogPos);
}

// The numbers must match the FrontEndAction codes that the option parser stores; note that 8 goes
// with "r" and 4 with "d".
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 4> kActionLetters{
    {{1, "i"}, {2, "u"}, {8, "r"}, {4, "d"}}};

void ReadStartParameters(const SettingsReader& reader, FrontEndSettings& s) {
  reader.optionalText(STARTPARM_CATALOG_DRIVE, 20, s.catalogDrive);
  reader.optionalText(STARTPARM_CATALOG_KRO, 10, s.catalogKro);
  reader.optionalText(STARTPARM_CATALOG_JQ, 10, s.catalogJq);
  reader.optionalText(STARTPARM_CATALOG_ZRO, 33, s.catalogZro);
  if (const std::string_view product = reader.optionText(OL::kProduct); !product.empty())
    s.product = std::string(product.substr(0, 79));
  else
    reader.optionalText(STARTPARM_PRODUCT, 80, s.product);
  reader.optionalText(STARTPARM_ACTION, 2, s.action);
  // An action option replaces the setting's letter. Code 0, no option given, matches no entry and
  // leaves the letter from the setting.
  for (const auto& [code, letter] : kActionLetters) {
    if (reader.optionCode(OL::kAction) == code)
      s.action = letter;
  }
  for (char& c : s.action)
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  // Catches the Failure here so that a missing or malformed position does not end the loading, as
  // it would for the dialog positions read through the same method.
  try {
    reader.ints(STARTPARM_POSITION, s.position);
  } catch (const Failure&) {
    s.position = {};  // a start parameter that cannot be read is left out
  }
  reader.optionalText(STARTPARM_RESPFILE, 20, s.responseFile);
}

}  // namespace

// Checks the form and not the range. Empty text and a lone sign count as integers too, because no
// character fails the test, so a caller must look for those itself.
bool IsIntegerText(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    text.remove_prefix(1);
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view SettingKeyName(std::uint16_t id) {
  if (id >= kFirstBitmap && id < kFirstBitmap + kMaxBitmaps) {
    // The names are built once and kept for the life of the program, since the function returns a
    // view into them. The first bitmap id gives "INST_BITMAP1_COORDS".
    static const std::array<std::string, kMaxBitmaps> bitmapKeys = [] {
      std::array<std::string, kMaxBitmaps> keys;
      for (std::size_t i = 0; i < kMaxBitmaps; ++i)
        keys[i] = "INST_BITMAP" + std::to_string(i + 1) + "_COORDS";
      return keys;
    }();
    return bitmapKeys[id - kFirstBitmap];
  }
  for (const auto& [settingId, name] : kKeyNames) {
    if (settingId == id && id != 0)
      return name;
  }
  return "";
}

// The option bytes must hold at least OL::kSize bytes. A message of 0 means success; after a
// failure the settings keep whatever was read up to that point, so the caller should not go on
// with them.
SettingsError LoadFrontEndSettings(const SettingStrings& strings, std::span<std::byte> options,
                                   std::vector<std::string>& arguments,
                                   FrontEndSettings& settings) {
  SettingsReader reader(strings, options.first(OL::kSize), arguments);
  try {
    ReadWindow(reader, settings);
    // ReadHosts takes the mask from the settings, so it must be stored before that call.
    settings.sources = reader.sourceList(INST_SOURCES);
    ReadHosts(reader, settings);
    ReadStartParameters(reader, settings);
  } catch (const Failure& failure) {
    return failure.error();
  }
  return {};
}

}  // namespace installer::front_end
