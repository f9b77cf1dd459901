/*
 * Carries four-byte termination notices from writers to the one object that owns a named queue.
 * The name leads to a lock file; under its guard, create() listens on a randomly drawn socket
 * address, leaves the draw in the file and keeps the holder byte for as long as the queue is open.
 * Writers go from the name to the same file, read the draw and rebuild the address, so a queue
 * without a living holder counts as not found. Only the creating object may read, and create() and
 * open() first close whatever the object had.
 */
#include "platform/named_queue.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "named_object.h"
#include "platform/byte_io.h"
#include "platform/detail/unique_fd.h"
#include "queue_internal.h"

namespace platform {

namespace {

using detail::UniqueFd;

constexpr std::string_view kPrefix = "\\QUEUES\\";
constexpr std::size_t kElementBytes = 4;
// A writer waits this long for room when the owner is slow to read.
constexpr std::chrono::milliseconds kWritePatience{5000};
// A 64-bit draw takes sixteen hex digits at four bits each; the lookup reads exactly this many.
constexpr std::size_t kDrawDigits = 16;

// A queue is found through its lock file in the machine's private runtime folder. Its owner
// listens on a socket address drawn at random and writes the draw into that file: no other
// account can make the file first, nor know the address before the owner listens on it.
struct QueuePlace {
  detail::MachineKey key;
  std::string id;  // from the canonical name
  std::filesystem::path lockPath;
};

// Owner and writers both come through here, so names with the same canonical form give the same id
// and the same lock file.
Error PlaceOf(std::string_view name, QueuePlace& out) {
  std::string canonical;
  if (Error e = detail::CanonicalName(name, kPrefix, canonical); Failed(e))
    return e;
  if (Error e = detail::CurrentMachineKey(out.key); Failed(e))
    return e;
  std::filesystem::path folder;
  if (Error e = detail::RuntimeFolder(out.key, "queue", folder); Failed(e))
    return e;
  out.id = detail::Hex64(detail::HashBytes(canonical));
  out.lockPath = folder / (std::to_string(::geteuid()) + ".queue." + out.id + ".lock");
  return Error::None;
}

std::string AddressOf(const QueuePlace& place, std::string_view draw) {
  return detail::SocketAddress(place.key, "queue", place.id + "." + std::string(draw));
}

// Under the guard: listens on a fresh address and leaves its draw in the lock file.
Error ListenAtRandom(const QueuePlace& place, int lockFd, int& fd, std::string& address) {
  // Only an address already in use is worth another draw; eight of those in a row give CannotMake,
  // and other failures end the loop at once.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
      return Error::CannotMake;
    const std::string draw = detail::Hex64(value);
    address = AddressOf(place, draw);
    const Error e = detail::ListenForRecords(address, fd);
    if (e == Error::AlreadyExists)
      continue;
    if (Failed(e))
      return e;
    if (::ftruncate(lockFd, 0) == 0 &&
        ::pwrite(lockFd, draw.data(), draw.size(), 0) == static_cast<ssize_t>(draw.size()))
      return Error::None;
    // Writers learn the address only from the file, so a socket whose draw could not be stored is
    // of no use and is closed again.
    const Error failed = ErrorFromErrno(errno);
    ::close(fd);
    fd = -1;
    return failed;
  }
  return Error::CannotMake;
}

}  // namespace

namespace detail {

Error QueueSocketAddress(std::string_view name, std::string& out) {
  QueuePlace place;
  if (Error e = PlaceOf(name, place); Failed(e))
    return e;
  // Opened without O_CREAT, so looking up a queue that was never made leaves no lock file behind.
  UniqueFd lock(::open(place.lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!lock.valid())
    return errno == ENOENT ? Error::FileNotFound : ErrorFromErrno(errno);
  GuardLock guard(lock.get());
  if (Failed(guard.error()))
    return guard.error();
  // A draw can stay in the file after its owner has gone; it counts only while the holder byte is
  // taken.
  if (!HolderLives(lock.get(), kHolderByte))
    return Error::FileNotFound;
  std::string draw(kDrawDigits, '\0');
  if (::pread(lock.get(), draw.data(), draw.size(), 0) != static_cast<ssize_t>(draw.size()))
    return Error::FileNotFound;
  out = AddressOf(place, draw);
  return Error::None;
}

// Session 0x0012 with result 3 becomes the bytes 12 00 03 00; read() decodes the same two offsets.
std::array<std::byte, kElementBytes> EncodeTerminationNotice(const TerminationNotice& notice) {
  std::array<std::byte, kElementBytes> element{};
  StoreLittleEndian<std::uint16_t>(element, 0, notice.sessionId);
  StoreLittleEndian<std::uint16_t>(element, 2, notice.result);
  return element;
}

}  // namespace detail

NamedQueue::~NamedQueue() {
  BestEffort(close());
}

// The source is left with -1 in both descriptors, so its destructor does not close what now
// belongs to this object.
NamedQueue::NamedQueue(NamedQueue&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      owner_(std::exchange(other.owner_, false)),
      name_(std::move(other.name_)),
      address_(std::move(other.address_)) {}

NamedQueue& NamedQueue::operator=(NamedQueue&& other) noexcept {
  if (this != &other) {
    BestEffort(close());
    fd_ = std::exchange(other.fd_, -1);
    lockFd_ = std::exchange(other.lockFd_, -1);
    owner_ = std::exchange(other.owner_, false);
    name_ = std::move(other.name_);
    address_ = std::move(other.address_);
  }
  return *this;
}

// The object's earlier queue goes first, even if creation then fails; otherwise making the same
// name again would meet this object's own holder lock.
Error NamedQueue::create(std::string_view name) {
  BestEffort(close());
  QueuePlace place;
  if (Error e = PlaceOf(name, place); Failed(e))
    return e;
  int lockFd = -1;
  if (Error e = detail::OpenLockFile(place.lockPath, lockFd); Failed(e))
    return e;
  UniqueFd lock(lockFd);
  int fd = -1;
  std::string address;
  {
    detail::GuardLock guard(lock.get());
    if (Failed(guard.error()))
      return guard.error();
    // The holder check, the new draw and the holder lock share one guard. If it were dropped in
    // between, a second creator could also find no holder and replace the draw.
    if (detail::HolderLives(lock.get(), detail::kHolderByte))
      return Error::AlreadyExists;
    if (Error e = ListenAtRandom(place, lock.get(), fd, address); Failed(e))
      return e;
    if (Error e = detail::HoldByte(lock.get(), detail::kHolderByte); Failed(e)) {
      ::close(fd);
      return e;
    }
  }
  fd_ = fd;
  lockFd_ = lock.release();
  owner_ = true;
  name_ = name;
  address_ = std::move(address);
  return Error::None;
}

// Keeps no descriptor: it proves that somebody listens at this moment and remembers the name for
// write().
Error NamedQueue::open(std::string_view name) {
  BestEffort(close());
  std::string address;
  if (Error e = detail::QueueSocketAddress(name, address); Failed(e))
    return e;
  if (Error e = detail::ProbeRecordSocket(address); Failed(e))
    return e;
  owner_ = false;
  name_ = name;
  address_ = std::move(address);
  return Error::None;
}

Error NamedQueue::close() {
  if (fd_ >= 0)
    ::close(fd_);
  // The name is free once the socket is gone.
  if (lockFd_ >= 0)
    ::close(lockFd_);
  fd_ = -1;
  lockFd_ = -1;
  owner_ = false;
  name_.clear();
  address_.clear();
  return Error::None;
}

Error NamedQueue::write(const TerminationNotice& notice) {
  if (!isOpen())
    return Error::InvalidHandle;
  // The owner draws a new address each time it makes the queue: look it up now.
  std::string address;
  // The queue was found when this object opened it, so an owner that has gone since is reported as
  // a dead handle, not as a missing name.
  if (Error e = detail::QueueSocketAddress(name_, address); Failed(e))
    return e == Error::FileNotFound ? Error::InvalidHandle : e;
  auto element = detail::EncodeTerminationNotice(notice);
  Error e = detail::SendRecord(address, element.data(), element.size(), kWritePatience);
  return e == Error::FileNotFound ? Error::InvalidHandle : e;
}

Error NamedQueue::read(TerminationNotice& out) {
  if (!isOpen())
    return Error::InvalidHandle;
  if (!owner_)
    return Error::InvalidAccess;
  // Roomier than an element, so a record of, say, six bytes arrives with its own length and is
  // skipped below.
  std::array<std::byte, 64> buffer{};
  for (;;) {
    std::size_t size = 0;
    if (Error e = detail::ReceiveRecord(fd_, buffer, size); Failed(e))
      return e;
    if (size != kElementBytes)
      continue;  // not an element of ours
    out.sessionId = LoadLittleEndian<std::uint16_t>(buffer, 0);
    out.result = LoadLittleEndian<std::uint16_t>(buffer, 2);
    return Error::None;
  }
}

// The name is looked up twice: a queue missing at open() gives FileNotFound, one lost before the
// write gives InvalidHandle.
Error WriteToQueue(std::string_view name, const TerminationNotice& notice) {
  NamedQueue queue;
  if (Error e = queue.open(name); Failed(e))
    return e;
  return queue.write(notice);
}

}  // namespace platform
