// Media in removable drives and the one diskette drive that serves A: and B:, as every program of
// the machine sees them through the machine's configuration.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/drive_device.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/machine.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

using testing::TempMachine;

// A machine whose one diskette drive answers to A: now; no disk is in it.
std::vector<DriveConfig> OneDisketteDrives() {
  return {{'A', "drives/A", DriveKind::Removable, "", false},
          {'B', "drives/A", DriveKind::Removable, "", false},
          {'C', "drives/C", DriveKind::Fixed, "SYSTEM", true},
          {'E', "drives/E", DriveKind::Removable, "", false}};
}

void MapOneDiskette(char letter) {
  MachineConfig config = *CurrentMachine();
  config.oneDiskette = letter;
  ASSERT_EQ(SaveMachineConfig(config), Error::None);
  ReloadMachine();
}

// What another program of the machine does: change the file, not this process's copy.
void ChangeElsewhere(char drive, bool present) {
  MachineConfig config;
  ASSERT_EQ(LoadMachineConfig(CurrentMachine()->root, config), Error::None);
  for (auto& d : config.drives) {
    if (d.letter == drive)
      d.ready = present;
  }
  ASSERT_EQ(SaveMachineConfig(config), Error::None);
}

TEST(RemovableMediaTest, InsertAndRemoveReachEveryProgram) {
  TempMachine machine;
  EXPECT_EQ(QueryDriveReady('A'), Error::NotReady);
  ASSERT_EQ(SetDriveMedium('a', true), Error::None);
  EXPECT_EQ(QueryDriveReady('A'), Error::None);
  machine.writeFile("A:\\DISK1.DAT", "1");
  std::string contents;
  ASSERT_EQ(ReadWholeFile("A:\\DISK1.DAT", contents), Error::None);

  ASSERT_EQ(SetDriveMedium('A', false), Error::None);
  EXPECT_EQ(ReadWholeFile("A:\\DISK1.DAT", contents), Error::NotReady);
  ReloadMachine();
  EXPECT_EQ(QueryDriveReady('A'), Error::NotReady);  // kept in the configuration

  // A disk another program put in is seen without reloading the machine.
  ChangeElsewhere('A', true);
  EXPECT_EQ(QueryDriveReady('A'), Error::None);
  ChangeElsewhere('A', false);
  ReloadMachine();
  ChangeElsewhere('A', true);
  EXPECT_EQ(ReadWholeFile("A:\\DISK1.DAT", contents), Error::None);
  ChangeElsewhere('A', false);  // and one taken out is gone
  EXPECT_EQ(ReadWholeFile("A:\\DISK1.DAT", contents), Error::NotReady);
  std::string label;
  EXPECT_EQ(QueryVolumeLabel('A', label), Error::NotReady);

  EXPECT_EQ(SetDriveMedium('C', false), Error::InvalidFunction);
  EXPECT_EQ(SetDriveMedium('Q', true), Error::InvalidDrive);
  EXPECT_EQ(QueryDriveReady('C'), Error::None);
}

TEST(RemovableMediaTest, OneDisketteDriveHoldsOneDiskForBothLetters) {
  TempMachine machine(OneDisketteDrives());
  MapOneDiskette('A');
  ASSERT_EQ(SetDriveMedium('B', true), Error::None);
  EXPECT_EQ(QueryDriveReady('A'), Error::None);
  EXPECT_EQ(QueryDriveReady('B'), Error::None);
  EXPECT_EQ(QueryDriveReady('E'), Error::NotReady);  // another drive keeps its own medium
  ASSERT_EQ(SetDriveMedium('A', false), Error::None);
  EXPECT_EQ(QueryDriveReady('B'), Error::NotReady);
}

TEST(RemovableMediaTest, DeviceOpenReportsTheOtherLetterAndTheSwitchHolds) {
  TempMachine machine(OneDisketteDrives());
  MapOneDiskette('A');
  DriveDevice device;
  // An empty drive opens as a device: the unit is there, only its medium is not.
  ASSERT_EQ(device.open('a', DeviceAccess::Read), Error::None);
  DeviceParameters parameters;
  ASSERT_EQ(device.queryParameters(parameters), Error::None);
  EXPECT_EQ(parameters.kind, DriveKind::Removable);
  EXPECT_FALSE(parameters.mediumPresent);
  char mapped = 0;
  ASSERT_EQ(device.queryLogicalDrive(mapped), Error::None);
  EXPECT_EQ(mapped, 'A');
  EXPECT_EQ(device.setLogicalDrive('B'), Error::AccessDenied);  // opened for reading

  DriveDevice other;
  EXPECT_EQ(other.open('B', DeviceAccess::Read), Error::DiskChange);
  EXPECT_FALSE(other.isOpen());

  ASSERT_EQ(device.open('A', DeviceAccess::ReadWrite), Error::None);
  EXPECT_EQ(device.setLogicalDrive('C'), Error::InvalidParameter);
  ASSERT_EQ(device.setLogicalDrive('b'), Error::None);
  device.close();
  ReloadMachine();  // the switch lives in the configuration
  ASSERT_EQ(other.open('B', DeviceAccess::Read), Error::None);
  EXPECT_EQ(device.open('A', DeviceAccess::Read), Error::DiskChange);

  // Drives outside the pair: no mapping to query, no disk change.
  ASSERT_EQ(device.open('E', DeviceAccess::ReadWrite), Error::None);
  EXPECT_EQ(device.queryLogicalDrive(mapped), Error::InvalidFunction);
  EXPECT_EQ(device.open('Q', DeviceAccess::Read), Error::InvalidDrive);
}

TEST(RemovableMediaTest, TwoDisketteDrivesNeverReportADiskChange) {
  TempMachine machine(OneDisketteDrives());
  DriveDevice device;
  ASSERT_EQ(device.open('B', DeviceAccess::ReadWrite), Error::None);
  char mapped = 0;
  EXPECT_EQ(device.queryLogicalDrive(mapped), Error::InvalidFunction);
  EXPECT_EQ(device.setLogicalDrive('A'), Error::InvalidFunction);
}

}  // namespace
}  // namespace platform
