// The installed products of the INI file read at start-up: the table's limit, and the records
// whose product is gone.
#include <cstdio>
#include <filesystem>
#include <string>

#include "installed_products_fixture.h"
#include "window_program/installed_products.h"

namespace installer::window_program::testing {
namespace {

TEST_F(InstalledProductsTest, InstalledProductsStopAtTheEndOfTheTable) {
  for (int i = 0; i < 85; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%02d", i);
    WriteInstalled(name, "D:\\" + std::string(name));
  }
  Start();
  const shared::InstBlock& b = Program().block;
  EXPECT_EQ(b.lastInstalledIndex(), 78);
  EXPECT_EQ(b.lastCatalogIndex(), 78);
  EXPECT_EQ(b.catalogEntry(78).name(), "P78");
  EXPECT_TRUE(HasRecord("P84"));
}

TEST_F(InstalledProductsTest, AMissingPackageFileRemovesTheRecordUnlessItsDriveCannotBeRead) {
  WriteInstalled("Here", "D:\\HERE");
  WriteInstalled("On A", "A:\\PROD", false);  // drive A holds no disk
  WriteInstalled("On Q", "Q:\\PROD", false);  // no drive Q on this machine
  WriteInstalled("Gone", "D:\\GONE", false);  // its directory is there, its file is not
  std::filesystem::create_directories(machine().hostPath("D:\\GONE"));
  WriteInstalled("No Directory", "D:\\NODIR", false);  // directory and file are gone
  // A product from a host keeps its package file under the host's member name.
  WriteInstalled("From Host", "D:\\HOSTDIR", false, "PRD.PKGS(HOSTP)");
  machine().writeFile("D:\\HOSTDIR\\HOSTP.PKG", "");
  Start();
  EXPECT_EQ(Program().block.lastInstalledIndex(), 0);
  EXPECT_EQ(Program().block.catalogEntry(0).name(), "Here");
  EXPECT_TRUE(HasRecord("Here"));
  EXPECT_TRUE(HasRecord("On A"));
  EXPECT_TRUE(HasRecord("On Q"));
  EXPECT_TRUE(HasRecord("From Host"));
  EXPECT_FALSE(HasRecord("Gone"));
  EXPECT_FALSE(HasRecord("No Directory"));
}

}  // namespace
}  // namespace installer::window_program::testing
