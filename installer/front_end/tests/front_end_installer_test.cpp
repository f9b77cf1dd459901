// The front end run in the test program, offscreen and unattended, over the installer the build
// made: the installer's own window program and its processing program, on a machine that has no
// catalog of the product.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "front_end/front_end_main.h"
#include "platform/testing/built_files.h"
#include "platform/win/message_box.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"

namespace installer::front_end {
namespace {

namespace win = platform::win;

// What the installer lays into its directory, by the names the installer knows them by.
constexpr const char* kInstallerFiles[] = {"VKOINSTS.EXE", "VKOIPRCS.EXE", "VKOIPII.DLL",
                                           "VKOIMSG.MSG",  "VKOIRSBK.DLL", "VKOIEXTS.DLL",
                                           "VKOIPACK.EXE", "VKOIUPK2.EXE"};

class FrontEndInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the installer inherits it
    unsetenv("REMOTE_INSTALL_STATE");
    std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\SYSTEM"));
    std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\INSTALL"));
    std::filesystem::create_directories(machine_.hostPath("D:\\"));
    for (const char* name : kInstallerFiles)
      platform::testing::InstallBuiltFile(machine_, name, std::string("C:\\VKOI\\") + name);
    system_.emplace();
    win::SetBoxResponder(
        [](const win::BoxRequest& box) { return win::DefaultBoxAnswer(box.style); });
  }
  void TearDown() override { win::SetBoxResponder({}); }

  // The lines of the error log that contain `text`.
  std::vector<std::string> LogLinesWith(std::string_view text) const {
    std::ifstream in(machine_.hostPath("D:\\E.LOG"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos)
        lines.push_back(line);
    return lines;
  }

  platform::testing::TempMachine machine_;
  std::optional<win::WindowSystem> system_;
};

TEST_F(FrontEndInstallerTest, AnUnattendedRunStartsTheInstallerOnceAndEndsWithItsResult) {
  const std::vector<std::string> arguments{"C:\\VKOI\\VKOIDLDS.EXE", "/x", "/l1=D:\\E.LOG"};
  const std::optional<std::int32_t> ended = StartFrontEnd(arguments);
  ASSERT_FALSE(ended) << *ended;
  std::ignore = win::RunMessageLoop();
  // The installer's answer to a catalog it cannot find: not one that closes the front end, but
  // in an unattended run the front end ends with it all the same.
  EXPECT_EQ(EndFrontEnd(), 0x0800);
  EXPECT_EQ(LogLinesWith("VKOIE114").size(), 1u);
  EXPECT_TRUE(LogLinesWith("VKOIDLDS").empty()) << LogLinesWith("VKOIDLDS").front();
}

}  // namespace
}  // namespace installer::front_end
