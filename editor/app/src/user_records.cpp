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

void RemoveTrailingNuls(std::string& text) {
  const auto end = text.find_last_not_of('\0');
  text.resize(end == std::string::npos ? 0 : end + 1);
}

// Collects the first failure of a series of writes.
class WriteSeries {
 public:
  WriteSeries(platform::IniProfile& ini, std::string_view app) : ini_(ini), app_(app) {}
  void write(std::string_view key, std::string_view value) {
    if (platform::Failed(ini_.write(app_, key, value)))
      ok_ = false;
  }
  bool ok() const { return ok_; }

 private:
  platform::IniProfile& ini_;
  std::string_view app_;
  bool ok_ = true;
};

}  // namespace

std::string LoginRecordKey(std::string_view recordName) {
  std::string key(kLoginKeyPrefix);
  key += recordName;
  return key;
}

std::string EncodePassword(const CipherKey& key, std::string_view password) {
  std::string text(CutAtCharacter(password, kMaxPasswordLength));
  EncipherString(key, text, kStoredPasswordLength);  // shorter than the maximum: cannot fail
  return text;
}

std::string DecodePassword(const CipherKey& key, std::string_view stored) {
  std::string text = Deciphered(key, stored);
  RemoveTrailingNuls(text);
  return text;
}

std::string EncodeAdminFlag(const CipherKey& key, std::string_view userName, bool administrator) {
  std::string text(userName);
  text += administrator ? '1' : '0';
  EncipherString(key, text, 0);
  return text;
}

bool AdminFlagGrants(const CipherKey& key, std::string_view userName, std::string_view stored) {
  std::string text = Deciphered(key, stored);
  RemoveTrailingNuls(text);
  return text.size() == userName.size() + 1 && text.starts_with(userName) && text.back() == '1';
}

std::string EncodeLoginRecord(const CipherKey& key, const LoginParameters& record) {
  std::string value;
  std::string field;
  for (std::size_t i = 0; i < LoginParameters::kFieldCount; ++i) {
    if (record.field(static_cast<LoginParameters::Field>(i), field))
      value += field;
    value += '\0';
  }
  value += '\0';
  EncipherString(key, value, 0);
  return value;
}

void DecodeLoginRecord(const CipherKey& key, std::string_view stored, LoginParameters& record) {
  const std::string value = Deciphered(key, stored);
  const std::string_view rest(value);
  std::size_t position = 0;
  for (std::size_t i = 0; i < LoginParameters::kFieldCount && position < rest.size(); ++i) {
    const std::size_t end = std::min(rest.find('\0', position), rest.size());
    const std::string_view text = rest.substr(position, end - position);
    if (!text.empty())
      record.setField(static_cast<LoginParameters::Field>(i), text);
    position = end + 1;
  }
}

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

bool LoadUserFromIni(UserObject& user, platform::IniProfile& editorIni, const CipherKey& key) {
  const std::string app = user.name_;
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
  if (storedX && storedY) {
    const auto x = DecodeInt32(*storedX);
    const auto y = DecodeInt32(*storedY);
    if (x && y)
      user.setIconPosition(*x, *y);
  }

  if (const auto stored = editorIni.read(app, kAdminFlagKey)) {
    user.setAdministrator(AdminFlagGrants(key, app, *stored));
  }

  for (const std::string& iniKey : editorIni.keys(app)) {
    if (!iniKey.starts_with(kLoginKeyPrefix))
      continue;
    auto record = std::make_unique<LoginParameters>(iniKey.substr(kLoginKeyPrefix.size()));
    if (ReadLoginParameters(*record, editorIni, app, key))
      user.addLogin(std::move(record));
  }
  return true;
}

bool SaveUserToIni(const UserObject& user, platform::IniProfile& editorIni, const CipherKey& key) {
  std::string app;
  if (!user.name(app))
    return true;  // no application of its own to write into

  WriteSeries series(editorIni, app);
  std::string text;
  if (user.password(text))
    series.write(kPasswordKey, EncodePassword(key, text));
  if (user.cardCode(text))
    series.write(kCardCodeKey, text);
  if (user.desktop(text))
    series.write(kDesktopKey, text);
  if (user.userProfile(text))
    series.write(kUserProfileKey, text);
  if (user.groupProfile(text))
    series.write(kGroupProfileKey, text);
  if (IconPosition position; user.iconPosition(position)) {
    series.write(kIconXKey, EncodeInt32(position.x));
    series.write(kIconYKey, EncodeInt32(position.y));
  }
  series.write(kAdminFlagKey, EncodeAdminFlag(key, app, user.isAdministrator()));
  for (const auto& record : user.loginSlots()) {
    if (record)
      series.write(LoginRecordKey(record->name()), EncodeLoginRecord(key, *record));
  }
  return series.ok();
}

}  // namespace editor::app
