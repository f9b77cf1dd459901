// One window program per machine and user: a second start of the real program raises the first
// one's frame and ends with 5636, which a Tarvo starter sees in full and a Linux shell as a
// failure.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "platform/testing/built_files.h"
#include "platform/win/window.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

using SingleInstanceTest = WindowProgramTest;

TEST_F(SingleInstanceTest, ASecondStartRaisesTheFirstAndEnds) {
  Start();
  const win::WindowHandle frame = Program().frame;
  ASSERT_EQ(win::SetShowState(frame, win::WindowShowState::Minimized), platform::Error::None);

  // The request to come to the front waits in the first program's queue meanwhile.
  platform::ProgramResult result;
  ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOINSTS.EXE", "", result), platform::Error::None);
  EXPECT_FALSE(result.abnormal);
  EXPECT_EQ(result.result, kStartUpFailed);
  EXPECT_TRUE(PumpUntil([&] { return win::ShowStateOf(frame) == win::WindowShowState::Normal; }));
  EXPECT_TRUE(win::IsVisible(frame));
  // Nothing of the first program was touched.
  EXPECT_TRUE(win::IsLiveWindow(frame));
  EXPECT_EQ(Program().block.mainFrame(), frame);
}

TEST_F(SingleInstanceTest, TheResultIsAFailureForALinuxShell) {
  Start();
  const std::string program = platform::testing::BuiltFile("VKOINSTS.EXE").string();
  const int status = std::system(("'" + program + "' >/dev/null 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kStartUpFailed & 0xFF);
}

}  // namespace
}  // namespace installer::window_program::testing
