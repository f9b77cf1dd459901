// Files by Tarvo path, with sharing modes that hold between processes.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "attributes_internal.h"
#include "descriptor_link.h"
#include "directory_names.h"
#include "path_internal.h"
#include "platform/detail/unique_fd.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "platform/temporary_file.h"
#include "process_internal.h"

namespace platform {
namespace {

using detail::UniqueFd;

// In this order the bytes an open holds, and those it looks for in others, lie side by side for
// the usual opens (reading or writing while denying writes, reading while denying nothing), so
// that one lock call covers each set.
enum class ShareByte : std::int64_t { Reading = 0, DenyingWrite = 1, Writing = 2, DenyingRead = 3 };
constexpr std::int64_t kShareByteCount = 4;

bool Reads(Access access) {
  return access != Access::Write;
}
bool Writes(Access access) {
  return access != Access::Read;
}
bool DeniesRead(Share share) {
  return share == Share::DenyRead || share == Share::DenyAll;
}
bool DeniesWrite(Share share) {
  return share == Share::DenyWrite || share == Share::DenyAll;
}

struct flock LockRequest(short type, std::int64_t offset, std::int64_t length) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = kShareLockBase + offset;
  request.l_len = length;
  request.l_pid = 0;
  return request;
}

// True when another open file description holds a lock on the byte.
bool HeldByOthers(int fd, std::int64_t offset, std::int64_t length = 1) {
  auto request = LockRequest(F_WRLCK, offset, length);
  if (::fcntl(fd, F_OFD_GETLK, &request) != 0)
    return false;
  return request.l_type != F_UNLCK;
}

// How taking locks on `length` bytes from `offset` went.
enum class Taken : std::uint8_t { Yes, HeldByOthers, Failed };

// Locks of `type` on `length` bytes from `offset`: shared ones, which only an exclusive one of
// another open refuses, or exclusive ones, which any lock of another open refuses.
Taken Take(int fd, short type, std::int64_t offset, std::int64_t length) {
  auto request = LockRequest(type, offset, length);
  if (::fcntl(fd, F_OFD_SETLK, &request) == 0)
    return Taken::Yes;
  return errno == EAGAIN || errno == EACCES ? Taken::HeldByOthers : Taken::Failed;
}

// Calls `visit(offset, length)` for each run of neighbouring bytes in `bytes` (bit n: byte n),
// so that one lock call covers a run; stops at the first false.
template <typename Visit>
bool ForEachRun(unsigned bytes, Visit visit) {
  for (std::int64_t at = 0; at < kShareByteCount;) {
    if ((bytes & (1u << at)) == 0) {
      ++at;
      continue;
    }
    std::int64_t end = at;
    while (end < kShareByteCount && (bytes & (1u << end)) != 0)
      ++end;
    if (!visit(at, end - at))
      return false;
    at = end;
  }
  return true;
}

void ReleaseAll(int fd) {
  auto request = LockRequest(F_UNLCK, 0, kShareByteCount);
  ::fcntl(fd, F_OFD_SETLK, &request);
}

// The bytes an open holds (bit n: byte n), and those that contradict it when another open holds
// them.
struct ShareBytes {
  unsigned mine = 0;
  unsigned contradicting = 0;
};

ShareBytes BytesOf(Access access, Share share) {
  struct Need {
    bool wanted;
    ShareByte mine;
    ShareByte contradicting;
  };
  const Need needs[] = {
      {Reads(access), ShareByte::Reading, ShareByte::DenyingRead},
      {Writes(access), ShareByte::Writing, ShareByte::DenyingWrite},
      {DeniesRead(share), ShareByte::DenyingRead, ShareByte::Reading},
      {DeniesWrite(share), ShareByte::DenyingWrite, ShareByte::Writing},
  };
  ShareBytes bytes;
  for (const auto& need : needs) {
    if (need.wanted) {
      bytes.mine |= 1u << static_cast<unsigned>(need.mine);
      bytes.contradicting |= 1u << static_cast<unsigned>(need.contradicting);
    }
  }
  return bytes;
}

// An open whose own bytes are the very ones that contradict it (writing while denying writes,
// reading and writing while denying all) conflicts with every other holder of them, and every
// other open that would hold one of them conflicts with it: it holds them exclusively. One call
// then both takes them and finds any other holder, and a descriptor open for writing alone can
// hold them.
bool HoldsExclusively(Access access, Share share) {
  const ShareBytes bytes = BytesOf(access, share);
  return Writes(access) && bytes.mine == bytes.contradicting;
}

// Takes this open's locks and looks for contradicting ones of others, which an exclusive lock
// does in the same call; shared locks are taken first and looked past afterwards, so of two opens
// that race neither can miss the other: at worst both see a conflict, and they try again after a
// short random pause.
Error AcquireShare(int fd, Access access, Share share) {
  const ShareBytes bytes = BytesOf(access, share);
  const short type = HoldsExclusively(access, share) ? F_WRLCK : F_RDLCK;
  thread_local std::minstd_rand jitter(static_cast<unsigned>(::getpid()));
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Taken taken = Taken::Yes;
    int failure = 0;
    ForEachRun(bytes.mine, [&](std::int64_t at, std::int64_t n) {
      taken = Take(fd, type, at, n);
      failure = errno;
      return taken == Taken::Yes;
    });
    if (taken == Taken::Failed) {
      ReleaseAll(fd);
      return ErrorFromErrno(failure);
    }
    const bool free =
        taken == Taken::Yes &&
        (type == F_WRLCK || ForEachRun(bytes.contradicting, [fd](std::int64_t at, std::int64_t n) {
           return !HeldByOthers(fd, at, n);
         }));
    if (free)
      return Error::None;
    ReleaseAll(fd);
    std::this_thread::sleep_for(std::chrono::microseconds(200 + jitter() % 800));
  }
  return Error::SharingViolation;
}

int OpenFlags(Access access) {
  switch (access) {
    case Access::Read:
      return O_RDONLY;
    case Access::Write:
      return O_WRONLY;
    case Access::ReadWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

// How the host file was come by.
enum class Made : std::uint8_t {
  Existing,   // it was there
  Created,    // this call made it under its name
  Anonymous,  // this call made it without a name: it is to be linked once its locks are held
};

// Opens the host file. A missing file that is opened for writing is made without a name first,
// so that no other program can open it before this open holds its sharing locks: such a program
// would find an empty file that it takes for one that has been there all along.
int OpenHost(const std::filesystem::path& host, int flags, Disposition disposition,
             NewFileAccess newFile, Made& made) {
  made = Made::Existing;
  flags |= O_CLOEXEC | O_NOCTTY;
  if (disposition == Disposition::OpenExisting)
    return ::open(host.c_str(), flags);
  const mode_t mode = newFile == NewFileAccess::OwnerOnly ? 0600 : 0666;
  if ((flags & O_ACCMODE) != O_RDONLY && ::access(host.c_str(), F_OK) != 0 && errno == ENOENT) {
    const int fd = ::open(host.parent_path().c_str(), (flags & ~O_NOCTTY) | O_TMPFILE, mode);
    if (fd >= 0) {
      made = Made::Anonymous;
      return fd;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return fd;  // the folder's own failure, which the named creation would meet as well
  }
  for (;;) {
    const int fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST || disposition == Disposition::CreateNew) {
      made = fd >= 0 ? Made::Created : Made::Existing;
      return fd;
    }
    const int existing = ::open(host.c_str(), flags);
    if (existing >= 0 || errno != ENOENT)
      return existing;  // else it vanished meanwhile
  }
}

// This process's own opens, by the descriptor that holds each one's sharing locks. Never
// destroyed: the exit list may run while static objects are torn down.
struct OwnOpens {
  std::mutex mutex;
  std::vector<int> lockFds;  // a list that keeps its room: an open allocates nothing here
};

OwnOpens& Own() {
  static auto* own = new OwnOpens;
  return *own;
}

// Which file each one is is asked only by the exit list, which needs it seldom.
void RememberOwnOpen(int lockFd) {
  std::lock_guard lock(Own().mutex);
  Own().lockFds.push_back(lockFd);
}

// Closing the descriptors lets go of the open's sharing locks: they belong to its open file
// description, which ends with them. That is done under the same lock as the entry goes: a kill's
// exit list that releases this process's shares before a delete must never find one that is still
// held but no longer listed. The result is that of closing `fd`.
int CloseOwnOpen(int fd, int lockFd) {
  std::lock_guard lock(Own().mutex);
  auto& lockFds = Own().lockFds;
  if (const auto it = std::find(lockFds.begin(), lockFds.end(), lockFd >= 0 ? lockFd : fd);
      it != lockFds.end()) {
    *it = lockFds.back();
    lockFds.pop_back();
  }
  UniqueFd(lockFd).reset();
  return UniqueFd(fd).close();
}

Error WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const auto n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return ErrorFromErrno(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return Error::None;
}

}  // namespace

namespace detail {

Error CheckNotInUse(const std::filesystem::path& hostPath) {
  return CheckNotInUse(AT_FDCWD, hostPath.c_str());
}

bool OpenForWritingOrDenyingReads(int fd) {
  return HeldByOthers(fd, static_cast<std::int64_t>(ShareByte::Writing), 2);
}

Error CheckNotInUse(int directoryFd, const char* name) {
  const UniqueFd fd(
      ::openat(directoryFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid())
    return Error::None;  // nothing to look at (or a link, which nobody holds open)
  return CheckOpenFileNotInUse(fd.get());
}

Error CheckOpenFileNotInUse(int fd) {
  return HeldByOthers(fd, 0, kShareByteCount) ? Error::SharingViolation : Error::None;
}

void ReleaseOwnSharesWhenEnding(const struct stat& info) {
  if (!OnEndingThread())
    return;
  // Under the lock no open of ours can close its descriptor, which another thread may still use.
  std::lock_guard lock(Own().mutex);
  for (const int lockFd : Own().lockFds) {
    struct stat held {};
    if (::fstat(lockFd, &held) == 0 && held.st_dev == info.st_dev && held.st_ino == info.st_ino)
      ReleaseAll(lockFd);
  }
}

}  // namespace detail

File::~File() {
  BestEffort(close());
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lockFd_(std::exchange(other.lockFd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    BestEffort(close());
    fd_ = std::exchange(other.fd_, -1);
    lockFd_ = std::exchange(other.lockFd_, -1);
  }
  return *this;
}

Error File::open(std::string_view tarvoPath, Access access, Share share, Disposition disposition,
                 NewFileAccess newFile) {
  BestEffort(close());
  ResolvedPath resolved;
  if (const Error e = ResolvePath(tarvoPath, resolved); Failed(e))
    return e;
  return open(resolved, access, share, disposition, newFile);
}

Error File::open(const ResolvedPath& resolved, Access access, Share share, Disposition disposition,
                 NewFileAccess newFile) {
  struct stat info {};
  const bool exists = ::stat(resolved.hostPath.c_str(), &info) == 0;
  return open(resolved, exists ? &info : nullptr, access, share, disposition, newFile);
}

Error File::open(const ResolvedPath& resolved, const struct stat* existing, Access access,
                 Share share, Disposition disposition, NewFileAccess newFile) {
  BestEffort(close());
  const detail::OpeningFile opening;
  const detail::ChangingNames changing(existing == nullptr &&
                                       disposition != Disposition::OpenExisting);
  const auto& host = resolved.hostPath;

  if (existing != nullptr) {
    if (S_ISDIR(existing->st_mode))
      return Error::AccessDenied;
    if (disposition == Disposition::CreateNew)
      return Error::FileExists;
  }

  Made made = Made::Existing;
  UniqueFd fd(OpenHost(host, OpenFlags(access), disposition, newFile, made));
  if (!fd.valid())
    return detail::ErrorForPath(errno, host);
  // Checked here as well as by the open, which a privileged user passes. Read-only as the mode
  // keeps it: every change of the attribute made here changes the mode too, and a mode another
  // program changed since is taken as it stands; the stored bits need not be read.
  if (existing != nullptr && made == Made::Existing && Writes(access) &&
      (existing->st_mode & S_IWUSR) == 0) {
    return Error::AccessDenied;
  }
  UniqueFd readable;
  if (access == Access::Write && !HoldsExclusively(access, share)) {
    // A write-only descriptor cannot hold shared locks: a second, readable one of the same file.
    readable.reset(
        ::open(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), O_RDONLY | O_CLOEXEC));
    if (!readable.valid()) {
      const Error e = ErrorFromErrno(errno);
      fd.reset();
      if (made == Made::Created)
        ::unlink(host.c_str());
      return e;
    }
  }
  const int lockFd = readable.valid() ? readable.get() : fd.get();
  fd_ = fd.release();
  lockFd_ = readable.release();

  Error e = AcquireShare(lockFd, access, share);
  if (!Failed(e) && made == Made::Anonymous) {
    if (const int linkError = detail::LinkDescriptor(fd_, host.c_str()); linkError == EEXIST) {
      // Another program made the file meanwhile: open that one, as if it had been there.
      BestEffort(close());
      return open(resolved, access, share, disposition, newFile);
    } else if (linkError != 0) {
      e = detail::ErrorForPath(linkError, host);
    } else {
      made = Made::Created;
    }
  }
  const bool created = made == Made::Created;
  if (!Failed(e) && disposition == Disposition::CreateOrTruncate && !created &&
      ::ftruncate(fd_, 0) != 0) {
    e = ErrorFromErrno(errno);
  }
  if (!Failed(e) && created)
    e = detail::WriteHostAttributes(host, attr::kArchived);
  if (Failed(e)) {
    BestEffort(close());
    // A sharing conflict on the file this open made means another program has opened it since
    // and may have written to it: it is that program's file now, not ours to take away.
    if (created && e != Error::SharingViolation)
      ::unlink(host.c_str());
    return e;
  }
  RememberOwnOpen(lockFd);
  return e;
}

Error File::close() {
  if (fd_ < 0)
    return Error::None;
  if (CloseOwnOpen(std::exchange(fd_, -1), std::exchange(lockFd_, -1)) != 0 && errno != EINTR)
    return ErrorFromErrno(errno);
  return Error::None;
}

Error File::read(std::span<std::byte> buffer, std::size_t& done) {
  done = 0;
  if (fd_ < 0)
    return Error::InvalidHandle;
  while (done < buffer.size()) {
    const auto n = ::read(fd_, buffer.data() + done, buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno == EBADF ? Error::AccessDenied : ErrorFromErrno(errno);
    }
    if (n == 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  return Error::None;
}

Error File::read(std::span<char> buffer, std::size_t& done) {
  return read(std::as_writable_bytes(buffer), done);
}

Error File::write(std::span<const std::byte> data) {
  if (fd_ < 0)
    return Error::InvalidHandle;
  const Error e = WriteAll(fd_, reinterpret_cast<const char*>(data.data()), data.size());
  return e == Error::InvalidHandle ? Error::AccessDenied : e;
}

Error File::write(std::string_view data) {
  return write(std::as_bytes(std::span(data)));
}

Error File::seek(std::int64_t offset, SeekFrom from, std::uint64_t* newPosition) {
  if (fd_ < 0)
    return Error::InvalidHandle;
  const int whence = from == SeekFrom::Begin     ? SEEK_SET
                     : from == SeekFrom::Current ? SEEK_CUR
                                                 : SEEK_END;
  const off_t position = ::lseek(fd_, offset, whence);
  if (position < 0)
    return Error::InvalidParameter;
  if (newPosition != nullptr)
    *newPosition = static_cast<std::uint64_t>(position);
  return Error::None;
}

Error File::size(std::uint64_t& out) const {
  if (fd_ < 0)
    return Error::InvalidHandle;
  struct stat info {};
  if (::fstat(fd_, &info) != 0)
    return ErrorFromErrno(errno);
  out = static_cast<std::uint64_t>(info.st_size);
  return Error::None;
}

Error File::setSize(std::uint64_t size) {
  if (fd_ < 0)
    return Error::InvalidHandle;
  if (size > static_cast<std::uint64_t>(kShareLockBase))
    return Error::InvalidParameter;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    return errno == EBADF || errno == EINVAL ? Error::AccessDenied : ErrorFromErrno(errno);
  }
  return Error::None;
}

Error File::flush() {
  if (fd_ < 0)
    return Error::InvalidHandle;
  return ::fsync(fd_) == 0 ? Error::None : ErrorFromErrno(errno);
}

Error File::lastWrite(FileDate& date, FileTime& time) const {
  if (fd_ < 0)
    return Error::InvalidHandle;
  struct stat info {};
  if (::fstat(fd_, &info) != 0)
    return ErrorFromErrno(errno);
  detail::SplitTime(info.st_mtime, date, time);
  return Error::None;
}

Error File::setLastWrite(const FileDate& date, const FileTime& time) {
  if (fd_ < 0)
    return Error::InvalidHandle;
  std::time_t when = 0;
  if (!detail::JoinTime(date, time, when))
    return Error::InvalidParameter;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  return ::futimens(fd_, times) == 0 ? Error::None : ErrorFromErrno(errno);
}

Error ReadWholeFile(std::string_view tarvoPath, std::string& out, Share share) {
  File file;
  if (const Error e = file.open(tarvoPath, Access::Read, share); Failed(e))
    return e;
  std::string contents;
  char chunk[65536];
  for (;;) {
    std::size_t done = 0;
    if (const Error e = file.read(std::span<char>(chunk), done); Failed(e))
      return e;
    if (done == 0)
      break;
    contents.append(chunk, done);
  }
  out = std::move(contents);
  return Error::None;
}

Error ReplaceFileAtomically(std::string_view tarvoPath, std::string_view contents) {
  const detail::ChangingNames changing;
  ResolvedPath resolved;
  if (const Error e = ResolvePath(tarvoPath, resolved); Failed(e))
    return e;
  const auto& host = resolved.hostPath;

  // Held open for writing while the new file goes in: refused while another program denies
  // writes, and read-only files are refused the same way as any write.
  File guard;
  struct stat old {};
  const bool existed = ::stat(host.c_str(), &old) == 0;
  if (existed) {
    if (const Error e = guard.open(tarvoPath, Access::Write, Share::DenyNone); Failed(e))
      return e;
  }

  const auto directory = host.parent_path();
  TemporaryFile temp;
  if (const Error e = temp.create(host, NewFileAccess::ByUmask); Failed(e))
    return e;
  Error e = temp.write(contents);
  if (!Failed(e) && existed && ::fchmod(temp.descriptor(), old.st_mode & 07777) != 0)
    e = ErrorFromErrno(errno);
  if (!Failed(e))
    e = temp.sync();
  if (!Failed(e)) {
    const std::uint32_t attributes =
        existed ? detail::ReadHostAttributes(host, old) : attr::kArchived;
    e = detail::WriteHostAttributes(temp.path(), attributes & ~attr::kDirectory);
  }
  if (!Failed(e))
    e = temp.replaceTarget();
  if (Failed(e))
    return e;
  temp.discard();
  // The rename itself must reach the disk too.
  if (const UniqueFd dirFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      dirFd.valid())
    ::fsync(dirFd.get());
  return Error::None;
}

}  // namespace platform
