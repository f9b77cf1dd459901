// Print jobs as numbered files in the machine's spool folder.
#include "platform/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/machine.h"

namespace platform {
namespace {

// Far more jobs than a spool folder that somebody empties now and then will ever hold.
constexpr int kMaxJobs = 99999;

std::string JobName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "JOB%05d.PRN", number);
  return name;
}

}  // namespace

bool IsSpoolerEnabled() {
  const MachineConfig* machine = CurrentMachine();
  return machine != nullptr && !machine->spool.empty();
}

PrintJob::~PrintJob() {
  BestEffort(close());
}

PrintJob::PrintJob(PrintJob&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PrintJob& PrintJob::operator=(PrintJob&& other) noexcept {
  if (this != &other) {
    BestEffort(close());
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Error PrintJob::open() {
  BestEffort(close());
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr || machine->spool.empty())
    return Error::PathNotFound;
  // Programs print at the same time: the exclusive create hands each job its own number.
  for (int number = 1; number <= kMaxJobs; ++number) {
    const std::filesystem::path path = machine->spool / JobName(number);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      fd_ = fd;
      return Error::None;
    }
    if (errno == ENOENT)  // a create only misses its folder
      return Error::PathNotFound;
    if (errno != EEXIST)
      return ErrorFromErrno(errno);
  }
  return Error::TooManyOpenFiles;
}

Error PrintJob::write(std::string_view bytes) {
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

Error PrintJob::close() {
  if (fd_ < 0)
    return Error::None;
  const int fd = std::exchange(fd_, -1);
  Error e = ::fsync(fd) == 0 ? Error::None : ErrorFromErrno(errno);
  if (::close(fd) != 0 && !Failed(e))
    e = ErrorFromErrno(errno);
  return e;
}

}  // namespace platform
