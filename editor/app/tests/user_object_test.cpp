/*
 * Checks how user and login records behave in memory and as entries of an INI profile. The first
 * tests work on the objects alone: presence bits, login slots, and the enciphered login record
 * value. The later ones save a user into the section named after it, load it into a fresh object,
 * and compare both that object and the raw stored values. Between save and load nothing is shared
 * but the profile on the temporary machine. Expected sizes come from the cipher, which fills a
 * value up to a multiple of eight bytes.
 */
#include "editor/user_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/ini_values.h"
#include "editor/login_parameters.h"
#include "editor/record_cipher.h"
#include "editor/user_records.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "testing/temp_machine.h"

namespace editor::app {
namespace {

using Field = LoginParameters::Field;

// Gives the record back as a unique_ptr because addLogin takes ownership of what it stores.
std::unique_ptr<LoginParameters> Login(std::string name) {
  return std::make_unique<LoginParameters>(std::move(name));
}

// Names of the records in slot order; "-" for an empty slot.
std::vector<std::string> SlotNames(const UserObject& user) {
  std::vector<std::string> names;
  // An empty slot keeps its place in the result, so a test can tell a reused slot from a table
  // that grew.
  for (const auto& slot : user.loginSlots())
    names.push_back(slot ? slot->name() : "-");
  return names;
}

// Takes a copy because the cipher works in place. The padding stays on the result, so callers
// compare it too or cut it off with substr. Only values enciphered with the default key can be
// read this way.
std::string Deciphered(std::string value) {
  DecipherString(kDefaultCipherKey, value, 0);
  return value;
}

TEST(UserObject, NewUserShowsNewAndHasNothing) {
  UserObject user;
  EXPECT_EQ(user.text(), "<New>");
  EXPECT_EQ(user.presenceFlags(), 0u);
  EXPECT_EQ(user.loginSlotCount(), 0u);
  EXPECT_EQ(user.firstLogin(), nullptr);
  // Starts at 5,5 to show that a failed query still overwrites the output, here with 0,0.
  IconPosition position{5, 5};
  EXPECT_FALSE(user.iconPosition(position));
  EXPECT_EQ(position, (IconPosition{0, 0}));
}

// Name and password count as present even when set to an empty text, while setting one of the
// other four to empty clears its bit again. An empty password is thus distinct from no password.
TEST(UserObject, SettersKeepPresenceBits) {
  struct Case {
    const char* what;
    void (UserObject::*set)(std::string_view);
    std::uint32_t bit;
    bool emptyIsPresent;
  };
  const std::vector<Case> cases = {
      {"name", &UserObject::setName, UserObject::kNamePresent, true},
      {"password", &UserObject::setPassword, UserObject::kPasswordPresent, true},
      {"card code", &UserObject::setCardCode, UserObject::kCardCodePresent, false},
      {"desktop", &UserObject::setDesktop, UserObject::kDesktopPresent, false},
      {"user profile", &UserObject::setUserProfile, UserObject::kUserProfilePresent, false},
      {"group profile", &UserObject::setGroupProfile, UserObject::kGroupProfilePresent, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UserObject user;
    (user.*c.set)("VALUE");
    // Compares the whole mask, not just one bit, so a setter that touched another field's bit
    // would fail too. This needs the fresh user in each pass.
    EXPECT_EQ(user.presenceFlags(), c.bit);
    (user.*c.set)("");
    EXPECT_EQ(user.presenceFlags(), c.emptyIsPresent ? c.bit : 0u);
  }

  UserObject user;
  user.setName("MEIER");
  EXPECT_EQ(user.text(), "MEIER");
  user.setAdministrator(true);
  EXPECT_TRUE(user.isAdministrator());
  user.setAdministrator(false);
  EXPECT_FALSE(user.isAdministrator());
  user.setIconPosition(-3, 70);
  IconPosition position;
  EXPECT_TRUE(user.iconPosition(position));
  EXPECT_EQ(position, (IconPosition{-3, 70}));
}

// Removing B leaves a hole, giving A, -, C. D then fills slot 1, and E finds no hole and becomes
// the fourth slot.
TEST(UserObjectLogins, EmptySlotsAreReusedBeforeTheTableGrows) {
  UserObject user;
  ASSERT_TRUE(user.addLogin(Login("A")));
  ASSERT_TRUE(user.addLogin(Login("B")));
  ASSERT_TRUE(user.addLogin(Login("C")));
  ASSERT_TRUE(user.removeLogin("B"));
  EXPECT_EQ(SlotNames(user), (std::vector<std::string>{"A", "-", "C"}));

  ASSERT_TRUE(user.addLogin(Login("D")));
  EXPECT_EQ(SlotNames(user), (std::vector<std::string>{"A", "D", "C"}));
  ASSERT_TRUE(user.addLogin(Login("E")));
  EXPECT_EQ(user.loginSlotCount(), 4u);

  // A null record is refused and must not use up a slot, so the count stays at 4.
  auto none = std::unique_ptr<LoginParameters>();
  EXPECT_FALSE(user.addLogin(std::move(none)));
  EXPECT_EQ(user.loginSlotCount(), 4u);
}

// Names need not be unique. A lookup takes the lowest matching slot, so the second NET becomes
// reachable only once the first is removed, and "net" is a different name throughout.
TEST(UserObjectLogins, FindAndRemoveTakeTheFirstOfEqualNamesCaseMatters) {
  UserObject user;
  auto first = Login("NET");
  first->setDomain("ONE");
  auto second = Login("NET");
  second->setDomain("TWO");
  user.addLogin(std::move(first));
  user.addLogin(std::move(second));
  user.addLogin(Login("net"));

  std::string domain;
  ASSERT_NE(user.findLogin("NET"), nullptr);
  user.findLogin("NET")->domain(domain);
  EXPECT_EQ(domain, "ONE");
  EXPECT_EQ(user.findLogin("Net"), nullptr);

  EXPECT_TRUE(user.removeLogin("NET"));
  EXPECT_EQ(SlotNames(user), (std::vector<std::string>{"-", "NET", "net"}));
  user.findLogin("NET")->domain(domain);
  EXPECT_EQ(domain, "TWO");
  EXPECT_FALSE(user.removeLogin("OTHER"));
}

TEST(UserObjectLogins, EnumerationSkipsEmptySlots) {
  UserObject user;
  for (const char* name : {"A", "B", "C", "D"})
    user.addLogin(Login(name));
  user.removeLogin("A");
  user.removeLogin("C");

  std::vector<std::string> seen;
  // The position of the walk is kept inside the user object: firstLogin restarts it and nextLogin
  // continues it. Two walks over one user therefore cannot be interleaved.
  for (auto* record = user.firstLogin(); record != nullptr; record = user.nextLogin()) {
    seen.push_back(record->name());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"B", "D"}));
  // Asking again after the end must keep answering null, not start over.
  EXPECT_EQ(user.nextLogin(), nullptr);
}

TEST(LoginParameters, EachFieldHasItsOwnBit) {
  struct Case {
    Field field;
    std::uint32_t bit;
  };
  // The masks skip 0x08, so they are not a plain run of shifts and have to be listed one by one.
  for (const Case& c :
       {Case{Field::LoginName, 0x01}, Case{Field::Password, 0x02}, Case{Field::Domain, 0x04},
        Case{Field::LoginScript, 0x10}, Case{Field::LogoutScript, 0x20},
        Case{Field::ChangePasswordScript, 0x40}, Case{Field::Extra, 0x80}}) {
    LoginParameters record("X");
    // The old text shows that reading an absent field clears the output. After setField with an
    // empty text the same read succeeds, because presence is tracked apart from content.
    std::string text = "old";
    EXPECT_FALSE(record.field(c.field, text));
    EXPECT_EQ(text, "");
    record.setField(c.field, "");
    EXPECT_EQ(record.presenceFlags(), c.bit);
    EXPECT_TRUE(record.field(c.field, text));
  }
}

TEST(LoginRecordValue, FieldsNulSeparatedWithOneMoreNul) {
  LoginParameters record("LAN");
  record.setLoginName("USR");
  record.setDomain("DOM");
  const std::string stored = EncodeLoginRecord(kDefaultCipherKey, record);
  EXPECT_EQ(stored.size(), 16u);  // 15 bytes padded to two blocks
  EXPECT_EQ(Deciphered(stored), std::string("USR\0\0DOM\0\0\0\0\0\0\0\0", 16));

  // With nothing set, seven field terminators and the closing NUL make 8 bytes, exactly one block,
  // so no padding is added.
  LoginParameters empty("E");
  const std::string emptyStored = EncodeLoginRecord(kDefaultCipherKey, empty);
  EXPECT_EQ(Deciphered(emptyStored), std::string(8, '\0'));
}

TEST(LoginRecordValue, ReadingStopsAtTheEndOfShortValues) {
  struct Case {
    std::string plain;
    std::vector<std::string> fields;  // expected text of fields 1..7, "" = absent
  };
  // The second case puts G after six NULs, which makes it field 7 although no NUL ends it in the
  // plain text. With seven NULs, G lies past the last field and is ignored, as is the 8 in the
  // last case. The digits are separate literals because "\02" would be read as one octal escape.
  const std::vector<Case> cases = {
      {std::string("A\0B", 3), {"A", "B", "", "", "", "", ""}},
      {std::string("\0\0\0\0\0\0G", 7), {"", "", "", "", "", "", "G"}},
      {std::string("\0\0\0\0\0\0\0G", 8), {"", "", "", "", "", "", ""}},
      {std::string("1\0"
                   "2\0"
                   "3\0"
                   "4\0"
                   "5\0"
                   "6\0"
                   "7\0"
                   "8\0",
                   16),
       {"1", "2", "3", "4", "5", "6", "7"}},
  };
  for (const auto& c : cases) {
    std::string stored = c.plain;
    EncipherString(kDefaultCipherKey, stored, 0);
    LoginParameters record("R");
    DecodeLoginRecord(kDefaultCipherKey, stored, record);
    for (std::size_t i = 0; i < LoginParameters::kFieldCount; ++i) {
      std::string text;
      const bool present = record.field(static_cast<Field>(i), text);
      EXPECT_EQ(text, c.fields[i]) << "field " << i + 1;
      // An empty field reads back as absent, so the stored form does not keep the difference
      // between an empty field and one never set.
      EXPECT_EQ(present, !c.fields[i].empty()) << "field " << i + 1;
    }
  }
}

// Users written to and read back from a real editor INI.
class UserRecordsTest : public testing::Test {
 protected:
  // Every helper below opens its own profile, so a test sees what reached the file and not the
  // state of an earlier profile object.
  static constexpr std::string_view kIniPath = "C:\\ADMIN\\TALVIREN.INI";

  // A fatal failure here makes googletest skip the test body, so no test runs without the
  // directory that holds the INI.
  void SetUp() override { ASSERT_FALSE(platform::Failed(platform::CreateDirectory("C:\\ADMIN"))); }

  void save(const UserObject& user, const CipherKey& key = kDefaultCipherKey) {
    platform::IniProfile ini;
    ASSERT_FALSE(platform::Failed(ini.open(kIniPath)));
    ASSERT_TRUE(SaveUserToIni(user, ini, key));
    ASSERT_FALSE(platform::Failed(ini.close()));
  }

  // Uses EXPECT where save uses ASSERT, because the ASSERT macros return without a value and so
  // work only in void functions. The name has to be set before loading, since it selects the
  // section to read.
  std::unique_ptr<UserObject> load(std::string_view name,
                                   const CipherKey& key = kDefaultCipherKey) {
    platform::IniProfile ini;
    EXPECT_FALSE(platform::Failed(ini.open(kIniPath)));
    auto user = std::make_unique<UserObject>();
    user->setName(name);
    EXPECT_TRUE(LoadUserFromIni(*user, ini, key));
    return user;
  }

  // An empty optional means the key is missing, which is different from a key with an empty value.
  std::optional<std::string> stored(std::string_view app, std::string_view key) {
    platform::IniProfile ini;
    EXPECT_FALSE(platform::Failed(ini.open(kIniPath)));
    return ini.read(app, key);
  }

  std::vector<std::string> keys(std::string_view app) {
    platform::IniProfile ini;
    EXPECT_FALSE(platform::Failed(ini.open(kIniPath)));
    return ini.keys(app);
  }

  // Writes a value past the record encoding, to build profiles that saving a user would not
  // produce.
  void putRaw(std::string_view app, std::string_view key, std::string_view value) {
    platform::IniProfile ini;
    ASSERT_FALSE(platform::Failed(ini.open(kIniPath)));
    ASSERT_FALSE(platform::Failed(ini.write(app, key, value)));
    ASSERT_FALSE(platform::Failed(ini.close()));
  }

  // googletest creates a new fixture object for each test, so each one gets its own machine,
  // already constructed when SetUp runs.
  platform::testing::TempMachine machine_;
};

// The name is the section and not a key of its own. AdminFlag is written even for an ordinary
// user, so the section exists and the user can be found again.
TEST_F(UserRecordsTest, NameOnlyUserWritesOnlyAdminFlag) {
  UserObject user;
  user.setName("SCHMIDT");
  save(user);
  EXPECT_EQ(keys("SCHMIDT"), (std::vector<std::string>{"AdminFlag"}));

  const auto loaded = load("SCHMIDT");
  EXPECT_EQ(loaded->presenceFlags(), UserObject::kNamePresent);
  EXPECT_FALSE(loaded->isAdministrator());
}

TEST_F(UserRecordsTest, UserWithoutNameIsNotWritten) {
  UserObject user;
  user.setPassword("X");
  // Saving still reports success here, as save asserts; the user is just passed over and no
  // section appears.
  save(user);
  platform::IniProfile ini;
  ASSERT_FALSE(platform::Failed(ini.open(kIniPath)));
  EXPECT_TRUE(ini.applications().empty());
}

TEST_F(UserRecordsTest, EveryFieldRoundTripsInKeyOrder) {
  UserObject user;
  user.setName("MUELLER");
  user.setPassword("GEHEIM");
  // The explicit length keeps the trailing NUL, which a plain literal would lose. It must survive
  // in the file and after loading.
  user.setCardCode(std::string("0A1B\0", 5));  // as the card reader delivers it
  user.setDesktop("OFFICE");
  user.setUserProfile("MUELLER.QVH");
  user.setGroupProfile("STAFF.QVH");
  user.setIconPosition(-12, 345);
  user.setAdministrator(true);
  auto login = Login("LAN");
  login->setLoginName("mueller");
  login->setPassword("pw");
  user.addLogin(std::move(login));
  user.addLogin(Login("HOST"));
  save(user);

  // Login records come last, in slot order, each under its name with "L_" in front. The order of
  // this list is part of the check.
  EXPECT_EQ(keys("MUELLER"),
            (std::vector<std::string>{"PassWord", "CardCode", "DeskTop", "QVH_User", "QVH_Group",
                                      "Icon_X", "Icon_Y", "AdminFlag", "L_LAN", "L_HOST"}));
  EXPECT_EQ(stored("MUELLER", "CardCode"), std::string("0A1B\0", 5));
  EXPECT_EQ(stored("MUELLER", "DeskTop"), "OFFICE");
  EXPECT_EQ(stored("MUELLER", "Icon_X"), EncodeInt32(-12));

  const auto loaded = load("MUELLER");
  EXPECT_EQ(loaded->presenceFlags(), user.presenceFlags());
  std::string text;
  EXPECT_TRUE(loaded->password(text));
  EXPECT_EQ(text, "GEHEIM");
  EXPECT_TRUE(loaded->cardCode(text));
  EXPECT_EQ(text, std::string("0A1B\0", 5));
  EXPECT_TRUE(loaded->groupProfile(text));
  EXPECT_EQ(text, "STAFF.QVH");
  IconPosition position;
  EXPECT_TRUE(loaded->iconPosition(position));
  EXPECT_EQ(position, (IconPosition{-12, 345}));
  EXPECT_TRUE(loaded->isAdministrator());
  EXPECT_EQ(SlotNames(*loaded), (std::vector<std::string>{"LAN", "HOST"}));
  ASSERT_NE(loaded->findLogin("LAN"), nullptr);
  EXPECT_TRUE(loaded->findLogin("LAN")->loginName(text));
  EXPECT_EQ(text, "mueller");
  // HOST was saved without any field, so its record exists but loads with no presence bits.
  EXPECT_EQ(loaded->findLogin("HOST")->presenceFlags(), 0u);
}

// At most 31 bytes of a password are kept, and the stored value has 32 bytes whatever its length,
// so the file does not show how long it is. 31 characters come back whole; 40 come back as the
// first 31.
TEST_F(UserRecordsTest, PasswordIsAlwaysThirtyTwoEncipheredBytes) {
  struct Case {
    std::string entered;
    std::string loaded;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"A", "A"},
      {std::string(31, 'P'), std::string(31, 'P')},
      {std::string(40, 'Q'), std::string(31, 'Q')},  // cut, never stored in the clear
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered.size());
    UserObject user;
    user.setName("PWUSER");
    user.setPassword(c.entered);
    save(user);
    const auto value = stored("PWUSER", "PassWord");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->size(), 32u);
    // Looks for up to eight leading characters of the plain password in the stored value.
    // Searching for an empty text always finds it at 0, hence the separate expectation.
    EXPECT_EQ(value->find(c.entered.substr(0, 8)), c.entered.empty() ? 0 : std::string::npos);

    const auto loaded = load("PWUSER");
    std::string text = "old";
    // Must succeed for the empty password as well: it was set, so it loads as present with an
    // empty text.
    EXPECT_TRUE(loaded->password(text));
    EXPECT_EQ(text, c.loaded);
  }
}

// A password cut in the middle of a double-byte character could never be typed again.
TEST(PasswordOnDoubleByteMachine, IsCutBetweenCharacters) {
  // Code page 932 has double-byte characters, and the expected cuts below depend on it. The test
  // builds its own machine instead of using the fixture, whose machine takes the defaults.
  platform::testing::TempMachine machine({{'C', {}, platform::DriveKind::Fixed, "SYSTEM", true}},
                                         'C', 932);
  const std::string wide = "\x82\xA0";  // one double-byte character
  const auto repeated = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
      out += text;
    return out;
  };
  struct Case {
    const char* what;
    std::string entered;
    std::string loaded;
  };
  // The limit is 31 bytes. Sixteen wide characters need 32, and cutting at 31 would split the
  // last, so 15 remain (30 bytes). One single byte plus 15 wide ones is exactly 31 and fits. In
  // code page 932, 0xB1 is a complete character, so a high byte alone must not be taken for the
  // first half of a pair.
  const std::vector<Case> cases = {
      {"16 double-byte characters", repeated(wide, 16), repeated(wide, 15)},
      {"one byte and 15 double-byte characters fit", "A" + repeated(wide, 15),
       "A" + repeated(wide, 15)},
      {"a double-byte character across the limit", std::string(30, 'P') + wide,
       std::string(30, 'P')},
      {"single-byte characters above 0x80", std::string(40, '\xB1'), std::string(31, '\xB1')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stored = EncodePassword(kDefaultCipherKey, c.entered);
    EXPECT_EQ(stored.size(), kStoredPasswordLength);
    EXPECT_EQ(DecodePassword(kDefaultCipherKey, stored), c.loaded);
  }
}

TEST_F(UserRecordsTest, AdminFlagLengthFollowsTheName) {
  struct Case {
    std::string name;
    bool administrator;
    std::size_t storedBytes;
  };
  // The plain text is the name followed by the character 1 or 0. EIGHTCHR1 has 9 bytes and needs
  // two blocks, while A0 has 2 and is padded to one. The second SEVENCH overwrites the first,
  // which shows that saving also takes the right away.
  const std::vector<Case> cases = {
      {"SEVENCH", true, 8},  // name + flag fill one block exactly: no padding
      {"EIGHTCHR", true, 16},
      {"SEVENCH", false, 8},
      {"A", false, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserObject user;
    user.setName(c.name);
    user.setAdministrator(c.administrator);
    save(user);
    const auto value = stored(c.name, "AdminFlag");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->size(), c.storedBytes);
    EXPECT_EQ(Deciphered(*value).substr(0, c.name.size() + 1),
              c.name + (c.administrator ? "1" : "0"));
    EXPECT_EQ(load(c.name)->isAdministrator(), c.administrator);
  }
}

TEST_F(UserRecordsTest, SwappedAdminFlagsMakeNoAdministrator) {
  for (const char* name : {"ALPHA", "BETA"}) {
    UserObject user;
    user.setName(name);
    user.setAdministrator(true);
    save(user);
  }
  // Both values are read before either is written; otherwise the second write would put a flag
  // back where it came from.
  const auto alpha = stored("ALPHA", "AdminFlag");
  const auto beta = stored("BETA", "AdminFlag");
  putRaw("ALPHA", "AdminFlag", *beta);
  putRaw("BETA", "AdminFlag", *alpha);
  // The flag carries the name it was made for. ALPHA now holds BETA1, which does not match its own
  // name, so the right is denied although the value deciphers properly.
  EXPECT_FALSE(load("ALPHA")->isAdministrator());
  EXPECT_FALSE(load("BETA")->isAdministrator());
}

TEST_F(UserRecordsTest, RecordsWrittenWithAnotherKeyDoNotGrantAdministrator) {
  const CipherKey otherKey{{1, 2, 3, 4, 5, 6, 7, 8}};
  UserObject user;
  user.setName("KEYED");
  user.setAdministrator(true);
  user.setPassword("PW");
  save(user, otherKey);
  // Loading with the right key proves that the record does grant the right, so the refusal below
  // comes from the key alone. Loading with the wrong key still reports success; the flag just does
  // not decipher to the name and 1.
  EXPECT_TRUE(load("KEYED", otherKey)->isAdministrator());
  EXPECT_FALSE(load("KEYED", kDefaultCipherKey)->isAdministrator());
}

TEST_F(UserRecordsTest, LoginRecordsKeepTheirBytesAcrossSaves) {
  UserObject user;
  user.setName("LOGGER");
  auto record = Login("");  // key "L_" alone
  record->setLoginName("n");
  record->setLogoutScript("BYE");
  user.addLogin(std::move(record));
  user.addLogin(Login("EMPTY"));
  save(user);
  const auto first = stored("LOGGER", "L_");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), 16u);  // "n", 3 NULs, "BYE", 3 NULs and the final NUL: 12, padded
  EXPECT_EQ(stored("LOGGER", "L_EMPTY")->size(), 8u);

  for (int round = 0; round < 3; ++round) {
    const auto loaded = load("LOGGER");
    ASSERT_NE(loaded->findLogin(""), nullptr);
    // 0x01 is the login name and 0x20 the logout script; the unset fields between them must stay
    // absent.
    EXPECT_EQ(loaded->findLogin("")->presenceFlags(), 0x01u | 0x20u);
    EXPECT_EQ(loaded->findLogin("EMPTY")->presenceFlags(), 0u);
    save(*loaded);
    // Compares with the very first value, not the previous round's, so small changes that add up
    // over several saves would show.
    EXPECT_EQ(stored("LOGGER", "L_"), first);
  }
}

TEST_F(UserRecordsTest, ReadLoginParametersNeedsTheKey) {
  UserObject user;
  user.setName("READER");
  auto record = Login("NET");
  record->setDomain("DOM");
  user.addLogin(std::move(record));
  save(user);

  platform::IniProfile ini;
  ASSERT_FALSE(platform::Failed(ini.open(kIniPath)));
  LoginParameters present("NET");
  EXPECT_TRUE(ReadLoginParameters(present, ini, "READER", kDefaultCipherKey));
  std::string domain;
  EXPECT_TRUE(present.domain(domain));
  EXPECT_EQ(domain, "DOM");
  // The stored key is L_NET, and the lookup respects case, so "net" finds nothing and the record
  // stays without fields.
  LoginParameters absent("net");
  EXPECT_FALSE(ReadLoginParameters(absent, ini, "READER", kDefaultCipherKey));
  EXPECT_EQ(absent.presenceFlags(), 0u);
}

TEST_F(UserRecordsTest, IconPositionNeedsBothKeysAndEmptyCardCodeIsNotWritten) {
  UserObject user;
  user.setName("ICONIC");
  user.setCardCode("1234");
  // Setting an empty code clears the presence bit set by the line before, so saving leaves the key
  // out.
  user.setCardCode("");
  save(user);
  EXPECT_FALSE(stored("ICONIC", "CardCode").has_value());

  // The user was saved without a position, so Icon_Y is missing. A lone Icon_X must not produce a
  // half-known position.
  putRaw("ICONIC", "Icon_X", EncodeInt32(10));
  const auto loaded = load("ICONIC");
  EXPECT_EQ(loaded->presenceFlags() & UserObject::kIconPositionKnown, 0u);
}

}  // namespace
}  // namespace editor::app
