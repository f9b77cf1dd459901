// The deferred replacement of files in use arrives with the boot-time driver. Until then no file
// is deferred: a target in use stays "cannot replace a file in use" (112 or 131), asked with Retry
// and Cancel. The deferred-replacement code replaces this file.
#include "engine/deferred_replacement.h"

namespace installer::engine {

bool ActionLettersMatch(std::uint16_t /*mode*/, std::string_view /*letters*/) {
  return false;
}

int MakeDeferDirectory(const ActionRun& /*run*/, std::string_view /*letters*/,
                       std::string_view /*target*/, std::string& /*temporaryName*/,
                       bool /*deferAll*/) {
  return kDoNotDefer;
}

std::uint16_t WriteDeferredCommand(const ActionRun& /*run*/, std::string_view /*newCopy*/,
                                   std::string_view /*target*/) {
  return 1;  // never reached while nothing is deferred
}

int InstallLockDriver(const ActionRun& /*run*/) {
  return -1;  // never reached while nothing is deferred
}

}  // namespace installer::engine
