// The machine tool's insert and remove commands.
#include "machine/media.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "platform/filesystem.h"
#include "platform/machine.h"
#include "testing/temp_machine.h"

namespace tools::machine {
namespace {

TEST(MediaTest, InsertAndRemoveADisk) {
  const platform::testing::TempMachine machine;
  std::ostringstream err;
  ASSERT_EQ(ChangeMedium("a:", true, err, "DISK2"), 0) << err.str();
  // Reloading before each query makes the answer come from the machine as read anew, so the test
  // shows that the change was kept.
  platform::ReloadMachine();
  EXPECT_EQ(platform::QueryDriveReady('A'), platform::Error::None);
  std::string label;
  ASSERT_EQ(platform::QueryVolumeLabel('A', label), platform::Error::None);
  EXPECT_EQ(label, "DISK2");
  // The letter without its colon must reach the same drive that "a:" did.
  ASSERT_EQ(ChangeMedium("A", false, err), 0) << err.str();
  platform::ReloadMachine();
  EXPECT_EQ(platform::QueryDriveReady('A'), platform::Error::NotReady);
}

TEST(MediaTest, RefusedDrivesSayWhy) {
  const platform::testing::TempMachine machine;
  struct Case {
    std::string_view drive;
    std::string_view message;
  };
  // The cases stop at different steps. "AB" and the empty name fail as drive letters, before any
  // platform call; C: and Q: are refused when the medium is changed, C: with a message of its own
  // and Q: with the platform's text and code. Only A: takes the medium and goes on to its label.
  const Case cases[] = {
      {"C:", "tarvo-machine: C: is not a removable drive\n"},
      {"Q:", "tarvo-machine: Q: invalid drive (15)\n"},
      {"AB", "tarvo-machine: not a drive: AB\n"},
      {"", "tarvo-machine: not a drive: \n"},
      {"A:", "tarvo-machine: A: invalid name (123)\n"},  // a label no volume can have
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    // The same bad label goes to every drive, but the earlier refusals must win, so just the A:
    // case reports it.
    EXPECT_EQ(ChangeMedium(c.drive, true, err, "A*B"), 1) << c.drive;
    EXPECT_EQ(err.str(), c.message);
  }
}

TEST(MediaTest, AFreeSpaceIsReportedUntilTheHostsComesBack) {
  const platform::testing::TempMachine machine;
  std::ostringstream err;
  ASSERT_EQ(SetFreeSpace("D:", "1024", err), 0) << err.str();
  platform::ReloadMachine();
  platform::DriveSpace space;
  ASSERT_EQ(platform::QueryDriveSpace('D', space), platform::Error::None);
  EXPECT_EQ(space.freeBytes, 1024u);
  // "host" drops the fixed amount, and "d" must mean the same drive as "D:".
  ASSERT_EQ(SetFreeSpace("d", "host", err), 0) << err.str();
  platform::ReloadMachine();
  ASSERT_EQ(platform::QueryDriveSpace('D', space), platform::Error::None);
  // The host's real free space is not known here, so the test can only ask that the 1024 is gone.
  EXPECT_NE(space.freeBytes, 1024u);

  // "DD" is refused before its number is read; "Q:" has a good number and fails in the platform
  // call.
  for (const auto& [drive, bytes, message] :
       {std::tuple{"D:", "12k", "tarvo-machine: not a number of bytes: 12k\n"},
        std::tuple{"Q:", "1", "tarvo-machine: Q: invalid drive (15)\n"},
        std::tuple{"DD", "1", "tarvo-machine: not a drive: DD\n"}}) {
    std::ostringstream refused;
    EXPECT_EQ(SetFreeSpace(drive, bytes, refused), 1) << drive;
    EXPECT_EQ(refused.str(), message);
  }
}

}  // namespace
}  // namespace tools::machine
