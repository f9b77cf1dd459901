// A drive that fills up, for one program of a test: the host's file-size limit of that process.
// A write that would take a file beyond the limit fails with DiskFull (112), as a write to a full
// drive does, and the bytes that did fit stay written, so a writer that does not clear up after a
// failed write is seen. Only files are limited, not the drive as a whole: a file that stays below
// the limit is written as usual.
#pragma once

#include <csignal>
#include <cstdint>

#include "platform/error.h"
#include "platform/process.h"

namespace platform::testing {

class FileSizeLimit {
 public:
  // The host ends a program at a write beyond its limit unless the program ignores that signal:
  // programs started while this object lives inherit it ignored.
  FileSizeLimit();
  ~FileSizeLimit();  // the signal as it was; limits already set stay with their programs
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Limits every file that program `pid` (started while this object lived) writes to `bytes`.
  // A copy that has filled a file to exactly `bytes` still fails, because the host asks for more
  // room at its end: a file that must fit needs one byte to spare.
  Error apply(ProcessId pid, std::uint64_t bytes) const;

 private:
  struct sigaction previous_ {};
};

}  // namespace platform::testing
