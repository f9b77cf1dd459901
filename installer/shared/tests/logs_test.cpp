/*
 * Checks the log writers by comparing the exact bytes they leave in files on a simulated machine.
 * AppendLine is tested first, for line ends, file system errors and competing writers. The tests
 * of WriteHistoryLine and WriteLogLine then look for a time stamp before the text, and those of
 * SetupL1Log and SetupL1LogOnDrive for the place of the default error log. The last two are called
 * in that order on one shared name buffer, and the second has work to do when the first left the
 * buffer empty.
 */
#include "shared/logs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/path.h"
#include "platform/testing/temp_machine.h"
#include "shared/country_formats.h"

namespace installer::shared {
namespace {

using platform::DriveConfig;
using platform::DriveKind;
using platform::testing::TempMachine;

constexpr char kLog[] = "C:\\LOGS\\INST.LOG";

// Splits at CR LF and drops the line ends. A lone LF stays inside its line, which the test of the
// group separator relies on. Text after the last CR LF fails the test, so a half-written line
// can't go unnoticed; an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

// Stores the country settings in the user profile. A failed ASSERT here leaves this helper but not
// the calling test, which then carries on without the settings.
void WriteNationalSettings(const TempMachine& machine,
                           const std::map<std::string, std::string>& settings) {
  machine.writeFile("C:\\TRV\\SYSTEM\\KEEP", "");
  platform::IniProfile user;
  ASSERT_EQ(user.openUser(), platform::Error::None);
  for (const auto& [key, value] : settings)
    ASSERT_EQ(user.write("QY_National", key, value), platform::Error::None);
  ASSERT_EQ(user.close(), platform::Error::None);
}

struct AppendCase {
  const char* name;
  std::optional<std::string> before;  // none: the file does not exist
  std::string text;
  std::string after;
};

// An end mark and one line end of any form are taken off the old text, then CR LF and the new line
// follow. "X\r\n\x1A" becomes "X\r\nA\r\n", while in "X\r\n\r\n" the blank line survives. A file
// that exists but is empty starts with a CR LF, a new one doesn't. A text that is just the end
// mark gets no line end.
TEST(AppendLine, StartsTheTextOnTheLineAfterTheLast) {
  const AppendCase cases[] = {
      {"new file", std::nullopt, "A", "A\r\n"},
      {"empty file", "", "A", "\r\nA\r\n"},
      {"after CR LF", "X\r\n", "A", "X\r\nA\r\n"},
      {"after CR LF and end mark", "X\r\n\x1A", "A", "X\r\nA\r\n"},
      {"after a line without end", "X", "A", "X\r\nA\r\n"},
      {"after an end mark alone", "X\x1A", "A", "X\r\nA\r\n"},
      {"after LF", "X\n", "A", "X\r\nA\r\n"},
      {"after CR", "X\r", "A", "X\r\nA\r\n"},
      {"one line end only", "X\r\n\r\n", "A", "X\r\n\r\nA\r\n"},
      {"end mark text", "X\r\n", "\x1A", "X\r\n\x1A"},
      {"empty text", "X\r\n", "", "X\r\n\r\n"},
  };
  TempMachine machine;
  machine.writeFile("C:\\LOGS\\KEEP", "");
  for (const AppendCase& c : cases) {
    // There is nothing to delete in the first round, so the result is ignored. Later rounds need
    // it, or a case without a file would find the one before.
    platform::BestEffort(platform::DeleteFile(kLog));
    if (c.before)
      machine.writeFile(kLog, *c.before);
    EXPECT_EQ(AppendLine(kLog, c.text), 0) << c.name;
    EXPECT_EQ(machine.readFile(kLog), c.after) << c.name;
  }
}

TEST(AppendLine, ReportsTheFileSystemError) {
  TempMachine machine;
  EXPECT_EQ(AppendLine("C:\\NONE\\INST.LOG", "A"), 3);
  EXPECT_FALSE(machine.exists("C:\\NONE\\INST.LOG"));
}

TEST(AppendLine, WaitsForAnotherWriterToLetGo) {
  TempMachine machine;
  machine.writeFile(kLog, "X\r\n");
  platform::File other;
  ASSERT_EQ(other.open(kLog, platform::Access::ReadWrite, platform::Share::DenyWrite),
            platform::Error::None);
  // The lock goes away after 100 ms, so AppendLine passes if it keeps trying at least that long.
  // The thread uses the local file object by reference and must be joined before that object is
  // destroyed.
  std::thread release([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform::BestEffort(other.close());
  });
  EXPECT_EQ(AppendLine(kLog, "A"), 0);
  release.join();
  EXPECT_EQ(machine.readFile(kLog), "X\r\nA\r\n");
}

TEST(AppendLine, GivesUpOnAWriterThatHoldsTheFile) {
  TempMachine machine;
  machine.writeFile(kLog, "X\r\n");
  platform::File other;
  ASSERT_EQ(other.open(kLog, platform::Access::ReadWrite, platform::Share::DenyWrite),
            platform::Error::None);
  // The lock is held by this same thread, so nobody can release it during the call: AppendLine has
  // to give up by itself, return the error and leave the file as it was.
  EXPECT_EQ(AppendLine(kLog, "A"), 32);
  platform::BestEffort(other.close());
  EXPECT_EQ(machine.readFile(kLog), "X\r\n");
}

TEST(AppendLine, TwoProgramsAppendingLoseNoLine) {
  TempMachine machine;
  machine.writeFile("C:\\LOGS\\KEEP", "");
  constexpr int kLinesEach = 300;
  std::vector<pid_t> children;
  for (int program = 0; program < 2; ++program) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports failures through its exit status, as the parent doesn't see its test
    // results. _exit skips destructors and exit handlers, so the child neither tears down the
    // machine that the other processes still use nor runs the remaining tests.
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kLinesEach; ++i) {
        failures += AppendLine(kLog, "program " + std::to_string(program) + " line " +
                                         std::to_string(i)) != 0;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::vector<std::string> lines = SplitLines(machine.readFile(kLog));
  ASSERT_EQ(lines.size(), 2u * kLinesEach);
  // Lines of the two programs may mix freely, but those of one program must come in order.
  // Together with the total of 600 this rules out lost, doubled and torn lines.
  std::array<int, 2> next{0, 0};
  for (const std::string& line : lines) {
    // Whatever doesn't start with "program 1 " is compared as a line of program 0, so a damaged
    // line fails the comparison instead of being passed over.
    const int program = line.rfind("program 1 ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(line,
              "program " + std::to_string(program) + " line " + std::to_string(next[program]));
    ++next[program];
  }
}

class LogWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.writeFile("C:\\LOGS\\KEEP", "");
    // The separators are fixed because the stamp follows the country settings; stampedLine_
    // expects exactly '-' in the date and ':' in the time.
    WriteNationalSettings(machine_, {{"sDate", "-"}, {"sTime", ":"}});
  }
  TempMachine machine_;
  const std::regex stampedLine_{R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d  (.*))"};
};

TEST_F(LogWritersTest, WriteHistoryLineStampsTheText) {
  EXPECT_EQ(WriteHistoryLine(kLog, "VKOIE131: The file cannot be read."), 0);
  EXPECT_EQ(WriteHistoryLine(kLog, "second"), 0);
  const std::vector<std::string> lines = SplitLines(machine_.readFile(kLog));
  ASSERT_EQ(lines.size(), 2u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[0], match, stampedLine_)) << lines[0];
  EXPECT_EQ(match[1], "VKOIE131: The file cannot be read.");
  ASSERT_TRUE(std::regex_match(lines[1], match, stampedLine_)) << lines[1];
  EXPECT_EQ(match[1], "second");
}

TEST_F(LogWritersTest, WriteHistoryLineWithoutNameWritesToTheCurrentDirectory) {
  machine_.writeFile("C:\\WORK\\KEEP", "");
  ASSERT_EQ(platform::SetCurrentDirectory("C:\\WORK"), platform::Error::None);
  // An empty name selects VKOINSTS.OUT in the current directory. WriteLogLine differs: it writes
  // nothing then and still returns 0.
  EXPECT_EQ(WriteHistoryLine("", "text"), 0);
  ASSERT_EQ(platform::SetCurrentDirectory("C:\\"), platform::Error::None);
  const std::vector<std::string> lines = SplitLines(machine_.readFile("C:\\WORK\\VKOINSTS.OUT"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], stampedLine_)) << lines[0];
}

TEST_F(LogWritersTest, WriteLogLineWritesOnlyToANamedLog) {
  EXPECT_EQ(WriteLogLine("", "text"), 0);
  EXPECT_FALSE(machine_.exists("C:\\VKOINSTS.OUT"));

  EXPECT_EQ(WriteLogLine(kLog, "first"), 0);
  // Neither "\n" nor the empty text gets a stamp, but both are appended as lines of their own, so
  // four calls give four lines.
  EXPECT_EQ(WriteLogLine(kLog, "\n"), 0);
  EXPECT_EQ(WriteLogLine(kLog, ""), 0);
  EXPECT_EQ(WriteLogLine(kLog, "rc=0x0012"), 0);
  const std::vector<std::string> lines = SplitLines(machine_.readFile(kLog));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(std::regex_match(lines[0], stampedLine_)) << lines[0];
  EXPECT_EQ(lines[1], "\n");  // the group separator goes without stamp
  EXPECT_EQ(lines[2], "");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[3], match, stampedLine_)) << lines[3];
  EXPECT_EQ(match[1], "rc=0x0012");
}

struct SetupCase {
  const char* name;
  DriveKind bootKind;
  bool bootReady;
  bool installDirectory;  // C:\TRV\INSTALL exists
  std::string chosen;     // by SetupL1Log, else by SetupL1LogOnDrive, else none
  std::string logFile;
};

// SetupL1Log takes the boot drive if it is a local disk and has the install directory. Otherwise
// the root of the program's drive is used.
TEST(SetupL1Log, ChoosesTheDefaultErrorLog) {
  const SetupCase cases[] = {
      {"boot disk", DriveKind::Fixed, true, true, "C:\\TRV\\INSTALL\\INST_L1.LOG", ""},
      {"boot disk without directory", DriveKind::Fixed, true, false, "D:\\INST_L1.LOG", ""},
      {"network boot drive", DriveKind::Remote, true, true, "D:\\INST_L1.LOG", ""},
      {"removable boot drive", DriveKind::Removable, true, true, "D:\\INST_L1.LOG", ""},
  };
  for (const SetupCase& c : cases) {
    TempMachine machine(
        {{'C', {}, c.bootKind, "BOOT", c.bootReady}, {'D', {}, DriveKind::Fixed, "DATA"}});
    if (c.installDirectory)
      machine.writeFile("C:\\TRV\\INSTALL\\KEEP", "");
    std::array<char, 256> errorLog{};
    const int onBoot = SetupL1Log(errorLog);
    const int onDrive = onBoot == 0 ? SetupL1LogOnDrive(errorLog, "D:\\PROGRAMS\\VKOI\\") : 0;
    EXPECT_EQ(std::string(errorLog.data()), c.chosen) << c.name;
    EXPECT_EQ(onBoot + onDrive, 1) << c.name;
    EXPECT_EQ(onBoot, c.chosen.starts_with("C:") ? 1 : 0) << c.name;
    EXPECT_EQ(machine.readFile(c.chosen), " \r\n") << c.name;
  }
}

TEST(SetupL1Log, EachStartAddsALineOfOneBlank) {
  TempMachine machine;
  machine.writeFile("C:\\TRV\\INSTALL\\INST_L1.LOG", "2024-01-01 10:00:00.00  old\r\n");
  for (int start = 0; start < 2; ++start) {
    // Each start needs a fresh, empty buffer: a name left from the round before would count as
    // chosen by the user, and SetupL1Log would return 0 without writing.
    std::array<char, 256> errorLog{};
    EXPECT_EQ(SetupL1Log(errorLog), 1);
  }
  EXPECT_EQ(machine.readFile("C:\\TRV\\INSTALL\\INST_L1.LOG"),
            "2024-01-01 10:00:00.00  old\r\n \r\n \r\n");
}

TEST(SetupL1Log, ANamedErrorLogIsKept) {
  TempMachine machine;
  machine.writeFile("C:\\TRV\\INSTALL\\KEEP", "");
  std::array<char, 256> errorLog{};
  // Nine characters are copied without a terminator; the zero-filled array supplies it.
  std::copy_n("D:\\MY.LOG", 9, errorLog.begin());
  EXPECT_EQ(SetupL1Log(errorLog), 0);
  EXPECT_EQ(SetupL1LogOnDrive(errorLog, "C:\\"), 0);
  EXPECT_EQ(std::string(errorLog.data()), "D:\\MY.LOG");
  // A name that is already set is neither replaced nor tried out: no file appears at the default
  // place or under the given name.
  EXPECT_FALSE(machine.exists("C:\\TRV\\INSTALL\\INST_L1.LOG"));
  EXPECT_FALSE(machine.exists("D:\\MY.LOG"));
}

TEST(SetupL1LogOnDrive, FailsWhenTheProgramDriveCannotBeWritten) {
  // The network drive is refused by the first function, and the drive without a diskette can't be
  // written by the second, so both return 0.
  TempMachine machine(
      {{'C', {}, DriveKind::Remote, "NET"}, {'A', {}, DriveKind::Removable, "", false}}, 'C');
  std::array<char, 256> errorLog{};
  EXPECT_EQ(SetupL1Log(errorLog), 0);
  EXPECT_EQ(SetupL1LogOnDrive(errorLog, "A:\\"), 0);
  // The name must stay empty after a failure, so that no later writer takes an unusable path for a
  // chosen log.
  EXPECT_EQ(errorLog[0], '\0');
}

}  // namespace
}  // namespace installer::shared
