/*
 * Ignores the signal for oversized writes while the object lives, and caps another process's file
 * size from outside it.
 */
#include "platform/testing/file_size_limit.h"

#include <sys/resource.h>

#include <cerrno>

namespace platform::testing {

FileSizeLimit::FileSizeLimit() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &previous_);
}

FileSizeLimit::~FileSizeLimit() {
  ::sigaction(SIGXFSZ, &previous_, nullptr);
}

Error FileSizeLimit::apply(ProcessId pid, std::uint64_t bytes) const {
  // Soft and hard limit are equal, so an unprivileged program cannot raise its own again.
  const struct rlimit limit { static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes) };
  return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0 ? Error::None : ErrorFromErrno(errno);
}

}  // namespace platform::testing
