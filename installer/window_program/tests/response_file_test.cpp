// Response files: the statements and what they fill in, nested files and their limits, COPY,
// user exits with their search, history lines and result classes, and the run in a session.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fixed_record.h"
#include "foundation/variables.h"
#include "platform/named_queue.h"
#include "platform/path.h"
#include "shared/command_line_options.h"
#include "shared/message_ids.h"
#include "window_program/command_line.h"
#include "window_program/inst_main.h"
#include "window_program/response_file.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

using foundation::FixedRecord;
using OL = shared::CommandLineOptionsLayout;

constexpr char kFile[] = "C:\\RSP\\A.RSP";
constexpr char kHistoryLog[] = "C:\\LOGS\\HIST.LOG";
constexpr char kErrorLog[] = "C:\\LOGS\\ERR.LOG";
constexpr char kChild[] = "C:\\PROG\\CHILD.EXE";

// An unset variable and one set to nothing look the same here; VariableSet tells them apart.
std::string Variable(std::string_view name) {
  std::string value;
  std::ignore = foundation::GetVariable(name, value);  // unset reads as empty
  return value;
}

// Looks at the return value alone, so a variable set to an empty text counts as set.
bool VariableSet(std::string_view name) {
  std::string value;
  return foundation::GetVariable(name, value) == 1;
}

// Run writes a response file and reads it into options_ and stop_. Nothing is reset between two
// calls of Run, so options, variables and log lines add up within one test; SetUp prepares the
// logs and options for each test.
class ResponseFileTest : public WindowProgramTest {
 protected:
  void SetUp() override {
    WindowProgramTest::SetUp();
    // Clears files of earlier tests, the logs among them, because the tests search the logs for
    // lines and for their absence.
    for (const char* folder : {"C:\\RSP", "C:\\LOGS", "C:\\PROG", "C:\\INC", "C:\\ELSE"})
      std::filesystem::remove_all(machine().hostPath(folder));
    // Has to come after the removal above, which takes C:\PROG with it.
    platform::testing::InstallBuiltFile(machine(), "tarvo_test_child", kChild);
    std::filesystem::create_directories(machine().hostPath("C:\\LOGS"));
    ASSERT_TRUE(options().setText(OL::kProgramDirectory, "C:\\PROG\\"));
    ASSERT_TRUE(options().setText(OL::kHistoryLog, kHistoryLog));
    ASSERT_TRUE(options().setText(OL::kErrorLog, kErrorLog));
    // The tests expect 0 or 1 after a statement, so the start value 3 shows whether the field was
    // written at all.
    for (const std::size_t choice :
         {OL::kConfigUpdate, OL::kOverwrite, OL::kSaveBackup, OL::kDeleteBackup})
      options().setI16(choice, 3);
    // The block is laid over block_, which belongs to this fixture; TearDown unbinds it, because
    // Program() lives on after block_ is gone.
    Program().block = shared::InstBlock(block_);
  }
  void TearDown() override {
    WindowProgramTest::TearDown();
    Program().block = shared::InstBlock();
  }

  // A new view over the same bytes at each call, so a text set through it is seen by the next
  // RunResponseFile.
  FixedRecord options() { return FixedRecord(options_); }

  std::uint16_t Run(std::string_view contents, std::string_view file = kFile) {
    machine().writeFile(file, contents);
    return RunResponseFile(file, options_, stop_);
  }

  // A log that was not written reads as empty. A check that a line is absent therefore also passes
  // when there is no log.
  std::string Log(std::string_view name) const {
    return machine().exists(name) ? machine().readFile(name) : "";
  }

  std::vector<std::byte> options_ = std::vector<std::byte>(OL::kSize);
  std::vector<std::byte> block_ = std::vector<std::byte>(shared::InstBlockLayout::kSize);
  ResponseFileStop stop_;
};

TEST_F(ResponseFileTest, StatementsFillTheOptionsAndSetVariables) {
  const std::uint16_t result =
      Run("* a comment\r\n"
          "; another\r\n"
          ")=skipped\r\n"
          "\r\n"
          "   comp = Base Files  \r\n"
          "COMP=" +
          std::string(70, 'L') +
          "\r\n"
          "COMP=\r\n"
          "file=C:\\PRODUCT\r\n"
          "WORK=D:\\WORK DIR\r\n"
          "AUX18=E:\\AUX\r\n"
          "CFGUPDATE=auto\r\n"
          "OVERWRITE=No\r\n"
          "SAVEBACKUP=YES\r\n"
          "DELETEBACKUP=no\r\n"
          "MyVar = Some Value \r\n"
          "LONELY\r\n"
          "AUX19=not a directory\r\n"
          "BLANKVALUE= \r\n");
  ASSERT_EQ(result, 0) << stop_.fileName << ":" << stop_.line;
  // The blanks around Base Files are gone, the name of 70 letters is cut to 60, and COMP= with
  // nothing after it adds no entry. A newline ends each name.
  EXPECT_EQ(options().text(OL::kComponents), "Base Files\n" + std::string(60, 'L') + "\n");
  EXPECT_EQ(options().text(OL::kFileDirectory), "C:\\PRODUCT");
  EXPECT_EQ(options().text(OL::kWorkDirectory), "D:\\WORK DIR");
  // The directories are counted from 0, so AUX18 is found at index 17.
  EXPECT_EQ(options().text(foundation::TextArrayField(OL::kAuxDirectory1, 17)), "E:\\AUX");
  EXPECT_EQ(options().i16(OL::kConfigUpdate), 1);
  EXPECT_EQ(options().i16(OL::kOverwrite), 0);
  EXPECT_EQ(options().i16(OL::kSaveBackup), 1);
  EXPECT_EQ(options().i16(OL::kDeleteBackup), 0);
  // The blanks around name and value are dropped and the name is found in capitals, while the
  // history check below expects the line as it was typed, trailing blank included.
  EXPECT_EQ(Variable("MYVAR"), "Some Value");
  EXPECT_TRUE(VariableSet("LONELY"));
  EXPECT_EQ(Variable("LONELY"), "");
  // AUX18 fills a directory option but AUX19 is past the last one, so it is an ordinary variable.
  EXPECT_EQ(Variable("AUX19"), "not a directory");
  EXPECT_TRUE(VariableSet("BLANKVALUE"));
  EXPECT_FALSE(VariableSet(")"));
  // Every variable the file set is in the history, so a later package's behaviour can be traced.
  const std::string history = Log(kHistoryLog);
  for (const char* line :
       {"MyVar = Some Value ", "LONELY", "AUX19=not a directory", "BLANKVALUE= "})
    EXPECT_NE(history.find(std::string("  ") + line + "\r\n"), std::string::npos) << line;
  // Statements that fill an option are not listed among the variables in the history.
  EXPECT_EQ(history.find("CFGUPDATE"), std::string::npos);
}

TEST_F(ResponseFileTest, AValueMissingOrNotAllowedStopsAtItsLine) {
  struct Case {
    const char* statement;
    std::uint16_t result;
  };
  // For COMP, nothing after the equals sign is accepted, but a blank there, or no equals sign,
  // gives 207. The words differ by statement: CFGUPDATE refuses YES and OVERWRITE refuses AUTO. An
  // INCLUDE whose file is not found does not stop the run.
  const Case cases[] = {
      {"COMP= ", 207},
      {"COMP=", 0},
      {"COMP", 207},
      {"CFGUPDATE=YES", 207},
      {"CFGUPDATE= ", 207},
      {"CFGUPDATE=Manual", 0},
      {"OVERWRITE=AUTO", 207},
      {"SAVEBACKUP=1", 207},
      {"DELETEBACKUP=YES ", 0},
      {"FILE=  ", 207},
      {"WORK", 207},
      {"AUX1=", 0},
      {"AUX7= ", 207},
      {"COPY= ", 207},
      {"USEREXIT", 207},
      {"INCLUDE= \t", 207},
      {"INCLUDE=NOWHERE.RSP", 0},
  };
  for (const Case& c : cases) {
    const std::uint16_t result = Run(std::string("CFGUPDATE=AUTO\n\n") + c.statement + "\nVAR=X\n");
    EXPECT_EQ(result, c.result) << c.statement;
    if (c.result != 0) {
      EXPECT_EQ(stop_.line, 3) << c.statement;
      EXPECT_EQ(stop_.fileName, kFile) << c.statement;
    }
  }
}

TEST_F(ResponseFileTest, TheHundredAndFirstComponentIsRefusedAcrossIncludedFiles) {
  std::string outer = "INCLUDE=C:\\RSP\\B.RSP\n";
  std::string inner;
  // 60 names here and 40 in the included file make exactly 100, which is still accepted.
  for (int n = 0; n < 60; ++n)
    outer += "COMP=OUTER" + std::to_string(n) + "\n";
  for (int n = 0; n < 40; ++n)
    inner += "COMP=INNER" + std::to_string(n) + "\n";
  machine().writeFile("C:\\RSP\\B.RSP", inner);
  EXPECT_EQ(Run(outer), 0);
  // The options still hold the 100 names of the run before, so the first COMP in a new file is
  // already number 101.
  EXPECT_EQ(Run("COMP=ONE MORE\n", "C:\\RSP\\C.RSP"), 208);
  EXPECT_EQ(stop_.line, 1);
}

TEST_F(ResponseFileTest, IncludedFilesNestFiveDeepAndNeverTwice) {
  // The file includes itself in small letters, so the check for a file already open has to ignore
  // case.
  machine().writeFile("C:\\RSP\\SELF.RSP", "VAR=1\nINCLUDE=c:\\rsp\\self.rsp\n");
  EXPECT_EQ(RunResponseFile("C:\\RSP\\SELF.RSP", options_, stop_), 188);
  // The directory is reported as the INCLUDE wrote it, the file name as it stands on the disk.
  EXPECT_EQ(stop_.fileName, "c:\\rsp\\SELF.RSP");
  EXPECT_EQ(stop_.line, 2);

  // Each file sets its LEVEL variable and includes the next. CHAIN1 to CHAIN5 are read; CHAIN6
  // exists, so it is refused for its depth and not because it is missing.
  for (int n = 1; n <= 6; ++n) {
    machine().writeFile("C:\\RSP\\CHAIN" + std::to_string(n) + ".RSP",
                        "LEVEL" + std::to_string(n) + "=Y\nINCLUDE=C:\\RSP\\CHAIN" +
                            std::to_string(n + 1) + ".RSP\n");
  }
  EXPECT_EQ(RunResponseFile("C:\\RSP\\CHAIN1.RSP", options_, stop_), 188);
  // The file named is the one that was refused, not the one holding the INCLUDE.
  EXPECT_EQ(stop_.fileName, "C:\\RSP\\CHAIN6.RSP");
  EXPECT_EQ(Variable("LEVEL5"), "Y");
  EXPECT_FALSE(VariableSet("LEVEL6"));
  const std::string history = Log(kHistoryLog);
  EXPECT_NE(history.find("  INCLUDE=C:\\RSP\\CHAIN5.RSP\r\n"), std::string::npos);

  EXPECT_EQ(RunResponseFile("C:\\RSP\\MISSING.RSP", options_, stop_), 188);
  EXPECT_EQ(stop_.fileName, "C:\\RSP\\MISSING.RSP");
  // No line had been read, so the line is 0. A missing first file is an error, unlike a missing
  // included one.
  EXPECT_EQ(stop_.line, 0);
}

TEST_F(ResponseFileTest, AnErrorIsReportedWithItsOwnFileAndLine) {
  machine().writeFile("C:\\RSP\\GOOD.RSP", "A=1\nB=2\nC=3\nD=4\n");
  machine().writeFile("C:\\RSP\\BAD.RSP", "A=1\nCFGUPDATE=NEVER\n");
  EXPECT_EQ(Run("INCLUDE=C:\\RSP\\GOOD.RSP\nX=1\nOVERWRITE=maybe\n"), 207);
  EXPECT_EQ(stop_.fileName, kFile);
  EXPECT_EQ(stop_.line, 3);
  EXPECT_EQ(Run("X=1\nINCLUDE=C:\\RSP\\BAD.RSP\nY=2\n"), 207);
  EXPECT_EQ(stop_.fileName, "C:\\RSP\\BAD.RSP");
  EXPECT_EQ(stop_.line, 2);
  // An error in an included file ends the outer one too, so its third line is not carried out.
  EXPECT_FALSE(VariableSet("Y"));
}

TEST_F(ResponseFileTest, IncludedFilesAreFoundWhereTheyMayBe) {
  machine().writeFile("C:\\INC\\FROMDIR.RSP", "FROMDIR=1\n");
  machine().writeFile("C:\\ELSE\\FROMCUR.RSP", "FROMCUR=1\n");
  machine().writeFile("C:\\ELSE\\WILD1.RSP", "WILD=1\n");
  // FROMDIR.RSP exists only in this directory and FROMCUR.RSP only in the current one, so each
  // INCLUDE can succeed in just one way. The third shows that a pattern is allowed: WILD?.RSP
  // finds WILD1.RSP.
  ASSERT_TRUE(options().setText(OL::kResponseDirectory, "C:\\INC"));
  ASSERT_EQ(platform::SetCurrentDirectory("C:\\ELSE"), platform::Error::None);
  const std::uint16_t result =
      Run("INCLUDE=FROMDIR.RSP\nINCLUDE=FROMCUR.RSP\nINCLUDE=C:\\ELSE\\WILD?.RSP\n");
  // Set back before the results are checked, because the current directory is not part of the
  // fixture and would carry over into later tests.
  ASSERT_EQ(platform::SetCurrentDirectory("C:\\"), platform::Error::None);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Variable("FROMDIR"), "1");
  EXPECT_EQ(Variable("FROMCUR"), "1");
  EXPECT_EQ(Variable("WILD"), "1");
}

TEST_F(ResponseFileTest, CopyReplacesTheTargetAndLogsItsReturnCode) {
  machine().writeFile("C:\\RSP\\NEW.CFG", "new");
  machine().writeFile("C:\\ELSE\\OLD.CFG", "old");
  // The second copy fails because its source does not exist, but the file as a whole still returns
  // 0: a failed COPY is logged and reading goes on.
  ASSERT_EQ(Run("COPY=C:\\RSP\\NEW.CFG C:\\ELSE\\OLD.CFG\nCOPY=C:\\RSP\\GONE.CFG C:\\ELSE\\X\n"),
            0);
  EXPECT_EQ(machine().readFile("C:\\ELSE\\OLD.CFG"), "new");
  const std::string history = Log(kHistoryLog);
  EXPECT_NE(history.find("  COPY=C:\\RSP\\NEW.CFG C:\\ELSE\\OLD.CFG, rc=0\r\n"), std::string::npos);
  EXPECT_NE(history.find("  COPY=C:\\RSP\\GONE.CFG C:\\ELSE\\X, rc=2\r\n"), std::string::npos);
  // Only the failed copy is an error.
  const std::string errors = Log(kErrorLog);
  EXPECT_NE(errors.find("  COPY=C:\\RSP\\GONE.CFG C:\\ELSE\\X, rc=2\r\n"), std::string::npos);
  EXPECT_EQ(errors.find("NEW.CFG"), std::string::npos);
}

TEST_F(ResponseFileTest, AUserExitsResultDecidesWhetherReadingGoesOn) {
  struct Case {
    const char* code;
    std::uint16_t result;
    std::int32_t blockResult;
  };
  // FE3F and FE40 are neighbours on a border: the first stops the file, the second lets it go on.
  // FE80 is a failure again. The block normally keeps the exit's own code; for FD04 it holds
  // kStartUpFailed instead.
  const Case cases[] = {
      {"0", 0, 0},
      {"8", 0, 8},
      {"FE40", 0, 0xFE40},
      {"FE01", shared::kMessageExitStopped, 0xFE01},
      {"FE3F", shared::kMessageExitStopped, 0xFE3F},
      {"FF00", shared::kMessageExitFailedHard, 0xFF00},
      {"FD04", shared::kMessageExitFailed, kStartUpFailed},
      {"1", shared::kMessageExitFailed, 1},
      {"FE80", shared::kMessageExitFailed, 0xFE80},
  };
  for (const Case& c : cases) {
    // The result code and AFTER would otherwise still hold what the previous case left.
    Program().block.setResultCode(0);
    std::ignore = foundation::ClearVariable("AFTER");  // absent before the run
    const std::string statement = std::string("USEREXIT=CHILD.EXE exit ") + c.code;
    EXPECT_EQ(Run(statement + "\nAFTER=1\n"), c.result) << c.code;
    // AFTER stands on the line below the exit, so it is set only when reading went on.
    EXPECT_EQ(VariableSet("AFTER"), c.result == 0) << c.code;
    EXPECT_EQ(Program().block.resultCode(), c.blockResult) << c.code;
    // The program name is expected for result 187 alone; the field must be empty in the other
    // cases, even when the run before had filled it.
    EXPECT_EQ(stop_.programName, c.result == 187 ? "CHILD.EXE" : "") << c.code;
    char code[8];
    // The code is read as hexadecimal and printed with four digits, as in the log: 8 becomes 0008.
    std::snprintf(code, sizeof code, "%04X",
                  static_cast<unsigned>(std::stoul(c.code, nullptr, 16)));
    EXPECT_NE(Log(kHistoryLog).find("  " + statement + ", rc=0x" + code + "\r\n"),
              std::string::npos)
        << c.code;
  }
  Program().block.setResultCode(0);
  // A crash has its own result, 178, and puts 0xFFFF in the block.
  EXPECT_EQ(Run("USEREXIT=CHILD.EXE crash\n"), 178);
  EXPECT_EQ(Program().block.resultCode(), 0xFFFF);
}

TEST_F(ResponseFileTest, AUserExitGetsItsArgumentsOneByOne) {
  // The quoted argument keeps both blanks and loses its quotes. The dollar sign, semicolon and
  // backquotes arrive as typed, which shows that no shell has worked on them.
  ASSERT_EQ(Run("USEREXIT=CHILD.EXE echo C:\\LOGS\\ECHO.TXT \"two  words\" $HOME;x `id`\n"), 0);
  const std::string echoed = machine().readFile("C:\\LOGS\\ECHO.TXT");
  EXPECT_EQ(echoed.substr(0, echoed.find('\n')), "[two  words][$HOME;x][`id`]");

  // The script writes its arguments in brackets to OUT in its own directory, then ends with 8, a
  // code after which reading goes on.
  machine().writeFile("C:\\RSP\\SETUP.CMD",
                      "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/OUT\"\n"
                      "exit 8\n");
  // The name in small letters finds SETUP.CMD, while the history keeps the statement as it was
  // typed.
  ASSERT_EQ(Run("USEREXIT=setup.cmd /Q \"a b\" ;rm\n"), 0);
  EXPECT_EQ(machine().readFile("C:\\RSP\\OUT"), "[/Q][a b][;rm]");
  EXPECT_NE(Log(kHistoryLog).find("  USEREXIT=setup.cmd /Q \"a b\" ;rm, rc=0x0008\r\n"),
            std::string::npos);
}

TEST_F(ResponseFileTest, AUserExitIsTakenOnlyFromTheInstallationsOwnDirectories) {
  machine().writeFile("C:\\ELSE\\ELSEWHERE.CMD", "exit 0\n");
  machine().writeFile("C:\\INC\\INCLUDED.CMD", "exit 0\n");
  machine().writeFile("C:\\RSP\\BESIDE.CMD", "exit 0\n");
  ASSERT_TRUE(options().setText(OL::kResponseDirectory, "C:\\INC"));
  ASSERT_EQ(platform::SetCurrentDirectory("C:\\ELSE"), platform::Error::None);
  // C:\ELSE is now both the current directory and on DPATH, and ELSEWHERE.CMD must still not be
  // found by its bare name.
  setenv("DPATH", "C:\\VKOI;C:\\ELSE", 1);
  struct Case {
    const char* program;
    std::uint16_t result;
  };
  // Found are, in turn, a program in the program directory, one beside the response file, one in
  // the response directory and one given with its full path. Patterns are refused even where they
  // would match CHILD.EXE, unlike in INCLUDE.
  const Case cases[] = {
      {"CHILD.EXE", 0},
      {"BESIDE.CMD", 0},
      {"INCLUDED.CMD", 0},
      {"C:\\ELSE\\ELSEWHERE.CMD", 0},
      {"ELSEWHERE.CMD", shared::kMessageNotFound},
      {"CHILD.*", shared::kMessageNotFound},
      {"C:\\PROG\\CHI?D.EXE", shared::kMessageNotFound},
      {"MISSING.EXE", shared::kMessageNotFound},
  };
  for (const Case& c : cases) {
    // The child program needs to be told to end with 0; the scripts do so by themselves.
    const std::string tail =
        std::string(c.program).find("CHI") != std::string::npos ? " exit 0" : "";
    EXPECT_EQ(Run(std::string("USEREXIT=") + c.program + tail + "\n"), c.result) << c.program;
    // A program that was not found is reported exactly as the statement wrote it.
    EXPECT_EQ(stop_.programName, c.result == 114 ? c.program : "") << c.program;
  }
  // DPATH and the current directory belong to the process, so both are set back for later tests.
  setenv("DPATH", "C:\\VKOI", 1);
  ASSERT_EQ(platform::SetCurrentDirectory("C:\\"), platform::Error::None);
}

TEST_F(ResponseFileTest, OperandsRunToBlanksOrQuotesAndNeverPastTheValue) {
  struct Case {
    const char* value;
    std::size_t width;
    const char* operand;
    const char* rest;
  };
  // The width counts one place for an end mark: 5 leaves four characters, ABCD. The rest of that
  // word is skipped, not handed to the next call, so the cursor stands at the blank before IJ. A
  // missing closing quote lets the operand run to the end.
  const Case cases[] = {
      {"  A.EXE /Q", 1025, "A.EXE", " /Q"},
      {"\t\"C:\\MY DIR\\A.EXE\" /Q", 1025, "C:\\MY DIR\\A.EXE", " /Q"},
      {"\"unclosed quote", 1025, "unclosed quote", ""},
      {"ABCDEFGH IJ", 5, "ABCD", " IJ"},
      {"   ", 1025, "", ""},
      {"", 1025, "", ""},
  };
  for (const Case& c : cases) {
    std::string_view cursor = c.value;
    EXPECT_EQ(GetOperand(cursor, c.width), c.operand) << c.value;
    EXPECT_EQ(cursor, c.rest) << c.value;
  }
  // An empty pair of quotes counts as an operand, while the blanks at the end add none.
  EXPECT_EQ(SplitOperands(" a  \"b c\" \"\" d "), (std::vector<std::string>{"a", "b c", "", "d"}));
}

TEST_F(ResponseFileTest, ASessionsOwnEndIsWaitedForWhileOthersArrive) {
  machine().writeFile("C:\\RSP\\SLOW.CMD", "sleep 0.5\nexit 5\n");
  // Puts a foreign entry into the queue after 150 milliseconds, while the script still sleeps for
  // half a second. If it were taken for the script's own end, the result would not be 5.
  std::thread other([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::ignore = platform::WriteToQueue("\\QUEUES\\VKOITERM.QUE", {0xBEEF, 0x77});
  });
  EXPECT_EQ(RunInSession("C:\\RSP\\SLOW.CMD", {}), 5);
  // Joined here so that the late write cannot fall into one of the calls below.
  other.join();
  EXPECT_EQ(RunInSession("", {}), 1);
  EXPECT_EQ(RunInSession("C:\\RSP\\NONE.EXE", {}), 2);
  // A queue already taken is the system's answer.
  platform::NamedQueue taken;
  // RunInSession needs a queue of this name itself. The child would end with 0, so a result other
  // than 0 can only come from the queue.
  ASSERT_EQ(taken.create("\\QUEUES\\VKOITERM.QUE"), platform::Error::None);
  EXPECT_NE(RunInSession(kChild, std::vector<std::string>{"exit", "0"}), 0);
}

// Messages that reach the window thread while an exit runs wait for the message loop: nothing of
// the program runs under the response file's feet.
TEST_F(ResponseFileTest, MessagesPostedDuringAnExitAreKeptForTheLoop) {
  // Drops the block that SetUp laid over block_, so StartUp begins with an empty one.
  Program().block = shared::InstBlock();
  const std::vector<std::string> arguments{"C:\\VKOI\\VKOINSTS.EXE"};
  ASSERT_TRUE(StartUp(arguments).runLoop);
  started_ = true;
  const std::string frame = std::to_string(Program().frame);
  ASSERT_EQ(foundation::SetVariable("VKOIHAB", frame), 1);
  const std::uint16_t result = RunInSession(kChild, std::vector<std::string>{"post", frame, "3"});
  std::ignore = foundation::ClearVariable("VKOIHAB");  // later runs announce none
  EXPECT_EQ(result, 0);
  win::QueuedMessage first;
  // The child's messages are still queued after RunInSession has returned, so waiting for it did
  // not dispatch them. The first in the range is 1000 with its own text, so the order is kept too.
  ASSERT_TRUE(win::PeekQueue(first, Program().frame, 1000, 1002));
  EXPECT_EQ(first.message, 1000u);
  EXPECT_EQ(first.text, "text 0");
}

// The start-up: the run's options reach the installer block, and an error ends the program
// with the message that names the file and line.
TEST_F(ResponseFileTest, TheStartUpRunsTheFileAndReportsItsError) {
  Program().block = shared::InstBlock();
  machine().writeFile(kFile, "COMP=Base\nFILE=C:\\PRODUCT\n");
  const std::vector<std::string> good{"C:\\VKOI\\VKOINSTS.EXE", std::string("/R=") + kFile};
  const StartUpOutcome started = StartUp(good);
  started_ = true;
  ASSERT_TRUE(started.runLoop) << started.exitCode;
  // Read from the block and not from options_, because StartUp works with the program's own
  // options.
  const FixedRecord copy(Program().block.commandLineOptions());
  EXPECT_EQ(copy.text(OL::kComponents), "Base\n");
  EXPECT_EQ(copy.text(OL::kFileDirectory), "C:\\PRODUCT");
  EXPECT_EQ(Variable("VKOIHAB"), "");
  // The first run has to be taken down before StartUp is called again in the same test.
  CleanUp();
  started_ = false;

  machine().writeFile(kFile, "COMP=Base\nCFGUPDATE=sometimes\n");
  // Leaves only the messages of the second run to be compared below.
  messages_.clear();
  const std::vector<std::string> bad{"C:\\VKOI\\VKOINSTS.EXE", std::string("/R=") + kFile};
  const StartUpOutcome stopped = StartUp(bad);
  EXPECT_FALSE(stopped.runLoop);
  EXPECT_EQ(stopped.exitCode, 5636);
  EXPECT_EQ(messages_, std::vector<std::uint16_t>{shared::kMessageBadValue});
  // The COMP line came before the faulty one and is in the block all the same: the options reach
  // it even when the file stops with an error.
  EXPECT_EQ(FixedRecord(Program().block.commandLineOptions()).text(OL::kComponents), "Base\n");
  // Needed although StartUp failed, since it had already set up the block read above.
  CleanUp();
}

}  // namespace
}  // namespace installer::window_program::testing
