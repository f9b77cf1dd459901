// What kind of drive a letter names, and how much room it has, as the engine and the window
// program judge drives for target files and logs.
#pragma once

namespace installer::shared {

// Results of QueryDriveKind and DriveKindOfLetter.
inline constexpr int kDriveAbsent = 0;
inline constexpr int kDriveLocalFixed = 1;
inline constexpr int kDriveRemote = 2;
inline constexpr int kDriveOneHeadFixedMedium = 3;
inline constexpr int kDriveNotReadyOrRemovable = 4;
inline constexpr int kDriveNotALetter = 99;

// 1 when the drive (0 = A) exists and is a local fixed disk, else 0.
int IsTargetDrive(int driveIndex);

// One of the kinds 0 to 4 above. With `existenceTest`, a drive missing from the map of
// existing drives gives 0; without it such a drive counts as remote (2). `acceptRemovable`
// lets a fixed disk with removable media count as local.
int QueryDriveKind(char letter, bool existenceTest, bool acceptRemovable);

// QueryDriveKind with both flags on; lower-case letters are taken as upper case; 99 for a
// character that is not a letter.
int DriveKindOfLetter(char character);

// 1 and the free bytes of the drive (1 = A, 0 = the current drive), or 0 when the drive cannot
// be queried.
int QueryFreeSpace(int driveNumber, double& freeBytes);

}  // namespace installer::shared
