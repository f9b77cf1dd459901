// The editor's one settings object. It reads and writes:
//  - application "Halvex" of the system profile (the paths of the access-control product, the
//    network time-out and the record-cipher key), opening that profile around each access;
//  - the editor INI, a private profile whose place the system profile records, holding the
//    applications "_System", "_Files", "_Desktops", "_Scripts", "_Prelogon" and one application
//    per user (every application whose name does not begin with "_").
//
// Texts are stored as their bytes without a terminator and read back exactly; integers as
// 4-byte little-endian signed values. Every operation returns whether it was done and delivers
// values through its output arguments, which a false result leaves unchanged. Without an open
// editor INI every operation on it is false and writes nothing. A failure of the profile store
// on a read or write also makes the operation false.
//
// "TIMESTAMP" of "_System" (seconds since 1970 by the local clock) tells the product's other
// programs that the editor changed something they read: it is renewed after each write of the
// desktop path, the icon path, the language, the basic-desktop RC file, "FLAGS", the workplaces,
// the scripts, the users and the prelogon data, and after no other write.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/record_cipher.h"
#include "editor/user_object.h"

namespace platform {
class IniProfile;
}

namespace editor::app {

// Window position in pixels, origin at the bottom left of the screen.
struct WindowRect {
  std::int32_t left = 0;
  std::int32_t bottom = 0;
  std::int32_t right = 0;
  std::int32_t top = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Bits of "FLAGS".
inline constexpr unsigned kFlagCardAndPasswordNotRequired = 0;
inline constexpr unsigned kFlagAdministratorExists = 2;

// Values of the duplicate object creation mode ("CO_FLAG").
inline constexpr std::int32_t kDuplicateKeepOld = 0;
inline constexpr std::int32_t kDuplicateReplace = 1;
inline constexpr std::int32_t kDuplicateUpdate = 2;

class SettingsStore {
 public:
  // Opens the editor INI that the system profile names; without one the store exists unopened.
  SettingsStore();
  // Records the path in the system profile (directory and file name apart, at the last "\" or
  // "/"; a bare file name is taken from the current directory) and opens the editor INI at it.
  explicit SettingsStore(std::string_view iniPath);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Application "Halvex" of the system profile. The readers are false without an editor INI.
  bool adminPath(std::string& out) const;
  bool queryIniFile(std::string& out) const;
  bool localStoragePath(std::string& out) const;
  bool serverStoragePath(std::string& out) const;
  bool lanTimeout(std::int32_t& out) const;  // 0 when absent
  bool setAdminPath(std::string_view path);  // written also without an editor INI
  bool setLocalStoragePath(std::string_view path);
  bool setServerStoragePath(std::string_view path);
  bool setLanTimeout(std::int32_t seconds);
  // The record-cipher key: 16 hexadecimal digits under "TalvirenCipherKey"; the default key when
  // absent. False (and the default key) when the stored text is not a key. Works without an
  // editor INI.
  bool cipherKey(CipherKey& out) const;

  // Editor INI values.
  bool desktopPath(std::string& out) const;
  bool iconSource(std::string& out) const;
  bool language(std::string& out) const;
  bool baseResource(std::string& out) const;
  bool prelogonUser(std::string& out) const;
  bool prelogonPassword(std::string& out) const;
  bool prelogonDomain(std::string& out) const;
  bool setDesktopPath(std::string_view path);
  bool setIconSource(std::string_view path);
  bool setLanguage(std::string_view library);
  bool setBaseResource(std::string_view rcFile);
  bool setPrelogonUser(std::string_view user);
  bool setPrelogonPassword(std::string_view password);
  bool setPrelogonDomain(std::string_view domain);

  bool duplicateMode(std::int32_t& out) const;     // false when absent
  bool passwordValidity(std::int32_t& out) const;  // 0 when absent
  bool setDuplicateMode(std::int32_t mode);
  bool setPasswordValidity(std::int32_t days);

  // The bit's own value of "FLAGS" (4 for bit 2), or 0; false when "FLAGS" is absent (out 0).
  // Bits 32 and above are never set: 0.
  bool testFlag(unsigned bit, std::uint32_t& out) const;
  // Sets or clears one bit of "FLAGS" (0 when absent); for bits 32 and above it writes "FLAGS"
  // back unchanged.
  bool setFlag(unsigned bit, bool on);

  bool saveWindowRect(const WindowRect& rect);
  bool loadWindowRect(WindowRect& out) const;  // false unless all four keys are there
  bool stampTime();

  // Workplaces ("_Desktops": name -> RC file). Enumerate: reset, then next until false.
  bool nextWorkplace(std::string& name, std::string& rcFile);
  void resetWorkplaces();
  bool addWorkplace(std::string_view name, std::string_view rcFile);
  bool removeAllWorkplaces();

  // Logon scripts ("_Scripts": name -> text).
  bool nextScript(std::string& name);
  void resetScripts();
  bool scriptText(std::string_view name, std::string& out) const;
  bool writeScript(std::string_view name, std::string_view text);
  bool removeScript(std::string_view name);  // true even without an editor INI

  // Users. The caller owns the users handed out.
  bool nextUser(std::unique_ptr<UserObject>& out, const CipherKey& key);
  void resetUsers();
  bool loadUser(std::unique_ptr<UserObject>& out, std::string_view name, const CipherKey& key);
  bool writeUser(const UserObject& user, const CipherKey& key);
  void removeAllUsers();
  // Replaces every user of the editor INI by `users`, sets "FLAGS" bit 2 when one of them is an
  // administrator (clears it otherwise) and stamps TIMESTAMP, all in one commit: a crash leaves
  // the INI as it was before or as it is after.
  bool saveAllUsers(std::span<const UserObject* const> users, const CipherKey& key);

 private:
  // A position in a list of names taken when the enumeration started.
  struct NameCursor {
    std::vector<std::string> names;
    std::size_t position = 0;
  };

  bool open(std::string_view iniPath);
  bool isOpen() const { return editorIni_ != nullptr; }
  bool readText(std::string_view app, std::string_view key, std::string& out) const;
  std::optional<std::int32_t> readInteger(std::string_view app, std::string_view key) const;
  // put* change the open editor INI in memory; commit makes the changes of one operation
  // visible to other programs and gives its result.
  bool put(std::string_view app, std::string_view key, std::string_view value);
  bool putStamp();
  bool commit(bool changesOk);
  bool write(std::string_view app, std::string_view key, std::string_view value);
  bool writeAndStamp(std::string_view app, std::string_view key, std::string_view value);
  // Deletes every user's application, in one change, and ends the users' enumeration.
  void removeUserApplications();
  // Starts the enumeration or moves it on; std::nullopt (and no cursor) past the last name.
  // An empty application enumerates the applications, any other the keys of that application.
  std::optional<std::string> advance(std::optional<NameCursor>& cursor, std::string_view app);

  std::unique_ptr<platform::IniProfile> editorIni_;
  std::optional<NameCursor> workplaceCursor_;
  std::optional<NameCursor> applicationCursor_;
  std::optional<NameCursor> scriptCursor_;
};

}  // namespace editor::app
