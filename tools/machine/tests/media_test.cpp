// The machine tool's insert and remove commands.
#include "machine/media.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/filesystem.h"
#include "platform/machine.h"
#include "testing/temp_machine.h"

namespace tools::machine {
namespace {

TEST(MediaTest, InsertAndRemoveADisk) {
  const platform::testing::TempMachine machine;
  std::ostringstream err;
  ASSERT_EQ(ChangeMedium("a:", true, err, "DISK2"), 0) << err.str();
  platform::ReloadMachine();
  EXPECT_EQ(platform::QueryDriveReady('A'), platform::Error::None);
  std::string label;
  ASSERT_EQ(platform::QueryVolumeLabel('A', label), platform::Error::None);
  EXPECT_EQ(label, "DISK2");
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
  const Case cases[] = {
      {"C:", "tarvo-machine: C: is not a removable drive\n"},
      {"Q:", "tarvo-machine: Q: invalid drive (15)\n"},
      {"AB", "tarvo-machine: not a drive: AB\n"},
      {"", "tarvo-machine: not a drive: \n"},
      {"A:", "tarvo-machine: A: invalid name (123)\n"},  // a label no volume can have
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(ChangeMedium(c.drive, true, err, "A*B"), 1) << c.drive;
    EXPECT_EQ(err.str(), c.message);
  }
}

}  // namespace
}  // namespace tools::machine
