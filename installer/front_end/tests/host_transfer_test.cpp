// The transfer of the installer's files from a host through the emulator stand-in TLKSRV32.DLL:
// the host names of the files, the receive options, the transfer dialog's stop, retry and
// give-up, and the installer started from the target directory afterwards. The stand-in writes
// every call it takes to termlink.log in the machine root; the tests read that journal.
#include "front_end/host_transfer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "front_end/front_end_main.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "front_end/front_end_worker.h"
#include "front_end/iirc_ids.h"
#include "front_end/installer_files.h"
#include "front_end/transfer_dialog.h"
#include "front_end_test_support.h"
#include "platform/testing/built_files.h"
#include "platform/win/dialog.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/termlink.h"
#include "testing/temp_machine.h"
#include "window/vkoipii_ids.h"

namespace installer::front_end::testing {
namespace {

FrontEndSettings HostSettings() {
  FrontEndSettings s;
  s.kroBaseQualifiers = "BASE";
  s.kroNlsQualifiers = "NLS";
  s.zroBaseLocation = "SUBB";
  s.zroNlsLocation = "SUBN";
  s.jqBaseType = "BTYPE";
  s.jqNlsType = "NTYPE";
  return s;
}

TEST(HostFileNames, ByHostTypeWithQualifiersAndMemberSettings) {
  const std::vector<InstallerFile> files = InstallerFileTable("VKO");
  const HostChoice kro{.source = kSourceKro, .session = "B", .dataSet = "HLQ"};
  const HostChoice zro{.source = kSourceZro, .session = "A", .dataSet = "LIB"};
  const HostChoice jq{.source = kSourceJq, .session = "C", .minidisk = "D"};
  FrontEndSettings plain = HostSettings();
  FrontEndSettings noQualifier = plain;
  noQualifier.kroBaseQualifiers.clear();
  noQualifier.kroNlsQualifiers.clear();
  // A member setting for the message file only: the other entries keep their own names.
  FrontEndSettings members = plain;
  members.kroMembers[1] = "MSGDE";
  members.zroMembers[1] = "MSGDE";
  members.jqMembers[1] = "MSGDE.X";
  struct Case {
    const HostChoice* host;
    const FrontEndSettings* settings;
    std::size_t index;
    std::string_view name;
  };
  const Case cases[] = {
      {&kro, &plain, 0, "HLQ.NLS(VKOIMSG)"},    {&kro, &plain, 1, "HLQ.BASE(VKOINSTS)"},
      {&kro, &noQualifier, 0, "HLQ(VKOIMSG)"},  {&kro, &noQualifier, 7, "HLQ(VKOIUPK2)"},
      {&kro, &members, 0, "HLQ.NLS(MSGDE)"},    {&kro, &members, 2, "HLQ.NLS(VKOIPII)"},
      {&kro, &members, 4, "HLQ.NLS(VKOIHPLB)"}, {&zro, &plain, 1, "LIB.SUBB.VKOINSTS"},
      {&zro, &members, 0, "LIB.SUBN.MSGDE"},    {&zro, &members, 2, "LIB.SUBN.VKOIPII"},
      {&jq, &plain, 0, "VKOIMSG NTYPE D"},      {&jq, &plain, 5, "VKOIEXTS BTYPE D"},
      {&jq, &members, 0, "MSGDE NTYPE D"},      {&jq, &members, 4, "VKOIHPLB NTYPE D"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostFileName(*c.host, *c.settings, c.index, files[c.index]), c.name)
        << c.name << " (entry " << c.index << ")";
  }
  EXPECT_EQ(LocalFileName("C:\\", "VKOIMSG.MSG"), "C:\\VKOIMSG.MSG");
  EXPECT_EQ(LocalFileName("C:\\TARGET", "VKOIMSG.MSG"), "C:\\TARGET\\VKOIMSG.MSG");
}

// Stands in for the installer: one line per run with its current directories and its arguments.
constexpr char kStandInInstaller[] = R"(#!/bin/sh
{ printf '%s' "$TARVO_CURDIRS"; for a in "$@"; do printf ' [%s]' "$a"; done; echo; } >> "$STAND_IN_LOG"
printf '\0\0' > "/proc/self/fd/${TARVO_RESULT_FD%%.*}"
exit 1
)";

class HostTransferTest : public FrontEndTest {
 protected:
  void SetUp() override {
    setenv("TARVO_HOST_WAIT_MS", "0", 1);
    unsetenv("VKOIHOSTCODEPAGE");
    unsetenv("VKOIPCCODEPAGE");
    for (const char* directory : {"C:\\TRV\\SYSTEM", "C:\\TRV\\INSTALL", "C:\\VKOI", "C:\\TARGET"})
      std::filesystem::create_directories(machine_.hostPath(directory));
    const auto emulator = machine_.hostPath("C:\\TRV\\DLL\\TLKSRV32.DLL");
    std::filesystem::create_directories(emulator.parent_path());
    std::filesystem::copy_file(platform::testing::BuiltFile("TLKSRV32.DLL"), emulator);
    ASSERT_EQ(shared::LoadTermlink(), 0);
    Sessions("");
    FrontEndTest::SetUp();
  }
  void TearDown() override {
    FrontEndTest::TearDown();
    unsetenv("TARVO_HOST_WAIT_MS");
    unsetenv("STAND_IN_LOG");
  }

  // The answer `answers_` holds for the box, where the box has that button.
  win::BoxAnswer Answer(const win::BoxRequest& box) override {
    if (const auto answer = answers_.find(box.windowId); answer != answers_.end()) {
      const std::vector<win::BoxAnswer> buttons = win::BoxButtons(box.style);
      if (std::find(buttons.begin(), buttons.end(), answer->second) != buttons.end())
        return answer->second;
    }
    return FrontEndTest::Answer(box);
  }

  void Sessions(std::string_view script) {
    std::ofstream(machine_.root() / "termlink.cfg", std::ios::binary)
        << "B KRO hosts/kro\nA ZRO hosts/zro\nC JQ hosts/jq\n"
        << script;
  }

  void HostFile(const std::filesystem::path& relative, std::string_view bytes) {
    const auto path = machine_.root() / "hosts" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::vector<std::string> Calls(int function) {
    std::vector<std::string> calls;
    std::ifstream in(machine_.root() / "termlink.log", std::ios::binary);
    const std::string prefix = std::to_string(function) + " ";
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(prefix))
        calls.push_back(line.substr(prefix.size()));
    }
    return calls;
  }
  void ForgetCalls() { std::filesystem::remove(machine_.root() / "termlink.log"); }

  // The eight installer files on the KRO host, each with bytes of its own that a text transfer
  // would change; the installer program is the stand-in.
  std::map<std::string, std::string> KroInstallerFiles() {
    std::map<std::string, std::string> contents;
    for (const InstallerFile& file : InstallerFileTable("VKO")) {
      std::string bytes = file.name + std::string("\0\r\n\x25\xFF", 5);
      if (file.name == "VKOINSTS.EXE")
        bytes = kStandInInstaller;
      const std::string member = file.name.substr(0, file.name.rfind('.'));
      HostFile(std::filesystem::path("kro") / (file.kind == 'B' ? "HLQ.BASE" : "HLQ.NLS") / member,
               bytes);
      contents[file.name] = bytes;
    }
    return contents;
  }

  void StartForKro() {
    ASSERT_FALSE(Start({}));
    FrontEndState& state = FrontEnd();
    state.firstPagePosted = true;  // the host dialog stands in for the pages before the transfer
    const FrontEndSettings host = HostSettings();
    state.settings.kroBaseQualifiers = host.kroBaseQualifiers;
    state.settings.kroNlsQualifiers = host.kroNlsQualifiers;
    state.settings.catalogKro = "CATS";
    state.chosenSource = kSourceKro;
    state.hostSession = "B";
    state.hostDataSet = "HLQ";
    state.targetDirectory = "C:\\TARGET";
    state.hostSourceOption = "/S:HLQ";
    state.hostTargetOption = "/T:C:\\TARGET";
  }

  std::string Received(std::string_view name) const {
    const std::string path = "C:\\TARGET\\" + std::string(name);
    return machine_.exists(path) ? machine_.readFile(path) : "";
  }

  // The stand-in installer's line, once it ran or the front end said it could not start it.
  std::string InstallerRun() {
    const std::string log = "C:\\RUNS.LOG";
    const auto line = [&] { return machine_.exists(log) ? machine_.readFile(log) : ""; };
    PumpUntil([&] { return line().ends_with('\n') || !boxes_.empty(); });
    std::string run = line();
    if (run.ends_with('\n'))
      run.pop_back();
    return run;
  }

  static win::WindowHandle Dialog() { return Transfer().dialog.load(); }
  static bool DialogGone() { return Dialog() == win::kNoWindow; }
  static bool PageShown() {
    const win::WindowHandle page = win::FindTopLevelWindow(window::ID_DESCRIPTION_FRAME);
    return page != win::kNoWindow && win::IsVisible(page);
  }

  std::map<std::uint16_t, win::BoxAnswer> answers_;
};

TEST_F(HostTransferTest, ReceiveOptionsFollowTheCountry) {
  HostFile("kro/HLQ.BASE/F", "x");
  HostFile("jq/F.BTYPE", "x");
  HostFile("zro/LIB/SUB/F", "x");
  struct Case {
    std::uint32_t source;
    std::string_view session;
    std::string_view hostFile;
    std::uint16_t country;
    std::string_view receive;
  };
  const Case cases[] = {
      {kSourceKro, "B", "HLQ.BASE(F)", 81, "C:\\T\\F B:'HLQ.BASE(F)' [ -> 3"},
      {kSourceKro, "B", "HLQ.BASE(F)", 86, "C:\\T\\F B:'HLQ.BASE(F)' [ -> 3"},
      {kSourceKro, "B", "HLQ.BASE(F)", 1, "C:\\T\\F B:'HLQ.BASE(F)'  -> 3"},
      {kSourceJq, "C", "F BTYPE D", 82, "C:\\T\\F C:F BTYPE D [( -> 3"},
      {kSourceJq, "C", "F BTYPE D", 88, "C:\\T\\F C:F BTYPE D [( -> 3"},
      {kSourceJq, "C", "F BTYPE D", 49, "C:\\T\\F C:F BTYPE D  -> 3"},
      {kSourceZro, "A", "LIB.SUB.F", 1,
       "C:\\T\\F A:F (FILE=LIB BINARY NOCRLF L=LIB S=SUB INW1 -> 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receive);
    ForgetCalls();
    machine_.writeFile("C:\\T\\F", "");
    const HostChoice host{.source = c.source, .session = std::string(c.session)};
    EXPECT_EQ(ReceiveInstallerFile(host, "C:\\T\\F", c.hostFile, c.country), 0);
    EXPECT_EQ(Calls(91), std::vector<std::string>{std::string(c.receive)});
    EXPECT_EQ(machine_.readFile("C:\\T\\F"), "x");
  }
}

TEST_F(HostTransferTest, TheEightFilesArriveAndTheInstallerStartsFromTheTarget) {
  const std::map<std::string, std::string> files = KroInstallerFiles();
  setenv("STAND_IN_LOG", machine_.hostPath("C:\\RUNS.LOG").c_str(), 1);
  StartForKro();
  ASSERT_NE(OpenTransferDialog(), win::kNoWindow);
  ASSERT_TRUE(PumpUntil(PageShown));  // the main window had FEM_TRANSFER_DONE
  EXPECT_TRUE(DialogGone());
  for (const auto& [name, bytes] : files)
    EXPECT_EQ(Received(name), bytes) << name;
  // The received programs find the platform library beside themselves only.
  EXPECT_TRUE(Received("libtarvo_platform.so")
                  .starts_with("\x7f"
                               "ELF"));
  const std::vector<std::string> receives = Calls(91);
  ASSERT_EQ(receives.size(), 8u);
  EXPECT_EQ(receives[0], "C:\\TARGET\\VKOIMSG.MSG B:'HLQ.NLS(VKOIMSG)'  -> 3");
  EXPECT_EQ(receives[7], "C:\\TARGET\\VKOIUPK2.EXE B:'HLQ.BASE(VKOIUPK2)'  -> 3");

  // The received installer runs as it came from the host.
  PostWorkerRequest(WorkerRequest{.kind = WorkerRequest::Kind::Start,
                                  .chosenSource = kSourceKro,
                                  .installerPosition = "/l=0,0"});
  const std::string run = InstallerRun();
  EXPECT_TRUE(run.starts_with("C|C:\\TARGET")) << run;
  EXPECT_NE(run.find(" [/o=KRO] [/c=B:HLQ.NLS(CATS)] "), std::string::npos) << run;
  EXPECT_TRUE(run.ends_with(" [/S:HLQ] [/T:C:\\TARGET] [DLDSFIXSWLIST]")) << run;
  EXPECT_TRUE(boxes_.empty());
}

// A drive chosen after a host's transfer gets a setup of its own: the installer is not started
// with the host's options or from the host's target directory.
TEST_F(HostTransferTest, ADriveSourceAfterAHostTransferIsSetUpAgain) {
  KroInstallerFiles();
  machine_.writeFile("C:\\VKOI\\VKOINSTS.EXE", kStandInInstaller);
  setenv("STAND_IN_LOG", machine_.hostPath("C:\\RUNS.LOG").c_str(), 1);
  StartForKro();
  ASSERT_NE(OpenTransferDialog(), win::kNoWindow);
  ASSERT_TRUE(PumpUntil(PageShown));
  RequestSetupAndWait(kSourceDrive);
  PostWorkerRequest(WorkerRequest{.kind = WorkerRequest::Kind::Start,
                                  .chosenSource = kSourceDrive,
                                  .installerPosition = "/l=0,0"});
  const std::string run = InstallerRun();
  EXPECT_TRUE(run.starts_with("C|C:\\VKOI")) << run;
  EXPECT_NE(run.find(" [/o=DRIVE] "), std::string::npos) << run;
  EXPECT_EQ(run.find("/S:"), std::string::npos) << run;
}

TEST_F(HostTransferTest, StopDuringTheLastFileLetsItCompleteAndAsks) {
  const std::map<std::string, std::string> files = KroInstallerFiles();
  // Long enough waits inside each receive that Stop comes while the last file is on its way.
  setenv("TARVO_HOST_WAIT_MS", "300", 1);
  struct Case {
    win::BoxAnswer answer;
    bool done;
  };
  for (const Case c : {Case{win::BoxAnswer::Yes, true}, Case{win::BoxAnswer::No, false}}) {
    SCOPED_TRACE(c.done ? "go on" : "give up");
    boxes_.clear();
    answers_[7] = c.answer;
    StartForKro();
    const win::WindowHandle dialog = OpenTransferDialog();
    ASSERT_NE(dialog, win::kNoWindow);
    ASSERT_TRUE(PumpUntil([&] {
      return win::TextOf(win::ControlOf(dialog, ID_TRANSFER_TARGET)) == "c:\\target\\vkoiupk2.exe";
    }));
    // Escape and Close do not end the transfer; only Stop halts it.
    (void)win::SendToWindow(dialog, win::msg::kClose);
    win::ProcessPendingMessages();
    ASSERT_EQ(Dialog(), dialog);
    (void)win::SendToWindow(dialog, win::msg::kCommand, ID_TRANSFER_STOP, 0);
    EXPECT_FALSE(win::IsEnabled(win::ControlOf(dialog, ID_TRANSFER_STOP)));
    EXPECT_EQ(win::TextOf(win::ControlOf(dialog, ID_TRANSFER_STATUS)),
              "\x9A"
              "bertragen");
#ifdef FRONT_END_DOCS_DIR
    if (c.done) {
      EXPECT_EQ(
          win::SaveWindowImage(dialog, std::string(FRONT_END_DOCS_DIR) + "/front_end_transfer.png"),
          platform::Error::None);
    }
#endif
    if (c.done) {
      ASSERT_TRUE(PumpUntil(PageShown));
    } else {
      ASSERT_TRUE(PumpUntil(DialogGone));
      PumpUntil([] { return false; }, 60);
      EXPECT_FALSE(PageShown());
    }
    EXPECT_EQ(boxes_, std::vector<std::uint16_t>{7});
    EXPECT_EQ(Received("VKOIUPK2.EXE"), files.at("VKOIUPK2.EXE"));
    EXPECT_EQ(Calls(91).size(), 8u);
    std::ignore = EndFrontEnd();
    started_ = false;
    ForgetCalls();
  }
}

// A host that stays busy has its receive repeated after a wait; leaving the front end meanwhile
// ends that wait, and no further receive is made.
TEST_F(HostTransferTest, LeavingDuringABusyHostEndsTheRepeats) {
  KroInstallerFiles();
  unsetenv("TARVO_HOST_WAIT_MS");  // the waits the repeats really make
  Sessions("B 91=760*\n");
  StartForKro();
  ASSERT_NE(OpenTransferDialog(), win::kNoWindow);
  ASSERT_TRUE(PumpUntil([&] { return !Calls(91).empty(); }));
  std::ignore = EndFrontEnd();
  started_ = false;
  EXPECT_EQ(Calls(91).size(), 1u);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(HostTransferTest, AFailedFileIsRetriedOrTheTransferGivenUp) {
  KroInstallerFiles();
  struct Case {
    std::string script;
    win::BoxAnswer answer;  // to every failure
    std::vector<std::uint16_t> boxes;
    std::size_t receives;
    bool done;
  };
  const Case cases[] = {
      // The third file is not found once; Retry receives that file again.
      {"B 91=3,3,34\n", win::BoxAnswer::Retry, {114}, 9, true},
      {"B 91=3,3,34\n", win::BoxAnswer::Cancel, {114, MSG_TRANSFER_GIVEN_UP}, 3, false},
      // A host that stays busy is asked seven times in all before its code becomes a message.
      {"B 91=760*\n",
       win::BoxAnswer::Cancel,
       {MSG_TRANSFER_FAILURE, MSG_TRANSFER_GIVEN_UP},
       7,
       false},
      // Parameters the session refuses have no text of their own: they are shown as a transfer
      // failure, offered for retry a few times, then the transfer is given up.
      {"B 9=5*\n",
       win::BoxAnswer::Retry,
       {MSG_TRANSFER_FAILURE, MSG_TRANSFER_FAILURE, MSG_TRANSFER_FAILURE, MSG_TRANSFER_FAILURE,
        MSG_TRANSFER_GIVEN_UP},
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Sessions(c.script);
    ForgetCalls();
    boxes_.clear();
    for (const std::uint16_t message : {114, 151})
      answers_[message] = c.answer;
    StartForKro();
    ASSERT_NE(OpenTransferDialog(), win::kNoWindow);
    if (c.done) {
      ASSERT_TRUE(PumpUntil(PageShown));
    } else {
      ASSERT_TRUE(PumpUntil(DialogGone));
      PumpUntil([] { return false; }, 40);
      EXPECT_FALSE(PageShown());
    }
    EXPECT_EQ(boxes_, c.boxes);
    const std::vector<std::string> receives = Calls(91);
    EXPECT_EQ(receives.size(), c.receives);
    if (c.done) {
      EXPECT_EQ(receives[2].substr(0, receives[2].find(" -> ")),
                receives[3].substr(0, receives[3].find(" -> ")));
    }
    std::ignore = EndFrontEnd();
    started_ = false;
  }
}

}  // namespace
}  // namespace installer::front_end::testing
