/*
 * Translates users and their login records between UserObject and the editor INI, where each user
 * is one application. Passwords, administrator flags and login records are stored enciphered, the
 * other values as they are. LoadUserFromIni reads value by value; writing goes through
 * UserRecordWriter, which first builds and enciphers the values of a group of users in reusable
 * buffers and then writes them. Nothing here flushes the profile: that is left to the caller.
 */
#include "editor/user_records.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "editor/code_page_text.h"
#include "editor/ini_values.h"
#include "platform/ini_profile.h"

namespace editor::app {
namespace {

constexpr std::string_view kPasswordKey = "PassWord";
constexpr std::string_view kCardCodeKey = "CardCode";
constexpr std::string_view kDesktopKey = "DeskTop";
constexpr std::string_view kUserProfileKey = "QVH_User";
constexpr std::string_view kGroupProfileKey = "QVH_Group";
constexpr std::string_view kIconXKey = "Icon_X";
constexpr std::string_view kIconYKey = "Icon_Y";
constexpr std::string_view kAdminFlagKey = "AdminFlag";

std::string Deciphered(const CipherKey& key, std::string_view stored) {
  std::string text(stored);
  DecipherString(key, text, 0);  // cannot fail without a maximum length
  return text;
}

// Strips the padding that deciphering brings back: "ab" followed by two NULs becomes "ab", and a
// text of NULs alone becomes empty.
void RemoveTrailingNuls(std::string& text) {
  const auto end = text.find_last_not_of('\0');
  text.resize(end == std::string::npos ? 0 : end + 1);
}

// The plain forms of the enciphered values, built in a buffer the caller may reuse: enciphering
// pads in place, so a buffer that held a longer value before takes the next one without
// allocating. The password is cut below its maximum, so enciphering it cannot fail.
void PlainPasswordInto(std::string_view password, std::string& out) {
  out.assign(CutAtCharacter(password, kMaxPasswordLength));
}

// The flag is bound to its user: "ANNA" as administrator gives "ANNA1", otherwise "ANNA0". Copied
// into another user's application, it no longer matches the name there.
void PlainAdminFlagInto(std::string_view userName, bool administrator, std::string& out) {
  out.assign(userName);
  out += administrator ? '1' : '0';
}

void PlainLoginRecordInto(const LoginParameters& record, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < LoginParameters::kFieldCount; ++i) {
    const auto field = static_cast<LoginParameters::Field>(i);
    if (record.hasField(field))
      out += record.fieldText(field);
    // The NUL is added for an absent field too, because a field is known only by its place: "AB",
    // absent, "C" begins as AB, NUL, NUL, C, NUL.
    out += '\0';
  }
  out += '\0';
}

void LoginRecordKeyInto(std::string_view recordName, std::string& out) {
  out.assign(kLoginKeyPrefix);
  out += recordName;
}

}  // namespace

std::string LoginRecordKey(std::string_view recordName) {
  std::string key;
  LoginRecordKeyInto(recordName, key);
  return key;
}

// Longer passwords are cut, so decoding gives back at most kMaxPasswordLength characters.
std::string EncodePassword(const CipherKey& key, std::string_view password) {
  std::string text;
  PlainPasswordInto(password, text);
  EncipherString(key, text, kStoredPasswordLength);
  return text;
}

std::string DecodePassword(const CipherKey& key, std::string_view stored) {
  std::string text = Deciphered(key, stored);
  RemoveTrailingNuls(text);
  return text;
}

std::string EncodeAdminFlag(const CipherKey& key, std::string_view userName, bool administrator) {
  std::string text;
  PlainAdminFlagInto(userName, administrator, text);
  EncipherString(key, text, 0);
  return text;
}

// Grants only on an exact match of name plus '1', in length as well; a value that deciphers to
// something else means no administrator.
bool AdminFlagGrants(const CipherKey& key, std::string_view userName, std::string_view stored) {
  std::string text = Deciphered(key, stored);
  RemoveTrailingNuls(text);
  return text.size() == userName.size() + 1 && text.starts_with(userName) && text.back() == '1';
}

std::string EncodeLoginRecord(const CipherKey& key, const LoginParameters& record) {
  std::string value;
  PlainLoginRecordInto(record, value);
  EncipherString(key, value, 0);
  return value;
}

// Reads the fields by place. With AB, NUL, NUL, C, NUL, field 0 is "AB", field 1 is empty and left
// unset in the record, and field 2 is "C". Trailing NULs are not stripped, as they are field ends
// here; surplus ones only yield empty fields.
void DecodeLoginRecord(const CipherKey& key, std::string_view stored, LoginParameters& record) {
  const std::string value = Deciphered(key, stored);
  const std::string_view rest(value);
  std::size_t position = 0;
  for (std::size_t i = 0; i < LoginParameters::kFieldCount && position < rest.size(); ++i) {
    // Without a further NUL, find gives npos, and min makes the field reach to the end of the
    // text.
    const std::size_t end = std::min(rest.find('\0', position), rest.size());
    const std::string_view text = rest.substr(position, end - position);
    if (!text.empty())
      record.setField(static_cast<LoginParameters::Field>(i), text);
    position = end + 1;
  }
}

// The record must already carry its name, which selects the key. If the key is missing, the record
// is left unchanged.
bool ReadLoginParameters(LoginParameters& record, platform::IniProfile& editorIni,
                         std::string_view userName, const CipherKey& key) {
  const auto stored = editorIni.read(userName, LoginRecordKey(record.name()));
  if (!stored)
    return false;
  DecodeLoginRecord(key, *stored, record);
  return true;
}

bool WriteLoginParameters(const LoginParameters& record, platform::IniProfile& editorIni,
                          std::string_view userName, const CipherKey& key) {
  return !platform::Failed(
      editorIni.write(userName, LoginRecordKey(record.name()), EncodeLoginRecord(key, record)));
}

// The user must have its name set, since that is the application read. Returns true in each case,
// whatever was found.
bool LoadUserFromIni(UserObject& user, platform::IniProfile& editorIni, const CipherKey& key) {
  const std::string app = user.name_;
  // Clears the bits of all other values, so that what the INI lacks counts as absent. Login
  // records are not cleared: those found are added to the ones already there.
  user.presence_ = UserObject::kNamePresent;

  if (const auto stored = editorIni.read(app, kPasswordKey)) {
    user.setPassword(DecodePassword(key, *stored));
  }
  if (const auto stored = editorIni.read(app, kCardCodeKey))
    user.setCardCode(*stored);
  if (const auto stored = editorIni.read(app, kDesktopKey))
    user.setDesktop(*stored);
  if (const auto stored = editorIni.read(app, kUserProfileKey))
    user.setUserProfile(*stored);
  if (const auto stored = editorIni.read(app, kGroupProfileKey))
    user.setGroupProfile(*stored);

  const auto storedX = editorIni.read(app, kIconXKey);
  const auto storedY = editorIni.read(app, kIconYKey);
  // Half a position is of no use: both coordinates must be stored and decode, or the position
  // stays unknown.
  if (storedX && storedY) {
    const auto x = DecodeInt32(*storedX);
    const auto y = DecodeInt32(*storedY);
    if (x && y)
      user.setIconPosition(*x, *y);
  }

  // Without a stored flag the user is no administrator, as the bit was cleared above.
  if (const auto stored = editorIni.read(app, kAdminFlagKey)) {
    user.setAdministrator(AdminFlagGrants(key, app, *stored));
  }

  for (const std::string& iniKey : editorIni.keys(app)) {
    if (!iniKey.starts_with(kLoginKeyPrefix))
      continue;
    // The rest of the key after the prefix is the record's name; ReadLoginParameters puts the two
    // together again to find the value.
    auto record = std::make_unique<LoginParameters>(iniKey.substr(kLoginKeyPrefix.size()));
    if (ReadLoginParameters(*record, editorIni, app, key))
      user.addLogin(std::move(record));
  }
  return true;
}

bool SaveUserToIni(const UserObject& user, platform::IniProfile& editorIni, const CipherKey& key) {
  return UserRecordWriter(editorIni, key).write(user);
}

UserRecordWriter::UserRecordWriter(platform::IniProfile& editorIni, const CipherKey& key)
    : editorIni_(editorIni), key_(key) {}

bool UserRecordWriter::write(const UserObject& user) {
  const UserObject* const one[] = {&user};
  return writeAll(one);
}

// Works group by group, so the buffers hold the values of one group at most; in groups of 4, ten
// users would go as 4, 4 and 2. A failed write does not stop the others but makes the result
// false.
bool UserRecordWriter::writeAll(std::span<const UserObject* const> users) {
  ok_ = true;
  for (std::size_t first = 0; first < users.size(); first += kUsersEncipheredTogether) {
    const auto group =
        users.subspan(first, std::min(kUsersEncipheredTogether, users.size() - first));
    encipherValues(group);
    for (std::size_t i = 0; i < group.size(); ++i)
      putUser(*group[i], enciphered_[i]);
  }
  return ok_;
}

// Both encipherValues and putUser must skip by this same test: for a skipped user, the buffers may
// still hold another user's values.
bool UserRecordWriter::hasApplication(const UserObject& user) {
  return (user.presence_ & UserObject::kNamePresent) != 0;
}

// Writes only what presence_ marks as set, except for the administrator flag, which is written as
// '1' or '0' for each named user.
void UserRecordWriter::putUser(const UserObject& user, const EncipheredValues& values) {
  if (!hasApplication(user))
    return;  // no application of its own to write into
  const std::string_view app = user.name_;
  const auto present = [&user](std::uint32_t bit) { return (user.presence_ & bit) != 0; };
  if (present(UserObject::kPasswordPresent))
    put(app, kPasswordKey, values.password);
  if (present(UserObject::kCardCodePresent))
    put(app, kCardCodeKey, user.cardCode_);
  if (present(UserObject::kDesktopPresent))
    put(app, kDesktopKey, user.desktop_);
  if (present(UserObject::kUserProfilePresent))
    put(app, kUserProfileKey, user.userProfile_);
  if (present(UserObject::kGroupProfilePresent))
    put(app, kGroupProfileKey, user.groupProfile_);
  if (present(UserObject::kIconPositionKnown)) {
    put(app, kIconXKey, EncodeInt32(user.iconPosition_.x));
    put(app, kIconYKey, EncodeInt32(user.iconPosition_.y));
  }
  put(app, kAdminFlagKey, values.adminFlag);
  // Counts the filled slots only, in the same order as encipherValues did, so that each record
  // meets its own enciphered value.
  std::size_t login = 0;
  for (const auto& record : user.logins_) {
    if (record) {
      LoginRecordKeyInto(record->name(), recordKey_);
      put(app, recordKey_, values.loginRecords[login++]);
    }
  }
}

// Builds the plain texts in enciphered_ and collects pointers to them in texts_; one call at the
// end enciphers them all in place. The buffers never shrink, which saves allocations for later
// groups.
void UserRecordWriter::encipherValues(std::span<const UserObject* const> users) {
  // Must come before the loop: growing enciphered_ later would move the strings that texts_ points
  // to.
  if (enciphered_.size() < users.size())
    enciphered_.resize(users.size());
  // The pointers of the previous group refer to values already enciphered and written.
  texts_.clear();
  for (std::size_t i = 0; i < users.size(); ++i) {
    const UserObject& user = *users[i];
    EncipheredValues& values = enciphered_[i];
    if (!hasApplication(user))
      continue;
    if ((user.presence_ & UserObject::kPasswordPresent) != 0) {
      PlainPasswordInto(user.password_, values.password);
      texts_.push_back({&values.password, kStoredPasswordLength});
    }
    PlainAdminFlagInto(user.name_, user.isAdministrator(), values.adminFlag);
    texts_.push_back({&values.adminFlag, 0});
    std::size_t logins = 0;
    for (const auto& record : user.logins_) {
      if (record) {
        // Grows only when this user has more logins than earlier ones at this place. After a user
        // with three logins, one with a single login leaves the two surplus texts unused, since
        // only the first `logins` entries are enciphered and written.
        if (values.loginRecords.size() == logins)
          values.loginRecords.emplace_back();
        PlainLoginRecordInto(*record, values.loginRecords[logins++]);
      }
    }
    // Taken only now: growing the list of login records moves them.
    for (std::size_t login = 0; login < logins; ++login)
      texts_.push_back({&values.loginRecords[login], 0});
  }
  EncipherStrings(key_, texts_);  // passwords are cut below their maximum: cannot fail
}

// A failure is only remembered: ok_ stays false until the next writeAll sets it anew.
void UserRecordWriter::put(std::string_view app, std::string_view key, std::string_view value) {
  if (platform::Failed(editorIni_.write(app, key, value)))
    ok_ = false;
}

}  // namespace editor::app
