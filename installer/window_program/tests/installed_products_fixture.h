// Installed products' records in the installer INI file as the engine writes them.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/ini_profile.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {

class InstalledProductsTest : public WindowProgramTest {
 protected:
  // An installed product's record as the engine writes it, with its package file in `directory`.
  static void WriteInstalled(std::string_view name, std::string_view directory,
                             bool withPackageFile = true,
                             std::string_view packageFile = "PROD.PKG") {
    const std::string app = "VKOINST_" + std::string(name) + "_7_0000";
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
    for (auto [key, value] :
         {std::pair<std::string_view, std::string_view>{"ApplicationName", name},
          {"FilePath", directory},
          {"PkgFile", packageFile},
          {"Version", "010100"},
          {"ProgramNumber", "7"},
          {"Feature", "0000"},
          {"ProdSize", "2048"}}) {
      ASSERT_EQ(ini.write(app, key, std::string(value) + '\0'), platform::Error::None);
    }
    ASSERT_EQ(ini.close(), platform::Error::None);
    if (withPackageFile)
      machine().writeFile(std::string(directory) + "\\PROD.PKG", "PACKAGE NAME='x'\r\n");
  }
  static bool HasRecord(std::string_view name) {
    platform::IniProfile ini;
    EXPECT_EQ(ini.open(kIniPath), platform::Error::None);
    return ini.hasApplication("VKOINST_" + std::string(name) + "_7_0000");
  }
};

}  // namespace installer::window_program::testing
