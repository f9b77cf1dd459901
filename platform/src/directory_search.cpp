// Find-first/next with the system's wildcards and attribute masks.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "attributes_internal.h"
#include "directory_names.h"
#include "host_names.h"
#include "path_internal.h"
#include "platform/filesystem.h"
#include "platform/machine.h"
#include "platform/temporary_file.h"

namespace platform {
namespace {

constexpr std::uint32_t kOptionalBits = attr::kHidden | attr::kSystem | attr::kDirectory;
constexpr std::uint32_t kMustBits =
    attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory | attr::kArchived;

bool MaskAccepts(std::uint32_t mask, std::uint32_t attributes) {
  const std::uint32_t mayHave = mask & kOptionalBits;
  const std::uint32_t mustHave = (mask >> attr::kMustShift) & kMustBits;
  return (attributes & kOptionalBits & ~(mayHave | mustHave)) == 0 &&
         (attributes & mustHave) == mustHave;
}

// Pattern against name, both already folded. "?" takes one character, or none at the end of
// the name or before a dot; "*" takes any run.
bool MatchFolded(std::string_view pattern, std::string_view name) {
  // reachable[j]: the pattern so far can end just before name[j].
  std::vector<char> reachable(name.size() + 1, 0);
  reachable[0] = 1;
  for (const char p : pattern) {
    std::vector<char> next(name.size() + 1, 0);
    for (std::size_t j = 0; j <= name.size(); ++j) {
      if (!reachable[j])
        continue;
      if (p == '*') {
        std::fill(next.begin() + static_cast<std::ptrdiff_t>(j), next.end(), 1);
        break;
      }
      if (p == '?') {
        if (j == name.size() || name[j] == '.')
          next[j] = 1;
        if (j < name.size())
          next[j + 1] = 1;
      } else if (j < name.size() && name[j] == p) {
        next[j + 1] = 1;
      }
    }
    reachable = std::move(next);
  }
  return reachable[name.size()] != 0;
}

// The name a host entry is listed under: none for the directory's own links, a temporary file
// being written, or a name the machine's code page cannot spell in the system's length.
bool ListedName(std::string_view hostName, std::uint16_t codePage, std::string& name) {
  return hostName != "." && hostName != ".." && !IsTemporaryName(hostName) &&
         detail::FromHostName(hostName, codePage, name) && name.size() <= kMaxName;
}

std::uint16_t MachineCodePage() {
  const MachineConfig* machine = CurrentMachine();
  return machine ? machine->codePage : 850;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  const std::uint16_t codePage = MachineCodePage();
  const std::string foldedPattern = detail::FoldName(pattern, codePage);
  const std::string foldedName = detail::FoldName(name, codePage);
  if (MatchFolded(foldedPattern, foldedName))
    return true;
  // A name without an extension ends in an unseen dot: "*.*" and "*." find it.
  return foldedName.find('.') == std::string::npos && MatchFolded(foldedPattern, foldedName + ".");
}

struct DirectorySearch::State {
  std::vector<FileInfo> matches;
  std::size_t next = 0;
};

DirectorySearch::DirectorySearch() = default;
DirectorySearch::~DirectorySearch() = default;
DirectorySearch::DirectorySearch(DirectorySearch&&) noexcept = default;
DirectorySearch& DirectorySearch::operator=(DirectorySearch&&) noexcept = default;

Error DirectorySearch::first(std::string_view pattern, std::uint32_t attributeMask, FileInfo& out) {
  close();
  // The pattern's directory and the name in it are looked up as of one moment.
  const LookupsAtOneMoment moment;
  ResolvedPath resolved;
  detail::ResolveDetails details;
  if (const Error e = detail::Resolve(pattern, true, resolved, &details, detail::LastLink::Itself);
      Failed(e))
    return e;
  if (details.givenName.empty())
    return Error::NoMoreFiles;  // a drive root is not an entry
  const auto directory = resolved.hostPath.parent_path();

  auto state = std::make_unique<State>();
  const auto consider = [&](std::string_view hostName) {
    std::string name;
    if (!ListedName(hostName, details.codePage, name))
      return;
    if (!WildcardMatch(details.givenName, name))
      return;
    const auto hostPath = directory / hostName;
    // A host link is listed as itself, never as a directory: a walk over the tree (a delete) must
    // not go where it points.
    struct stat info {};
    if (::lstat(hostPath.c_str(), &info) != 0)
      return;  // gone
    FileInfo found;
    detail::FillFileInfo(hostPath, info, std::move(name), found);
    if (MaskAccepts(attributeMask, found.attributes))
      state->matches.push_back(std::move(found));
  };
  // A name without wildcards (and without the final dot that also finds a name without an
  // extension) matches only the names that fold to it: the directory need not be read.
  const std::string_view given = details.givenName;
  std::vector<std::string> candidates;
  if (given.find_first_of("*?") == std::string_view::npos && given.back() != '.' &&
      detail::LookupFoldedName(directory, detail::FoldName(given, details.codePage),
                               details.codePage, candidates,
                               details.parentIsDirectory ? &details.parentInfo : nullptr)) {
    for (const std::string& hostName : candidates)
      consider(hostName);
  } else {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir)
      return Error::PathNotFound;
    while (const dirent* entry = ::readdir(dir.get()))
      consider(entry->d_name);
  }
  if (state->matches.empty())
    return Error::NoMoreFiles;
  std::sort(state->matches.begin(), state->matches.end(),
            [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
  state_ = std::move(state);
  return next(out);
}

Error DirectorySearch::next(FileInfo& out) {
  if (!state_)
    return Error::InvalidHandle;
  if (state_->next >= state_->matches.size())
    return Error::NoMoreFiles;
  out = state_->matches[state_->next++];
  return Error::None;
}

void DirectorySearch::close() {
  state_.reset();
}

namespace {

// What a directory's entry is, from the kind the listing gave and, for a plain file, its link
// count: a directory or a host link costs no call of its own. False when the entry went meanwhile.
bool ClassifyEntry(int directory, const dirent& entry, DirectoryEntry& out) {
  if (entry.d_type == DT_DIR || entry.d_type == DT_LNK) {
    out.kind =
        entry.d_type == DT_DIR ? DirectoryEntry::Kind::Directory : DirectoryEntry::Kind::Other;
    return true;
  }
  struct stat info {};
  if (::fstatat(directory, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  if (S_ISREG(info.st_mode)) {
    out.kind = DirectoryEntry::Kind::File;
    out.nameCount = info.st_nlink;
  } else {
    out.kind =
        S_ISDIR(info.st_mode) ? DirectoryEntry::Kind::Directory : DirectoryEntry::Kind::Other;
  }
  return true;
}

}  // namespace

Error ListDirectory(std::string_view tarvoDirectory, std::vector<DirectoryEntry>& out) {
  out.clear();
  ResolvedPath resolved;
  detail::ResolveDetails details;
  if (const Error e = detail::Resolve(tarvoDirectory, false, resolved, &details); Failed(e))
    return e;
  const int descriptor =
      ::open(resolved.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0)
    return Error::PathNotFound;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(descriptor), ::closedir);
  if (!dir) {
    ::close(descriptor);
    return Error::PathNotFound;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    DirectoryEntry listed;
    if (!ListedName(entry->d_name, details.codePage, listed.name))
      continue;
    if (ClassifyEntry(::dirfd(dir.get()), *entry, listed))
      out.push_back(std::move(listed));
  }
  std::sort(out.begin(), out.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return Error::None;
}

}  // namespace platform
