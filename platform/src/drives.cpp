// Drives of the machine: kind, readiness, space and volume labels.
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

#include "machine_internal.h"
#include "platform/filesystem.h"
#include "platform/machine.h"

namespace platform {
namespace {

// The limit counts bytes, so a character stored in more than one byte uses up more than one of the
// 11.
constexpr std::size_t kMaxLabel = 11;
constexpr std::string_view kForbiddenInLabels = "*?/\\|.,;:+=<>[]\"";

// On success out points into the current machine's configuration and owns nothing.
Error FindDrive(char letter, const DriveConfig*& out) {
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr)
    return MachineError();
  out = machine->drive(letter);
  return out ? Error::None : Error::InvalidDrive;
}

// A fixed drive is answered from the configuration already loaded. A removable one is looked up a
// second time after the refresh, as the first pointer came from the configuration before it. A
// failed refresh counts as not ready.
Error FindReadyDrive(char letter, const DriveConfig*& out) {
  if (const Error e = FindDrive(letter, out); Failed(e))
    return e;
  if (out->kind != DriveKind::Removable)
    return out->ready ? Error::None : Error::NotReady;
  // Another program of the machine may have changed the disk since this one read the machine.
  if (Failed(detail::RefreshCurrentMachine()))
    return Error::NotReady;
  return !Failed(FindDrive(letter, out)) && out->ready ? Error::None : Error::NotReady;
}

// An empty label passes. The cast keeps bytes from 0x80 up out of the control-character test: as a
// signed char they would be negative and so below 0x20.
bool ValidLabel(std::string_view label) {
  return label.size() <= kMaxLabel && std::none_of(label.begin(), label.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20 ||
                  kForbiddenInLabels.find(c) != std::string_view::npos;
         });
}

}  // namespace

Error QueryDriveSpace(char drive, DriveSpace& out) {
  const DriveConfig* config = nullptr;
  if (const Error e = FindReadyDrive(drive, config); Failed(e))
    return e;
  struct statvfs info {};
  if (::statvfs(config->folder.c_str(), &info) != 0) {
    // A missing folder means that the drive has no medium, not that a file was not found.
    return errno == ENOENT ? Error::NotReady : ErrorFromErrno(errno);
  }
  const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  DriveSpace space;
  space.bytesPerSector = 512;
  // A host unit of 4096 bytes gives 8 sectors; one below 512 gives 1 instead of 0.
  space.sectorsPerUnit = static_cast<std::uint32_t>(std::max<std::uint64_t>(unit / 512, 1));
  space.totalBytes = static_cast<std::uint64_t>(info.f_blocks) * unit;
  // A free space set by SetDriveFreeSpace replaces the host's figure, while the total still comes
  // from the host.
  space.freeBytes = config->freeSpace.value_or(static_cast<std::uint64_t>(info.f_bavail) * unit);
  out = space;
  return Error::None;
}

Error QueryDriveKind(char drive, DriveKind& out) {
  const DriveConfig* config = nullptr;
  if (const Error e = FindDrive(drive, config); Failed(e))
    return e;
  out = config->kind;
  return Error::None;
}

Error QueryDriveReady(char drive) {
  const DriveConfig* config = nullptr;
  return FindReadyDrive(drive, config);
}

Error QueryVolumeLabel(char drive, std::string& out) {
  const DriveConfig* config = nullptr;
  if (const Error e = FindReadyDrive(drive, config); Failed(e))
    return e;
  out = config->label;
  return Error::None;
}

Error SetVolumeLabel(char drive, std::string_view label) {
  const DriveConfig* config = nullptr;
  if (const Error e = FindReadyDrive(drive, config); Failed(e))
    return e;
  if (!ValidLabel(label))
    return Error::InvalidName;

  // Re-read from disk so that a change another program made meanwhile is kept.
  const char letter = config->letter;
  return detail::UpdateMachineConfig([&](MachineConfig& updated) {
    // The drive is matched by its letter, since config points into the configuration read earlier
    // and not into the one being updated.
    for (auto& d : updated.drives) {
      if (d.letter == letter)
        d.label = std::string(label);
    }
    return Error::None;
  });
}

Error SetDriveMedium(char drive, bool present) {
  return detail::UpdateMachineConfig([&](MachineConfig& updated) {
    const DriveConfig* config = updated.drive(drive);
    if (config == nullptr)
      return Error::InvalidDrive;
    if (config->kind != DriveKind::Removable)
      return Error::InvalidFunction;
    const char letter = config->letter;
    // With one diskette drive, A and B share the medium: removing the disk from B clears ready for
    // both letters.
    const bool oneDrive = updated.oneDiskette != 0 && (letter == 'A' || letter == 'B');
    for (auto& d : updated.drives) {
      if (d.letter == letter || (oneDrive && (d.letter == 'A' || d.letter == 'B')))
        d.ready = present;
    }
    return Error::None;
  });
}

// An empty value removes the setting, and QueryDriveSpace reports the host's figure again.
Error SetDriveFreeSpace(char drive, std::optional<std::uint64_t> freeBytes) {
  return detail::UpdateMachineConfig([&](MachineConfig& updated) {
    for (auto& d : updated.drives) {
      // The lookup by letter is left to drive(); comparing addresses finds the same entry in
      // modifiable form.
      if (updated.drive(drive) == &d) {
        d.freeSpace = freeBytes;
        return Error::None;
      }
    }
    return Error::InvalidDrive;
  });
}

}  // namespace platform
