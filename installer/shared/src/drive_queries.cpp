#include "shared/drive_queries.h"

#include "platform/filesystem.h"
#include "platform/machine.h"
#include "platform/path.h"

namespace installer::shared {
namespace {

constexpr int kDriveMapSize = 32;

// Drive indexes beyond the map of existing drives count as absent.
bool InDriveMap(char letter) {
  const int index = static_cast<unsigned char>(letter) - 'A';
  if (index < 0 || index >= kDriveMapSize)
    return false;
  const platform::MachineConfig* machine = platform::CurrentMachine();
  return machine != nullptr && machine->drive(letter) != nullptr;
}

// Opening the drive as a device: a drive that cannot be opened is judged by the error.
int KindOfOpenError(platform::Error e) {
  switch (e) {
    case platform::Error::NotReady:
    case platform::Error::SharingViolation:
      return kDriveNotReadyOrRemovable;
    default:  // path not found, network access denied, no such drive
      return kDriveRemote;
  }
}

}  // namespace

int QueryDriveKind(char letter, bool existenceTest, bool acceptRemovable) {
  if (existenceTest && !InDriveMap(letter))
    return kDriveAbsent;
  platform::DriveKind kind = platform::DriveKind::Fixed;
  if (const platform::Error e = platform::QueryDriveKind(letter, kind); Failed(e))
    return KindOfOpenError(e);
  if (kind == platform::DriveKind::Remote)
    return kDriveRemote;  // the disk driver has no device parameters for it
  if (const platform::Error e = platform::QueryDriveReady(letter); Failed(e))
    return KindOfOpenError(e);
  // A removable drive of this machine is a diskette drive, never a fixed disk with removable
  // media, so the accept-removable flag does not make it local.
  (void)acceptRemovable;
  return kind == platform::DriveKind::Fixed ? kDriveLocalFixed : kDriveNotReadyOrRemovable;
}

int IsTargetDrive(int driveIndex) {
  if (driveIndex < 0 || driveIndex >= 26)
    return 0;
  const char letter = static_cast<char>('A' + driveIndex);
  return InDriveMap(letter) && QueryDriveKind(letter, false, true) == kDriveLocalFixed ? 1 : 0;
}

int DriveKindOfLetter(char character) {
  if (character >= 'a' && character <= 'z')
    character = static_cast<char>(character - 'a' + 'A');
  if (character < 'A' || character > 'Z')
    return kDriveNotALetter;
  return QueryDriveKind(character, true, true);
}

int QueryFreeSpace(int driveNumber, double& freeBytes) {
  if (driveNumber < 0 || driveNumber > 26)
    return 0;
  const char letter =
      driveNumber == 0 ? platform::CurrentDrive() : static_cast<char>('A' + driveNumber - 1);
  platform::DriveSpace space;
  if (Failed(platform::QueryDriveSpace(letter, space)))
    return 0;
  freeBytes = static_cast<double>(space.freeBytes);
  return 1;
}

}  // namespace installer::shared
