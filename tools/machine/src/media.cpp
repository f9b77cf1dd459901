// The tool's insert and remove commands.
#include "machine/media.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/error.h"
#include "platform/filesystem.h"

namespace tools::machine {

namespace {

// Returns 1 so that a caller can end with "return Fail(...)". DriveLetter has already cut the
// colon from the drive, so the colon printed here is not doubled: "Q:" comes out as
// "tarvo-machine: Q: invalid drive (15)".
int Fail(std::string_view drive, platform::Error e, std::ostream& err) {
  err << "tarvo-machine: " << drive << ": " << platform::ErrorText(e) << " (" << platform::Code(e)
      << ")\n";
  return 1;
}

// "A:" or "a" as the letter; false when it is not one.
bool DriveLetter(std::string_view& drive, std::ostream& err) {
  // The cut is made in the caller's own view, so later messages show the bare letter. One
  // character of any kind passes; whether it names a drive is left to the platform call.
  if (drive.size() == 2 && drive[1] == ':')
    drive.remove_suffix(1);
  if (drive.size() == 1)
    return true;
  err << "tarvo-machine: not a drive: " << drive << "\n";
  return false;
}

}  // namespace

int SetFreeSpace(std::string_view drive, std::string_view bytes, std::ostream& err) {
  if (!DriveLetter(drive, err))
    return 1;
  std::optional<std::uint64_t> free;
  if (bytes != "host") {
    std::uint64_t value = 0;
    const auto* end = bytes.data() + bytes.size();
    const auto result = std::from_chars(bytes.data(), end, value);
    // from_chars stops quietly at the first character that is no digit, so "12k" parses as 12 and
    // only the end check refuses it. A value beyond 64 bits is refused through ec.
    if (bytes.empty() || result.ec != std::errc() || result.ptr != end) {
      err << "tarvo-machine: not a number of bytes: " << bytes << "\n";
      return 1;
    }
    free = value;
  }
  if (const platform::Error e = platform::SetDriveFreeSpace(drive[0], free); platform::Failed(e))
    return Fail(drive, e, err);
  return 0;
}

int ChangeMedium(std::string_view drive, bool present, std::ostream& err, std::string_view label) {
  if (!DriveLetter(drive, err))
    return 1;
  const platform::Error e = platform::SetDriveMedium(drive[0], present);
  if (e == platform::Error::InvalidFunction) {
    err << "tarvo-machine: " << drive << ": is not a removable drive\n";
    return 1;
  }
  if (platform::Failed(e))
    return Fail(drive, e, err);
  // The label goes on after the medium is in. When it is refused the command returns 1, but the
  // medium stays inserted.
  if (present && !label.empty()) {
    if (const platform::Error named = platform::SetVolumeLabel(drive[0], label);
        platform::Failed(named)) {
      return Fail(drive, named, err);
    }
  }
  return 0;
}

}  // namespace tools::machine
