/*
 * Checks the drive queries against a simulated machine with a fixed set of drives, so the results
 * don't depend on the host. The functions under test number drives differently: QueryDriveKind and
 * DriveKindOfLetter take a character, IsTargetDrive counts from 0 for A, and QueryFreeSpace counts
 * from 1 for A and keeps 0 for the current drive.
 */
#include "shared/drive_queries.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/temp_machine.h"

namespace installer::shared {
namespace {

using platform::DriveConfig;
using platform::DriveKind;

class DriveQueriesTest : public ::testing::Test {
 protected:
  // A empty diskette drive, B diskette drive with a diskette, C and D local disks, E network.
  platform::testing::TempMachine machine_{std::vector<DriveConfig>{
      {'A', {}, DriveKind::Removable, "", false},
      {'B', {}, DriveKind::Removable, "DISK1", true},
      {'C', {}, DriveKind::Fixed, "SYSTEM"},
      {'D', {}, DriveKind::Fixed, "DATA"},
      {'E', {}, DriveKind::Remote, "NET"},
  }};
};

struct KindCase {
  char letter;
  bool existenceTest;
  bool acceptRemovable;
  int kind;
};

TEST_F(DriveQueriesTest, QueryDriveKindByDrive) {
  // B gives the same kind as the empty A, so a diskette in the drive makes no difference here. Z
  // shows what the existence test changes: with it the drive is absent, without it the failed open
  // counts as remote.
  const KindCase cases[] = {
      {'C', true, true, kDriveLocalFixed},
      {'D', false, false, kDriveLocalFixed},
      {'E', true, true, kDriveRemote},
      {'A', true, true, kDriveNotReadyOrRemovable},
      {'B', true, true, kDriveNotReadyOrRemovable},
      {'B', false, false, kDriveNotReadyOrRemovable},
      {'Z', true, true, kDriveAbsent},
      {'Z', false, true, kDriveRemote},  // no such device: the open fails
      {'c', true, true, kDriveAbsent},   // beyond the map of existing drives
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(QueryDriveKind(c.letter, c.existenceTest, c.acceptRemovable), c.kind)
        << c.letter << " " << c.existenceTest << c.acceptRemovable;
  }
}

TEST_F(DriveQueriesTest, DriveKindOfLetterTakesAnyCase) {
  // '\x81' is negative where char is signed, so it must be turned away before a drive index is
  // computed from it.
  const std::pair<char, int> cases[] = {
      {'c', kDriveLocalFixed},          {'C', kDriveLocalFixed},    {'e', kDriveRemote},
      {'a', kDriveNotReadyOrRemovable}, {'q', kDriveAbsent},        {'1', kDriveNotALetter},
      {':', kDriveNotALetter},          {'\x81', kDriveNotALetter},
  };
  for (const auto& [character, kind] : cases)
    EXPECT_EQ(DriveKindOfLetter(character), kind) << character;
}

TEST_F(DriveQueriesTest, IsTargetDriveOnlyForLocalDisks) {
  // C and D are 2 and 3; -1, 26 and 31 lie outside A to Z and must give 0.
  const std::pair<int, int> cases[] = {
      {0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 0}, {25, 0}, {-1, 0}, {26, 0}, {31, 0},
  };
  for (const auto& [index, usable] : cases)
    EXPECT_EQ(IsTargetDrive(index), usable) << index;
}

TEST_F(DriveQueriesTest, QueryFreeSpaceOfReadyDrives) {
  double free = -1;
  EXPECT_EQ(QueryFreeSpace(3, free), 1);
  EXPECT_GT(free, 0.0);
  free = -1;
  EXPECT_EQ(QueryFreeSpace(0, free), 1);  // the current drive
  EXPECT_GT(free, 0.0);
  free = -1;
  EXPECT_EQ(QueryFreeSpace(1, free), 0);   // A: no diskette
  EXPECT_EQ(QueryFreeSpace(26, free), 0);  // Z: none
  EXPECT_EQ(QueryFreeSpace(27, free), 0);
  // The three failed calls must leave the caller's variable alone, so -1 is still there.
  EXPECT_EQ(free, -1);
}

}  // namespace
}  // namespace installer::shared
