// The help argument and the completion of relative paths.
#include "window_program/command_line_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/filesystem.h"
#include "platform/path.h"
#include "testing/temp_machine.h"

namespace installer::window_program {
namespace {

// The question mark has to come first or right after a single slash or dash. What follows it is
// ignored, so "-?x" asks for help while "//?" does not.
TEST(CheckHelpArgument, OnlyAQuestionMarkAsksForHelp) {
  const platform::testing::TempMachine machine;
  for (const char* argument : {"?", "/?", "-?", "-?x"})
    EXPECT_EQ(CheckHelpArgument(argument), 1) << argument;
  for (const char* argument : {"/h", "-h", "", "/", "x?", "//?"})
    EXPECT_EQ(CheckHelpArgument(argument), 0) << argument;
}

TEST(MakePathAbsolute, CompletesWithOneSeparatorWithinTheBuffer) {
  const platform::testing::TempMachine machine;
  machine.writeFile("D:\\A\\X", "");
  // Each drive keeps a directory of its own: "D:SUB\\F" completes from D:\A although C is the
  // current drive, and "F.TXT" completes from C:\.
  ASSERT_EQ(platform::SetCurrentDirectory("D:\\A"), platform::Error::None);
  ASSERT_EQ(platform::SetCurrentDrive('C'), platform::Error::None);
  ASSERT_EQ(platform::SetCurrentDirectory("C:\\"), platform::Error::None);
  struct Case {
    std::string in;
    std::string out;
  };
  // The buffer holds 256 characters with the terminator. "C:\" and 250 letters need 254 and fit,
  // while "D:\A\" and 251 letters would need 257, so that path stays as given.
  const Case cases[] = {
      {"D:SUB\\F", "D:\\A\\SUB\\F"},
      {"d:F", "D:\\A\\F"},
      {"F.TXT", "C:\\F.TXT"},  // the root's directory brings no second separator
      {"C:\\X\\Y", "C:\\X\\Y"},
      {"\\X", "\\X"},
      {"", ""},
      {std::string(250, 'N'), "C:\\" + std::string(250, 'N')},
      // A completion that would not fit leaves the path as it is.
      {std::string(254, 'N'), std::string(254, 'N')},
      {"D:" + std::string(251, 'N'), "D:" + std::string(251, 'N')},
  };
  for (const Case& c : cases) {
    std::array<char, 256> path{};
    // The terminator is copied too; the longest input takes 254 + 1 = 255 of the 256 characters.
    std::memcpy(path.data(), c.in.c_str(), c.in.size() + 1);
    MakePathAbsolute(path);
    EXPECT_EQ(std::string(path.data()), c.out) << c.in;
  }
}

}  // namespace
}  // namespace installer::window_program
