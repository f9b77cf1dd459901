// Names for files made without one.
#include "descriptor_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>

namespace platform::detail {
namespace {

// The host links a descriptor by itself for a process with the privilege to search any folder,
// and on newer hosts for one whose credentials are those that opened the file; others are
// answered ENOENT. Once it has answered so, this process names its files through their entries
// in /proc, which every process may, but which costs a walk of that name.
std::atomic<bool> linkByDescriptorRefused{false};

int LinkThroughProc(int fd, const char* name) {
  constexpr std::string_view kPrefix = "/proc/self/fd/";
  char self[kPrefix.size() + 12] = {};
  kPrefix.copy(self, kPrefix.size());
  std::to_chars(self + kPrefix.size(), self + sizeof self - 1, fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace

int LinkDescriptor(int fd, const char* name) {
  if (linkByDescriptorRefused.load(std::memory_order_relaxed))
    return LinkThroughProc(fd, name);
  if (::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0)
    return 0;
  if (errno != ENOENT)
    return errno;
  // ENOENT is also the answer for a folder that is gone: only a link through /proc that meets
  // no such folder shows that the first form was refused.
  const int error = LinkThroughProc(fd, name);
  if (error != ENOENT)
    linkByDescriptorRefused.store(true, std::memory_order_relaxed);
  return error;
}

}  // namespace platform::detail
