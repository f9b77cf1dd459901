// A drive opened as a whole device: how a program asks which letter the machine's one diskette
// drive answers to and makes it answer to the other one.
#pragma once

#include "platform/error.h"
#include "platform/machine.h"

namespace platform {

enum class DeviceAccess { Read, ReadWrite };

struct DeviceParameters {
  DriveKind kind = DriveKind::Fixed;
  bool mediumPresent = true;
};

class DriveDevice {
 public:
  DriveDevice() = default;
  ~DriveDevice() = default;
  DriveDevice(const DriveDevice&) = delete;
  DriveDevice& operator=(const DriveDevice&) = delete;

  // Opens `drive` (either case). A whole-device open reaches the unit, not its medium, so an
  // empty drive opens. InvalidDrive for a letter outside the machine; DiskChange when the
  // letter is one of the one diskette drive's two and the drive answers to the other now.
  Error open(char drive, DeviceAccess access);
  void close() { letter_ = 0; }
  bool isOpen() const { return letter_ != 0; }

  Error queryParameters(DeviceParameters& out) const;
  // The letter the unit answers to now. InvalidFunction for a unit that serves one letter only.
  Error queryLogicalDrive(char& out) const;
  // Makes the unit answer to `drive` (A or B) from now on, for every program of the machine.
  Error setLogicalDrive(char drive);

 private:
  char letter_ = 0;
  DeviceAccess access_ = DeviceAccess::Read;
};

}  // namespace platform
