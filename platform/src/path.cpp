// Tarvo paths to host paths, and the process's current drive and directories.
#include "platform/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "directory_names.h"
#include "host_names.h"
#include "machine_internal.h"
#include "path_internal.h"
#include "platform/machine.h"

namespace platform {
namespace {

// Control characters and the characters that separate or quote names.
constexpr bool IsForbiddenInName(char c) {
  switch (c) {
    case '<':
    case '>':
    case '|':
    case '"':
    case ':':
      return true;
    default:
      return static_cast<unsigned char>(c) < 0x20;
  }
}

// Room for the names of most paths at once; a deeper one grows.
constexpr std::size_t kTypicalLevels = 8;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

char UpperLetter(char c) {
  if (c >= 'a' && c <= 'z')
    return static_cast<char>(c - 'a' + 'A');
  return c;
}

bool IsLetter(char c) {
  const char upper = UpperLetter(c);
  return upper >= 'A' && upper <= 'Z';
}

// The current drive (0: the machine's boot drive) and the current directory of each drive,
// "\DIR\SUB" without the drive. Taken from TARVO_CURDIRS on first use.
struct CurrentDirectories {
  std::mutex mutex;
  bool initialized = false;
  char drive = 0;
  std::map<char, std::string> directories;
};

// Never destroyed: objects with static lifetime (a test fixture, an exit-time handler) may still
// change directories while the program's statics are being torn down.
CurrentDirectories& Current() {
  static auto* const current = new CurrentDirectories;
  return *current;
}

void ParseSerialized(std::string_view serialized, CurrentDirectories& into) {
  into.drive = 0;
  into.directories.clear();
  into.initialized = true;
  bool first = true;
  while (!serialized.empty() || first) {
    const auto end = std::min(serialized.find('|'), serialized.size());
    const auto field = serialized.substr(0, end);
    serialized.remove_prefix(std::min(end + 1, serialized.size()));
    if (first) {
      if (field.size() == 1 && IsLetter(field[0]))
        into.drive = UpperLetter(field[0]);
      first = false;
      continue;
    }
    // "X:\DIR": anything else is passed over. The directory is canonicalised again on every use,
    // so a damaged entry cannot lead outside its drive.
    if (field.size() >= 3 && IsLetter(field[0]) && field[1] == ':' && field[2] == '\\') {
      into.directories[UpperLetter(field[0])] = std::string(field.substr(2));
    }
  }
}

CurrentDirectories& InitializedCurrent() {
  auto& current = Current();
  if (!current.initialized) {
    const char* inherited = std::getenv(kCurrentDirectoriesVariable);
    ParseSerialized(inherited ? inherited : "", current);
  }
  return current;
}

char DefaultDrive(const MachineConfig* machine) {
  return machine ? machine->bootDrive : 'C';
}

char CurrentDriveLocked(const MachineConfig* machine) {
  auto& current = InitializedCurrent();
  if (current.drive != 0 && machine != nullptr && machine->drive(current.drive) != nullptr) {
    return current.drive;
  }
  return DefaultDrive(machine);
}

std::string CurrentDirectoryLocked(char drive) {
  auto& current = InitializedCurrent();
  const auto found = current.directories.find(drive);
  return found == current.directories.end() ? std::string("\\") : found->second;
}

constexpr bool IsWildcard(char c) {
  return c == '*' || c == '?';
}

bool HasWildcard(std::string_view name) {
  for (const char c : name) {
    if (IsWildcard(c))
      return true;
  }
  return false;
}

// Every name of every path is checked: one pass over its bytes.
Error CheckName(std::string_view name, bool wildcardsAllowed) {
  if (name.size() > kMaxName)
    return Error::FilenameExceedsRange;
  bool wildcard = false;
  bool onlyDots = true;
  for (const char c : name) {
    if (IsForbiddenInName(c))
      return Error::InvalidName;
    wildcard = wildcard || IsWildcard(c);
    onlyDots = onlyDots && c == '.';
  }
  if (!wildcardsAllowed && wildcard)
    return Error::InvalidName;
  if (name.size() > 2 && onlyDots)
    return Error::InvalidName;
  return Error::None;
}

// Splits on "\" and "/" without taking the second byte of a double-byte character for one.
std::vector<std::string_view> SplitComponents(std::string_view path, std::uint16_t codePage) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < path.size()) {
    if (IsSeparator(path[pos])) {
      parts.push_back(path.substr(start, pos - start));
      start = ++pos;
      continue;
    }
    // No lead byte of a double-byte character is an ASCII one.
    pos +=
        static_cast<unsigned char>(path[pos]) < 0x80 ? 1 : detail::CharLength(path, pos, codePage);
  }
  parts.push_back(path.substr(start));
  return parts;
}

// Nothing but separators from `pos` on: the name before it is the last one written.
bool OnlySeparatorsFrom(std::string_view path, std::size_t pos) {
  for (; pos < path.size(); ++pos) {
    if (!IsSeparator(path[pos]))
      return false;
  }
  return true;
}

// The names of a full path without its drive, "." and ".." worked out (".." never climbs above
// the root), each checked in turn. Only the last name the caller wrote may be a pattern.
Error CanonicalComponents(std::string_view path, bool allowWildcards, std::uint16_t codePage,
                          std::vector<std::string_view>& components) {
  std::size_t start = 0;
  std::size_t pos = 0;
  for (;;) {
    if (pos < path.size() && !IsSeparator(path[pos])) {
      // No lead byte of a double-byte character is an ASCII one.
      pos += static_cast<unsigned char>(path[pos]) < 0x80 ? 1
                                                          : detail::CharLength(path, pos, codePage);
      continue;
    }
    const std::string_view part = path.substr(start, pos - start);
    if (part == "..") {
      if (!components.empty())
        components.pop_back();
    } else if (!part.empty() && part != ".") {
      if (const Error e = CheckName(part, allowWildcards && OnlySeparatorsFrom(path, pos));
          Failed(e))
        return e;
      components.push_back(part);
    }
    if (pos >= path.size())
      return Error::None;
    start = ++pos;
  }
}

bool IsAsciiText(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  }
  return true;
}

// True when the ASCII name, upper-cased A to Z, is the folded name.
bool EqualsFoldedAscii(std::string_view name, std::string_view folded) {
  if (name.size() != folded.size())
    return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (c != folded[i])
      return false;
  }
  return true;
}

// Host paths are plain strings while they are built, as the host calls take them: a path object
// would split and copy every component of the directory again at each level.
void AppendHostName(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/')
    path += '/';
  path += name;
}

// The lstat of the entry `name` of `directory`. The entry's path is built at the end of the
// directory's own and taken off again: a look-up needs no string of its own.
// With `directoryFd` (the directory, held open) the name is looked at relative to it.
bool LstatEntry(std::string& directory, int directoryFd, const std::string& name,
                struct stat& info) {
  if (directoryFd >= 0)
    return ::fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  const std::size_t length = directory.size();
  AppendHostName(directory, name);
  const bool found = ::lstat(directory.c_str(), &info) == 0;
  directory.resize(length);
  return found;
}

// The descriptor of this thread's held directory when it is the directory `info` tells: what
// the path names in it is looked at there, not through every level of the path.
int HeldDescriptorOf(const struct stat& info) {
  const detail::HeldDirectory& held = detail::ThisThreadsHeldDirectory();
  return held.fd.valid() && held.device == info.st_dev && held.inode == info.st_ino ? held.fd.get()
                                                                                    : -1;
}

// How a name of a path was found on the host.
enum class HostEntry { Missing, AsWritten, OtherCase };

// Finds the host entry of a name in `directory` whatever its case: its exact host spelling
// `exact` first, else the first host name in byte order that folds to `folded`, so that the choice
// does not depend on directory order; that one's host name and system name are put in `hostName`
// and `storedName`. `isLink` tells whether the entry is a host symbolic link. `info` is the
// entry's lstat; `haveInfo` is false when the entry went away before it was taken.
// `directoryInfo` is the directory's stat when the caller has it.
HostEntry FindHostEntry(std::string& directory, const struct stat* directoryInfo, int directoryFd,
                        const std::string& exact, std::string_view folded, std::uint16_t codePage,
                        std::string& hostName, std::string& storedName, bool& isLink,
                        struct stat& info, bool& haveInfo) {
  // A directory whose names are kept, and current, tells a missing name without a look at it.
  // Only an ASCII name is sure to be kept as written: a code page may spell a character in more
  // than one way, and the kept names are spelt one way only.
  if (directoryInfo != nullptr && IsAsciiText(exact) &&
      detail::LookupKeptFirstFoldedName(folded, codePage, hostName, *directoryInfo) ==
          detail::FoldedName::Absent) {
    return HostEntry::Missing;
  }
  if (LstatEntry(directory, directoryFd, exact, info)) {
    isLink = S_ISLNK(info.st_mode);
    haveInfo = true;
    return HostEntry::AsWritten;
  }
  switch (detail::LookupFirstFoldedName(directory, folded, codePage, hostName, directoryInfo)) {
    case detail::FoldedName::Absent:
      return HostEntry::Missing;
    case detail::FoldedName::Found:
      if (!detail::FromHostName(hostName, codePage, storedName))
        return HostEntry::Missing;
      haveInfo = LstatEntry(directory, directoryFd, hostName, info);
      isLink = haveInfo && S_ISLNK(info.st_mode);
      return HostEntry::OtherCase;
    case detail::FoldedName::NotKept:
      break;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir)
    return HostEntry::Missing;
  const bool asciiWanted = IsAsciiText(folded);
  bool found = false;
  std::string candidateName;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..")
      continue;
    if (found && candidate >= hostName)
      continue;
    // A directory may hold thousands of names that all have to be passed over: an ASCII name
    // is its own code-page name and folds letter by letter, so it is compared in place.
    if (asciiWanted && IsAsciiText(candidate)) {
      if (!EqualsFoldedAscii(candidate, folded))
        continue;
      hostName.assign(candidate);
      storedName.assign(candidate);
      found = true;
      continue;
    }
    if (!detail::FromHostName(candidate, codePage, candidateName))
      continue;
    if (detail::FoldName(candidateName, codePage) != folded)
      continue;
    hostName.assign(candidate);
    storedName.swap(candidateName);
    found = true;
  }
  if (!found)
    return HostEntry::Missing;
  haveInfo = LstatEntry(directory, directoryFd, hostName, info);
  isLink = haveInfo && S_ISLNK(info.st_mode);
  return HostEntry::OtherCase;
}

// The names below `folder` in the host path `path` ("A/B" for "/m/C/A/B" below "/m/C", empty for
// the folder itself); false when the path does not lie in the folder.
bool NamesBelow(std::string_view path, std::string_view folder, std::string_view& names) {
  if (!path.starts_with(folder))
    return false;
  names = path.substr(folder.size());
  if (!names.empty() && names.front() != '/' && !folder.ends_with('/'))
    return false;  // "/m/CD" does not lie in "/m/C"
  while (names.starts_with('/'))
    names.remove_prefix(1);
  return true;
}

// A host link may lead anywhere; it is followed only to a place inside one of the machine's
// drives. A link that leads nowhere (dangling, a loop) cannot be shown to stay inside.
bool LinkStaysInMachine(const std::filesystem::path& link, const MachineConfig& machine) {
  std::error_code error;
  const auto target = std::filesystem::canonical(link, error);
  if (error)
    return false;
  for (const DriveConfig& drive : machine.drives) {
    const auto folder = std::filesystem::canonical(drive.folder, error);
    std::string_view names;
    if (!error && NamesBelow(target.native(), folder.native(), names))
      return true;
  }
  return false;
}

// The real place of a drive's folder, taken once: the machine's own folders are not moved while
// its programs run. Null when the folder is not there.
const std::filesystem::path* CanonicalFolder(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static auto* const known = new std::map<std::string, std::filesystem::path>;
  std::lock_guard lock(mutex);
  if (const auto at = known->find(folder.native()); at != known->end())
    return &at->second;
  std::error_code error;
  auto canonical = std::filesystem::canonical(folder, error);
  if (error)
    return nullptr;
  return &known->emplace(folder.native(), std::move(canonical)).first->second;
}

// The real place of the folder of a machine's drive `index`, as CanonicalFolder takes it. Each
// thread keeps those of the machine it last asked about, so a path's real place takes no lock:
// a machine's configuration is never changed or freed, so its address names it.
const std::filesystem::path* CanonicalDriveFolder(const MachineConfig& machine, std::size_t index) {
  thread_local const MachineConfig* kept = nullptr;
  thread_local std::vector<const std::filesystem::path*> folders;
  if (kept != &machine) {
    folders.assign(machine.drives.size(), nullptr);
    kept = &machine;
  }
  const std::filesystem::path*& folder = folders[index];
  if (folder == nullptr)
    folder = CanonicalFolder(machine.drives[index].folder);  // one not there is asked for again
  return folder;
}

// The keys of the directories the first 1, 2, ... levels of a path name: the drive, its host
// folder, the code page and each level's folded name. Each key begins the next, so all are views
// of the longest one.
struct DirectoryKeys {
  std::string text;
  std::vector<std::string_view> keys;

  DirectoryKeys(char letter, const std::filesystem::path& folder,
                std::span<const std::string_view> components, std::uint16_t codePage) {
    if (components.empty())
      return;
    // Only the last name may be a pattern (CanonicalComponents sees to it), and a pattern names
    // no directory.
    const std::size_t levels = components.size() - (HasWildcard(components.back()) ? 1 : 0);
    const std::string page = std::to_string(codePage);
    std::size_t length = page.size() + 1 + folder.native().size() + 3;
    for (std::size_t i = 0; i < levels; ++i)
      length += 1 + components[i].size();
    text.reserve(length);  // a folded name is as long as the name: one allocation
    text = page;
    text += '|';
    text += folder.native();
    text += '|';
    text += letter;
    text += ':';
    keys.reserve(levels);
    for (std::size_t i = 0; i < levels; ++i) {
      text += '\\';
      detail::AppendFoldedName(text, components[i], codePage);
      keys.emplace_back(text.data(), text.size());
    }
    for (std::string_view& key : keys)
      key = std::string_view(text.data(), key.size());  // the text may have moved as it grew
  }
  DirectoryKeys(const DirectoryKeys&) = delete;
  DirectoryKeys& operator=(const DirectoryKeys&) = delete;

  // The folded form of level `level`'s name: the end of its key.
  std::string_view folded(std::size_t level, std::size_t nameLength) const {
    return keys[level].substr(keys[level].size() - nameLength);
  }
};

// A resolution's result inside this file: its host path stays the plain string it was built as,
// for a caller that needs no path object made of it.
struct Resolution {
  char drive = 0;
  std::string tarvoPath;
  std::string hostPath;
};

}  // namespace

namespace detail {
namespace {

Error ResolveNames(std::string_view tarvoPath, bool allowWildcards, Resolution& out,
                   ResolveDetails* details, LastLink lastLink) {
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr)
    return MachineError();
  // One path is looked up as of one moment: the change notices are read once for all its names.
  const LookupsAtOneMoment moment;
  if (tarvoPath.find('\0') != tarvoPath.npos)
    return Error::InvalidName;
  if (tarvoPath.empty())
    return Error::InvalidName;
  if (tarvoPath.size() >= kMaxPath)
    return Error::FilenameExceedsRange;

  char letter = 0;
  std::string_view rest = tarvoPath;
  if (tarvoPath.size() >= 2 && tarvoPath[1] == ':') {
    if (!IsLetter(tarvoPath[0]))
      return Error::InvalidDrive;
    letter = UpperLetter(tarvoPath[0]);
    rest.remove_prefix(2);
  } else if (tarvoPath.size() >= 2 && IsSeparator(tarvoPath[0]) && IsSeparator(tarvoPath[1])) {
    return Error::PathNotFound;  // a network name lies outside every drive
  }

  // A full path (drive and root given) needs neither the current drive nor its directory.
  std::string combined;
  std::string_view whole = rest;
  if (letter == 0 || rest.empty() || !IsSeparator(rest.front())) {
    std::lock_guard lock(Current().mutex);
    if (letter == 0)
      letter = CurrentDriveLocked(machine);
    if (rest.empty() || !IsSeparator(rest.front()))
      combined = CurrentDirectoryLocked(letter) + "\\";
  }
  const DriveConfig* drive = machine->drive(letter);
  if (drive == nullptr)
    return Error::InvalidDrive;
  if (drive->kind == DriveKind::Removable) {
    // Another program of the machine may have put a disk in or taken it out since this one
    // read the machine.
    if (Failed(RefreshCurrentMachine()))
      return Error::NotReady;
    machine = CurrentMachine();
    drive = machine->drive(letter);
    if (drive == nullptr || !drive->ready)
      return Error::NotReady;
  }
  if (!combined.empty()) {
    combined.append(rest);
    whole = combined;
  }

  const std::uint16_t codePage = machine->codePage;
  std::vector<std::string_view> components;
  components.reserve(kTypicalLevels);
  if (const Error e = CanonicalComponents(whole, allowWildcards, codePage, components); Failed(e))
    return e;

  Resolution resolved;
  resolved.drive = letter;
  std::string hostPath;
  bool exists = true;
  struct stat lastInfo {};
  bool lastFound = false;
  bool lastIsLink = false;
  bool parentIsDirectory = false;
  struct stat parentInfo {};

  // The directories on the way that an earlier path found are taken as they were found then:
  // the change notices of every directory on the way tell when that no longer holds.
  const DirectoryKeys directoryKeys(letter, drive->folder, components, codePage);
  const std::vector<std::string_view>& keys = directoryKeys.keys;
  DirectoryLookups lookups;
  std::size_t first = 0;
  // Room for the whole path at once, whether it goes on from a known directory or the root.
  KnownDirectory known;
  known.hostPath.reserve(drive->folder.native().size() + 1 + whole.size());
  known.tarvoPath.reserve(3 + whole.size());
  if (!keys.empty() && (first = static_cast<std::size_t>(
                            FindKnownDirectory(keys, codePage, known, lookups) + 1)) > 0) {
    hostPath = std::move(known.hostPath);
    resolved.tarvoPath = std::move(known.tarvoPath);
    lastInfo = known.info;
    // The kept stat of a directory the whole path names tells its kind, not its dates: whoever
    // needs them asks the host.
    lastFound = first < components.size();
  } else {
    // Built as a plain string: a path object would split itself again at every level.
    hostPath = std::move(known.hostPath);
    hostPath.assign(drive->folder.native());
    resolved.tarvoPath = std::move(known.tarvoPath);
    resolved.tarvoPath.assign({letter, ':'});
  }
  bool linkOnTheWay = false;
  const bool lastIsPattern = !components.empty() && HasWildcard(components.back());
  // Each level's names, in strings kept for the whole walk: most levels need no allocation.
  std::string exactName;
  std::string hostName;
  std::string storedName;
  std::string foldedName;
  for (std::size_t i = first; i < components.size(); ++i) {
    const auto component = components[i];
    if (!ToHostName(component, codePage, exactName))
      return Error::InvalidName;
    std::string_view folded;
    if (i < keys.size()) {
      folded = directoryKeys.folded(i, component.size());
    } else {
      foldedName.clear();
      AppendFoldedName(foldedName, component, codePage);
      folded = foldedName;
    }
    bool isLink = false;
    bool haveInfo = false;
    // The directory this name is looked up in, as its own lookup found it.
    const bool inKnownDirectory =
        i > 0 && lastFound && exists && !lastIsLink && S_ISDIR(lastInfo.st_mode);
    const struct stat directoryInfo = lastInfo;
    if (i + 1 == components.size()) {
      parentIsDirectory = inKnownDirectory;
      parentInfo = directoryInfo;
    }
    // A name that leads on to a further level may be kept as a known directory: its lookup
    // is watched before it is made.
    // (The last name is only looked for among them: it is mostly a file.)
    const bool keepable = exists && !linkOnTheWay && i < keys.size() && i + 1 < components.size();
    if (keepable)
      WatchLookup(lookups, hostPath, folded);
    const HostEntry entry =
        exists && !(lastIsPattern && i + 1 == components.size())
            ? FindHostEntry(hostPath, inKnownDirectory ? &directoryInfo : nullptr,
                            inKnownDirectory ? HeldDescriptorOf(directoryInfo) : -1, exactName,
                            folded, codePage, hostName, storedName, isLink, lastInfo, haveInfo)
            : HostEntry::Missing;
    if (entry != HostEntry::Missing) {
      lastFound = haveInfo;
      lastIsLink = isLink;
      linkOnTheWay = linkOnTheWay || isLink;
      AppendHostName(hostPath, entry == HostEntry::AsWritten ? exactName : hostName);
      const bool followed = i + 1 < components.size() || lastLink == LastLink::Follow;
      if (isLink && followed && !LinkStaysInMachine(hostPath, *machine))
        return Error::AccessDenied;
    } else {
      exists = false;
      lastFound = false;
      AppendHostName(hostPath, exactName);
    }
    resolved.tarvoPath += '\\';
    resolved.tarvoPath += entry == HostEntry::OtherCase ? std::string_view(storedName) : component;
    if (keepable && lastFound && !isLink && S_ISDIR(lastInfo.st_mode))
      RememberDirectory(lookups, keys[i], KnownDirectory{hostPath, resolved.tarvoPath, lastInfo});
  }
  resolved.hostPath = std::move(hostPath);
  if (components.empty())
    resolved.tarvoPath += "\\";
  if (resolved.tarvoPath.size() >= kMaxPath)
    return Error::FilenameExceedsRange;

  if (details != nullptr) {
    details->givenName.assign(components.empty() ? std::string_view() : components.back());
    details->exists = exists;
    details->codePage = codePage;
    details->machine = machine;
    details->drive = drive;
    details->lastFound = lastFound && exists;
    details->lastIsLink = lastIsLink;
    details->lastInfo = lastInfo;
    details->parentIsDirectory = parentIsDirectory;
    details->parentInfo = parentInfo;
    details->linkOnTheWay = linkOnTheWay;
    details->knownDirectory = !components.empty() && first == components.size();
  }
  out = std::move(resolved);
  return Error::None;
}

}  // namespace

Error Resolve(std::string_view tarvoPath, bool allowWildcards, ResolvedPath& out,
              ResolveDetails* details, LastLink lastLink) {
  Resolution resolution;
  if (const Error e = ResolveNames(tarvoPath, allowWildcards, resolution, details, lastLink);
      Failed(e))
    return e;
  out.drive = resolution.drive;
  out.tarvoPath = std::move(resolution.tarvoPath);
  out.hostPath = std::move(resolution.hostPath);
  return Error::None;
}

bool IsCurrent(const FoundPath& found, std::string_view tarvoPath) {
  return found.moment != 0 && found.moment == CurrentMomentOfLookups() &&
         found.asGiven == tarvoPath;
}

Error NotFoundError(const std::filesystem::path& hostPath) {
  struct stat info {};
  const auto parent = hostPath.parent_path();
  if (::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return Error::FileNotFound;
  return Error::PathNotFound;
}

Error ErrorForPath(int errnum, const std::filesystem::path& hostPath) {
  if (errnum == ENOENT)
    return NotFoundError(hostPath);
  return ErrorFromErrno(errnum);
}

}  // namespace detail

Error ResolvePath(std::string_view tarvoPath, ResolvedPath& out) {
  return detail::Resolve(tarvoPath, false, out);
}

Error FullPath(std::string_view tarvoPath, std::string& out) {
  Resolution resolved;
  if (const Error e =
          detail::ResolveNames(tarvoPath, true, resolved, nullptr, detail::LastLink::Follow);
      Failed(e))
    return e;
  out = std::move(resolved.tarvoPath);
  return Error::None;
}

namespace {

// The real host place of a resolved path, normal and without a separator at its end. The
// resolver built the path from its drive's folder and a host name for each level, so without a
// link on the way those names go on from where the drive's folder really is; else every link is
// followed by the host.
bool RealHostPlace(const Resolution& resolved, const detail::ResolveDetails& details,
                   std::string& out) {
  std::string_view names;
  if (!details.linkOnTheWay &&
      NamesBelow(resolved.hostPath, details.drive->folder.native(), names)) {
    const std::filesystem::path* folder = CanonicalDriveFolder(
        *details.machine, static_cast<std::size_t>(details.drive - details.machine->drives.data()));
    if (folder == nullptr)
      return false;
    out.reserve(folder->native().size() + 1 + names.size());
    out = folder->native();
    if (!names.empty()) {
      if (!out.ends_with('/'))
        out += '/';
      out += names;
    }
  } else {
    std::error_code error;
    std::filesystem::path real = std::filesystem::weakly_canonical(resolved.hostPath, error);
    if (error)
      return false;
    out = std::move(real).native();
  }
  while (out.size() > 1 && out.ends_with('/'))
    out.pop_back();
  return true;
}

Error RealPathOf(const Resolution& resolved, const detail::ResolveDetails& details,
                 std::string& out) {
  const MachineConfig& machine = *details.machine;
  std::string real;
  if (!RealHostPlace(resolved, details, real))
    return Error::AccessDenied;
  // Drive folders may nest: the innermost one that holds the place names it.
  const DriveConfig* holder = nullptr;
  std::string_view holderFolder;
  std::string_view names;
  for (std::size_t index = 0; index < machine.drives.size(); ++index) {
    const std::filesystem::path* folder = CanonicalDriveFolder(machine, index);
    std::string_view below;
    if (folder == nullptr || !NamesBelow(real, folder->native(), below))
      continue;
    if (holder == nullptr || folder->native().size() > holderFolder.size()) {
      holder = &machine.drives[index];
      holderFolder = folder->native();
      names = below;
    }
  }
  if (holder == nullptr)
    return Error::AccessDenied;
  // Without a link on the way the place lies where the resolution spelt it; below its own drive
  // the names are the ones it stored, and an ASCII name is its own host name.
  if (holder == details.drive && !details.linkOnTheWay && IsAsciiText(resolved.tarvoPath)) {
    out = resolved.tarvoPath;
    return Error::None;
  }
  std::string path;
  path.reserve(3 + names.size());  // as long as the host names, unless some are not ASCII
  path += holder->letter;
  path += ':';
  std::string name;
  while (!names.empty()) {
    const std::size_t end = std::min(names.find('/'), names.size());
    if (const std::string_view part = names.substr(0, end); !part.empty() && part != ".") {
      if (!detail::FromHostName(part, machine.codePage, name))
        return Error::AccessDenied;
      path += '\\';
      path += name;
    }
    names.remove_prefix(std::min(end + 1, names.size()));
  }
  if (path.size() == 2)
    path += '\\';
  out = std::move(path);
  return Error::None;
}

}  // namespace

Error RealPath(std::string_view tarvoPath, std::string& out) {
  Resolution resolved;
  detail::ResolveDetails details;
  if (const Error e =
          detail::ResolveNames(tarvoPath, false, resolved, &details, detail::LastLink::Follow);
      Failed(e))
    return e;
  return RealPathOf(resolved, details, out);
}

namespace {

FoundPath& LastTakenPath() {
  thread_local FoundPath last;
  return last;
}

}  // namespace

const FoundPath& LastPathFoundTaken() {
  return LastTakenPath();
}

Error RealPath(std::string_view tarvoPath, RealPlace& out) {
  Resolution resolved;
  detail::ResolveDetails details;
  if (const Error e =
          detail::ResolveNames(tarvoPath, false, resolved, &details, detail::LastLink::Follow);
      Failed(e))
    return e;
  out.exists = details.exists;
  out.parentIsDirectory = details.parentIsDirectory;
  if (const Error e = RealPathOf(resolved, details, out.path); Failed(e))
    return e;
  FoundPath& found = out.found;
  found.asGiven = std::string(tarvoPath);
  found.resolved.drive = resolved.drive;
  found.resolved.tarvoPath = std::move(resolved.tarvoPath);
  found.resolved.hostPath = std::move(resolved.hostPath);
  found.name = FoundPath::Name::Unknown;
  if (!details.exists && details.parentIsDirectory)
    found.name = FoundPath::Name::Free;
  else if (details.lastFound && !details.lastIsLink && !details.givenName.empty()) {
    found.name = FoundPath::Name::Taken;
    found.hostMode = details.lastInfo.st_mode;
    found.hostDevice = details.lastInfo.st_dev;
    found.hostInode = details.lastInfo.st_ino;
    if (details.parentIsDirectory) {
      found.parentDevice = details.parentInfo.st_dev;
      found.parentInode = details.parentInfo.st_ino;
    }
  }
  found.moment = detail::CurrentMomentOfLookups();
  if (found.name == FoundPath::Name::Taken && found.moment != 0)
    LastTakenPath() = found;
  return Error::None;
}

bool IsDirectoryPath(std::string_view tarvoPath) {
  Resolution resolved;
  detail::ResolveDetails details;
  if (Failed(
          detail::ResolveNames(tarvoPath, false, resolved, &details, detail::LastLink::Follow)) ||
      !details.exists)
    return false;
  if (details.knownDirectory)
    return true;
  if (details.lastFound && !details.lastIsLink)
    return S_ISDIR(details.lastInfo.st_mode);
  struct stat info {};
  return ::stat(resolved.hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

char CurrentDrive() {
  const MachineConfig* machine = CurrentMachine();
  std::lock_guard lock(Current().mutex);
  return CurrentDriveLocked(machine);
}

Error SetCurrentDrive(char letter) {
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr)
    return MachineError();
  if (machine->drive(letter) == nullptr)
    return Error::InvalidDrive;
  std::lock_guard lock(Current().mutex);
  InitializedCurrent().drive = UpperLetter(letter);
  return Error::None;
}

Error CurrentDirectory(char drive, std::string& out) {
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr)
    return MachineError();
  std::lock_guard lock(Current().mutex);
  const char letter = drive == 0 ? CurrentDriveLocked(machine) : UpperLetter(drive);
  if (machine->drive(letter) == nullptr)
    return Error::InvalidDrive;
  // Canonical again: an inherited entry may have been spelt loosely.
  const std::string stored = CurrentDirectoryLocked(letter);
  std::string canonical = "\\";
  for (const auto part : SplitComponents(stored, machine->codePage)) {
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      const auto cut = canonical.rfind('\\');
      canonical.resize(cut == 0 ? 1 : cut);
      continue;
    }
    if (canonical.size() > 1)
      canonical += "\\";
    canonical += part;
  }
  out = std::move(canonical);
  return Error::None;
}

Error SetCurrentDirectory(std::string_view tarvoPath) {
  ResolvedPath resolved;
  if (const Error e = ResolvePath(tarvoPath, resolved); Failed(e))
    return e;
  struct stat info {};
  if (::stat(resolved.hostPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Error::PathNotFound;
  }
  std::lock_guard lock(Current().mutex);
  InitializedCurrent().directories[resolved.drive] = resolved.tarvoPath.substr(2);
  return Error::None;
}

std::string SerializeCurrentDirectories() {
  const MachineConfig* machine = CurrentMachine();
  std::lock_guard lock(Current().mutex);
  auto& current = InitializedCurrent();
  std::string text(1, CurrentDriveLocked(machine));
  for (const auto& [letter, directory] : current.directories) {
    text += "|";
    text += letter;
    text += ":" + directory;
  }
  return text;
}

std::string SerializeCurrentDirectoriesWith(std::string_view directory) {
  if (directory.size() < 3 || !IsLetter(directory[0]) || directory[1] != ':' ||
      directory[2] != '\\')
    return SerializeCurrentDirectories();
  const char drive = UpperLetter(directory[0]);
  std::map<char, std::string> directories;
  {
    std::lock_guard lock(Current().mutex);
    directories = InitializedCurrent().directories;
  }
  directories[drive] = std::string(directory.substr(2));
  std::string text(1, drive);
  for (const auto& [letter, path] : directories) {
    text += "|";
    text += letter;
    text += ":" + path;
  }
  return text;
}

void RestoreCurrentDirectories(std::string_view serialized) {
  std::lock_guard lock(Current().mutex);
  ParseSerialized(serialized, Current());
}

}  // namespace platform
