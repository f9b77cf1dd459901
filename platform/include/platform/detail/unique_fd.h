// The one owner of a host descriptor inside the platform library: it closes the descriptor when
// it goes, on every path, and hands it on only by a move or an explicit release. No part of the
// platform's interface: it lies beside the public headers only so that their classes can hold
// their descriptors in it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace platform::detail {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other)
      reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor to a new owner, which closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (a failure to close changes nothing for a descriptor that goes)
  // and takes `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }
  // Closes the descriptor now for an owner that reports how the close went: close()'s result
  // (0 when none was held), errno set on failure.
  int close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

 private:
  int fd_ = -1;
};

// A pipe whose ends are both close-on-exec. False with errno set when the host gives none; the
// ends are then left as they were.
inline bool OpenPipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return false;
  readEnd.reset(ends[0]);
  writeEnd.reset(ends[1]);
  return true;
}

}  // namespace platform::detail
