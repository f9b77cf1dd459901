#include "ini_storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/temporary_file.h"

namespace platform::ini {
namespace {

Error LastError() {
  return ErrorFromErrno(errno);
}

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.present = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modifiedSeconds = st.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
  stamp.changedSeconds = st.st_ctim.tv_sec;
  stamp.changedNanoseconds = st.st_ctim.tv_nsec;
  stamp.mode = st.st_mode;
  return stamp;
}

bool SameFile(const FileStamp& a, const FileStamp& b) {
  return a.present && b.present && a.device == b.device && a.inode == b.inode;
}

// A missing directory on the way is "path not found"; a missing file itself is "file not found".
Error OpenError(const std::filesystem::path& path) {
  const int saved = errno;
  if (saved == ENOENT) {
    struct stat st {};
    if (::stat(path.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return Error::PathNotFound;
    }
  }
  return ErrorFromErrno(saved);
}

// The file attributes are kept in user extended attributes; a replacement must keep them.
Error CopyUserAttributes(int from, int to) {
  const ssize_t listSize = ::flistxattr(from, nullptr, 0);
  if (listSize <= 0) {  // none (the usual case), or none to be had here
    return listSize == 0 || errno == ENOTSUP ? Error::None : LastError();
  }
  std::vector<char> names(static_cast<std::size_t>(listSize));
  const ssize_t got = ::flistxattr(from, names.data(), names.size());
  if (got < 0) {
    return LastError();
  }
  std::string_view rest(names.data(), static_cast<std::size_t>(got));
  while (!rest.empty()) {
    const std::string name(rest.substr(0, rest.find('\0')));
    rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    if (name.rfind("user.", 0) != 0) {
      continue;
    }
    const ssize_t valueSize = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (valueSize < 0) {
      return LastError();
    }
    std::vector<char> value(static_cast<std::size_t>(valueSize));
    const ssize_t copied = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (copied < 0 || ::fsetxattr(to, name.c_str(), value.data(), copied, 0) != 0) {
      return LastError();
    }
  }
  return Error::None;
}

// Fills the new temporary `temp` with `contents`, flushed to disk. A replacement (`model`, the
// open file it replaces, not -1) takes over that file's user attributes and its mode.
Error WriteTemporary(std::string_view contents, int model, TemporaryFile& temp) {
  Error error = Error::None;
  struct stat old {};
  if (model >= 0) {
    error = ::fstat(model, &old) == 0 ? CopyUserAttributes(model, temp.descriptor()) : LastError();
  }
  if (!Failed(error)) {
    error = temp.write(contents);
  }
  // The mode comes last: attributes cannot be set on a file that is already read-only.
  if (!Failed(error) && model >= 0 && ::fchmod(temp.descriptor(), old.st_mode & 07777) != 0) {
    error = LastError();
  }
  if (!Failed(error)) {
    error = temp.sync();
  }
  if (Failed(error)) {
    temp.discard();
  }
  return error;
}

Error SyncDirectory(const std::filesystem::path& directory) {
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    return LastError();
  }
  return ::fsync(dir.get()) == 0 ? Error::None : LastError();
}

}  // namespace

bool FileStamp::sameVersion(const FileStamp& other) const {
  if (!present || !other.present) {
    return present == other.present;
  }
  return device == other.device && inode == other.inode && size == other.size &&
         modifiedSeconds == other.modifiedSeconds &&
         modifiedNanoseconds == other.modifiedNanoseconds &&
         changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
}

Error StampOfPath(const std::filesystem::path& path, FileStamp& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    out = FileStamp{};
    return errno == ENOENT ? Error::None : LastError();
  }
  out = StampOf(st);
  return Error::None;
}

Error StampOfFd(int fd, FileStamp& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return LastError();
  }
  out = StampOf(st);
  return Error::None;
}

Error ReadAll(int fd, std::string& bytes) {
  bytes.clear();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[64 * 1024];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return LastError();
    }
    if (got == 0) {
      return Error::None;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

Error ReadProfileFile(const std::filesystem::path& path, UniqueFd& fd, FileStamp& stamp,
                      std::string& bytes) {
  UniqueFd opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!opened.valid()) {
    return OpenError(path);
  }
  // Stamp first: a change made while we read shows as a new stamp at the next look.
  Error error = StampOfFd(opened.get(), stamp);
  if (!Failed(error) && !S_ISREG(stamp.mode)) {
    error = Error::AccessDenied;
  }
  if (!Failed(error)) {
    error = ReadAll(opened.get(), bytes);
  }
  if (!Failed(error)) {
    fd = std::move(opened);
  }
  return error;
}

Error CreateProfileFileIfAbsent(const std::filesystem::path& path, std::string_view contents,
                                NewFileAccess access) {
  TemporaryFile temp;
  Error error = temp.create(path, access);
  if (!Failed(error)) {
    error = WriteTemporary(contents, -1, temp);
  }
  if (Failed(error)) {
    return error;
  }
  error = temp.publishIfAbsent();
  if (error == Error::FileExists) {
    return Error::None;  // another program was first
  }
  if (!Failed(error)) {
    error = SyncDirectory(path.parent_path());
  }
  return error;
}

Error LockProfileFile(const std::filesystem::path& path, std::string_view emptyContents,
                      NewFileAccess access, UniqueFd& locked) {
  for (;;) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
      if (errno != ENOENT) {
        return OpenError(path);
      }
      if (Error error = CreateProfileFileIfAbsent(path, emptyContents, access); Failed(error)) {
        return error;
      }
      continue;
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        return LastError();
      }
    }
    FileStamp held;
    FileStamp current;
    if (Error error = StampOfFd(fd.get(), held); Failed(error)) {
      return error;
    }
    if (Error error = StampOfPath(path, current); Failed(error)) {
      return error;
    }
    if (SameFile(held, current)) {
      locked = std::move(fd);
      return Error::None;
    }
    // Replaced while we waited: lock its successor instead.
  }
}

Error ReplaceProfileFile(const std::filesystem::path& path, int locked, std::string_view contents,
                         UniqueFd& newFile, FileStamp& stamp) {
  // Its owner's alone until it takes the mode of the file it replaces. Unnamed until it is put in
  // place: a writer killed before then leaves nothing behind, and no directory is searched for
  // what killed writers left at every commit (an open of the profile does that).
  TemporaryFile temp;
  Error error = temp.createUnnamed(path, NewFileAccess::OwnerOnly);
  if (!Failed(error)) {
    error = WriteTemporary(contents, locked, temp);
  }
  if (Failed(error)) {
    return error;
  }
  error = temp.replaceTarget();
  if (Failed(error)) {
    return error;
  }
  UniqueFd fd(temp.release());
  // Renamed: the change is made. The directory sync makes it durable; the stamp is taken after
  // the rename, which touches the file's change time.
  error = SyncDirectory(path.parent_path());
  if (Error stampError = StampOfFd(fd.get(), stamp); !Failed(error)) {
    error = stampError;
  }
  newFile = std::move(fd);
  return error;
}

}  // namespace platform::ini
