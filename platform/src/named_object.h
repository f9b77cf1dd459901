// Private helpers shared by the named objects of the machine (shared memory, events, queues,
// message ports): how a Tarvo name becomes a host name, and the holder locks that tie an object's
// life to the processes that hold it.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/detail/unique_fd.h"
#include "platform/error.h"

namespace platform::detail {

std::uint64_t HashBytes(std::string_view bytes);
std::string Hex64(std::uint64_t value);

// Checks that `name` begins with `prefix` (without regard to case) and is at most 255 bytes, and
// gives its canonical form: "/" read as "\", ASCII letters upper-cased. InvalidName otherwise.
Error CanonicalName(std::string_view name, std::string_view prefix, std::string& out);

// What tells this machine and user apart from every other on the host.
struct MachineKey {
  std::filesystem::path root;
  std::string tag;  // "<uid>.<hash of the root>"
};
Error CurrentMachineKey(MachineKey& out);
uid_t EffectiveUser();

// A folder of the machine's private runtime area (<root>/.run/<sub>), made mode 0700 when
// missing. AccessDenied when the area or the folder is not a folder of this user.
Error RuntimeFolder(const MachineKey& key, std::string_view sub, std::filesystem::path& out);

// An abstract local socket address (leading NUL) for an object of this machine and user.
std::string SocketAddress(const MachineKey& key, std::string_view kind, std::string_view id);

// --- Local record sockets (queues and message ports) -------------------------------------------
// A receiver listens on an abstract local address; each record arrives on a connection of its
// own (sequenced packets), so the kernel keeps records in order of sending and the number that
// may wait is bounded by the listen backlog, not by the small datagram queue of the host.
// Listens on `address` (non-blocking). AlreadyExists while another socket has the address.
Error ListenForRecords(const std::string& address, int& fd);
// FileNotFound when nobody listens on `address`.
Error ProbeRecordSocket(const std::string& address);
// Whether the peer of a connected local socket runs as this user.
bool PeerIsThisUser(int fd);
// A connection to the receiver at `address` (non-blocking), waiting up to `patience` for room in
// its backlog. FileNotFound when nobody of this user listens; Timeout when there was no room.
Error ConnectRecordSocket(const std::string& address, std::chrono::milliseconds patience,
                          UniqueFd& connection);
// Sends one record. When the receiver's backlog is full, waits for room up to `patience`.
// FileNotFound when nobody listens; Timeout when there was no room in time.
Error SendRecord(const std::string& address, const void* data, std::size_t size,
                 std::chrono::milliseconds patience);
// Takes the oldest record without waiting (QueueEmpty when none); records from other users and
// empty connections are skipped. `buffer` must hold the largest record; `size` gets its length.
Error ReceiveRecord(int listenFd, std::span<std::byte> buffer, std::size_t& size);

// --- Holder locks -------------------------------------------------------------------------------
// A lock file has one byte per purpose. Holders of an object keep a shared lock on its byte; the
// kernel drops it when the holder's descriptor closes, also when the holder dies. The guard byte
// serialises create/open/release of the object between processes.
constexpr off_t kHolderByte = 0;
constexpr off_t kGuardByte = 1;
constexpr off_t kFirstEntryByte = 16;  // tables: one holder byte per entry from here

Error OpenLockFile(const std::filesystem::path& path, int& fd);
Error TakeGuard(int fd);  // blocks
void DropGuard(int fd);
bool HolderLives(int fd, off_t byte);  // any other open file description holds the byte
Error HoldByte(int fd, off_t byte);    // shared lock
void DropByte(int fd, off_t byte);

class GuardLock {
 public:
  explicit GuardLock(int fd) : fd_(fd) { error_ = TakeGuard(fd); }
  ~GuardLock() {
    if (!Failed(error_))
      DropGuard(fd_);
  }
  GuardLock(const GuardLock&) = delete;
  GuardLock& operator=(const GuardLock&) = delete;
  Error error() const { return error_; }

 private:
  int fd_;
  Error error_;
};

// --- Shared blocks ------------------------------------------------------------------------------
enum class AttachMode { Create, Open, OpenOrCreate };

// A block is a file in the machine's private runtime folder (<root>/.run/shm, mode 0700), mapped
// shared: no other account can make a name there first, and when the last holder of a machine is
// killed its blocks stay with the machine rather than behind in the host.
struct BlockName {
  std::filesystem::path memoryPath;  // the block's contents, mode 0600
  std::filesystem::path lockPath;    // its lock file
};
Error NameBlock(const MachineKey& key, std::string_view kind, std::string_view canonicalName,
                BlockName& out);

struct AttachedBlock {
  std::byte* data = nullptr;
  std::size_t size = 0;
  int lockFd = -1;
};

// Attaches to a block as a holder. A new block (AttachMode::Create, or OpenOrCreate when no living
// holder has it) is `size` zero bytes, handed to `initialize` before any other process can see it.
Error AttachBlock(const BlockName& name, AttachMode mode, std::size_t size,
                  const std::function<void(std::byte*)>& initialize, AttachedBlock& out);
void DetachBlock(const std::filesystem::path& memoryPath, AttachedBlock& block);

// Robust process-shared mutexes: a holder that died is taken over.
void InitRobustMutex(pthread_mutex_t* mutex);
void LockRobustMutex(pthread_mutex_t* mutex);
void UnlockRobustMutex(pthread_mutex_t* mutex);

class RobustLock {
 public:
  explicit RobustLock(pthread_mutex_t* mutex) : mutex_(mutex) { LockRobustMutex(mutex_); }
  ~RobustLock() { UnlockRobustMutex(mutex_); }
  RobustLock(const RobustLock&) = delete;
  RobustLock& operator=(const RobustLock&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

}  // namespace platform::detail
