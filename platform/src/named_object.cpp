#include "named_object.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/detail/unique_fd.h"
#include "platform/machine.h"

namespace platform::detail {

namespace {

constexpr std::size_t kMaxObjectName = 255;

Error LockByte(int fd, short type, off_t byte, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
      return Error::None;
    if (errno != EINTR)
      return ErrorFromErrno(errno);
  }
}

socklen_t FillAddress(const std::string& address, sockaddr_un& out) {
  std::size_t length = std::min(address.size(), sizeof out.sun_path);
  out.sun_family = AF_UNIX;
  std::memcpy(out.sun_path, address.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
}

}  // namespace

std::uint64_t HashBytes(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex64(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

Error CanonicalName(std::string_view name, std::string_view prefix, std::string& out) {
  if (name.size() > kMaxObjectName || name.size() <= prefix.size())
    return Error::InvalidName;
  out.assign(name);
  for (char& c : out) {
    if (c == '/')
      c = '\\';
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (c == '\0')
      return Error::InvalidName;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char p = prefix[i];
    if (p >= 'a' && p <= 'z')
      p = static_cast<char>(p - 'a' + 'A');
    if (out[i] != p)
      return Error::InvalidName;
  }
  return Error::None;
}

uid_t EffectiveUser() {
  // Nothing in the system changes the user of a running process.
  static const uid_t user = ::geteuid();
  return user;
}

Error CurrentMachineKey(MachineKey& out) {
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr)
    return !Failed(MachineError()) ? Error::PathNotFound : MachineError();
  // Every post and every named object asks for the key: the tag of the last root is kept. Never
  // destroyed, as objects with static lifetime may still post while the statics are torn down.
  struct LastKey {
    std::mutex mutex;
    std::string root;
    std::string tag;
  };
  static auto* const last = new LastKey;
  out.root = machine->root;
  std::lock_guard lock(last->mutex);
  if (last->tag.empty() || last->root != out.root.native()) {
    last->root = out.root.native();
    last->tag = std::to_string(EffectiveUser()) + "." + Hex64(HashBytes(out.root.string()));
  }
  out.tag = last->tag;
  return Error::None;
}

namespace {

// Made 0700 from the start; one that exists must be a real folder of this user, since another
// account that could make it first would see or take every name in it.
Error PrivateFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return ErrorFromErrno(errno);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    return ErrorFromErrno(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != EffectiveUser())
    return Error::AccessDenied;
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    return ErrorFromErrno(errno);
  return Error::None;
}

}  // namespace

Error RuntimeFolder(const MachineKey& key, std::string_view sub, std::filesystem::path& out) {
  const std::filesystem::path run = key.root / ".run";
  if (Error e = PrivateFolder(run); Failed(e))
    return e;
  out = run / std::string(sub);
  return PrivateFolder(out);
}

std::string SocketAddress(const MachineKey& key, std::string_view kind, std::string_view id) {
  std::string address(1, '\0');
  address += "tarvo/" + key.tag + "/" + std::string(kind) + "/" + std::string(id);
  return address;
}

Error ListenForRecords(const std::string& address, int& fd) {
  fd = -1;
  UniqueFd listening(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listening.valid())
    return ErrorFromErrno(errno);
  sockaddr_un socketAddress{};
  socklen_t length = FillAddress(address, socketAddress);
  if (::bind(listening.get(), reinterpret_cast<sockaddr*>(&socketAddress), length) != 0 ||
      ::listen(listening.get(), SOMAXCONN) != 0)
    return errno == EADDRINUSE ? Error::AlreadyExists : ErrorFromErrno(errno);
  fd = listening.release();
  return Error::None;
}

bool PeerIsThisUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == EffectiveUser();
}

// A connection to the receiver at `address`, waiting up to `patience` for room in its backlog.
Error ConnectRecordSocket(const std::string& address, std::chrono::milliseconds patience,
                          UniqueFd& connection) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid())
    return ErrorFromErrno(errno);
  sockaddr_un socketAddress{};
  socklen_t length = FillAddress(address, socketAddress);
  auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&socketAddress), length) == 0) {
      // Abstract addresses belong to nobody: a receiver of another user that took the address
      // first must not get our records.
      if (!PeerIsThisUser(fd.get()))
        return Error::FileNotFound;
      connection = std::move(fd);
      return Error::None;
    }
    Error e = Error::None;
    if (errno == ECONNREFUSED || errno == ENOENT) {
      e = Error::FileNotFound;
    } else if (errno != EAGAIN && errno != EINTR) {
      e = ErrorFromErrno(errno);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      e = Error::Timeout;
    }
    if (Failed(e))
      return e;
    if (errno == EAGAIN)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

namespace {

// Waits until `fd` is ready for `events`, at most `milliseconds`. False on time-out.
bool WaitReady(int fd, short events, int milliseconds) {
  pollfd ready{fd, events, 0};
  for (;;) {
    int n = ::poll(&ready, 1, milliseconds);
    if (n >= 0)
      return n > 0;
    if (errno != EINTR)
      return false;
  }
}

// A sender that connected has its record on the way; a live sender is waited for this long.
constexpr int kRecordPatienceMs = 1000;

}  // namespace

// The connection made, if any, closes at once: the receiver skips the empty connection.
Error ProbeRecordSocket(const std::string& address) {
  UniqueFd probe;
  if (Error e = ConnectRecordSocket(address, std::chrono::milliseconds(0), probe);
      Failed(e) && e != Error::Timeout)
    return e;
  return Error::None;
}

Error SendRecord(const std::string& address, const void* data, std::size_t size,
                 std::chrono::milliseconds patience) {
  UniqueFd fd;
  if (Error e = ConnectRecordSocket(address, patience, fd); Failed(e))
    return e;
  for (;;) {
    if (::send(fd.get(), data, size, MSG_NOSIGNAL) >= 0)
      return Error::None;
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN && WaitReady(fd.get(), POLLOUT, kRecordPatienceMs))
      continue;
    return errno == EPIPE || errno == ECONNRESET ? Error::FileNotFound : ErrorFromErrno(errno);
  }
}

Error ReceiveRecord(int listenFd, std::span<std::byte> buffer, std::size_t& size) {
  for (;;) {
    UniqueFd fd(::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.valid()) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      return errno == EAGAIN ? Error::QueueEmpty : ErrorFromErrno(errno);
    }
    bool fromThisUser = PeerIsThisUser(fd.get());
    ssize_t received = -1;
    while (fromThisUser) {
      received = ::recv(fd.get(), buffer.data(), buffer.size(), MSG_TRUNC);
      if (received >= 0)
        break;
      if (errno == EINTR)
        continue;
      if (errno != EAGAIN || !WaitReady(fd.get(), POLLIN, kRecordPatienceMs))
        break;
    }
    // Skipped: other users, probes (no record), and records too large for any receiver.
    if (received <= 0 || static_cast<std::size_t>(received) > buffer.size())
      continue;
    size = static_cast<std::size_t>(received);
    return Error::None;
  }
}

Error OpenLockFile(const std::filesystem::path& path, int& fd) {
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return fd < 0 ? ErrorFromErrno(errno) : Error::None;
}

Error TakeGuard(int fd) {
  return LockByte(fd, F_WRLCK, kGuardByte, true);
}
void DropGuard(int fd) {
  std::ignore = LockByte(fd, F_UNLCK, kGuardByte, false);  // releasing a lock we hold cannot fail
}
Error HoldByte(int fd, off_t byte) {
  return LockByte(fd, F_RDLCK, byte, false);
}
void DropByte(int fd, off_t byte) {
  std::ignore = LockByte(fd, F_UNLCK, byte, false);  // releasing a lock we hold cannot fail
}

bool HolderLives(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0)
    return true;  // cannot tell: assume alive
  return lock.l_type != F_UNLCK;
}

Error NameBlock(const MachineKey& key, std::string_view kind, std::string_view canonicalName,
                BlockName& out) {
  std::string id = std::string(kind) + "." + Hex64(HashBytes(canonicalName));
  std::filesystem::path folder;
  if (Error e = RuntimeFolder(key, "shm", folder); Failed(e))
    return e;
  std::string fileStem = std::to_string(EffectiveUser()) + "." + id;
  out.lockPath = folder / (fileStem + ".lock");
  out.memoryPath = folder / (fileStem + ".mem");
  return Error::None;
}

namespace {

Error MapBlock(int memoryFd, std::size_t size, std::byte*& data) {
  void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memoryFd, 0);
  if (address == MAP_FAILED)
    return ErrorFromErrno(errno);
  data = static_cast<std::byte*>(address);
  return Error::None;
}

// Under the guard: makes a new object in place of a stale one.
Error MakeBlock(const BlockName& name, std::size_t size,
                const std::function<void(std::byte*)>& initialize, AttachedBlock& out) {
  ::unlink(name.memoryPath.c_str());
  UniqueFd memoryFd(
      ::open(name.memoryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!memoryFd.valid())
    return ErrorFromErrno(errno);
  // The disk room is taken at once, so that a full disk cannot fault a later first touch of a
  // page; memory is still committed page by page as it is used.
  const int failed = ::posix_fallocate(memoryFd.get(), 0, static_cast<off_t>(size));
  Error e = failed == 0 ? Error::None : ErrorFromErrno(failed);
  if (!Failed(e))
    e = MapBlock(memoryFd.get(), size, out.data);
  memoryFd.reset();  // the mapping keeps the block
  if (Failed(e)) {
    ::unlink(name.memoryPath.c_str());
    return e == Error::DiskFull ? Error::NotEnoughMemory : e;
  }
  out.size = size;
  if (initialize)
    initialize(out.data);
  return Error::None;
}

Error MapExistingBlock(const BlockName& name, AttachedBlock& out) {
  const UniqueFd memoryFd(::open(name.memoryPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!memoryFd.valid())
    return errno == ENOENT ? Error::FileNotFound : ErrorFromErrno(errno);
  struct stat info {};
  Error e = ::fstat(memoryFd.get(), &info) == 0 ? Error::None : ErrorFromErrno(errno);
  if (!Failed(e) && info.st_uid != EffectiveUser())
    e = Error::AccessDenied;  // not made by this user
  if (!Failed(e) && info.st_size <= 0)
    e = Error::FileNotFound;
  if (!Failed(e)) {
    out.size = static_cast<std::size_t>(info.st_size);
    e = MapBlock(memoryFd.get(), out.size, out.data);
  }
  return e;
}

}  // namespace

Error AttachBlock(const BlockName& name, AttachMode mode, std::size_t size,
                  const std::function<void(std::byte*)>& initialize, AttachedBlock& out) {
  out = AttachedBlock{};
  int opened = -1;
  if (Error e = OpenLockFile(name.lockPath, opened); Failed(e))
    return e;
  UniqueFd lock(opened);
  const int fd = lock.get();
  Error e = Error::None;
  {
    GuardLock guard(fd);
    e = guard.error();
    if (!Failed(e)) {
      bool lives = HolderLives(fd, kHolderByte);
      if (lives && mode == AttachMode::Create) {
        e = Error::AlreadyExists;
      } else if (!lives && mode == AttachMode::Open) {
        e = Error::FileNotFound;
      } else {
        e = lives ? MapExistingBlock(name, out) : MakeBlock(name, size, initialize, out);
        if (!Failed(e))
          e = HoldByte(fd, kHolderByte);
        if (Failed(e) && out.data != nullptr) {
          ::munmap(out.data, out.size);
          out = AttachedBlock{};
        }
      }
    }
  }
  if (Failed(e))
    return e;
  out.lockFd = lock.release();
  return Error::None;
}

void DetachBlock(const std::filesystem::path& memoryPath, AttachedBlock& block) {
  if (block.lockFd < 0)
    return;
  const UniqueFd lock(block.lockFd);  // this holder's hold on the name goes with it
  {
    GuardLock guard(block.lockFd);
    if (block.data != nullptr)
      ::munmap(block.data, block.size);
    DropByte(block.lockFd, kHolderByte);
    if (!HolderLives(block.lockFd, kHolderByte))
      ::unlink(memoryPath.c_str());
  }
  block = AttachedBlock{};
}

void InitRobustMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void LockRobustMutex(pthread_mutex_t* mutex) {
  // The data these mutexes guard is kept consistent word by word, so a holder that died leaves
  // nothing to repair: mark the mutex consistent and go on.
  if (pthread_mutex_lock(mutex) == EOWNERDEAD)
    pthread_mutex_consistent(mutex);
}

void UnlockRobustMutex(pthread_mutex_t* mutex) {
  pthread_mutex_unlock(mutex);
}

}  // namespace platform::detail
