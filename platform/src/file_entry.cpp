#include "platform/file_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "attributes_internal.h"
#include "directory_names.h"
#include "path_internal.h"
#include "platform/detail/unique_fd.h"
#include "platform/filesystem.h"

namespace platform {

std::uint32_t FileEntry::attributes() const {
  struct stat info {};
  info.st_mode = static_cast<mode_t>(hostMode_);
  return detail::ReadHostAttributes(std::filesystem::path(hostPath_), info);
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
bool TakeFoundEntry(const FoundPath* found, std::string_view tarvoPath, struct stat& info,
                    struct stat& parent) {
  if (found == nullptr || found->name != FoundPath::Name::Taken ||
      !detail::IsCurrent(*found, tarvoPath)) {
    return false;
  }
  info = {};
  info.st_mode = static_cast<mode_t>(found->hostMode);
  info.st_dev = static_cast<dev_t>(found->hostDevice);
  info.st_ino = static_cast<ino_t>(found->hostInode);
  parent = {};
  parent.st_dev = static_cast<dev_t>(found->parentDevice);
  parent.st_ino = static_cast<ino_t>(found->parentInode);
  return true;
}

enum class DirectoryState : std::uint8_t { Held, Unknown, Replaced };

// Opens the folder of `hostPath` in `fd` when it is still the directory `device` and `inode` name.
// Unknown when the look did not tell it or it cannot be opened; Replaced when the path leads to
// another one now.
DirectoryState OpenDirectoryOf(std::string_view hostPath, dev_t device, ino_t inode,
                               detail::UniqueFd& fd) {
  if (inode == 0)
    return DirectoryState::Unknown;
  const std::string directory(detail::HostFolderOf(hostPath));
  if (directory.empty())
    return DirectoryState::Unknown;
  detail::UniqueFd opened(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!opened.valid()) {
    // Gone, or a file by now; a directory that cannot be held is deleted in as before.
    return errno == ENOENT || errno == ENOTDIR ? DirectoryState::Replaced : DirectoryState::Unknown;
  }
  if (::fstat(opened.get(), &info) != 0)
    return DirectoryState::Unknown;
  if (info.st_dev != device || info.st_ino != inode)
    return DirectoryState::Replaced;
  fd = std::move(opened);
  return DirectoryState::Held;
}

// The directory the look found the entry in, held open in `held` (see OpenDirectoryOf).
DirectoryState HoldDirectoryOf(const std::string& hostPath, dev_t device, ino_t inode,
                               detail::HeldDirectory& held) {
  if (inode != 0 && held.fd.valid() && held.device == device && held.inode == inode)
    return DirectoryState::Held;
  detail::UniqueFd fd;
  const DirectoryState state = OpenDirectoryOf(hostPath, device, inode, fd);
  if (state == DirectoryState::Held) {
    held.fd = std::move(fd);
    held.device = device;
    held.inode = inode;
  }
  return state;
}

// Removes the name of a file nobody else holds open.
Error RemoveEntry(const std::string& hostPath, dev_t parentDevice, ino_t parentInode) {
  detail::HeldDirectory& held = detail::ThisThreadsHeldDirectory();
  switch (HoldDirectoryOf(hostPath, parentDevice, parentInode, held)) {
    case DirectoryState::Replaced:
      return Error::FileNotFound;  // the entry is no longer where the look found it
    case DirectoryState::Unknown:
      if (const Error e = detail::CheckNotInUse(hostPath); Failed(e))
        return e;
      return ::unlink(hostPath.c_str()) == 0 ? Error::None : ErrorFromErrno(errno);
    case DirectoryState::Held:
      break;
  }
  const char* name = detail::HostNameOf(hostPath).data();  // ends where the path ends
  if (const Error e = detail::CheckNotInUse(held.fd.get(), name); Failed(e))
    return e;
  return ::unlinkat(held.fd.get(), name, 0) == 0 ? Error::None : ErrorFromErrno(errno);
}

// The directory this thread last prepared a removal in, shared with the removals that hold it.
struct RemovalDirectory {
  std::shared_ptr<const detail::UniqueFd> fd;
  dev_t device = 0;
  ino_t inode = 0;
};

// The directory `device` and `inode` name, as the folder of `hostPath` leads to it now; none when
// another directory has taken its place or it cannot be held.
std::shared_ptr<const detail::UniqueFd> HoldRemovalDirectory(std::string_view hostPath,
                                                             dev_t device, ino_t inode) {
  thread_local RemovalDirectory last;
  if (last.fd && last.device == device && last.inode == inode)
    return last.fd;
  detail::UniqueFd fd;
  if (OpenDirectoryOf(hostPath, device, inode, fd) != DirectoryState::Held)
    return nullptr;
  last.fd = std::make_shared<const detail::UniqueFd>(std::move(fd));
  last.device = device;
  last.inode = inode;
  return last.fd;
}

}  // namespace

namespace detail {

HeldDirectory& ThisThreadsHeldDirectory() {
  thread_local HeldDirectory held;
  return held;
}

}  // namespace detail

Error LookAtEntry(std::string_view tarvoPath, FileEntry& out, const FoundPath* found) {
  struct stat info {};
  struct stat parent {};
  if (TakeFoundEntry(found, tarvoPath, info, parent)) {
    out.hostPath_ = found->resolved.hostPath.native();
  } else {
    ResolvedPath resolved;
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
    if (details.parentIsDirectory)
      parent = details.parentInfo;
    out.hostPath_ = resolved.hostPath.native();
  }
  out.hostMode_ = info.st_mode;
  out.hostDevice_ = info.st_dev;
  out.hostInode_ = info.st_ino;
  out.parentDevice_ = parent.st_dev;
  out.parentInode_ = parent.st_ino;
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
  return RemoveEntry(entry.hostPath_, static_cast<dev_t>(entry.parentDevice_),
                     static_cast<ino_t>(entry.parentInode_));
}

bool PrepareRemoval(const FileEntry& entry, FileRemoval& out) {
  if (!S_ISREG(entry.hostMode_) || entry.isReadOnly() || entry.parentInode_ == 0)
    return false;
  std::shared_ptr<const detail::UniqueFd> directory =
      HoldRemovalDirectory(entry.hostPath_, static_cast<dev_t>(entry.parentDevice_),
                           static_cast<ino_t>(entry.parentInode_));
  if (!directory)
    return false;
  out.directory_ = std::move(directory);
  out.name_ = detail::HostNameOf(entry.hostPath_);
  out.device_ = entry.hostDevice_;
  out.inode_ = entry.hostInode_;
  return true;
}

Error OpenForRemoval(const FileRemoval& removal, HeldForRemoval& held) {
  held.file_.reset();
  if (!removal.directory_)
    return Error::FileNotFound;
  detail::UniqueFd file(::openat(removal.directory_->get(), removal.name_.c_str(),
                                 O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!file.valid())
    return errno == ENOENT || errno == ELOOP ? Error::FileNotFound : ErrorFromErrno(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0)
    return ErrorFromErrno(errno);
  if (info.st_dev != static_cast<dev_t>(removal.device_) ||
      info.st_ino != static_cast<ino_t>(removal.inode_)) {
    return Error::FileNotFound;  // the file looked at is no longer the one the name leads to
  }
  if ((info.st_mode & S_IWUSR) == 0)
    return Error::AccessDenied;
  if (const Error e = detail::CheckOpenFileNotInUse(file.get()); Failed(e))
    return e;
  held.file_ = std::move(file);
  return Error::None;
}

Error RemoveHeld(const FileRemoval& removal, const HeldForRemoval& held) {
  if (!removal.directory_ || !held.file_.valid())
    return Error::FileNotFound;
  // Another program may have begun to use it while the removals before it went.
  if (const Error e = detail::CheckOpenFileNotInUse(held.file_.get()); Failed(e))
    return e;
  return ::unlinkat(removal.directory_->get(), removal.name_.c_str(), 0) == 0
             ? Error::None
             : ErrorFromErrno(errno);
}

}  // namespace platform
