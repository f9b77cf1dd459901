// The front end's settings: the shipped table, every form of value and its errors, what each
// source requires, and the options that override settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "front_end/front_end_options.h"
#include "front_end/front_end_resources.h"
#include "front_end/front_end_settings.h"
#include "front_end/iirc_ids.h"
#include "shared/command_line_options.h"
#include "testing/temp_machine.h"

namespace installer::front_end {
namespace {

using OL = shared::CommandLineOptionsLayout;
using Overrides = std::map<std::uint16_t, std::optional<std::string>>;  // nullopt: missing

// Every setting a KRO and ZRO source needs, on top of the shipped ones.
const Overrides kKroAndZro{
    {INST_SOURCES, "KRO, zro"},       {ZRO_BASE_Q, "ZRO.BASE"},      {ZRO_NLS_Q, "ZRO.NLS"},
    {INST_DESTINATION, "D:\\VKOI"},   {SOURCE_DIALOG_POS, "10, 10"}, {KRO_DIALOG_POS, "20, 20"},
    {KRO_SOURCE_DSN, "PROD.INSTALL"}, {ZRO_DIALOG_POS, "30, 30"},    {ZRO_SOURCE_NAME, "ZROLOC"},
    {PROGRESS_DIALOG_POS, "40, 40"},
};

// The fixture runs the same two steps as a real start: the options are parsed into a record, then
// the settings are loaded from a string table with that record and the arguments. A test changes
// single settings by id and reads the result from settings_.
class FrontEndSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("REMOTE_INSTALL_STATE"); }

  // Loads the shipped table with some settings replaced. The arguments are a member because
  // loading edits them, taking the session letter out of the source option, and a test looks at
  // them afterwards.
  SettingsError Load(const Overrides& overrides, std::vector<std::string> options = {}) {
    arguments_ = {"D:\\SETUP\\VKOIDLDS.EXE"};
    arguments_.insert(arguments_.end(), options.begin(), options.end());
    LogProblems problems;
    std::ignore = ParseFrontEndOptions(arguments_, options_, "D:\\SETUP", problems);
    const SettingStrings shipped = StringsOf(BuiltInResources());
    // Three cases: an id found with a text gives that text, an id found with nullopt counts as
    // missing, and an id not found falls through to the shipped value.
    const SettingStrings strings = [&](std::uint16_t id) -> std::optional<std::string> {
      if (const auto found = overrides.find(id); found != overrides.end())
        return found->second;
      return shipped(id);
    };
    // Settings are cleared before each load, so a value left by an earlier call in the same test
    // cannot pass for a loaded one.
    settings_ = {};
    return LoadFrontEndSettings(strings, options_, arguments_, settings_);
  }

  // Needed although the tests name no files: parsing the options sets up a default error log,
  // which has to land on a throw-away drive.
  platform::testing::TempMachine machine_;
  std::vector<std::byte> options_ = std::vector<std::byte>(OL::kSize);
  std::vector<std::string> arguments_;
  FrontEndSettings settings_;
};

// A field added to the placement must be added here too, or a difference in it goes unseen. The
// operator sits in the unnamed namespace, where gtest's own templates do not find it, so the tests
// write EXPECT_TRUE(a == b) instead of EXPECT_EQ.
bool operator==(const BitmapPlacement& a, const BitmapPlacement& b) {
  return a.startX == b.startX && a.topOffset == b.topOffset && a.targetX == b.targetX &&
         a.step == b.step && a.slices == b.slices && a.pause == b.pause;
}

TEST_F(FrontEndSettingsTest, TheShippedSettingsLoad) {
  const SettingsError error = Load({});
  ASSERT_EQ(error.message, 0) << error.settingId;
  EXPECT_EQ(settings_.exitButton, (std::array<int, 4>{400, 300, 95, 35}));
  EXPECT_EQ(settings_.windowSize, (std::array<int, 2>{520, 430}));
  EXPECT_EQ(settings_.windowTitle, "Installation");
  EXPECT_EQ(settings_.startItemText, "~Installation starten...");
  EXPECT_EQ(settings_.backgroundColour, 9);
  ASSERT_EQ(settings_.bitmaps.size(), 2u);
  EXPECT_TRUE(settings_.bitmaps[0] == (BitmapPlacement{0, 0, 0, 0, 0, 0}));
  // The second bitmap gives all six numbers. Compare the short form "5, 6" in a later test, where
  // the missing ones are filled in.
  EXPECT_TRUE(settings_.bitmaps[1] == (BitmapPlacement{130, 63, 270, 0, 15, 10}));
  EXPECT_TRUE(settings_.infoPages[0].display);
  EXPECT_EQ(settings_.infoPages[0].coords, (std::array<int, 4>{13, 130, 520, 280}));
  EXPECT_EQ(settings_.infoPages[0].file, "INFO1.TXT");
  // Paragraphs inside a page text are separated by carriage returns alone, without line feeds.
  EXPECT_TRUE(settings_.infoPages[0].text.starts_with("Willkommen in Halvex.\r\rDie folgenden"));
  EXPECT_TRUE(settings_.infoPages[1].text.ends_with("CONTINUE-Knopf."));
  EXPECT_EQ(settings_.sources, kSourceDrive);
  EXPECT_EQ(settings_.catalogDrive, "Halvex.ICF");
  EXPECT_EQ(settings_.product, "Halvex");
  EXPECT_EQ(settings_.action, "i");
  EXPECT_EQ(settings_.position, (std::array<int, 2>{10, 10}));
}

TEST_F(FrontEndSettingsTest, AMissingOrBadSettingIsReportedByItsId) {
  struct Case {
    const char* what;
    Overrides overrides;
    std::uint16_t message;
    std::uint16_t id;
  };
  // The shipped table loads without error, so the one setting a row replaces is the only possible
  // cause of the reported id. A value that is absent or empty where text is required is reported
  // as missing; one that is present but malformed is reported as bad. 99999999999 is malformed
  // too, being above the 32-bit limit of 2147483647. In the last row several settings are absent
  // and the first one checked, ZRO_BASE_Q, is named.
  const std::vector<Case> cases{
      {"window size missing",
       {{INST_WINDOW_SIZE, std::nullopt}},
       MSG_SETTING_MISSING,
       INST_WINDOW_SIZE},
      {"three numbers", {{INST_WINDOW_SIZE, "520, 430, 10"}}, MSG_SETTING_BAD, INST_WINDOW_SIZE},
      {"blank inside a number",
       {{INST_WINDOW_SIZE, "5 20, 430"}},
       MSG_SETTING_BAD,
       INST_WINDOW_SIZE},
      {"number beyond 32 bits",
       {{INST_WINDOW_SIZE, "520, 99999999999"}},
       MSG_SETTING_BAD,
       INST_WINDOW_SIZE},
      {"negative width",
       {{EXIT_BUTTON_COORDS, "400, 300, -95, 35"}},
       MSG_SETTING_BAD,
       EXIT_BUTTON_COORDS},
      {"no title", {{INST_WINDOW_TITLETEXT, ""}}, MSG_SETTING_MISSING, INST_WINDOW_TITLETEXT},
      {"unknown colour", {{INST_BACKGROUND_COLOR, "Navy"}}, MSG_SETTING_BAD, INST_BACKGROUND_COLOR},
      {"bitmap without top", {{INST_BITMAP2_COORDS, "5"}}, MSG_SETTING_BAD, INST_BITMAP2_COORDS},
      {"bitmap of seven numbers",
       {{INST_BITMAP2_COORDS, "1,2,3,4,5,6,7"}},
       MSG_SETTING_BAD,
       INST_BITMAP2_COORDS},
      {"display word", {{INFO1_DISPLAY, "yes"}}, MSG_SETTING_BAD, INFO1_DISPLAY},
      {"displayed page without title",
       {{INFO2_TITLE, std::nullopt}},
       MSG_SETTING_MISSING,
       INFO2_TITLE},
      {"empty source item", {{INST_SOURCES, "KRO,,JQ"}}, MSG_SETTING_BAD, INST_SOURCES},
      {"unknown source", {{INST_SOURCES, "TAPE"}}, MSG_SETTING_BAD, INST_SOURCES},
      {"trailing comma", {{INST_SOURCES, "DRIVE,"}}, MSG_SETTING_BAD, INST_SOURCES},
      {"KRO and ZRO without their settings",
       {{INST_SOURCES, "KRO, zro"}},
       MSG_SETTING_MISSING,
       ZRO_BASE_Q},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SettingsError error = Load(c.overrides);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.settingId, c.id);
  }
}

TEST_F(FrontEndSettingsTest, ValuesWithBlanksAndOtherCasesAreAccepted) {
  // Blanks around a comma are allowed, unlike blanks inside a number, and the colour name is
  // matched without regard to case.
  ASSERT_EQ(Load({{INST_WINDOW_SIZE, "520 , 430"},
                  {INST_BACKGROUND_COLOR, "DarkBlue"},
                  {INST_BITMAP2_COORDS, "5, 6"}})
                .message,
            0);
  EXPECT_EQ(settings_.windowSize, (std::array<int, 2>{520, 430}));
  EXPECT_EQ(settings_.backgroundColour, 9);
  // Two numbers are enough for a bitmap: "5, 6" gives the start and the top, the third value
  // repeats the start, so the bitmap does not move, and the rest are 0.
  EXPECT_TRUE(settings_.bitmaps[1] == (BitmapPlacement{5, 6, 5, 0, 0, 0}));
  // Signs are accepted on both numbers. "-0" is zero and so passes where -95 is refused as a size.
  ASSERT_EQ(Load({{INST_WINDOW_SIZE, "-0,+7"}}).message, 0);
  EXPECT_EQ(settings_.windowSize, (std::array<int, 2>{0, 7}));
}

TEST_F(FrontEndSettingsTest, KroAndZroRequireTheirSettingsAndASourceOptionNamesTheSession) {
  // "/s=b:PROD.LIB" is split: the letter becomes the session 'B' in upper case, and the rest
  // replaces both PROD.INSTALL for KRO and ZROLOC for ZRO.
  ASSERT_EQ(Load(kKroAndZro, {"/s=b:PROD.LIB"}).message, 0);
  EXPECT_EQ(settings_.sources, kSourceKro | kSourceZro);
  EXPECT_EQ(settings_.rememberedSession, 'B');
  EXPECT_EQ(settings_.kroSourceDsn, "PROD.LIB");
  EXPECT_EQ(settings_.zroSourceName, "PROD.LIB");
  EXPECT_EQ(arguments_.back(), "/s=PROD.LIB");  // stripped once, not twice

  for (const std::uint16_t id :
       {ZRO_BASE_Q, ZRO_NLS_Q, INST_DESTINATION, SOURCE_DIALOG_POS, KRO_DIALOG_POS, KRO_SOURCE_DSN,
        ZRO_DIALOG_POS, ZRO_SOURCE_NAME, PROGRESS_DIALOG_POS}) {
    // Works on a copy, so exactly one required setting is missing in each round and the reported
    // id must be that one.
    Overrides without = kKroAndZro;
    // Erasing the entry would not do the same: the lookup would then go on to the shipped table.
    without[id] = std::nullopt;
    const SettingsError error = Load(without);
    EXPECT_EQ(error.message, MSG_SETTING_MISSING) << id;
    EXPECT_EQ(error.settingId, id);
  }
}

TEST_F(FrontEndSettingsTest, TheSourceOptionAloneDecidesTheSources) {
  // The table still lists DRIVE as its source, yet JQ's settings are demanded at once, so the
  // option replaces the list and does not add to it.
  const SettingsError error = Load({}, {"/o=JQ"});
  EXPECT_EQ(error.message, MSG_SETTING_MISSING);
  EXPECT_EQ(error.settingId, JQ_BASE_TYPE);
  ASSERT_EQ(Load({{JQ_BASE_TYPE, "BASE"},
                  {JQ_NLS_TYPE, "NLS"},
                  {INST_DESTINATION, "D:\\VKOI"},
                  {JQ_DIALOG_POS, "1,1"},
                  {JQ_SOURCE_MINIDISK, "A"},
                  {PROGRESS_DIALOG_POS, "2,2"}},
                 {"/o=JQ"})
                .message,
            0);
  EXPECT_EQ(settings_.sources, kSourceJq);
}

TEST_F(FrontEndSettingsTest, OptionsOverrideTheStartParameters) {
  // The action is stored in lower case, whether it comes from the table or from the option.
  ASSERT_EQ(Load({{STARTPARM_ACTION, "I"}}).message, 0);
  EXPECT_EQ(settings_.action, "i");
  // A malformed position raises no error, unlike a malformed window size; both numbers simply stay
  // 0. The action and product options win over the table.
  ASSERT_EQ(Load({{STARTPARM_POSITION, "ten, 10"}}, {"/a=u", "/p=Other"}).message, 0);
  EXPECT_EQ(settings_.action, "u");
  EXPECT_EQ(settings_.product, "Other");
  EXPECT_EQ(settings_.position, (std::array<int, 2>{0, 0}));  // a bad start parameter is left out
  // Leaves out the destination and the minidisk, both of which JQ otherwise requires; the two
  // options in the next call take their place.
  Overrides jq{{INST_SOURCES, "JQ"},
               {JQ_BASE_TYPE, "B"},
               {JQ_NLS_TYPE, "N"},
               {JQ_DIALOG_POS, "1,1"},
               {PROGRESS_DIALOG_POS, "2,2"}};
  // "/s=a:" holds a session letter and nothing after it. The session becomes 'A', the minidisk
  // stays empty, and that counts as given.
  ASSERT_EQ(Load(jq, {"/t=E:\\TARGET", "/s=a:"}).message, 0);  // no destination, no minidisk
  EXPECT_EQ(settings_.destination, "E:\\TARGET");
  EXPECT_EQ(settings_.rememberedSession, 'A');
  EXPECT_EQ(settings_.jqSourceMinidisk, "");
}

TEST_F(FrontEndSettingsTest, UnattendedRunsReadNoPageDisplaySetting) {
  // In an interactive run the word "yes" is reported as a bad setting. Here it passes, which shows
  // that the display settings are not even read and both pages are simply off.
  ASSERT_EQ(Load({{INFO1_DISPLAY, "yes"}, {INFO2_DISPLAY, std::nullopt}}, {"/x"}).message, 0);
  EXPECT_FALSE(settings_.infoPages[0].display);
  EXPECT_FALSE(settings_.infoPages[1].display);
  EXPECT_FALSE(settings_.infoPages[0].text.empty());  // the text is built all the same
}

TEST_F(FrontEndSettingsTest, AHundredBitmapsAreUsedAndNoMore) {
  Overrides many;
  // The ids run on without a gap: 1719 belongs to bitmap 100, so the loop also defines a 101st at
  // 1720, which must be ignored without an error.
  for (std::uint16_t id = INST_BITMAP1_COORDS; id <= 1720; ++id)
    many[id] = "1, 2";
  ASSERT_EQ(Load(many).message, 0);
  EXPECT_EQ(settings_.bitmaps.size(), 100u);
}

TEST(SettingKeyName, NamesEachSettingByItsKey) {
  // The national-language location of a ZRO host shares the key name of the base location.
  EXPECT_EQ(SettingKeyName(ZRO_BASE_Q), "ZRO_BASE_Q");
  EXPECT_EQ(SettingKeyName(ZRO_NLS_Q), "ZRO_BASE_Q");
  EXPECT_EQ(SettingKeyName(INST_BITMAP1_COORDS), "INST_BITMAP1_COORDS");
  EXPECT_EQ(SettingKeyName(1719), "INST_BITMAP100_COORDS");
  // An id without a key name gives an empty text instead of failing, as does 1720, the id just
  // past the last bitmap.
  EXPECT_EQ(SettingKeyName(START_ITEM_TEXT), "");
  EXPECT_EQ(SettingKeyName(1720), "");
}

TEST(IsIntegerText, TakesASignAndDigitsOnly) {
  // Only the form is checked: an optional sign, then any number of digits, even none. That is why
  // an empty text and a lone sign pass; whether a number is required or fits its range has to be
  // decided by the caller.
  for (const char* yes : {"", "+", "-", "0", "-12", "+7"})
    EXPECT_TRUE(IsIntegerText(yes)) << yes;
  // A sign is valid only once and only in front, and blanks or a decimal point are refused, so
  // values have to be split and trimmed before this check.
  for (const char* no : {"1 2", "1-", "x", "--1", "1.5"})
    EXPECT_FALSE(IsIntegerText(no)) << no;
}

}  // namespace
}  // namespace installer::front_end
