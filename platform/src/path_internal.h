// Private to the platform: the resolver's options and the error helpers the file operations share.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/detail/unique_fd.h"
#include "platform/machine.h"
#include "platform/path.h"

namespace platform::detail {

// The folder part of a host path ("/" for a name in the root, "" for a bare name) and its last
// name.
inline std::string_view HostFolderOf(std::string_view hostPath) {
  const auto slash = hostPath.rfind('/');
  return slash == hostPath.npos ? std::string_view() : hostPath.substr(0, slash == 0 ? 1 : slash);
}
inline std::string_view HostNameOf(std::string_view hostPath) {
  const auto slash = hostPath.rfind('/');
  return slash == hostPath.npos ? hostPath : hostPath.substr(slash + 1);
}

struct ResolveDetails {
  std::string givenName;  // the last component as the caller spelled it
  bool exists = false;    // the whole path exists on the host
  std::uint16_t codePage = 850;
  const MachineConfig* machine = nullptr;  // the machine it was looked up in
  const DriveConfig* drive = nullptr;      // of that machine
  // The host's lstat of the last component, taken while it was looked up (a drive root has none).
  // Whoever needs its stat or lstat next uses it rather than asking the host again.
  bool lastFound = false;
  bool lastIsLink = false;
  struct stat lastInfo {};
  // The component before the last was found, a directory and no link; its stat.
  bool parentIsDirectory = false;
  struct stat parentInfo {};
  bool linkOnTheWay = false;  // some name of the path is a host link
  // The whole path names a directory an earlier path went through, known from the names kept
  // (no host link on the way): its kind is certain, its dates are not.
  bool knownDirectory = false;
};

// The directory this thread deleted in last, held open: the files of one directory go one after
// the other, and a name looked at or removed relative to it is not looked up through every level
// of its path again. Its identity is the one a look found it by: it stands for a path only while
// the path's directory is that one.
struct HeldDirectory {
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
};
HeldDirectory& ThisThreadsHeldDirectory();

// What a host link as the last component stands for: what it points to (which must then lie
// inside the machine, as every link on the way must), or the link itself, for the operations that
// never follow one (searches, deletes, renames).
enum class LastLink { Follow, Itself };

// ResolvePath with "*" and "?" allowed in the last component (search patterns).
Error Resolve(std::string_view tarvoPath, bool allowWildcards, ResolvedPath& out,
              ResolveDetails* details = nullptr, LastLink lastLink = LastLink::Follow);

// Whether `found` stands for a look-up of `tarvoPath` made now (see FoundPath).
bool IsCurrent(const FoundPath& found, std::string_view tarvoPath);

// A missing host path: FileNotFound when its directory exists, else PathNotFound.
Error NotFoundError(const std::filesystem::path& hostPath);
// errno of an operation on `hostPath`, with ENOENT told apart as above.
Error ErrorForPath(int errnum, const std::filesystem::path& hostPath);

}  // namespace platform::detail
