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
#include "shared/command_line_options.h"
#include "testing/temp_machine.h"

namespace installer::front_end {
namespace {

using OL = shared::CommandLineOptionsLayout;
using Overrides = std::map<std::uint16_t, std::optional<std::string>>;  // nullopt: missing

// Every setting a KRO and ZRO source needs, on top of the shipped ones.
const Overrides kKroAndZro{
    {1952, "KRO, zro"}, {1957, "ZRO.BASE"}, {1958, "ZRO.NLS"},      {1970, "D:\\VKOI"},
    {1971, "10, 10"},   {1973, "20, 20"},   {1974, "PROD.INSTALL"}, {1975, "30, 30"},
    {1976, "ZROLOC"},   {1979, "40, 40"},
};

class FrontEndSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("REMOTE_INSTALL_STATE"); }

  SettingsError Load(const Overrides& overrides, std::vector<std::string> options = {}) {
    arguments_ = {"D:\\SETUP\\VKOIDLDS.EXE"};
    arguments_.insert(arguments_.end(), options.begin(), options.end());
    LogProblems problems;
    std::ignore = ParseFrontEndOptions(arguments_, options_, "D:\\SETUP", problems);
    const SettingStrings shipped = StringsOf(BuiltInResources());
    const SettingStrings strings = [&](std::uint16_t id) -> std::optional<std::string> {
      if (const auto found = overrides.find(id); found != overrides.end())
        return found->second;
      return shipped(id);
    };
    settings_ = {};
    return LoadFrontEndSettings(strings, options_, arguments_, settings_);
  }

  platform::testing::TempMachine machine_;
  std::vector<std::byte> options_ = std::vector<std::byte>(OL::kSize);
  std::vector<std::string> arguments_;
  FrontEndSettings settings_;
};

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
  EXPECT_TRUE(settings_.bitmaps[1] == (BitmapPlacement{130, 63, 270, 0, 15, 10}));
  EXPECT_TRUE(settings_.infoPages[0].display);
  EXPECT_EQ(settings_.infoPages[0].coords, (std::array<int, 4>{13, 130, 520, 280}));
  EXPECT_EQ(settings_.infoPages[0].file, "INFO1.TXT");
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
  const std::vector<Case> cases{
      {"window size missing", {{1601, std::nullopt}}, 194, 1601},
      {"three numbers", {{1601, "520, 430, 10"}}, 195, 1601},
      {"blank inside a number", {{1601, "5 20, 430"}}, 195, 1601},
      {"number beyond 32 bits", {{1601, "520, 99999999999"}}, 195, 1601},
      {"negative width", {{1600, "400, 300, -95, 35"}}, 195, 1600},
      {"no title", {{1602, ""}}, 194, 1602},
      {"unknown colour", {{1604, "Navy"}}, 195, 1604},
      {"bitmap without top", {{1621, "5"}}, 195, 1621},
      {"bitmap of seven numbers", {{1621, "1,2,3,4,5,6,7"}}, 195, 1621},
      {"display word", {{1850, "yes"}}, 195, 1850},
      {"displayed page without title", {{1881, std::nullopt}}, 194, 1881},
      {"empty source item", {{1952, "KRO,,JQ"}}, 195, 1952},
      {"unknown source", {{1952, "TAPE"}}, 195, 1952},
      {"trailing comma", {{1952, "DRIVE,"}}, 195, 1952},
      {"KRO and ZRO without their settings", {{1952, "KRO, zro"}}, 194, 1957},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SettingsError error = Load(c.overrides);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.settingId, c.id);
  }
}

TEST_F(FrontEndSettingsTest, ValuesWithBlanksAndOtherCasesAreAccepted) {
  ASSERT_EQ(Load({{1601, "520 , 430"}, {1604, "DarkBlue"}, {1621, "5, 6"}}).message, 0);
  EXPECT_EQ(settings_.windowSize, (std::array<int, 2>{520, 430}));
  EXPECT_EQ(settings_.backgroundColour, 9);
  EXPECT_TRUE(settings_.bitmaps[1] == (BitmapPlacement{5, 6, 5, 0, 0, 0}));
  ASSERT_EQ(Load({{1601, "-0,+7"}}).message, 0);
  EXPECT_EQ(settings_.windowSize, (std::array<int, 2>{0, 7}));
}

TEST_F(FrontEndSettingsTest, KroAndZroRequireTheirSettingsAndASourceOptionNamesTheSession) {
  ASSERT_EQ(Load(kKroAndZro, {"/s=b:PROD.LIB"}).message, 0);
  EXPECT_EQ(settings_.sources, kSourceKro | kSourceZro);
  EXPECT_EQ(settings_.rememberedSession, 'B');
  EXPECT_EQ(settings_.kroSourceDsn, "PROD.LIB");
  EXPECT_EQ(settings_.zroSourceName, "PROD.LIB");
  EXPECT_EQ(arguments_.back(), "/s=PROD.LIB");  // stripped once, not twice

  for (const std::uint16_t id : {1957, 1958, 1970, 1971, 1973, 1974, 1975, 1976, 1979}) {
    Overrides without = kKroAndZro;
    without[id] = std::nullopt;
    const SettingsError error = Load(without);
    EXPECT_EQ(error.message, 194) << id;
    EXPECT_EQ(error.settingId, id);
  }
}

TEST_F(FrontEndSettingsTest, TheSourceOptionAloneDecidesTheSources) {
  const SettingsError error = Load({}, {"/o=JQ"});
  EXPECT_EQ(error.message, 194);
  EXPECT_EQ(error.settingId, 1955);
  ASSERT_EQ(Load({{1955, "BASE"},
                  {1956, "NLS"},
                  {1970, "D:\\VKOI"},
                  {1977, "1,1"},
                  {1978, "A"},
                  {1979, "2,2"}},
                 {"/o=JQ"})
                .message,
            0);
  EXPECT_EQ(settings_.sources, kSourceJq);
}

TEST_F(FrontEndSettingsTest, OptionsOverrideTheStartParameters) {
  ASSERT_EQ(Load({{1996, "I"}}).message, 0);
  EXPECT_EQ(settings_.action, "i");
  ASSERT_EQ(Load({{1997, "ten, 10"}}, {"/a=u", "/p=Other"}).message, 0);
  EXPECT_EQ(settings_.action, "u");
  EXPECT_EQ(settings_.product, "Other");
  EXPECT_EQ(settings_.position, (std::array<int, 2>{0, 0}));  // a bad start parameter is left out
  Overrides jq{{1952, "JQ"}, {1955, "B"}, {1956, "N"}, {1977, "1,1"}, {1979, "2,2"}};
  ASSERT_EQ(Load(jq, {"/t=E:\\TARGET", "/s=a:"}).message, 0);  // no destination, no minidisk
  EXPECT_EQ(settings_.destination, "E:\\TARGET");
  EXPECT_EQ(settings_.rememberedSession, 'A');
  EXPECT_EQ(settings_.jqSourceMinidisk, "");
}

TEST_F(FrontEndSettingsTest, UnattendedRunsReadNoPageDisplaySetting) {
  ASSERT_EQ(Load({{1850, "yes"}, {1880, std::nullopt}}, {"/x"}).message, 0);
  EXPECT_FALSE(settings_.infoPages[0].display);
  EXPECT_FALSE(settings_.infoPages[1].display);
  EXPECT_FALSE(settings_.infoPages[0].text.empty());  // the text is built all the same
}

TEST_F(FrontEndSettingsTest, AHundredBitmapsAreUsedAndNoMore) {
  Overrides many;
  for (std::uint16_t id = 1620; id <= 1720; ++id)
    many[id] = "1, 2";
  ASSERT_EQ(Load(many).message, 0);
  EXPECT_EQ(settings_.bitmaps.size(), 100u);
}

TEST(SettingKeyName, NamesEachSettingByItsKey) {
  // The national-language location of a ZRO host shares the key name of the base location.
  EXPECT_EQ(SettingKeyName(1957), "ZRO_BASE_Q");
  EXPECT_EQ(SettingKeyName(1958), "ZRO_BASE_Q");
  EXPECT_EQ(SettingKeyName(1620), "INST_BITMAP1_COORDS");
  EXPECT_EQ(SettingKeyName(1719), "INST_BITMAP100_COORDS");
  EXPECT_EQ(SettingKeyName(1603), "");
  EXPECT_EQ(SettingKeyName(1720), "");
}

TEST(IsIntegerText, TakesASignAndDigitsOnly) {
  for (const char* yes : {"", "+", "-", "0", "-12", "+7"})
    EXPECT_TRUE(IsIntegerText(yes)) << yes;
  for (const char* no : {"1 2", "1-", "x", "--1", "1.5"})
    EXPECT_FALSE(IsIntegerText(no)) << no;
}

}  // namespace
}  // namespace installer::front_end
