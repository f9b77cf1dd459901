// Whole-drive devices over the machine's configuration: the one diskette drive's mapping lives
// there, so a switch made by one program holds for all.
#include "platform/drive_device.h"

#include "machine_internal.h"

namespace platform {
namespace {

bool DisketteLetter(char letter) {
  return letter == 'A' || letter == 'B';
}

}  // namespace

Error DriveDevice::open(char drive, DeviceAccess access) {
  close();
  // The mapping may have been switched by another program since this one read the machine.
  if (const Error e = detail::RefreshCurrentMachine(); Failed(e))
    return e;
  const MachineConfig* machine = CurrentMachine();
  const DriveConfig* config = machine->drive(drive);
  if (config == nullptr)
    return Error::InvalidDrive;
  if (machine->oneDiskette != 0 && DisketteLetter(config->letter) &&
      config->letter != machine->oneDiskette) {
    return Error::DiskChange;
  }
  letter_ = config->letter;
  access_ = access;
  return Error::None;
}

Error DriveDevice::queryParameters(DeviceParameters& out) const {
  if (!isOpen())
    return Error::InvalidHandle;
  const MachineConfig* machine = CurrentMachine();
  const DriveConfig* config = machine != nullptr ? machine->drive(letter_) : nullptr;
  if (config == nullptr)
    return Error::InvalidDrive;
  out.kind = config->kind;
  out.mediumPresent = config->ready;
  return Error::None;
}

Error DriveDevice::queryLogicalDrive(char& out) const {
  if (!isOpen())
    return Error::InvalidHandle;
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr)
    return MachineError();
  if (machine->oneDiskette == 0 || !DisketteLetter(letter_))
    return Error::InvalidFunction;
  out = machine->oneDiskette;
  return Error::None;
}

Error DriveDevice::setLogicalDrive(char drive) {
  if (!isOpen())
    return Error::InvalidHandle;
  if (access_ != DeviceAccess::ReadWrite)
    return Error::AccessDenied;
  const char upper = (drive == 'a' || drive == 'b') ? static_cast<char>(drive - 'a' + 'A') : drive;
  if (!DisketteLetter(upper) || !DisketteLetter(letter_))
    return Error::InvalidParameter;
  return detail::UpdateMachineConfig([&](MachineConfig& updated) {
    if (updated.oneDiskette == 0)
      return Error::InvalidFunction;
    updated.oneDiskette = upper;
    return Error::None;
  });
}

}  // namespace platform
