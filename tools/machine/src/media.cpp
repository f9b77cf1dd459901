// The tool's insert and remove commands.
#include "machine/media.h"

#include "platform/error.h"
#include "platform/filesystem.h"

namespace tools::machine {

int ChangeMedium(std::string_view drive, bool present, std::ostream& err) {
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
  if (platform::Failed(e)) {
    err << "tarvo-machine: " << drive << ": " << platform::ErrorText(e) << " (" << platform::Code(e)
        << ")\n";
    return 1;
  }
  return 0;
}

}  // namespace tools::machine
