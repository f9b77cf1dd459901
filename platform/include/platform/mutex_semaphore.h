// Named mutex semaphores "\SEM32\NAME": one owner at a time across every program of the machine.
// The mutex lives in a small named block of the machine's private runtime folder; an owner that
// dies while it holds the mutex does not block the others (the next request takes it over).
#pragma once

#include <string>
#include <string_view>

#include "platform/detail/unique_fd.h"
#include "platform/error.h"

namespace platform {

class MutexSemaphore {
 public:
  MutexSemaphore() = default;
  ~MutexSemaphore();  // closes (a held mutex is released by its owner first)
  MutexSemaphore(const MutexSemaphore&) = delete;
  MutexSemaphore& operator=(const MutexSemaphore&) = delete;

  // Opens the named mutex, creating it when no living holder has the name. InvalidName for a name
  // that does not begin with "\SEM32\"; the machine's error when no machine is configured.
  Error open(std::string_view name);
  void close();
  bool isOpen() const { return mutex_ != nullptr; }

  // Waits until this thread owns the mutex. InvalidHandle when not open.
  Error request();
  Error release();

 private:
  void* mutex_ = nullptr;  // the process-shared mutex inside the block
  std::size_t size_ = 0;
  detail::UniqueFd lockFd_;  // this holder's lock on the name
  std::string hostName_;
};

// Owns the mutex for a scope.
class MutexOwner {
 public:
  explicit MutexOwner(MutexSemaphore& mutex) : mutex_(mutex), owned_(!Failed(mutex.request())) {}
  ~MutexOwner() {
    if (owned_)
      BestEffort(mutex_.release());
  }
  MutexOwner(const MutexOwner&) = delete;
  MutexOwner& operator=(const MutexOwner&) = delete;
  bool owned() const { return owned_; }

 private:
  MutexSemaphore& mutex_;
  bool owned_;
};

}  // namespace platform
