/*
 * Exercises SettingsStore on a temporary machine and reads the results back through separate
 * profiles. The system profile records where the editor's INI lies; a store built with a path
 * writes that location, and a store built without one follows it. The INI holds settings,
 * workplaces and scripts in applications whose names start with an underscore, and one application
 * for each user. Tests therefore often close one store before opening the next. Later tests fix
 * the saved users byte for byte and compare grouped enciphering with values encoded singly.
 */
#include "editor/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/ini_values.h"
#include "editor/login_parameters.h"
#include "editor/record_cipher.h"
#include "editor/user_object.h"
#include "editor/user_records.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/path.h"
#include "testing/temp_machine.h"

namespace editor::app {
namespace {

constexpr std::string_view kIniPath = "C:\\ADMIN\\TALVIREN.INI";

class SettingsStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // Parents come before their children, since each directory is created by a call of its own.
    for (const char* directory : {"C:\\TRV", "C:\\TRV\\SYSTEM", "C:\\ADMIN"}) {
      ASSERT_FALSE(platform::Failed(platform::CreateDirectory(directory)));
    }
  }

  // Opens a profile of its own on each call, so a test sees what the store has really written. An
  // absent key gives no value, which keeps it apart from a stored empty text.
  static std::optional<std::string> systemValue(std::string_view key) {
    platform::IniProfile profile;
    EXPECT_FALSE(platform::Failed(profile.openSystem()));
    return profile.read("Halvex", key);
  }

  static void putSystemValue(std::string_view key, std::string_view value) {
    platform::IniProfile profile;
    ASSERT_FALSE(platform::Failed(profile.openSystem()));
    ASSERT_FALSE(platform::Failed(profile.write("Halvex", key, value)));
    // Closed explicitly so that an error in writing the file fails the test here and not in some
    // later read.
    ASSERT_FALSE(platform::Failed(profile.close()));
  }

  static std::optional<std::string> iniValue(std::string_view app, std::string_view key) {
    platform::IniProfile ini;
    EXPECT_FALSE(platform::Failed(ini.open(kIniPath)));
    return ini.read(app, key);
  }

  static void putIniValue(std::string_view app, std::string_view key, std::string_view value) {
    platform::IniProfile ini;
    ASSERT_FALSE(platform::Failed(ini.open(kIniPath)));
    ASSERT_FALSE(platform::Failed(ini.write(app, key, value)));
    ASSERT_FALSE(platform::Failed(ini.close()));
  }

  platform::testing::TempMachine machine_;
};

using StoreOperation = std::function<bool(SettingsStore&)>;

TEST_F(SettingsStoreTest, WithoutEditorIniEveryEditorOperationIsFalse) {
  SettingsStore store;
  // The text, the numbers and the null user are markers: the checks after the loop show that a
  // failed getter leaves its output alone.
  std::string text = "keep";
  EXPECT_FALSE(store.queryIniFile(text));

  std::int32_t number = 7;
  std::uint32_t flags = 7;
  WindowRect rect;
  std::unique_ptr<UserObject> user;
  UserObject someone;
  // A user without a name is not stored at all, so a name is needed for writeUser to fail because
  // of the missing INI and not for that reason.
  someone.setName("X");
  const std::vector<std::pair<const char*, StoreOperation>> operations = {
      {"adminPath", [&](SettingsStore& s) { return s.adminPath(text); }},
      {"localStoragePath", [&](SettingsStore& s) { return s.localStoragePath(text); }},
      {"lanTimeout", [&](SettingsStore& s) { return s.lanTimeout(number); }},
      {"setLocalStoragePath", [](SettingsStore& s) { return s.setLocalStoragePath("L"); }},
      {"setServerStoragePath", [](SettingsStore& s) { return s.setServerStoragePath("S"); }},
      {"setLanTimeout", [](SettingsStore& s) { return s.setLanTimeout(5); }},
      {"desktopPath", [&](SettingsStore& s) { return s.desktopPath(text); }},
      {"setDesktopPath", [](SettingsStore& s) { return s.setDesktopPath("D"); }},
      {"passwordValidity", [&](SettingsStore& s) { return s.passwordValidity(number); }},
      {"setDuplicateMode", [](SettingsStore& s) { return s.setDuplicateMode(1); }},
      {"testFlag", [&](SettingsStore& s) { return s.testFlag(2, flags); }},
      {"setFlag", [](SettingsStore& s) { return s.setFlag(2, true); }},
      {"saveWindowRect", [&](SettingsStore& s) { return s.saveWindowRect(rect); }},
      {"loadWindowRect", [&](SettingsStore& s) { return s.loadWindowRect(rect); }},
      {"stampTime", [](SettingsStore& s) { return s.stampTime(); }},
      {"nextWorkplace", [&](SettingsStore& s) { return s.nextWorkplace(text, text); }},
      {"addWorkplace", [](SettingsStore& s) { return s.addWorkplace("W", "W.RC"); }},
      {"removeAllWorkplaces", [](SettingsStore& s) { return s.removeAllWorkplaces(); }},
      {"nextScript", [&](SettingsStore& s) { return s.nextScript(text); }},
      {"scriptText", [&](SettingsStore& s) { return s.scriptText("S", text); }},
      {"writeScript", [](SettingsStore& s) { return s.writeScript("S", "T"); }},
      {"nextUser", [&](SettingsStore& s) { return s.nextUser(user, kDefaultCipherKey); }},
      {"loadUser", [&](SettingsStore& s) { return s.loadUser(user, "X", kDefaultCipherKey); }},
      {"writeUser", [&](SettingsStore& s) { return s.writeUser(someone, kDefaultCipherKey); }},
  };
  for (const auto& [name, operation] : operations) {
    EXPECT_FALSE(operation(store)) << name;
  }
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(number, 7);
  EXPECT_EQ(flags, 7u);
  EXPECT_EQ(user, nullptr);
  // These two differ from the table above. Removing a script counts as done when there is no INI
  // to hold it, and removeAllUsers reports nothing, so it only has to return.
  EXPECT_TRUE(store.removeScript("S"));
  store.removeAllUsers();

  // The refused setters must not have left a value in the system profile either.
  EXPECT_FALSE(systemValue("ClientPathLocal").has_value());
  // This setter works without an INI because it writes the very entry from which a store without a
  // path learns where to look.
  EXPECT_TRUE(store.setAdminPath("C:\\ELSEWHERE"));
  EXPECT_EQ(systemValue("TalvirenINIPath"), "C:\\ELSEWHERE");
}

TEST_F(SettingsStoreTest, PathConstructorRecordsTheLocationForTheDefaultConstructor) {
  {
    // The inner block ends the first store before the second opens the same file.
    SettingsStore store(kIniPath);
    EXPECT_EQ(systemValue("TalvirenINIPath"), "C:\\ADMIN");
    EXPECT_EQ(systemValue("TalvirenINIFile"), "TALVIREN.INI");
    ASSERT_TRUE(store.setLanguage("TALVIREG"));
  }
  // Built without a path, so it can find the INI only through the two system values checked above.
  SettingsStore reopened;
  std::string text;
  EXPECT_TRUE(reopened.queryIniFile(text));
  EXPECT_EQ(text, "TALVIREN.INI");
  EXPECT_TRUE(reopened.adminPath(text));
  EXPECT_EQ(text, "C:\\ADMIN");
  EXPECT_TRUE(reopened.language(text));
  EXPECT_EQ(text, "TALVIREG");
}

// The editor's INI holds enciphered passwords.
TEST_F(SettingsStoreTest, ANewEditorIniIsTheOwnersAloneAndAnExistingOneKeepsItsMode) {
  using std::filesystem::perms;
  // Looks at the host file behind the machine's path, because the permissions belong to the host's
  // file system.
  auto mode = [this](std::string_view path) {
    return std::filesystem::status(machine_.hostPath(path)).permissions() & perms::mask;
  };
  {
    SettingsStore store(kIniPath);
    ASSERT_TRUE(store.setLanguage("TALVIREG"));
  }
  EXPECT_EQ(mode(kIniPath), perms::owner_read | perms::owner_write);

  // Adds a right that a new INI does not get. If the save replaced the file and gave it a new
  // file's mode, the group's right would be lost.
  const perms opened = perms::owner_read | perms::owner_write | perms::group_read;
  std::filesystem::permissions(machine_.hostPath(kIniPath), opened);
  {
    SettingsStore store;
    ASSERT_TRUE(store.setLanguage("OTHER"));
  }
  EXPECT_EQ(mode(kIniPath), opened);
}

TEST_F(SettingsStoreTest, SavingThePrelogonPasswordNarrowsAnExistingIniToItsOwner) {
  using std::filesystem::perms;
  const auto host = machine_.hostPath(kIniPath);
  {
    SettingsStore store(kIniPath);
    ASSERT_TRUE(store.setPrelogonUser("GUEST"));
  }
  // Widens the mode between two stores, so that the second one meets an INI that others can read.
  std::filesystem::permissions(
      host, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  {
    SettingsStore store;
    // Writing this value takes away the rights of the group and of others, whereas setLanguage in
    // the test above leaves an existing mode as it is.
    ASSERT_TRUE(store.setPrelogonPassword("SECRET"));
  }
  EXPECT_EQ(std::filesystem::status(host).permissions() & perms::mask,
            perms::owner_read | perms::owner_write);
  EXPECT_EQ(iniValue("_Prelogon", "PrelogonPasswd"), "SECRET");
}

// A name without a directory must be completed when it is recorded, because the next start may
// have another current directory.
TEST_F(SettingsStoreTest, BareFileNameIsRecordedInTheCurrentDirectory) {
  ASSERT_FALSE(platform::Failed(platform::CreateDirectory("D:\\DATA")));
  ASSERT_FALSE(platform::Failed(platform::SetCurrentDrive('D')));
  struct Case {
    const char* currentDirectory;
    const char* recordedPath;
    const char* file;
  };
  // The root is recorded with its backslash and a deeper directory without one. Both forms must
  // lead back to the same file when joined with the name.
  for (const Case& c : {Case{"D:\\DATA", "D:\\DATA", "D:\\DATA\\TALVIREN.INI"},
                        Case{"D:\\", "D:\\", "D:\\TALVIREN.INI"}}) {
    SCOPED_TRACE(c.currentDirectory);
    ASSERT_FALSE(platform::Failed(platform::SetCurrentDirectory(c.currentDirectory)));
    {
      SettingsStore store("TALVIREN.INI");
      EXPECT_EQ(systemValue("TalvirenINIPath"), c.recordedPath);
      EXPECT_EQ(systemValue("TalvirenINIFile"), "TALVIREN.INI");
      // Creates the INI and stores a different value in each round, so the reopened store shows
      // which of the two files it found.
      EXPECT_TRUE(store.setDesktopPath(c.currentDirectory));
    }
    EXPECT_TRUE(machine_.exists(c.file));
    SettingsStore reopened;
    std::string text;
    EXPECT_TRUE(reopened.desktopPath(text));
    EXPECT_EQ(text, c.currentDirectory);
  }
}

// What the next start opens is what was recorded: the directory and the file name of the typed
// path, however its separators were written.
void ExpectTypedPathRecorded(std::string_view typed, std::string_view directory,
                             std::string_view file) {
  SCOPED_TRACE(typed);
  {
    // The typed path is also the value stored, so reading it back proves that the reopened store
    // found this case's INI and not one left by another case.
    SettingsStore store(typed);
    ASSERT_TRUE(store.setDesktopPath(typed));
  }
  platform::IniProfile profile;
  ASSERT_FALSE(platform::Failed(profile.openSystem()));
  EXPECT_EQ(profile.read("Halvex", "TalvirenINIPath"), directory);
  EXPECT_EQ(profile.read("Halvex", "TalvirenINIFile"), file);
  // Closed before the next store opens, so the reads above hold nothing of the system profile.
  ASSERT_EQ(profile.close(), platform::Error::None);
  SettingsStore reopened;
  std::string text;
  EXPECT_TRUE(reopened.desktopPath(text));
  EXPECT_EQ(text, typed);
}

TEST_F(SettingsStoreTest, TypedPathIsSplitAtItsLastSlashOrBackslash) {
  struct Case {
    const char* typed;
    const char* directory;
    const char* file;
  };
  // The last separator of either kind decides, and it is dropped: "C:\ADMIN/SLASH.INI" splits at
  // the slash and "C:/ADMIN\BACK.INI" at the backslash. The directory's own separators stay as
  // typed, and a file in the root leaves just "C:".
  for (const Case& c : {Case{"C:/ADMIN/TALVIREN.INI", "C:/ADMIN", "TALVIREN.INI"},
                        Case{"C:\\ADMIN/SLASH.INI", "C:\\ADMIN", "SLASH.INI"},
                        Case{"C:/ADMIN\\BACK.INI", "C:/ADMIN", "BACK.INI"},
                        Case{"C:/ROOT.INI", "C:", "ROOT.INI"}}) {
    ExpectTypedPathRecorded(c.typed, c.directory, c.file);
  }
}

// On a double-byte machine a "\" may be the second byte of a character; such a byte separates
// nothing.
TEST(SettingsStoreDoubleByte, TypedPathIsSplitBetweenCharacters) {
  // A plain test and not a fixture test, because the machine needs code page 932, in which the
  // byte 95 starts a two-byte character.
  platform::testing::TempMachine machine({{'C', {}, platform::DriveKind::Fixed, "SYSTEM", true}},
                                         'C', 932);
  const std::string trailBackslash = "\x95\x5C";  // a character whose second byte is "\"
  const std::string directory = "C:\\" + trailBackslash;
  for (const char* path : {"C:\\TRV", "C:\\TRV\\SYSTEM", directory.c_str()})
    ASSERT_FALSE(platform::Failed(platform::CreateDirectory(path)));
  struct Case {
    std::string typed;
    std::string directory;
    std::string file;
  };
  // Searching bytewise for the last backslash would split the first path inside its file name and
  // leave just ".INI". In the second it would find the name's final byte and leave an empty file
  // name. The real separators are the "\" and the "/" written between the parts.
  const std::vector<Case> cases = {
      {directory + "\\" + trailBackslash + ".INI", directory, trailBackslash + ".INI"},
      {directory + "/" + trailBackslash, directory, trailBackslash},
  };
  for (const Case& c : cases)
    ExpectTypedPathRecorded(c.typed, c.directory, c.file);
}

TEST_F(SettingsStoreTest, SystemProfileValues) {
  SettingsStore store(kIniPath);
  std::int32_t timeout = 99;
  // An absent timeout reads as 0 with success, so the 99 must be overwritten.
  EXPECT_TRUE(store.lanTimeout(timeout));
  EXPECT_EQ(timeout, 0);

  EXPECT_TRUE(store.setLocalStoragePath("C:\\LOCAL"));
  EXPECT_TRUE(store.setServerStoragePath("\\\\SRV\\SHARE"));
  EXPECT_TRUE(store.setLanTimeout(30));
  // Numbers are stored as encoded four-byte integers, not as digits, so the raw value is compared
  // with the encoded form.
  EXPECT_EQ(systemValue("LANTimeout"), EncodeInt32(30));
  std::string text;
  EXPECT_TRUE(store.localStoragePath(text));
  EXPECT_EQ(text, "C:\\LOCAL");
  EXPECT_TRUE(store.serverStoragePath(text));
  EXPECT_EQ(text, "\\\\SRV\\SHARE");
  EXPECT_TRUE(store.lanTimeout(timeout));
  EXPECT_EQ(timeout, 30);
}

// No editor INI is needed, since the key is kept in the system profile. An absent entry means the
// default key and succeeds. An unreadable one also yields the default key but returns false, so
// the caller can tell the two apart.
TEST_F(SettingsStoreTest, CipherKeySettingDefaultsToTheRecordsKey) {
  SettingsStore store;
  CipherKey key;
  EXPECT_TRUE(store.cipherKey(key));
  EXPECT_EQ(key, kDefaultCipherKey);

  putSystemValue("TalvirenCipherKey", "0123456789abcdef");
  EXPECT_TRUE(store.cipherKey(key));
  EXPECT_EQ(FormatCipherKey(key), "0123456789ABCDEF");

  // The key still holds the value read before, so the last check shows that the failed read really
  // sets the default.
  putSystemValue("TalvirenCipherKey", "not a key");
  EXPECT_FALSE(store.cipherKey(key));
  EXPECT_EQ(key, kDefaultCipherKey);
}

TEST_F(SettingsStoreTest, TextsAreStoredAsTheirExactBytes) {
  SettingsStore store(kIniPath);
  std::string text = "keep";
  EXPECT_FALSE(store.desktopPath(text));
  // A text that was never stored gives false and leaves the output alone; the empty string in the
  // loop below is a stored value and gives true.
  EXPECT_EQ(text, "keep");

  // The explicit length keeps the zero byte inside the value; a store that stopped at the first
  // zero would give back only "A".
  for (const std::string& value : {std::string("abc"), std::string(), std::string("A\0B\xFF", 4)}) {
    ASSERT_TRUE(store.setPrelogonPassword(value));
    EXPECT_EQ(iniValue("_Prelogon", "PrelogonPasswd"), value);
    text = "keep";
    EXPECT_TRUE(store.prelogonPassword(text));
    EXPECT_EQ(text, value);
  }
}

// The getters treat an absent key differently: passwordValidity succeeds with 0, while
// duplicateMode fails and keeps the caller's value. The second form matters because 0 is itself a
// valid mode, as kDuplicateKeepOld shows.
TEST_F(SettingsStoreTest, IntegersAbsentDifferFromZero) {
  SettingsStore store(kIniPath);
  std::int32_t value = 42;
  EXPECT_TRUE(store.passwordValidity(value));
  EXPECT_EQ(value, 0);
  value = 42;
  EXPECT_FALSE(store.duplicateMode(value));
  EXPECT_EQ(value, 42);

  ASSERT_TRUE(store.setDuplicateMode(kDuplicateKeepOld));
  ASSERT_TRUE(store.setPasswordValidity(-5));
  EXPECT_EQ(iniValue("_System", "CO_FLAG"), EncodeInt32(0));
  EXPECT_EQ(iniValue("_System", "PWD_VALID")->size(), 4u);
  EXPECT_TRUE(store.duplicateMode(value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(store.passwordValidity(value));
  EXPECT_EQ(value, -5);
}

// The result is the bit in its place and not 0 or 1, so bit 2 gives 4 and bit 31 gives 0x80000000.
// When FLAGS is absent the call fails but still sets the output to 0.
TEST_F(SettingsStoreTest, TestFlagGivesTheBitsOwnValue) {
  SettingsStore store(kIniPath);
  std::uint32_t out = 99;
  EXPECT_FALSE(store.testFlag(2, out));
  EXPECT_EQ(out, 0u);

  // The word 0x80000005 has bits 0, 2 and 31 set.
  putIniValue("_System", "FLAGS", EncodeInt32(static_cast<std::int32_t>(0x80000005u)));
  struct Case {
    unsigned bit;
    std::uint32_t value;
  };
  // Bits from 32 up must be caught before shifting, because shifting a 32-bit value by its width
  // or more is undefined in C++. They read as 0 with success.
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 4}, Case{31, 0x80000000u}, Case{32, 0},
                        Case{33, 0}, Case{1000, 0}}) {
    out = 99;
    EXPECT_TRUE(store.testFlag(c.bit, out)) << c.bit;
    EXPECT_EQ(out, c.value) << c.bit;
  }
}

// The steps build on each other: each starts from the flags that the step before left, so 4
// becomes 5 when bit 0 is set and 1 when bit 2 is cleared.
TEST_F(SettingsStoreTest, SetFlagChangesOneBit) {
  struct Step {
    unsigned bit;
    bool on;
    std::uint32_t flagsAfter;
  };
  const std::vector<Step> steps = {
      {0, false, 0x0},  // created as 0 when absent
      {2, true, 0x4},           {0, true, 0x5},          {2, false, 0x1},
      {31, true, 0x80000001u},  {32, true, 0x80000001u},  // no such bit: written back unchanged
      {40, false, 0x80000001u},
  };
  SettingsStore store(kIniPath);
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "bit " << step.bit << (step.on ? " on" : " off"));
    EXPECT_TRUE(store.setFlag(step.bit, step.on));
    EXPECT_EQ(iniValue("_System", "FLAGS"),
              EncodeInt32(static_cast<std::int32_t>(step.flagsAfter)));
  }
}

TEST_F(SettingsStoreTest, OnlyTheProductsDataStampsTheTime) {
  SettingsStore store(kIniPath);
  UserObject user;
  user.setName("STAMPER");
  std::string script;
  // The last column says whether the operation renews TIMESTAMP. Changes to the desktop, scripts,
  // prelogon data and users do, even when there was nothing to remove. The duplicate mode,
  // password validity, window position and system profile values do not, and neither does reading.
  const std::vector<std::tuple<const char*, StoreOperation, bool>> cases = {
      {"setDesktopPath", [](SettingsStore& s) { return s.setDesktopPath("D"); }, true},
      {"setIconSource", [](SettingsStore& s) { return s.setIconSource("I"); }, true},
      {"setLanguage", [](SettingsStore& s) { return s.setLanguage("TALVIREN"); }, true},
      {"setBaseResource", [](SettingsStore& s) { return s.setBaseResource("B.RC"); }, true},
      {"setFlag", [](SettingsStore& s) { return s.setFlag(2, true); }, true},
      {"addWorkplace", [](SettingsStore& s) { return s.addWorkplace("W", "W.RC"); }, true},
      {"removeAllWorkplaces", [](SettingsStore& s) { return s.removeAllWorkplaces(); }, true},
      {"writeScript", [](SettingsStore& s) { return s.writeScript("S", "T"); }, true},
      {"removeScript of none", [](SettingsStore& s) { return s.removeScript("NONE"); }, true},
      {"setPrelogonUser", [](SettingsStore& s) { return s.setPrelogonUser("U"); }, true},
      {"setPrelogonPassword", [](SettingsStore& s) { return s.setPrelogonPassword("P"); }, true},
      {"setPrelogonDomain", [](SettingsStore& s) { return s.setPrelogonDomain("NT:D"); }, true},
      {"writeUser", [&](SettingsStore& s) { return s.writeUser(user, kDefaultCipherKey); }, true},
      {"removeAllUsers",
       [](SettingsStore& s) {
         s.removeAllUsers();
         return true;
       },
       true},
      {"stampTime", [](SettingsStore& s) { return s.stampTime(); }, true},
      {"setDuplicateMode", [](SettingsStore& s) { return s.setDuplicateMode(2); }, false},
      {"setPasswordValidity", [](SettingsStore& s) { return s.setPasswordValidity(30); }, false},
      {"saveWindowRect",
       [](SettingsStore& s) {
         return s.saveWindowRect({1, 2, 3, 4});
       },
       false},
      {"setAdminPath", [](SettingsStore& s) { return s.setAdminPath("C:\\ADMIN"); }, false},
      {"setLocalStoragePath", [](SettingsStore& s) { return s.setLocalStoragePath("L"); }, false},
      {"setServerStoragePath", [](SettingsStore& s) { return s.setServerStoragePath("S"); }, false},
      {"setLanTimeout", [](SettingsStore& s) { return s.setLanTimeout(9); }, false},
      {"scriptText", [&](SettingsStore& s) { return s.scriptText("S", script) || true; }, false},
  };
  // One second after the start of 1970, which a stamp from a running clock will not equal.
  const std::string oldStamp = EncodeInt32(1);
  for (const auto& [name, operation, stamps] : cases) {
    SCOPED_TRACE(name);
    // Written through another profile while the store exists. An operation that does not stamp
    // must leave this value in place, so the store has to work from the file's present content and
    // not write back an older copy.
    putIniValue("_System", "TIMESTAMP", oldStamp);
    EXPECT_TRUE(operation(store));
    const auto stamp = iniValue("_System", "TIMESTAMP");
    ASSERT_TRUE(stamp.has_value());
    // Both directions are checked: a missing stamp and an unwanted one each fail.
    EXPECT_EQ(*stamp != oldStamp, stamps);
  }
}

TEST_F(SettingsStoreTest, StampIsSecondsSince1970ByTheLocalClock) {
  SettingsStore store(kIniPath);
  ASSERT_TRUE(store.stampTime());
  const auto stamp = DecodeInt32(*iniValue("_System", "TIMESTAMP"));
  ASSERT_TRUE(stamp.has_value());
  // The stamp counts local seconds, so it can be compared with UTC only within the largest time
  // zone offset, plus a minute for the time the test takes.
  const auto utcNow = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // Local time differs from UTC by at most 14 hours.
  EXPECT_LE(std::abs(static_cast<std::int64_t>(*stamp) - utcNow), 14 * 3600 + 60);
}

TEST_F(SettingsStoreTest, WindowRectangleIsStoredAsCornerAndSize) {
  SettingsStore store(kIniPath);
  WindowRect rect{1, 2, 3, 4};
  EXPECT_FALSE(store.loadWindowRect(rect));

  // With just one of the four values present the load must fail as a whole and leave the rectangle
  // as it was, not half filled.
  putIniValue("_System", "WIN_X", EncodeInt32(10));
  EXPECT_FALSE(store.loadWindowRect(rect));
  EXPECT_EQ(rect, (WindowRect{1, 2, 3, 4}));

  // The four numbers are left, top, right and bottom. Stored are the corner 10, 20 and the size
  // 110 - 10 = 100 by 220 - 20 = 200; loading adds them up again.
  ASSERT_TRUE(store.saveWindowRect({10, 20, 110, 220}));
  EXPECT_EQ(iniValue("_System", "WIN_X"), EncodeInt32(10));
  EXPECT_EQ(iniValue("_System", "WIN_Y"), EncodeInt32(20));
  EXPECT_EQ(iniValue("_System", "WIN_WIDTH"), EncodeInt32(100));
  EXPECT_EQ(iniValue("_System", "WIN_HEIGHT"), EncodeInt32(200));
  EXPECT_TRUE(store.loadWindowRect(rect));
  EXPECT_EQ(rect, (WindowRect{10, 20, 110, 220}));
}

TEST_F(SettingsStoreTest, WorkplacesAndScriptsEnumerateTheirKeys) {
  SettingsStore store(kIniPath);
  std::string name, value;
  EXPECT_FALSE(store.nextWorkplace(name, value));
  ASSERT_TRUE(store.addWorkplace("OFFICE", "OFFICE.RC"));
  ASSERT_TRUE(store.addWorkplace("LAB", "LAB.RC"));
  ASSERT_TRUE(store.writeScript("LOGON", "net use"));
  // An empty script is still a script: it is listed and read back with success, unlike the name
  // "NONE" further down.
  ASSERT_TRUE(store.writeScript("L_", ""));

  for (int pass = 0; pass < 2; ++pass) {  // an enumeration that ran to its end starts again
    std::set<std::pair<std::string, std::string>> workplaces;
    while (store.nextWorkplace(name, value))
      workplaces.emplace(name, value);
    EXPECT_EQ(workplaces, (std::set<std::pair<std::string, std::string>>{{"LAB", "LAB.RC"},
                                                                         {"OFFICE", "OFFICE.RC"}}));
  }
  ASSERT_TRUE(store.nextWorkplace(name, value));
  // One workplace has already been taken. Without the reset the loop would count only the one that
  // is left.
  store.resetWorkplaces();
  std::size_t count = 0;
  while (store.nextWorkplace(name, value))
    ++count;
  EXPECT_EQ(count, 2u);

  std::set<std::string> scripts;
  // Names come without a promised order, so they are collected in a set, as the workplaces were.
  while (store.nextScript(name))
    scripts.insert(name);
  EXPECT_EQ(scripts, (std::set<std::string>{"LOGON", "L_"}));
  EXPECT_TRUE(store.scriptText("L_", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(store.scriptText("NONE", value));

  EXPECT_TRUE(store.removeScript("LOGON"));
  EXPECT_FALSE(store.scriptText("LOGON", value));
  EXPECT_TRUE(store.removeAllWorkplaces());
  // The enumeration finds nothing once the workplaces are gone, and so returns false at once.
  EXPECT_FALSE(store.nextWorkplace(name, value));
}

TEST_F(SettingsStoreTest, UsersAreTheApplicationsWithoutUnderscore) {
  SettingsStore store(kIniPath);
  ASSERT_TRUE(store.setDesktopPath("D"));
  // An application the store knows nothing of. Its underscore alone must keep it from being listed
  // as a user and from being removed with the users.
  putIniValue("_Extra", "K", "V");
  for (const char* name : {"ANNA", "BERT"}) {
    UserObject user;
    user.setName(name);
    user.setDesktop("OFFICE");
    // The two users differ in this flag, so a value taken from the wrong user would show in the
    // loop below.
    user.setAdministrator(std::string_view(name) == "BERT");
    ASSERT_TRUE(store.writeUser(user, kDefaultCipherKey));
  }

  std::set<std::string> names;
  std::unique_ptr<UserObject> user;
  while (store.nextUser(user, kDefaultCipherKey)) {
    std::string name, desktop;
    EXPECT_TRUE(user->name(name));
    EXPECT_TRUE(user->desktop(desktop));
    EXPECT_EQ(desktop, "OFFICE");
    EXPECT_EQ(user->isAdministrator(), name == "BERT");
    names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"ANNA", "BERT"}));

  // Emptied first so that the failed load can be seen to leave it null.
  user.reset();
  EXPECT_FALSE(store.loadUser(user, "CARL", kDefaultCipherKey));
  EXPECT_EQ(user, nullptr);
  EXPECT_TRUE(store.loadUser(user, "BERT", kDefaultCipherKey));
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->text(), "BERT");

  store.removeAllUsers();
  EXPECT_FALSE(store.nextUser(user, kDefaultCipherKey));
  platform::IniProfile ini;
  ASSERT_FALSE(platform::Failed(ini.open(kIniPath)));
  // Only the users' applications are gone; the two with an underscore remain, in the order in
  // which they were created.
  EXPECT_EQ(ini.applications(), (std::vector<std::string>{"_System", "_Extra"}));
}

// The administrator bit in FLAGS is 4, that is, bit 2. Bit 0 is set beforehand, so the flags must
// be 1 + 4 = 5 with an administrator among the users and 1 without.
TEST_F(SettingsStoreTest, SaveAllUsersReplacesTheUsersAndSetsOnlyTheAdministratorBit) {
  SettingsStore store(kIniPath);
  ASSERT_TRUE(store.setFlag(0, true));
  UserObject old;
  old.setName("OLD");
  ASSERT_TRUE(store.writeUser(old, kDefaultCipherKey));

  struct Case {
    bool withAdministrator;
    std::uint32_t expectedFlags;
  };
  // The case without an administrator comes second, so it also shows that saving clears the bit
  // left by the first.
  for (const Case& c : {Case{true, 0x5}, Case{false, 0x1}}) {
    UserObject anna, bert;
    anna.setName("ANNA");
    bert.setName("BERT");
    bert.setAdministrator(c.withAdministrator);
    const UserObject* users[] = {&anna, &bert};
    ASSERT_TRUE(store.saveAllUsers(users, kDefaultCipherKey));

    platform::IniProfile ini;
    ASSERT_FALSE(platform::Failed(ini.open(kIniPath)));
    // The old user is gone, and in the second round ANNA and BERT appear once each although they
    // were stored already.
    EXPECT_EQ(ini.applications(), (std::vector<std::string>{"_System", "ANNA", "BERT"}));
    EXPECT_EQ(DecodeInt32(ini.read("_System", "FLAGS").value_or("")), c.expectedFlags);
    EXPECT_TRUE(ini.read("_System", "TIMESTAMP").has_value());
  }
}

// Users that touch every stored key: all texts, a password cut at its limit, an empty password,
// login records around an emptied slot, a user without a name (not stored) and an administrator.
std::vector<std::unique_ptr<UserObject>> StoredFormFixtureUsers() {
  // The order of these calls is part of the fixture: users and login records appear in the
  // expected bytes in the order in which they are added here.
  std::vector<std::unique_ptr<UserObject>> users;
  auto anna = std::make_unique<UserObject>();
  anna->setName("ANNA");
  anna->setPassword("secret");
  anna->setCardCode("CARD-0001");
  anna->setDesktop("Office");
  anna->setUserProfile("ANNA.QVH");
  anna->setGroupProfile("STAFF.QVH");
  // The negative coordinate checks the sign: -3 is stored as the bytes FD FF FF FF.
  anna->setIconPosition(12, -3);
  anna->setAdministrator(true);
  auto lan = std::make_unique<LoginParameters>("LAN");
  lan->setLoginName("anna");
  lan->setPassword("lan-password");
  lan->setDomain("HEADOFFICE");
  lan->setLoginScript("LOGIN.CMD");
  lan->setLogoutScript("");
  lan->setChangePasswordScript("CHPW.CMD");
  anna->addLogin(std::move(lan));
  auto mail = std::make_unique<LoginParameters>("MAIL");
  // This record has no login name or password, just the extra text, which must be stored as well.
  mail->setExtra("kept as read");
  anna->addLogin(std::move(mail));
  users.push_back(std::move(anna));

  auto bert = std::make_unique<UserObject>();
  bert->setName("BERT");
  // Only the first 31 bytes are kept, so that the text stays below the maximum of 32 and the
  // stored value is 32 bytes like any other password.
  bert->setPassword("a password much longer than the thirty-one bytes stored");
  bert->setIconPosition(0, 0);
  bert->addLogin(std::make_unique<LoginParameters>("GONE"));
  auto host = std::make_unique<LoginParameters>("HOST");
  host->setLoginName("bert");
  bert->addLogin(std::move(host));
  // Removing the first record leaves its slot empty. HOST behind it must still be saved, and
  // nothing may be written for the gap.
  bert->removeLogin("GONE");
  users.push_back(std::move(bert));

  users.push_back(std::make_unique<UserObject>());  // never named: no application

  auto carl = std::make_unique<UserObject>();
  carl->setName("CARL");
  // An empty password is not the same as none: it is enciphered as 32 zero bytes, so its value
  // begins with 51C07438E8F6D409, the result for a zero block under the default key.
  carl->setPassword("");
  carl->setCardCode("C");
  users.push_back(std::move(carl));
  return users;
}

// The editor INI's bytes with the time stamp's value and the checksum (which covers it) zeroed:
// what stays the same from one save to the next.
std::string SavedBytesWithoutTime() {
  // The raw host file is read, not the profile, because the comparison covers the layout as well
  // as the values.
  platform::ResolvedPath resolved;
  EXPECT_FALSE(platform::Failed(platform::ResolvePath(kIniPath, resolved)));
  std::ifstream in(resolved.hostPath, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole head of the record is searched for: the key's length 9, the key, and the value's
  // length 4, making 4 + 9 + 4 = 17 bytes. The explicit count is needed because the text contains
  // zero bytes.
  const std::string stampRecord("\x09\0\0\0TIMESTAMP\x04\0\0\0", 17);
  const auto stamp = bytes.find(stampRecord);
  EXPECT_NE(stamp, std::string::npos);
  EXPECT_GE(bytes.size(), 4u);
  // The expectations above do not stop the function, so the position is checked again; replacing
  // at npos would throw.
  if (stamp != std::string::npos && stamp + stampRecord.size() + 4 <= bytes.size())
    bytes.replace(stamp + stampRecord.size(), 4, 4, '\0');
  // The checksum is the last four bytes of the file. A shorter file would make the subtraction
  // wrap round.
  if (bytes.size() >= 4)
    bytes.replace(bytes.size() - 4, 4, 4, '\0');
  return bytes;
}

std::string Hex(std::string_view bytes) {
  std::string text;
  char digits[3];
  for (const char byte : bytes) {
    // The cast keeps a byte from 0x80 up from being extended with its sign and printed as eight
    // digits. The buffer holds two digits and the terminator.
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
    text += digits;
  }
  return text;
}

// The bytes of the editor INI after saving the fixture users over an older user: the stored form
// that the product's other programs read, fixed byte for byte.
constexpr std::string_view kSavedFixtureHex =
    "895450524f0d0a1a01000000b502000005000000070000005f53797374656d0300000007000000434f5f464c"
    "414704000000010000000900000054494d455354414d50040000000000000005000000464c41475304000000"
    "04000000090000005f4465736b746f707301000000060000004f6666696365090000004f46464943452e5243"
    "04000000414e4e410a0000000800000050617373576f726420000000bf4e985a799937eab4da3be2788a05f6"
    "a23329883b47b6cd35b541c925d5d9880800000043617264436f646509000000434152442d30303031070000"
    "004465736b546f70060000004f6666696365080000005156485f5573657208000000414e4e412e5156480900"
    "00005156485f47726f75700900000053544146462e5156480600000049636f6e5f58040000000c0000000600"
    "000049636f6e5f5904000000fdffffff0900000041646d696e466c616708000000a5605a5321c9df79050000"
    "004c5f4c414e38000000a8ec7e9f4978139932daa99a9edbb43f9a8cf7fcab80dd6214a973bd250a197a10e2"
    "238e958a5987fe589bb01d20189ed2d8321746e1a0e0060000004c5f4d41494c1800000036dbaad89c764a02"
    "0c8630c70f183d7679168e628de60e7d0400000042455254050000000800000050617373576f726420000000"
    "1347802355f88851c7c782b364443e2267781fb21d1f1b185b2808ff331475220600000049636f6e5f580400"
    "0000000000000600000049636f6e5f5904000000000000000900000041646d696e466c616708000000d3cf73"
    "200670ef80060000004c5f484f53541000000026f6d9c7fa514c00987e4dffbeadb7f3040000004341524c03"
    "0000000800000050617373576f72642000000051c07438e8f6d409024b26d44cd4894b432cf2884cb710092c"
    "d65ce20df05b950800000043617264436f646501000000430900000041646d696e466c6167080000007b25f3"
    "98ffc0bc2300000000";

TEST_F(SettingsStoreTest, SaveAllUsersWritesTheStoredFormByteForByte) {
  SettingsStore store(kIniPath);
  // The order of these calls shows in the file: CO_FLAG is created before the TIMESTAMP that
  // adding the workplace brings, and the expected bytes have them in that order.
  ASSERT_TRUE(store.setDuplicateMode(kDuplicateReplace));
  ASSERT_TRUE(store.addWorkplace("Office", "OFFICE.RC"));
  UserObject old;
  old.setName("OLD");
  old.setCardCode("OLD-CARD");
  // This user must leave no trace in the expected bytes, neither its name nor its card code.
  ASSERT_TRUE(store.writeUser(old, kDefaultCipherKey));

  // Owns the users for the whole test; the vector below only borrows pointers to them.
  const auto owned = StoredFormFixtureUsers();
  std::vector<const UserObject*> users;
  for (const auto& user : owned)
    users.push_back(user.get());
  // The first save replaces the old user; the second one its own users, as the editor does.
  for (int save = 0; save < 2; ++save) {
    ASSERT_TRUE(store.saveAllUsers(users, kDefaultCipherKey));
    EXPECT_EQ(Hex(SavedBytesWithoutTime()), kSavedFixtureHex) << "save " << save;
    // The checksum that the comparison leaves out holds: the file opens undamaged.
    platform::IniProfile ini;
    EXPECT_FALSE(platform::Failed(ini.open(kIniPath)));
  }
}

// Users' enciphered values are made several users at a time: across those groups, every user's
// values must be its own, whatever values, login records or gaps the users around it have.
TEST_F(SettingsStoreTest, SaveAllUsersEnciphersEveryUsersOwnValues) {
  const CipherKey key{{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  std::vector<std::unique_ptr<UserObject>> owned;
  std::vector<const UserObject*> users;
  // Users 3, 10 and 17 stay without a name, which leaves the 18 expected at the end.
  for (int i = 0; i < 21; ++i) {
    auto user = std::make_unique<UserObject>();
    if (i % 7 != 3)  // now and then one never named, which has no application
      user->setName("U" + std::to_string(i));
    // Users 1, 5, 9 and so on have no password at all. The others have lengths from 0 to 36, so
    // some are empty and some go past the 31 bytes that are kept.
    if (i % 4 != 1)
      user->setPassword(std::string(static_cast<std::size_t>(i * 3 % 40), char('a' + i)));
    user->setAdministrator(i % 5 == 0);
    // Zero to three records per user, with login names of differing length, make the number and
    // size of the values vary from one user to the next.
    for (int login = 0; login < i % 4; ++login) {
      auto record = std::make_unique<LoginParameters>("R" + std::to_string(login));
      record->setLoginName(std::string(static_cast<std::size_t>(i + login * 9), 'n'));
      user->addLogin(std::move(record));
    }
    if (i % 3 == 2)
      user->removeLogin("R0");  // leaves an empty slot
    // The pointer is taken before ownership moves into the other vector; the user itself stays
    // where it is, so the pointer remains valid.
    users.push_back(user.get());
    owned.push_back(std::move(user));
  }
  SettingsStore store(kIniPath);
  ASSERT_TRUE(store.saveAllUsers(users, key));

  platform::IniProfile ini;
  ASSERT_FALSE(platform::Failed(ini.open(kIniPath)));
  int named = 0;
  for (const UserObject* user : users) {
    std::string name;
    // Users without a name have no application to look in, so they are skipped here and covered by
    // the count at the end.
    if (!user->name(name))
      continue;
    ++named;
    SCOPED_TRACE(name);
    std::string password;
    // The expected value is made anew for this user alone. A user without a password must have no
    // PassWord key, and not one holding an empty value.
    EXPECT_EQ(ini.read(name, "PassWord"), user->password(password)
                                              ? std::optional(EncodePassword(key, password))
                                              : std::nullopt);
    // The flag is stored for ordinary users too, and its encoding takes in the user's name, so a
    // value swapped between two users would not match.
    EXPECT_EQ(ini.read(name, "AdminFlag"), EncodeAdminFlag(key, name, user->isAdministrator()));
    for (const auto& record : user->loginSlots()) {
      // Slots emptied by removeLogin are null and have no name from which to form a key.
      if (record) {
        EXPECT_EQ(ini.read(name, LoginRecordKey(record->name())), EncodeLoginRecord(key, *record));
      }
    }
  }
  EXPECT_EQ(named, 18);
  // Counts the applications without an underscore, so an application written by mistake for an
  // unnamed user would be noticed.
  EXPECT_EQ(std::ranges::count_if(ini.applications(),
                                  [](const std::string& app) { return !app.starts_with('_'); }),
            named);
}

}  // namespace
}  // namespace editor::app
