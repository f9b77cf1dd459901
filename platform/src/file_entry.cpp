#include "platform/file_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "attributes_internal.h"
#include "directory_names.h"
#include "path_internal.h"
#include "platform/filesystem.h"

namespace platform {

std::uint32_t FileEntry::attributes() const {
  struct stat info {};
  info.st_mode = static_cast<mode_t>(hostMode_);
  return detail::ReadHostAttributes(hostPath_, info);
}

bool FileEntry::isLink() const {
  return S_ISLNK(hostMode_);
}

bool FileEntry::isDirectory() const {
  return S_ISDIR(hostMode_);
}

bool FileEntry::isReadOnly() const {
  return !S_ISLNK(hostMode_) && !S_ISDIR(hostMode_) && (hostMode_ & S_IWUSR) == 0;
}

namespace {

// An entry of its own (never a host link) that this thread found for the same path in this
// moment, with no name changed since: still what the path names.
bool TakeFoundEntry(const FoundPath* found, std::string_view tarvoPath, struct stat& info) {
  if (found == nullptr || found->name != FoundPath::Name::Taken ||
      !detail::IsCurrent(*found, tarvoPath)) {
    return false;
  }
  info = {};
  info.st_mode = static_cast<mode_t>(found->hostMode);
  info.st_dev = static_cast<dev_t>(found->hostDevice);
  info.st_ino = static_cast<ino_t>(found->hostInode);
  return true;
}

}  // namespace

Error LookAtEntry(std::string_view tarvoPath, FileEntry& out, const FoundPath* found) {
  ResolvedPath resolved;
  struct stat info {};
  if (TakeFoundEntry(found, tarvoPath, info)) {
    resolved = found->resolved;
  } else {
    detail::ResolveDetails details;
    if (const Error e =
            detail::Resolve(tarvoPath, false, resolved, &details, detail::LastLink::Itself);
        Failed(e)) {
      return e;
    }
    // The resolver has the entry's lstat when it found it on its way.
    info = details.lastInfo;
    if (!details.lastFound && (!details.exists || ::lstat(resolved.hostPath.c_str(), &info) != 0)) {
      return details.parentIsDirectory ? Error::FileNotFound
                                       : detail::NotFoundError(resolved.hostPath);
    }
  }
  out.hostMode_ = info.st_mode;
  out.hostDevice_ = info.st_dev;
  out.hostInode_ = info.st_ino;
  out.hostPath_ = std::move(resolved.hostPath);
  return Error::None;
}

Error DeleteFile(const FileEntry& entry) {
  const detail::ChangingNames changing;
  // Read-only is told by the mode, which keeps it as the stored attributes do: a delete reads
  // nothing more of the file than the look gave.
  if (entry.isDirectory() || entry.isReadOnly())
    return Error::AccessDenied;
  struct stat info {};
  info.st_dev = static_cast<dev_t>(entry.hostDevice_);
  info.st_ino = static_cast<ino_t>(entry.hostInode_);
  detail::ReleaseOwnSharesWhenEnding(info);
  if (const Error e = detail::CheckNotInUse(entry.hostPath_); Failed(e))
    return e;
  if (::unlink(entry.hostPath_.c_str()) != 0)
    return ErrorFromErrno(errno);
  return Error::None;
}

}  // namespace platform
