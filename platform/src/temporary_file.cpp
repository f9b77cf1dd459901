// Temporaries beside their targets, locked while their writer lives.
#include "platform/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "descriptor_link.h"
#include "directory_names.h"
#include "path_internal.h"
#include "platform/detail/unique_fd.h"

namespace platform {
namespace {

using detail::LinkDescriptor;
using detail::UniqueFd;

constexpr std::string_view kPrefix = ".tarvo-tmp-";

// Stable across programs and builds, unlike std::hash.
std::uint64_t NameHash(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// ".tarvo-tmp-<hash>-": what every temporary of `target` starts with.
std::string TargetPrefix(std::string_view target) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(NameHash(detail::HostNameOf(target))));
  return std::string(kPrefix) + hash + "-";
}

// This process's id, which names its temporaries: asked of the host once, and once more in a
// child that a fork made.
pid_t OwnProcessId() {
  static std::atomic<pid_t> known{0};
  static const bool forgottenInChildren =
      ::pthread_atfork(nullptr, nullptr, [] { known.store(0, std::memory_order_relaxed); }) == 0;
  pid_t pid = known.load(std::memory_order_relaxed);
  if (pid == 0 || !forgottenInChildren) {
    pid = ::getpid();
    known.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

std::string RandomPart() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

struct flock LockByte(short type) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = kTemporaryLockOffset;
  request.l_len = 1;
  return request;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A temporary nobody holds locked is stale. Holding its lock ourselves while we unlink it keeps a
// writer that has just made it (and not yet locked it) waiting; that writer then finds its file
// unlinked and makes another.
void RemoveIfStale(const std::filesystem::path& candidate) {
  const UniqueFd fd(
      ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid())
    return;
  struct stat held {};
  struct stat named {};
  auto lock = LockByte(F_RDLCK);
  if (::fstat(fd.get(), &held) == 0 && S_ISREG(held.st_mode) &&
      ::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0 && ::lstat(candidate.c_str(), &named) == 0 &&
      SameFile(held, named)) {
    ::unlink(candidate.c_str());
  }
}

Error CreateError(int errnum) {
  return errnum == ENOENT || errnum == ENOTDIR ? Error::PathNotFound : ErrorFromErrno(errnum);
}

// Holds the lock that tells the temporary's writer lives.
bool LockAsWriter(int fd) {
  auto lock = LockByte(F_WRLCK);
  int locked = -1;
  while ((locked = ::fcntl(fd, F_OFD_SETLKW, &lock)) != 0 && errno == EINTR) {
  }
  return locked == 0;
}

std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// A new name for a temporary of `target`, beside it.
std::string TemporaryName(std::string_view target) {
  const std::string_view folder = detail::HostFolderOf(target);
  std::string name(folder);
  if (!folder.empty() && !folder.ends_with('/'))
    name += '/';
  name += TargetPrefix(target);
  name += std::to_string(OwnProcessId());
  name += '-';
  name += RandomPart();
  return name;
}

}  // namespace

bool IsTemporaryName(std::string_view hostName) {
  return hostName.starts_with(kPrefix);
}

void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::filesystem::path directory = target.parent_path();
  const std::string prefix = TargetPrefix(target.native());
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir)
    return;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::string_view(entry->d_name).starts_with(prefix))
      RemoveIfStale(directory / entry->d_name);
  }
}

std::filesystem::path TemporaryFile::path() const {
  return std::filesystem::path(unnamed_ && fd_ >= 0 ? DescriptorPath(fd_) : path_);
}

TemporaryFile::~TemporaryFile() {
  discard();
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      placed_(other.placed_),
      unnamed_(other.unnamed_),
      locked_(other.locked_),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    placed_ = other.placed_;
    unnamed_ = other.unnamed_;
    locked_ = other.locked_;
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
  }
  return *this;
}

Error TemporaryFile::create(const std::filesystem::path& target, NewFileAccess access) {
  discard();
  RemoveStaleTemporaries(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(target.native());
    UniqueFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                       access == NewFileAccess::OwnerOnly ? 0600 : 0666));
    if (!fd.valid()) {
      if (errno == EEXIST)
        continue;
      return CreateError(errno);
    }
    const bool locked = LockAsWriter(fd.get());
    struct stat info {};
    if (!locked || ::fstat(fd.get(), &info) != 0) {
      const Error error = ErrorFromErrno(errno);
      fd.reset();
      ::unlink(name.c_str());
      return error;
    }
    if (info.st_nlink == 0)  // taken for stale before we held it
      continue;
    fd_ = fd.release();
    placed_ = false;
    unnamed_ = false;
    locked_ = true;
    path_ = std::move(name);
    target_ = target.native();
    return Error::None;
  }
  return Error::CannotMake;
}

Error TemporaryFile::createUnnamed(const std::filesystem::path& target, NewFileAccess access) {
  discard();
  const std::string folder(detail::HostFolderOf(target.native()));
  UniqueFd fd(::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC,
                     access == NewFileAccess::OwnerOnly ? 0600 : 0666));
  if (!fd.valid()) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
      return create(target, access);  // a file system without unnamed files
    return CreateError(errno);
  }
  // Nobody can open a file without a name: it is locked only when it is named beside its target.
  fd_ = fd.release();
  placed_ = false;
  unnamed_ = true;
  locked_ = false;
  path_.clear();
  target_ = target.native();
  return Error::None;
}

Error TemporaryFile::nameUnnamed() {
  // Named only to be renamed over its target at once, and not locked: another writer of the
  // target may take it for a dead writer's and remove it meanwhile, which the rename then finds,
  // and the file, still open, is named again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(target_);
    const int error = LinkDescriptor(fd_, name.c_str());
    if (error == EEXIST)
      continue;
    if (error != 0)
      return ErrorFromErrno(error);
    unnamed_ = false;
    path_ = std::move(name);
    return Error::None;
  }
  return Error::CannotMake;
}

Error TemporaryFile::write(std::string_view bytes) {
  if (fd_ < 0)
    return Error::InvalidHandle;
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR)
        continue;
      return ErrorFromErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return Error::None;
}

Error TemporaryFile::sync() {
  if (fd_ < 0)
    return Error::InvalidHandle;
  return ::fsync(fd_) == 0 ? Error::None : ErrorFromErrno(errno);
}

Error TemporaryFile::replaceTarget(TargetName targetName) {
  const detail::ChangingNames changing;
  if (fd_ < 0 || placed_)
    return Error::InvalidHandle;
  if (unnamed_) {
    // A free name takes the file at once; a taken one is replaced through a name of its own.
    if (targetName != TargetName::Taken) {
      const int error = LinkDescriptor(fd_, target_.c_str());
      if (error == 0) {
        placed_ = true;
        return Error::None;
      }
      if (error != EEXIST)
        return ErrorFromErrno(error);
    }
    return renameNamedOverTarget();
  }
  if (::rename(path_.c_str(), target_.c_str()) != 0)
    return ErrorFromErrno(errno);
  placed_ = true;
  return Error::None;
}

Error TemporaryFile::renameNamedOverTarget() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (const Error e = nameUnnamed(); Failed(e))
      return e;
    if (::rename(path_.c_str(), target_.c_str()) == 0) {
      placed_ = true;
      return Error::None;
    }
    if (errno != ENOENT)
      return ErrorFromErrno(errno);
    // Taken for a dead writer's temporary and removed, or the target's directory is gone, which
    // the next name finds.
    unnamed_ = true;
    path_.clear();
  }
  return Error::CannotMake;
}

Error TemporaryFile::publishIfAbsent() {
  const detail::ChangingNames changing;
  if (fd_ < 0 || placed_)
    return Error::InvalidHandle;
  // link() publishes the complete file under its name, or fails when another program was first.
  Error error = Error::None;
  if (const int failed = LinkDescriptor(fd_, target_.c_str()); failed != 0)
    error = failed == EEXIST ? Error::FileExists : ErrorFromErrno(failed);
  if (!unnamed_)
    ::unlink(path_.c_str());
  placed_ = true;
  return error;
}

int TemporaryFile::release() {
  if (fd_ >= 0 && !placed_) {
    if (!unnamed_)
      ::unlink(path_.c_str());
    placed_ = true;
  }
  if (fd_ >= 0 && locked_) {
    auto unlock = LockByte(F_UNLCK);
    ::fcntl(fd_, F_OFD_SETLK, &unlock);
  }
  return std::exchange(fd_, -1);
}

void TemporaryFile::discard() {
  if (fd_ < 0)
    return;
  if (!placed_ && !unnamed_)
    ::unlink(path_.c_str());
  detail::UniqueFd(std::exchange(fd_, -1)).reset();  // the lock that told the writer lives goes
}

}  // namespace platform
