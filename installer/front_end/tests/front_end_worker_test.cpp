// The worker that starts the installer: the command line it composes, and whole runs of the front
// end over a stand-in installer (a command file that records what it was given and ends with a
// chosen result).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "front_end/front_end_main.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "front_end/front_end_worker.h"
#include "front_end_test_support.h"
#include "platform/path.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"
#include "window/vkoipii_ids.h"

namespace installer::front_end::testing {
namespace {

// Stands in for the installer: one line per run with its current directories and its arguments,
// and the result the test asks for on the platform's result channel.
constexpr char kStandInInstaller[] = R"(#!/bin/sh
{ printf '%s' "$TARVO_CURDIRS"; for a in "$@"; do printf ' [%s]' "$a"; done; echo; } >> "$STAND_IN_LOG"
printf "$STAND_IN_RESULT" > "/proc/self/fd/${TARVO_RESULT_FD%%.*}"
exit 1
)";

// Stands in for an installer that is still at work when the front end ends.
constexpr char kBusyInstaller[] = R"(#!/bin/sh
echo started >> "$STAND_IN_LOG"
exec > /dev/null 2>&1
sleep 2
)";

class FrontEndWorkerTest : public FrontEndTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\INSTALL"));
    std::filesystem::create_directories(machine_.hostPath("C:\\VKOI"));
    FrontEndTest::SetUp();
  }
  void TearDown() override {
    FrontEndTest::TearDown();
    unsetenv("STAND_IN_LOG");
    unsetenv("STAND_IN_RESULT");
  }

  // `result` as the bytes of the result channel, low byte first, in printf's octal escapes.
  void StandInInstaller(std::uint16_t result) {
    machine_.writeFile("C:\\VKOI\\VKOINSTS.EXE", kStandInInstaller);
    std::ostringstream bytes;
    bytes << std::oct << '\\' << (result & 0xFF) << '\\' << (result >> 8);
    setenv("STAND_IN_RESULT", bytes.str().c_str(), 1);
    setenv("STAND_IN_LOG", machine_.hostPath("C:\\RUNS.LOG").c_str(), 1);
  }

  // The lines the stand-in finished: it writes each line in several pieces.
  std::vector<std::string> Runs() const {
    std::ifstream in(machine_.hostPath("C:\\RUNS.LOG"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }

  static bool PageShown() {
    const win::WindowHandle page = win::FindTopLevelWindow(window::ID_DESCRIPTION_FRAME);
    return page != win::kNoWindow && win::IsVisible(page);
  }
};

TEST_F(FrontEndWorkerTest, TheShippedSettingsFromAStartDriveMakeThisCommandLine) {
  ASSERT_FALSE(Start({}));
  const InstallerCommandLine line = ComposeInstallerCommandLine(DriveSourceOptions(), "/l=10,20");
  // No response file: its place stays empty between the position and the error log.
  EXPECT_EQ(line.text,
            "/o=DRIVE /c=C:\\VKOI\\Halvex.ICF /p=\"Halvex\" /a=i /l=10,20  "
            "/L1:C:\\TRV\\INSTALL\\INST_L1.LOG DLDSFIXSWLIST");
  EXPECT_EQ(line.arguments, (std::vector<std::string>{
                                "/o=DRIVE", "/c=C:\\VKOI\\Halvex.ICF", "/p=Halvex", "/a=i",
                                "/l=10,20", "/L1:C:\\TRV\\INSTALL\\INST_L1.LOG", "DLDSFIXSWLIST"}));
}

TEST_F(FrontEndWorkerTest, TheFrontEndsOwnArgumentsFollowQuoted) {
  struct Case {
    std::vector<std::string> given;
    std::string tail;  // the text after the position and the empty response option
    std::vector<std::string> passed;
  };
  const std::vector<Case> cases{
      // A source preselection stays with the front end; its directory names the catalog's.
      {{"/4=D:\\SRC\\"}, " /L1:C:\\TRV\\INSTALL\\INST_L1.LOG DLDSFIXSWLIST", {}},
      // A final backslash would escape the closing quote of the text; the argument itself keeps
      // one.
      {{"/t=D:\\TARGET\\"},
       " \"/t=D:\\TARGET\\\\\" /L1:C:\\TRV\\INSTALL\\INST_L1.LOG DLDSFIXSWLIST",
       {"/t=D:\\TARGET\\"}},
      // Given /x is passed once, as given; a given error log replaces the default, made absolute.
      {{"/X", "-l1:LOGS\\E.LOG"},
       " \"/X\" \"-l1:C:\\LOGS\\E.LOG\" DLDSFIXSWLIST",
       {"/X", "-l1:C:\\LOGS\\E.LOG"}},
  };
  std::filesystem::create_directories(machine_.hostPath("C:\\LOGS"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.front());
    ASSERT_FALSE(Start(c.given));
    const std::string position = "/l=1,2";
    const InstallerCommandLine line = ComposeInstallerCommandLine(DriveSourceOptions(), position);
    const std::size_t at = line.text.find(position + " ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(line.text.substr(at + position.size() + 1), c.tail);
    const auto from = std::find(line.arguments.begin(), line.arguments.end(), position) + 1;
    std::vector<std::string> passed(from, line.arguments.end());
    passed.erase(std::remove_if(passed.begin(), passed.end(),
                                [](const std::string& a) {
                                  return a.starts_with("/L1:") || a == "DLDSFIXSWLIST";
                                }),
                 passed.end());
    EXPECT_EQ(passed, c.passed);
    std::ignore = EndFrontEnd();
    started_ = false;
  }
}

TEST_F(FrontEndWorkerTest, TheInstallersResultEndsTheFrontEndOrGoesBackOnePage) {
  struct Case {
    std::uint16_t result;
    bool ends;
  };
  for (const Case c : {Case{0xFE40, true}, Case{0x0800, false}}) {
    SCOPED_TRACE(c.result);
    StandInInstaller(c.result);
    ASSERT_FALSE(Start({}));
    ASSERT_TRUE(PumpUntil(PageShown));
    (void)win::SendToWindow(win::ClientOf(win::FindTopLevelWindow(window::ID_DESCRIPTION_FRAME)),
                            win::msg::kCommand, window::ID_DESCRIPTION_FIRST, 0);
    if (c.ends) {
      EXPECT_EQ(RunToEnd(), c.result);
    } else {
      // The page the start came from comes back and the front end may be left again.
      EXPECT_TRUE(PumpUntil([&] { return !Runs().empty() && PageShown(); }));
      EXPECT_TRUE(PumpUntil([] {
        return win::IsSystemMenuItemEnabled(FrontEnd().frame, win::SystemMenuItem::Close);
      }));
      EXPECT_EQ(FrontEnd().resultCode.load(), c.result);
      std::ignore = EndFrontEnd();
      started_ = false;
    }
    // The installer ran in its own directory, which the front end's current one did not become.
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_TRUE(Runs().front().starts_with("C|C:\\VKOI")) << Runs().front();
    EXPECT_EQ(platform::SerializeCurrentDirectories().find("VKOI"), std::string::npos);
    std::filesystem::remove(machine_.hostPath("C:\\RUNS.LOG"));
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(FrontEndWorkerTest, TheInstallerOpensWhereTheMovedFrameIs) {
  StandInInstaller(0);
  ASSERT_FALSE(Start({}));
  ASSERT_TRUE(PumpUntil(PageShown));  // the welcome picture is done
  const win::WindowHandle frame = FrontEnd().frame;
  win::Rect moved = win::WindowRect(frame);
  moved.left += 37;
  moved.right += 37;
  moved.bottom += 23;
  moved.top += 23;
  ASSERT_EQ(win::PlaceWindow(frame, moved), platform::Error::None);
  win::ProcessPendingMessages();
  const win::Rect at = win::WindowRect(frame);
  ASSERT_EQ(at.left, moved.left);
  const std::array<int, 2> offset = FrontEnd().settings.position;
  const std::string position = "[/l=" + std::to_string(at.left + offset[0]) + "," +
                               std::to_string(at.bottom + offset[1]) + "]";
  (void)win::SendToWindow(win::ClientOf(win::FindTopLevelWindow(window::ID_DESCRIPTION_FRAME)),
                          win::msg::kCommand, window::ID_DESCRIPTION_FIRST, 0);
  ASSERT_TRUE(PumpUntil([&] { return !Runs().empty() || !boxes_.empty(); }));
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_NE(Runs().front().find(position), std::string::npos) << Runs().front();
}

TEST_F(FrontEndWorkerTest, DeleteAndReinstallRunsTheInstallerTwice) {
  StandInInstaller(0);
  ASSERT_FALSE(Start({}));
  PostWorkerRequest(WorkerRequest{.kind = WorkerRequest::Kind::Start,
                                  .chosenSource = kSourceDrive,
                                  .actionOption = "/a=d",
                                  .installerPosition = "/l=0,0",
                                  .deleteThenReinstall = true});
  EXPECT_EQ(RunToEnd(), 0);
  const std::vector<std::string> runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].find(" [/a=d] "), std::string::npos) << runs[0];
  EXPECT_NE(runs[1].find(" [/a=i] "), std::string::npos) << runs[1];
  EXPECT_FALSE(FrontEnd().reinstallNotice.load());
}

TEST_F(FrontEndWorkerTest, AFailedDeleteIsNotFollowedByTheReinstall) {
  StandInInstaller(0x0800);
  ASSERT_FALSE(Start({}));
  PostWorkerRequest(WorkerRequest{.kind = WorkerRequest::Kind::Start,
                                  .chosenSource = kSourceDrive,
                                  .actionOption = "/a=d",
                                  .installerPosition = "/l=0,0",
                                  .deleteThenReinstall = true});
  ASSERT_TRUE(PumpUntil([] { return FrontEnd().reinstallNotice.load(); }));
  PumpUntil([] { return false; }, 40);
  EXPECT_EQ(Runs().size(), 1u);
}

TEST_F(FrontEndWorkerTest, EndingWhileTheInstallerRunsKeepsTheLastResultAndLogsNoVanishing) {
  StandInInstaller(0);
  machine_.writeFile("C:\\VKOI\\VKOINSTS.EXE", kBusyInstaller);
  ASSERT_FALSE(Start({}));
  FrontEnd().resultCode = 0x0800;  // a run before this one
  PostWorkerRequest(WorkerRequest{.kind = WorkerRequest::Kind::Start,
                                  .chosenSource = kSourceDrive,
                                  .installerPosition = "/l=0,0"});
  ASSERT_TRUE(PumpUntil([&] { return !Runs().empty(); }));
  EXPECT_EQ(EndFrontEnd(), 0x0800);
  started_ = false;
  constexpr char kErrorLog[] = "C:\\TRV\\INSTALL\\INST_L1.LOG";
  const std::string log = machine_.exists(kErrorLog) ? machine_.readFile(kErrorLog) : "";
  EXPECT_EQ(log.find("ohne Ergebnis"), std::string::npos) << log;
}

}  // namespace
}  // namespace installer::front_end::testing
