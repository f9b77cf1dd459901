/*
 * Reads and writes the editor's settings in two INI profiles. The system profile is opened and
 * closed anew for each access; it tells where the editor INI lies, and that one stays open in
 * editorIni_ from open() to the destructor. Single values are read through readText and
 * readInteger. Changes go through put, which only hands them to the profile, and then commit,
 * which flushes them; most also renew the time stamp before that flush. Enumerations of
 * workplaces, scripts and users each keep a cursor in the store between calls.
 */
#include "editor/settings_store.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "editor/code_page_text.h"
#include "editor/ini_values.h"
#include "editor/user_records.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/path.h"

namespace editor::app {
namespace {

// Application "Halvex" of the system profile.
constexpr std::string_view kProductApp = "Halvex";
// Directory and file name are stored apart; the default constructor joins them with a backslash.
constexpr std::string_view kIniPathKey = "TalvirenINIPath";
constexpr std::string_view kIniFileKey = "TalvirenINIFile";
constexpr std::string_view kLocalPathKey = "ClientPathLocal";
constexpr std::string_view kServerPathKey = "ClientPathLAN";
constexpr std::string_view kLanTimeoutKey = "LANTimeout";
constexpr std::string_view kCipherKeyKey = "TalvirenCipherKey";

// The editor INI.
constexpr std::string_view kSystemApp = "_System";
constexpr std::string_view kDesktopPathKey = "DesktopPath";
// One 32-bit word kept as a stored integer; testFlag and setFlag address its single bits, and
// saveAllUsers keeps one of them up to date.
constexpr std::string_view kFlagsKey = "FLAGS";
// The stored spelling differs from the name used here: this is the value behind duplicateMode and
// setDuplicateMode.
constexpr std::string_view kDuplicateModeKey = "CO_FLAG";
constexpr std::string_view kPasswordValidityKey = "PWD_VALID";
constexpr std::string_view kTimestampKey = "TIMESTAMP";
// The left edge; WIN_Y is the bottom edge. The right and top edges are not stored but follow from
// width and height.
constexpr std::string_view kWindowXKey = "WIN_X";
constexpr std::string_view kWindowYKey = "WIN_Y";
constexpr std::string_view kWindowWidthKey = "WIN_WIDTH";
constexpr std::string_view kWindowHeightKey = "WIN_HEIGHT";

constexpr std::string_view kFilesApp = "_Files";
constexpr std::string_view kIconSourceKey = "IconSource";
constexpr std::string_view kLanguageKey = "Language";
constexpr std::string_view kBaseResourceKey = "BaseResource";

// Each key is a workplace name and its value the rc file; the stored application name says
// "Desktops".
constexpr std::string_view kWorkplacesApp = "_Desktops";
constexpr std::string_view kScriptsApp = "_Scripts";

constexpr std::string_view kPrelogonApp = "_Prelogon";
constexpr std::string_view kPrelogonUserKey = "PrelogonUser";
constexpr std::string_view kPrelogonPasswordKey = "PrelogonPasswd";
constexpr std::string_view kPrelogonDomainKey = "PrelogonDomain";

// Each user has an application of their own, named after them, beside the editor's own ones, which
// begin with an underscore. This test alone decides which applications nextUser lists and
// removeUserApplications deletes.
bool IsUserApplication(std::string_view app) {
  return !app.starts_with('_');
}

// Gives nullopt both when the profile cannot be opened and when the key is missing; callers cannot
// tell the two apart.
std::optional<std::string> ReadSystemProfile(std::string_view key) {
  platform::IniProfile profile;
  if (platform::Failed(profile.openSystem()))
    return std::nullopt;
  auto value = profile.read(kProductApp, key);
  std::ignore = profile.close();  // only read: nothing to commit
  return value;
}

// Writes all pairs in one open and close. A failed pair does not stop the later ones, so false can
// mean that some of the values were stored.
bool WriteSystemProfile(
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  platform::IniProfile profile;
  if (platform::Failed(profile.openSystem()))
    return false;
  bool ok = true;
  for (const auto& [key, value] : values) {
    if (platform::Failed(profile.write(kProductApp, key, value)))
      ok = false;
  }
  // Closing is what commits the writes, so its failure counts as a failed write.
  if (platform::Failed(profile.close()))
    ok = false;
  return ok;
}

// Seconds since 1970-01-01 00:00 of the local date and time (not of UTC), wrapped into the
// 4-byte stored integer.
std::int32_t LocalClockSeconds() {
  // If the local time cannot be had, the plain UTC count is returned instead, so a stamp is still
  // made.
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm* local = std::localtime(&now);
  if (local == nullptr)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now));
  // tm counts years from 1900 and months from 0, the calendar types from year 0 and month 1, hence
  // the two additions.
  const std::chrono::year_month_day date{
      std::chrono::year{local->tm_year + 1900},
      std::chrono::month{static_cast<unsigned>(local->tm_mon + 1)},
      std::chrono::day{static_cast<unsigned>(local->tm_mday)}};
  const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  // Example: 1970-01-02 01:00:05 local gives 1 * 86400 + 3600 + 5 = 90005.
  const std::int64_t seconds =
      days * 86400 + local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec;
  // Through unsigned, the count is reduced modulo 2^32: from 2038-01-19 03:14:08 on, the stored
  // value is negative.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));
}

// The directory part of a bare file name's place: "D:\DATA" for the current directory \DATA of
// drive D, "D:\" at the root.
std::string CurrentDirectoryPath() {
  const char drive = platform::CurrentDrive();
  std::string directory;
  // On failure the path falls back to the root of the current drive.
  if (platform::Failed(platform::CurrentDirectory(drive, directory)))
    directory.clear();
  // The path built below brings its own backslash after the colon, so a leading one here would be
  // doubled.
  if (directory.starts_with('\\'))
    directory.erase(0, 1);
  std::string path{drive, ':', '\\'};
  return path + directory;
}

}  // namespace

// Opens the INI that the system profile names. If either half of the path is missing, no INI is
// opened and the methods that test isOpen() report failure or do nothing.
SettingsStore::SettingsStore() {
  const auto directory = ReadSystemProfile(kIniPathKey);
  if (!directory)
    return;
  const auto fileName = ReadSystemProfile(kIniFileKey);
  if (!fileName)
    return;
  open(*directory + '\\' + *fileName);
}

// Records the path in the system profile first, so that a later default construction finds the
// same INI, and then opens it. The outcome of the recording does not affect the opening.
SettingsStore::SettingsStore(std::string_view iniPath) {
  const auto lastSeparator = LastPathSeparator(iniPath);
  if (lastSeparator != std::string_view::npos) {
    // "D:\DATA\ED.INI" is stored as directory "D:\DATA" and file "ED.INI"; the separator itself
    // goes into neither.
    WriteSystemProfile({{kIniPathKey, iniPath.substr(0, lastSeparator)},
                        {kIniFileKey, iniPath.substr(lastSeparator + 1)}});
  } else {
    // A bare file name depends on the current directory, which may differ at the next start, so
    // the directory of this moment is stored with it.
    const std::string directory = CurrentDirectoryPath();
    WriteSystemProfile({{kIniPathKey, directory}, {kIniFileKey, iniPath}});
  }
  open(iniPath);
}

SettingsStore::~SettingsStore() {
  if (editorIni_)
    // Every change was flushed when it was made: nothing is left to commit.
    std::ignore = editorIni_->close();
}

bool SettingsStore::open(std::string_view iniPath) {
  // It holds enciphered passwords: a new one is for its owner's eyes only.
  auto profile = std::make_unique<platform::IniProfile>();
  if (platform::Failed(profile->open(iniPath, platform::NewFileAccess::OwnerOnly)))
    return false;
  // Replaced only after a successful open: a failure leaves editorIni_ as it was.
  editorIni_ = std::move(profile);
  return true;
}

// --- Application "Halvex" of the system profile -----------------------------------------------

namespace {
// Leaves out untouched when there is no value.
bool ReadSystemText(std::string_view key, std::string& out) {
  auto value = ReadSystemProfile(key);
  if (!value)
    return false;
  out = std::move(*value);
  return true;
}
}  // namespace

// This getter and the three after it read the system profile, yet they also need an open editor
// INI.
bool SettingsStore::adminPath(std::string& out) const {
  return isOpen() && ReadSystemText(kIniPathKey, out);
}
bool SettingsStore::queryIniFile(std::string& out) const {
  return isOpen() && ReadSystemText(kIniFileKey, out);
}
bool SettingsStore::localStoragePath(std::string& out) const {
  return isOpen() && ReadSystemText(kLocalPathKey, out);
}
bool SettingsStore::serverStoragePath(std::string& out) const {
  return isOpen() && ReadSystemText(kServerPathKey, out);
}

// With an open store this succeeds in each case: a missing or undecodable value reads as 0.
bool SettingsStore::lanTimeout(std::int32_t& out) const {
  if (!isOpen())
    return false;
  const auto stored = ReadSystemProfile(kLanTimeoutKey);
  out = stored ? DecodeInt32(*stored).value_or(0) : 0;
  return true;
}

// Needs no open editor INI, unlike the setters below, so the directory can be recorded even when
// the constructor found none. The INI already open stays in use; the new directory counts from the
// next default construction.
bool SettingsStore::setAdminPath(std::string_view path) {
  return WriteSystemProfile({{kIniPathKey, path}});
}
bool SettingsStore::setLocalStoragePath(std::string_view path) {
  return isOpen() && WriteSystemProfile({{kLocalPathKey, path}});
}
bool SettingsStore::setServerStoragePath(std::string_view path) {
  return isOpen() && WriteSystemProfile({{kServerPathKey, path}});
}
bool SettingsStore::setLanTimeout(std::int32_t seconds) {
  return isOpen() && WriteSystemProfile({{kLanTimeoutKey, EncodeInt32(seconds)}});
}

// Works without an open INI. With nothing stored the default key is the result and counts as
// success; a stored key that cannot be parsed gives false, with out left at the default key.
bool SettingsStore::cipherKey(CipherKey& out) const {
  out = kDefaultCipherKey;
  const auto stored = ReadSystemProfile(kCipherKeyKey);
  if (!stored)
    return true;
  const auto key = ParseCipherKey(*stored);
  if (!key)
    return false;
  out = *key;
  return true;
}

// --- Editor INI: single values -------------------------------------------------------------------

bool SettingsStore::readText(std::string_view app, std::string_view key, std::string& out) const {
  if (!isOpen())
    return false;
  auto value = editorIni_->read(app, key);
  if (!value)
    return false;
  out = std::move(*value);
  return true;
}

// Gives nullopt for a closed store, a missing key and a value that does not decode; callers choose
// between failing and a default.
std::optional<std::int32_t> SettingsStore::readInteger(std::string_view app,
                                                       std::string_view key) const {
  if (!isOpen())
    return std::nullopt;
  const auto value = editorIni_->read(app, key);
  if (!value)
    return std::nullopt;
  return DecodeInt32(*value);
}

// Does not check for an open store and does not flush: callers do the first beforehand and end
// with commit.
bool SettingsStore::put(std::string_view app, std::string_view key, std::string_view value) {
  return !platform::Failed(editorIni_->write(app, key, value));
}

bool SettingsStore::putStamp() {
  return put(kSystemApp, kTimestampKey, EncodeInt32(LocalClockSeconds()));
}

// The flush stands first so that it runs even when changesOk is false: those changes that did
// succeed still reach the file, while the result reports the failure.
bool SettingsStore::commit(bool changesOk) {
  return !platform::Failed(editorIni_->flush()) && changesOk;
}

// Leaves the time stamp alone; writeAndStamp is the variant that renews it.
bool SettingsStore::write(std::string_view app, std::string_view key, std::string_view value) {
  return isOpen() && commit(put(app, key, value));
}

bool SettingsStore::writeAndStamp(std::string_view app, std::string_view key,
                                  std::string_view value) {
  if (!isOpen())
    return false;
  const bool written = put(app, key, value);
  // putStamp stands on the left so that it runs whether or not the value was written; the other
  // way round, a failed write would skip it. One flush then covers both entries.
  return commit(putStamp() && written);
}

bool SettingsStore::desktopPath(std::string& out) const {
  return readText(kSystemApp, kDesktopPathKey, out);
}
bool SettingsStore::iconSource(std::string& out) const {
  return readText(kFilesApp, kIconSourceKey, out);
}
bool SettingsStore::language(std::string& out) const {
  return readText(kFilesApp, kLanguageKey, out);
}
bool SettingsStore::baseResource(std::string& out) const {
  return readText(kFilesApp, kBaseResourceKey, out);
}
bool SettingsStore::prelogonUser(std::string& out) const {
  return readText(kPrelogonApp, kPrelogonUserKey, out);
}
bool SettingsStore::prelogonPassword(std::string& out) const {
  return readText(kPrelogonApp, kPrelogonPasswordKey, out);
}
bool SettingsStore::prelogonDomain(std::string& out) const {
  return readText(kPrelogonApp, kPrelogonDomainKey, out);
}

bool SettingsStore::setDesktopPath(std::string_view path) {
  return writeAndStamp(kSystemApp, kDesktopPathKey, path);
}
bool SettingsStore::setIconSource(std::string_view path) {
  return writeAndStamp(kFilesApp, kIconSourceKey, path);
}
bool SettingsStore::setLanguage(std::string_view library) {
  return writeAndStamp(kFilesApp, kLanguageKey, library);
}
bool SettingsStore::setBaseResource(std::string_view rcFile) {
  return writeAndStamp(kFilesApp, kBaseResourceKey, rcFile);
}
bool SettingsStore::setPrelogonUser(std::string_view user) {
  return writeAndStamp(kPrelogonApp, kPrelogonUserKey, user);
}
bool SettingsStore::setPrelogonPassword(std::string_view password) {
  // An INI made before new ones were made owner-only may still be readable by others; the
  // password goes into it only once it is not. A commit keeps the mode of the file it replaces.
  if (!isOpen() || platform::Failed(platform::RestrictToOwner(editorIni_->path())))
    return false;
  return writeAndStamp(kPrelogonApp, kPrelogonPasswordKey, password);
}
bool SettingsStore::setPrelogonDomain(std::string_view domain) {
  return writeAndStamp(kPrelogonApp, kPrelogonDomainKey, domain);
}

// Unlike passwordValidity, this fails when the value is missing or undecodable, and out keeps its
// content.
bool SettingsStore::duplicateMode(std::int32_t& out) const {
  const auto value = readInteger(kSystemApp, kDuplicateModeKey);
  if (!value)
    return false;
  out = *value;
  return true;
}

// A missing or undecodable value reads as 0 and counts as success; only a closed store gives
// false.
bool SettingsStore::passwordValidity(std::int32_t& out) const {
  if (!isOpen())
    return false;
  out = readInteger(kSystemApp, kPasswordValidityKey).value_or(0);
  return true;
}

// This value and the password validity are written without renewing the time stamp.
bool SettingsStore::setDuplicateMode(std::int32_t mode) {
  return write(kSystemApp, kDuplicateModeKey, EncodeInt32(mode));
}
bool SettingsStore::setPasswordValidity(std::int32_t days) {
  return write(kSystemApp, kPasswordValidityKey, EncodeInt32(days));
}

namespace {
// The mask of a bit number; bits beyond the 32-bit word have none.
std::uint32_t FlagMask(unsigned bit) {
  return bit < 32 ? std::uint32_t{1} << bit : 0;
}
}  // namespace

// The result in out is the masked bit, not 0 or 1: a set bit 3 gives 8. Without a stored flag word
// the call fails with out at 0; a bit number of 32 or more succeeds with 0.
bool SettingsStore::testFlag(unsigned bit, std::uint32_t& out) const {
  if (!isOpen())
    return false;
  out = 0;
  const auto flags = readInteger(kSystemApp, kFlagsKey);
  if (!flags)
    return false;
  out = static_cast<std::uint32_t>(*flags) & FlagMask(bit);
  return true;
}

// Reads the whole word, changes one bit and writes it back, so the other flags survive; a missing
// word counts as 0. From 5, switching bit 1 on gives 7, and switching bit 2 off gives 1.
bool SettingsStore::setFlag(unsigned bit, bool on) {
  if (!isOpen())
    return false;
  auto flags = static_cast<std::uint32_t>(readInteger(kSystemApp, kFlagsKey).value_or(0));
  flags &= ~FlagMask(bit);
  if (on)
    flags |= FlagMask(bit);
  return writeAndStamp(kSystemApp, kFlagsKey, EncodeInt32(static_cast<std::int32_t>(flags)));
}

// Stores the lower left corner and the extent. Left 100, bottom 50, right 740, top 530 become X
// 100, Y 50, width 640, height 480. The time stamp is not renewed.
bool SettingsStore::saveWindowRect(const WindowRect& rect) {
  if (!isOpen())
    return false;
  // Differences in unsigned arithmetic: a rectangle of any coordinates is stored without overflow.
  const auto width = static_cast<std::uint32_t>(rect.right) - static_cast<std::uint32_t>(rect.left);
  // Top minus bottom: the vertical axis points upward, so an upright rectangle has a positive
  // height.
  const auto height =
      static_cast<std::uint32_t>(rect.top) - static_cast<std::uint32_t>(rect.bottom);
  const std::pair<std::string_view, std::int32_t> values[] = {
      {kWindowXKey, rect.left},
      {kWindowYKey, rect.bottom},
      {kWindowWidthKey, static_cast<std::int32_t>(width)},
      {kWindowHeightKey, static_cast<std::int32_t>(height)},
  };
  bool ok = true;
  // put stands before ok so that each of the four values is tried even after a failure.
  for (const auto& [key, value] : values)
    ok = put(kSystemApp, key, EncodeInt32(value)) && ok;
  return commit(ok);
}

// All four values must be there and decode; otherwise out is left as it was.
bool SettingsStore::loadWindowRect(WindowRect& out) const {
  const auto x = readInteger(kSystemApp, kWindowXKey);
  const auto y = readInteger(kSystemApp, kWindowYKey);
  const auto width = readInteger(kSystemApp, kWindowWidthKey);
  const auto height = readInteger(kSystemApp, kWindowHeightKey);
  if (!x || !y || !width || !height)
    return false;
  out.left = *x;
  out.bottom = *y;
  // The unsigned sum wraps exactly as the difference did in saveWindowRect, so even extreme
  // coordinates come back unchanged: 100 + 640 = 740.
  out.right = static_cast<std::int32_t>(static_cast<std::uint32_t>(*x) +
                                        static_cast<std::uint32_t>(*width));
  out.top = static_cast<std::int32_t>(static_cast<std::uint32_t>(*y) +
                                      static_cast<std::uint32_t>(*height));
  return true;
}

bool SettingsStore::stampTime() {
  return isOpen() && commit(putStamp());
}

// --- Enumerations ----------------------------------------------------------------------------

std::optional<std::string> SettingsStore::advance(std::optional<NameCursor>& cursor,
                                                  std::string_view app) {
  // The first call takes a list of the names and starts at 0; later calls step through that list,
  // so names added meanwhile do not appear. An empty app lists the applications themselves instead
  // of the keys of one.
  if (!cursor) {
    cursor = NameCursor{app.empty() ? editorIni_->applications() : editorIni_->keys(app), 0};
  } else {
    ++cursor->position;
  }
  if (cursor->position >= cursor->names.size()) {
    // Dropping the cursor at the end makes the next call start over with a fresh list: with names
    // A and B, successive calls give A, B, nothing, A.
    cursor.reset();
    return std::nullopt;
  }
  return cursor->names[cursor->position];
}

// Both results are set together, and only on success. After false, the next call begins a new
// enumeration.
bool SettingsStore::nextWorkplace(std::string& name, std::string& rcFile) {
  if (!isOpen())
    return false;
  while (const auto key = advance(workplaceCursor_, kWorkplacesApp)) {
    // A workplace that another program removed since the enumeration began is passed over.
    if (auto value = editorIni_->read(kWorkplacesApp, *key)) {
      name = *key;
      rcFile = std::move(*value);
      return true;
    }
  }
  return false;
}

void SettingsStore::resetWorkplaces() {
  workplaceCursor_.reset();
}

bool SettingsStore::addWorkplace(std::string_view name, std::string_view rcFile) {
  return writeAndStamp(kWorkplacesApp, name, rcFile);
}

bool SettingsStore::removeAllWorkplaces() {
  if (!isOpen())
    return false;
  // The result is ignored because the application may not exist; the stamp is renewed either way.
  std::ignore = editorIni_->deleteApplication(kWorkplacesApp);  // absent already: nothing to do
  return commit(putStamp());
}

// Gives only the name; the text is fetched with scriptText.
bool SettingsStore::nextScript(std::string& name) {
  if (!isOpen())
    return false;
  auto key = advance(scriptCursor_, kScriptsApp);
  if (!key)
    return false;
  name = std::move(*key);
  return true;
}

void SettingsStore::resetScripts() {
  scriptCursor_.reset();
}

bool SettingsStore::scriptText(std::string_view name, std::string& out) const {
  return readText(kScriptsApp, name, out);
}

bool SettingsStore::writeScript(std::string_view name, std::string_view text) {
  return writeAndStamp(kScriptsApp, name, text);
}

// Returns true on each path, so the result carries no information about the file.
bool SettingsStore::removeScript(std::string_view name) {
  if (!isOpen())
    return true;
  // A script that is not there is already removed.
  std::ignore = editorIni_->deleteKey(kScriptsApp, name);
  commit(putStamp());
  return true;
}

// Gives each user as a new object owned by the caller. The editor's own applications are skipped
// within the same call, so false means the end of the list or a closed store.
bool SettingsStore::nextUser(std::unique_ptr<UserObject>& out, const CipherKey& key) {
  if (!isOpen())
    return false;
  while (const auto app = advance(applicationCursor_, {})) {
    if (!IsUserApplication(*app))
      continue;
    auto user = std::make_unique<UserObject>();
    user->setName(*app);
    LoadUserFromIni(*user, *editorIni_, key);
    out = std::move(user);
    return true;
  }
  return false;
}

void SettingsStore::resetUsers() {
  applicationCursor_.reset();
}

bool SettingsStore::loadUser(std::unique_ptr<UserObject>& out, std::string_view name,
                             const CipherKey& key) {
  // The test for the application is needed here: LoadUserFromIni returns true even if it finds no
  // value at all.
  if (!isOpen() || !editorIni_->hasApplication(name))
    return false;
  auto user = std::make_unique<UserObject>();
  user->setName(name);
  LoadUserFromIni(*user, *editorIni_, key);
  out = std::move(user);
  return true;
}

// Keys already in the user's application that this object does not write stay there; saveAllUsers
// drops them by deleting the applications first.
bool SettingsStore::writeUser(const UserObject& user, const CipherKey& key) {
  if (!isOpen())
    return false;
  const bool saved = SaveUserToIni(user, *editorIni_, key);
  return commit(putStamp() && saved);
}

// Replaces the whole set of users: applications of users not in the list disappear. Deletion, new
// records, flag word and stamp are flushed together at the end. The pointers must not be null.
bool SettingsStore::saveAllUsers(std::span<const UserObject* const> users, const CipherKey& key) {
  if (!isOpen())
    return false;
  removeUserApplications();
  bool written = UserRecordWriter(*editorIni_, key).writeAll(users);
  const bool administratorExists =
      std::ranges::any_of(users, [](const UserObject* user) { return user->isAdministrator(); });
  // The flag is derived anew from the list, and the other bits are kept. An empty list clears it.
  auto flags = static_cast<std::uint32_t>(readInteger(kSystemApp, kFlagsKey).value_or(0));
  flags &= ~FlagMask(kFlagAdministratorExists);
  if (administratorExists)
    flags |= FlagMask(kFlagAdministratorExists);
  written = put(kSystemApp, kFlagsKey, EncodeInt32(static_cast<std::int32_t>(flags))) && written;
  return commit(putStamp() && written);
}

// Expects an open store and leaves the commit to the caller. The cursor is dropped because its
// list names applications that are now gone.
void SettingsStore::removeUserApplications() {
  // Without users there is nothing to delete.
  std::ignore = editorIni_->deleteApplicationsIf(IsUserApplication);
  applicationCursor_.reset();
}

void SettingsStore::removeAllUsers() {
  if (!isOpen())
    return;
  removeUserApplications();
  commit(putStamp());
}

}  // namespace editor::app
