// Test fixture: a throw-away Tarvo machine in a temporary directory, made the process's machine
// (TARVO_ROOT) for the fixture's life. The default machine has drives A (removable, not ready),
// C (fixed, boot drive, label "SYSTEM") and D (fixed, label "DATA"), code page 850, country 1.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace platform::testing {

class TempMachine {
 public:
  TempMachine();
  explicit TempMachine(std::vector<DriveConfig> drives, char bootDrive = 'C',
                       std::uint16_t codePage = 850, std::uint16_t country = 1);
  ~TempMachine();
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Host path of a Tarvo path ("C:\X" -> <root>/drives/C/X), made without resolving case.
  std::filesystem::path hostPath(std::string_view tarvoPath) const;
  // Writes a file (creating its directories) and reads one back, by Tarvo path.
  void writeFile(std::string_view tarvoPath, std::string_view contents) const;
  std::string readFile(std::string_view tarvoPath) const;
  bool exists(std::string_view tarvoPath) const;

 private:
  std::filesystem::path root_;
  std::string savedRoot_;
  bool hadRoot_ = false;
  int ownerPid_ = 0;  // a forked child leaves the machine to the process that made it
};

}  // namespace platform::testing
