// A user's records in the editor INI. A user is one application named like the user:
//
//   "PassWord"    password present: the password NUL-padded and enciphered to exactly 32 bytes
//   "CardCode"    card code present: the code as held
//   "DeskTop"     workplace present: the workplace name
//   "QVH_User"    user access profile present: its file name
//   "QVH_Group"   group access profile present: its file name
//   "Icon_X"/"Icon_Y"  icon position known: two 4-byte integers
//   "AdminFlag"   always: the user's name followed by "1" (administrator) or "0", enciphered
//   "L_" + name   one per login record: the seven fields, each followed by a NUL, one more NUL,
//                 enciphered
//
// Keys are written in this order, the login records in slot order. The enciphered values use
// the record cipher (record_cipher.h), which only keeps them from being read at a glance.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/login_parameters.h"
#include "editor/record_cipher.h"
#include "editor/user_object.h"

namespace platform {
class IniProfile;
}

namespace editor::app {

inline constexpr std::size_t kMaxPasswordLength = 31;
inline constexpr std::size_t kStoredPasswordLength = 32;
inline constexpr std::string_view kLoginKeyPrefix = "L_";

std::string LoginRecordKey(std::string_view recordName);

// The stored forms of the enciphered values. A password longer than 31 bytes is cut to at most 31,
// never inside a double-byte character, so that it is still stored enciphered in 32 bytes.
std::string EncodePassword(const CipherKey& key, std::string_view password);
std::string DecodePassword(const CipherKey& key, std::string_view stored);
std::string EncodeAdminFlag(const CipherKey& key, std::string_view userName, bool administrator);
// True only for the value made for this very name with the flag "1".
bool AdminFlagGrants(const CipherKey& key, std::string_view userName, std::string_view stored);
std::string EncodeLoginRecord(const CipherKey& key, const LoginParameters& record);
// Sets every field that reads as non-empty; whatever the bytes, nothing else happens.
void DecodeLoginRecord(const CipherKey& key, std::string_view stored, LoginParameters& record);

// Writes users' keys into the editor INI as SaveUserToIni does, reusing its buffers from one user
// to the next: a save of many users allocates nothing per user here. The enciphered values of
// several users are made together, as the record cipher is quicker with several texts at once.
class UserRecordWriter {
 public:
  UserRecordWriter(platform::IniProfile& editorIni, const CipherKey& key);
  // False only when the store fails.
  bool write(const UserObject& user);
  // Writes the users in turn; false when the store failed for one of them.
  bool writeAll(std::span<const UserObject* const> users);

 private:
  // Enough texts to keep the cipher's lanes busy.
  static constexpr std::size_t kUsersEncipheredTogether = 8;

  struct EncipheredValues {
    std::string password;
    std::string adminFlag;
    std::vector<std::string> loginRecords;  // in slot order, empty slots left out
  };

  // A user whose name was never set has none, and nothing of it is written.
  static bool hasApplication(const UserObject& user);
  void put(std::string_view app, std::string_view key, std::string_view value);
  void putUser(const UserObject& user, const EncipheredValues& values);
  // The users' enciphered values into enciphered_, all at once.
  void encipherValues(std::span<const UserObject* const> users);

  platform::IniProfile& editorIni_;
  const CipherKey& key_;
  std::string recordKey_;
  std::vector<EncipheredValues> enciphered_;  // of the users being written, in their order
  std::vector<CipherText> texts_;
  bool ok_ = true;
};

// Fills a user whose name is set from the application of its name. Login records whose value
// cannot be read are left out. False only when the profile store fails.
bool LoadUserFromIni(UserObject& user, platform::IniProfile& editorIni, const CipherKey& key);
// Adds or replaces the user's keys (the caller removes the old application first). A user whose
// name was never set has no application and is not written. False only when the store fails.
bool SaveUserToIni(const UserObject& user, platform::IniProfile& editorIni, const CipherKey& key);
// False when the user's application has no key "L_" + the record's name.
bool ReadLoginParameters(LoginParameters& record, platform::IniProfile& editorIni,
                         std::string_view userName, const CipherKey& key);
bool WriteLoginParameters(const LoginParameters& record, platform::IniProfile& editorIni,
                          std::string_view userName, const CipherKey& key);

}  // namespace editor::app
