// The installed-product check over the installer's INI file, and the file part of a package-file
// value per source type.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "front_end/installed_product.h"
#include "platform/byte_io.h"
#include "platform/ini_profile.h"
#include "testing/temp_machine.h"

namespace installer::front_end {
namespace {

using foundation::SourceType;

// Gives each test a machine directory of its own and the means to put records into the installer's
// INI file, which FindInstalledProduct then reads by itself.
class InstalledProductTest : public ::testing::Test {
 protected:
  // The INI file's directory must exist before Record opens and writes the file.
  void SetUp() override {
    std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\SYSTEM"));
  }
  // Writes one record as an INI application. A second call with the same name replaces FilePath
  // and PkgFile; leaving out componentsLeft keeps a ComponentsLeft value written earlier.
  void Record(const std::string& application, const std::string& packageFile,
              std::optional<std::int32_t> componentsLeft = std::nullopt) {
    platform::IniProfile ini;
    ASSERT_FALSE(platform::Failed(ini.open("C:\\TRV\\SYSTEM\\VKOIS.INI")));
    ASSERT_FALSE(platform::Failed(ini.write(application, "FilePath", "C:\\PKG")));
    ASSERT_FALSE(platform::Failed(ini.write(application, "PkgFile", packageFile)));
    if (componentsLeft) {
      // The count is stored as four raw bytes, low byte first, not as digits: 3 becomes 03 00 00
      // 00.
      std::string bytes(4, '\0');
      platform::StoreLittleEndian<std::int32_t>(
          std::span<std::byte>(reinterpret_cast<std::byte*>(bytes.data()), 4), 0, *componentsLeft);
      ASSERT_FALSE(platform::Failed(ini.write(application, "ComponentsLeft", bytes)));
    }
  }
  // An INI file that cannot be opened counts as having no record.
  bool HasRecord(const std::string& application) {
    platform::IniProfile ini;
    return !platform::Failed(ini.open("C:\\TRV\\SYSTEM\\VKOIS.INI")) &&
           ini.hasApplication(application);
  }

  platform::testing::TempMachine machine_;
};

TEST(FindInstalledProduct, WithoutAnIniFileNothingIsInstalled) {
  platform::testing::TempMachine machine;
  EXPECT_EQ(FindInstalledProduct("Halvex", ""), InstalledState::NotInstalled);
}

TEST_F(InstalledProductTest, TheProductsOwnRecordWithItsLocalPackageDecides) {
  machine_.writeFile("C:\\PKG\\HALVEX.PKG", "");
  // Neither record may answer for Halvex, though the package exists: one holds the defaults, the
  // other a product whose name merely begins with the same letters.
  Record("VKOINST_DEFAULTS", "TRV:C:\\PKG\\HALVEX.PKG");
  Record("VKOINST_HalvexPlus_5601_1", "TRV:C:\\PKG\\HALVEX.PKG;extra", 3);
  EXPECT_EQ(FindInstalledProduct("Halvex", ""), InstalledState::NotInstalled);
  // Letter case does not matter in the product name, and the text after the semicolon is not part
  // of the path. A count of 0 means Installed, 3 means ComponentsLeft.
  Record("VKOINST_HALVEX_5601_1", "TRV:C:\\PKG\\HALVEX.PKG;extra", 0);
  EXPECT_EQ(FindInstalledProduct("Halvex", ""), InstalledState::Installed);
  Record("VKOINST_HALVEX_5601_1", "TRV:C:\\PKG\\HALVEX.PKG;extra", 3);
  EXPECT_EQ(FindInstalledProduct("halvex", ""), InstalledState::ComponentsLeft);
}

TEST_F(InstalledProductTest, ARecordFoundOnlyOnAHostDoesNotCount) {
  machine_.writeFile("C:\\PKG\\A.PKG", "");
  // The DRIVE location names a file that does not exist, so only the host location is left, and
  // that is not enough.
  Record("VKOINST_HALVEX_5601_1", "KRO:A.B;DRIVE:X:\\GONE.PKG");
  EXPECT_EQ(FindInstalledProduct("Halvex", ""), InstalledState::NotInstalled);
  EXPECT_TRUE(HasRecord("VKOINST_HALVEX_5601_1"));
}

TEST_F(InstalledProductTest, AStaleRecordIsKeptAndLogged) {
  Record("VKOINST_OTHER_1_1", "TRV:C:\\PKG\\GONE.PKG");
  // The record belongs to another product, yet it is checked as well: its missing package puts its
  // name into the error log passed here.
  EXPECT_EQ(FindInstalledProduct("Halvex", "D:\\E.LOG"), InstalledState::NotInstalled);
  EXPECT_TRUE(HasRecord("VKOINST_OTHER_1_1"));
  EXPECT_NE(machine_.readFile("D:\\E.LOG").find("VKOINST_OTHER_1_1"), std::string::npos);
}

TEST(PackageFilePathPart, TakesTheLocationOfTheSourceType) {
  struct Case {
    SourceType type;
    const char* value;
    const char* expected;
  };
  // A location may stand anywhere in the list, its type is matched in either case, and blanks
  // around it are dropped. Drive accepts both TRV: and DRIVE:. Without a location of the wanted
  // type the whole value comes back, as Zro with "TRV:C:\A" shows.
  const Case cases[] = {
      {SourceType::Drive, "TRV:C:\\PKG\\HALVEX.PKG;extra", "C:\\PKG\\HALVEX.PKG"},
      {SourceType::Drive, "KRO:A.B; DRIVE:  D:\\X.PKG  ", "D:\\X.PKG"},
      {SourceType::Jq, "KRO:A.B;jq: FILE PKG", "FILE PKG"},
      {SourceType::Kro, "no location ", "no location"},
      {SourceType::Zro, "TRV:C:\\A", "TRV:C:\\A"},
      {SourceType::Zro, "ZRO:LIB.SUB.MEM;", "LIB.SUB.MEM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PackageFilePathPart(c.type, c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace installer::front_end
