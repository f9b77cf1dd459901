// The machine's printer device. A machine has a print spooler when its configuration names a
// spool folder (machine.cfg "spool="): every print job becomes one new file there, JOB00001.PRN,
// JOB00002.PRN and so on, the bytes exactly as the program wrote them to the device.
#pragma once

#include <string_view>

#include "platform/error.h"

namespace platform {

// True when the loaded machine names a spool folder.
bool IsSpoolerEnabled();

// One job on the printer device: open, write, close. The job's file is written through to
// stable storage when it is closed.
class PrintJob {
 public:
  PrintJob() = default;
  ~PrintJob();
  PrintJob(PrintJob&& other) noexcept;
  PrintJob& operator=(PrintJob&& other) noexcept;
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // PathNotFound when the machine has no spooler or its folder is missing.
  Error open();
  Error write(std::string_view bytes);
  Error close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
