// The next start of a machine: the driver's command files are carried out and emptied.
#include "machine/next_start.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_machine.h"

namespace tools::machine {
namespace {

// The cases cover two blanks in a row, a TAB as separator, blanks at the start, a quote left open
// to the end of the line, and an empty line that gives no words.
TEST(NextStartTest, CommandLinesSplitAtBlanksOutsideQuotes) {
  struct Case {
    std::string_view line;
    std::vector<std::string> words;
  } cases[] = {
      {"COPY D:\\A\\X.DLL D:\\X.DLL", {"COPY", "D:\\A\\X.DLL", "D:\\X.DLL"}},
      {"COPY \"D:\\MY DIR\\X.DLL\"  \"D:\\X Y.DLL\"", {"COPY", "D:\\MY DIR\\X.DLL", "D:\\X Y.DLL"}},
      {"  ERASE\t\"D:\\A B\"", {"ERASE", "D:\\A B"}},
      {"RMDIR \"D:\\OPEN END", {"RMDIR", "D:\\OPEN END"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCommandLine(c.line), c.words);
  }
}

TEST(NextStartTest, TheDriversCommandFileIsCarriedOutAndEmptied) {
  const platform::testing::TempMachine machine;
  // Just the middle line may count, although all three name ZEVLANLK: the first begins with REM
  // and the last with RUN. The driver's name is in lower case there to show that case does not
  // matter.
  machine.writeFile("C:\\CONFIG.SYS",
                    "REM DEVICE=C:\\TRV\\INSTALL\\ZEVLANLK.SYS C:\\OLD.CMD\r\n"
                    "DEVICE=C:\\TRV\\INSTALL\\zevlanlk.sys C:\\TRV\\SYSTEM\\VKOIDEFI.CMD\r\n"
                    "RUN=C:\\TRV\\INSTALL\\ZEVLANLK.EXE C:\\TRV\\SYSTEM\\VKOIDEFI.CMD\r\n");
  // A trap: if the REM line were obeyed, this file would erase KEEP.TXT, whose survival is checked
  // below.
  machine.writeFile("C:\\OLD.CMD", "ERASE C:\\KEEP.TXT\r\n");
  machine.writeFile("C:\\KEEP.TXT", "kept");
  machine.writeFile("C:\\PROD\\MY DIR\\A.DLL", "old");
  machine.writeFile("C:\\PROD\\TMPDEFER\\A.DLL", "new");
  machine.writeFile("C:\\PROD\\GONE\\B.DLL", "old");
  // The order matters: each file is erased before its folder is removed. The Ctrl-Z in the middle
  // stands where one install's commands end and more were appended, and those after it must run
  // too.
  machine.writeFile("C:\\TRV\\SYSTEM\\VKOIDEFI.CMD",
                    "COPY C:\\PROD\\TMPDEFER\\A.DLL \"C:\\PROD\\MY DIR\\A.DLL\"\r\n"
                    "ERASE C:\\PROD\\TMPDEFER\\A.DLL\r\n"
                    "\x1A\r\n"
                    "ERASE C:\\PROD\\GONE\\B.DLL\r\n"
                    "RMDIR C:\\PROD\\GONE\r\n"
                    "RMDIR C:\\PROD\\TMPDEFER\r\n"
                    "\x1A");
  std::ostringstream log;
  EXPECT_EQ(RunNextStart(log), 0) << log.str();

  // The quoted target with a blank in its folder name must have been taken as one word.
  EXPECT_EQ(machine.readFile("C:\\PROD\\MY DIR\\A.DLL"), "new");
  for (const char* gone : {"C:\\PROD\\TMPDEFER", "C:\\PROD\\GONE"})
    EXPECT_FALSE(machine.exists(gone)) << gone;
  // The file is emptied but not deleted, so the DEVICE line still finds it at the next start.
  EXPECT_EQ(machine.readFile("C:\\TRV\\SYSTEM\\VKOIDEFI.CMD"), "");
  EXPECT_TRUE(machine.exists("C:\\KEEP.TXT"));
  // Had the commands stayed, this run would report failures, since the COPY source is gone.
  EXPECT_EQ(RunNextStart(log), 0) << log.str();  // nothing is left to do
}

TEST(NextStartTest, AFailedCommandIsReportedAndTheRestStillRuns) {
  const platform::testing::TempMachine machine;
  machine.writeFile("C:\\CONFIG.SYS", "DEVICE=C:\\TRV\\INSTALL\\ZEVLANLK.SYS C:\\D.CMD\r\n");
  machine.writeFile("C:\\X.DLL", "x");
  // The first command names a missing file and the second has an unknown verb, which makes the two
  // failures. The third must still erase X.DLL.
  machine.writeFile("C:\\D.CMD", "ERASE C:\\MISSING.DLL\r\nFORMAT C:\r\nERASE C:\\X.DLL\r\n");
  std::ostringstream log;
  EXPECT_EQ(RunNextStart(log), 2);
  EXPECT_NE(log.str().find("MISSING.DLL"), std::string::npos);
  EXPECT_FALSE(machine.exists("C:\\X.DLL"));
}

}  // namespace
}  // namespace tools::machine
