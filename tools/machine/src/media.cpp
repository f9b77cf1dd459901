// The tool's insert and remove commands.
#include "machine/media.h"

#include "platform/error.h"
#include "platform/filesystem.h"

namespace tools::machine {

namespace {

int Fail(std::string_view drive, platform::Error e, std::ostream& err) {
  err << "tarvo-machine: " << drive << ": " << platform::ErrorText(e) << " (" << platform::Code(e)
      << ")\n";
  return 1;
}

}  // namespace

int ChangeMedium(std::string_view drive, bool present, std::ostream& err, std::string_view label) {
  if (drive.size() == 2 && drive[1] == ':')
    drive.remove_suffix(1);
  if (drive.size() != 1) {
    err << "tarvo-machine: not a drive: " << drive << "\n";
    return 1;
  }
  const platform::Error e = platform::SetDriveMedium(drive[0], present);
  if (e == platform::Error::InvalidFunction) {
    err << "tarvo-machine: " << drive << ": is not a removable drive\n";
    return 1;
  }
  if (platform::Failed(e))
    return Fail(drive, e, err);
  if (present && !label.empty()) {
    if (const platform::Error named = platform::SetVolumeLabel(drive[0], label);
        platform::Failed(named)) {
      return Fail(drive, named, err);
    }
  }
  return 0;
}

}  // namespace tools::machine
