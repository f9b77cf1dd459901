/*
 * A mutex that processes of one machine share by name, placed in a shared memory block. open()
 * turns the name into a block, attaches to it or makes it, and keeps the block's parts in the
 * members; close() puts them together again to detach. request() and release() work only in
 * between and otherwise return InvalidHandle.
 */
#include "platform/mutex_semaphore.h"

#include <pthread.h>

#include "named_object.h"

namespace platform {

namespace {

constexpr std::string_view kPrefix = "\\SEM32\\";

void InitializeMutex(std::byte* data) {
  detail::InitRobustMutex(reinterpret_cast<pthread_mutex_t*>(data));
}

}  // namespace

MutexSemaphore::~MutexSemaphore() {
  close();
}

Error MutexSemaphore::open(std::string_view name) {
  // Closes first, so a failed open leaves the object closed and not on its old mutex.
  close();
  std::string canonical;
  if (Error e = detail::CanonicalName(name, kPrefix, canonical); Failed(e))
    return e;
  detail::MachineKey key;
  if (Error e = detail::CurrentMachineKey(key); Failed(e))
    return e;
  detail::BlockName blockName;
  if (Error e = detail::NameBlock(key, "mutex", canonical, blockName); Failed(e))
    return e;
  detail::AttachedBlock block;
  if (Error e = detail::AttachBlock(blockName, detail::AttachMode::OpenOrCreate,
                                    sizeof(pthread_mutex_t), InitializeMutex, block);
      Failed(e)) {
    return e;
  }
  if (block.size < sizeof(pthread_mutex_t)) {
    detail::DetachBlock(blockName.memoryPath, block);
    return Error::InvalidData;
  }
  mutex_ = block.data;
  size_ = block.size;
  lockFd_.reset(block.lockFd);
  hostName_ = blockName.memoryPath.string();
  return Error::None;
}

void MutexSemaphore::close() {
  // The lock file's descriptor marks an open object, so a second close does nothing.
  if (!lockFd_.valid())
    return;
  // The detach closes the lock once the name is given up (or removed, by its last holder).
  detail::AttachedBlock block{static_cast<std::byte*>(mutex_), size_, lockFd_.release()};
  detail::DetachBlock(hostName_, block);
  mutex_ = nullptr;
  size_ = 0;
  hostName_.clear();
}

Error MutexSemaphore::request() {
  if (mutex_ == nullptr)
    return Error::InvalidHandle;
  // Waits without limit. If the holder died, the mutex is taken over and the caller is not told.
  detail::LockRobustMutex(static_cast<pthread_mutex_t*>(mutex_));
  return Error::None;
}

Error MutexSemaphore::release() {
  if (mutex_ == nullptr)
    return Error::InvalidHandle;
  detail::UnlockRobustMutex(static_cast<pthread_mutex_t*>(mutex_));
  return Error::None;
}

}  // namespace platform
