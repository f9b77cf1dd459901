// The front end's options: what each stores, unattended mode, the log checks and their defaults,
// help, and the session letter taken out of the source option.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/fixed_record.h"
#include "front_end/front_end_options.h"
#include "shared/command_line_options.h"
#include "testing/temp_machine.h"

namespace installer::front_end {
namespace {

using foundation::FixedRecord;
using OL = shared::CommandLineOptionsLayout;

// The fixture parses into its own option record, and the tests read the stored fields back by
// their layout. The machine gives the drive letters real directories, because parsing also tries
// out the log files.
class FrontEndOptionsTest : public ::testing::Test {
 protected:
  // The variable belongs to the whole test process, and its mere presence makes a parse
  // unattended, so it is cleared on both sides of a test.
  void SetUp() override { unsetenv("REMOTE_INSTALL_STATE"); }
  void TearDown() override { unsetenv("REMOTE_INSTALL_STATE"); }

  // Puts the program's path in front, because the first argument is not read as an option. The
  // record and the problems are reused from call to call; the parser starts the record afresh, as
  // "/a=ui" must give 0 right after "/a=R" stored 8.
  OptionsOutcome Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "D:\\SETUP\\VKOIDLDS.EXE");
    return ParseFrontEndOptions(arguments, bytes_, "D:\\SETUP", problems_);
  }
  FixedRecord options() { return FixedRecord(bytes_); }
  std::string_view text(foundation::TextField field) { return options().text(field); }
  bool unattended() { return (options().u16(OL::kFlags) & OL::kFlagNonInteractive) != 0; }

  platform::testing::TempMachine machine_;
  std::vector<std::byte> bytes_ = std::vector<std::byte>(OL::kSize);
  LogProblems problems_;
};

TEST_F(FrontEndOptionsTest, WordsSetTheirCodesAndOtherWordsLeaveThemAlone) {
  struct Case {
    std::vector<std::string> arguments;
    std::size_t field;
    std::uint16_t expected;
  };
  // Options start with a slash or a hyphen, take "=" or ":" before the value, and ignore case. The
  // last known word wins and an unknown one changes nothing: "/a=u" stores 2, a following "/a=bad"
  // leaves 2, a following "/a=i" makes it 1. "/xx" and a bare "x" are not the unattended option.
  const std::vector<Case> cases{
      {{"/a=i"}, OL::kAction, 1},
      {{"/A=U"}, OL::kAction, 2},
      {{"-a:d"}, OL::kAction, 4},
      {{"/a=R"}, OL::kAction, 8},
      {{"/a=ui"}, OL::kAction, 0},
      {{"/a=u", "/a=bad"}, OL::kAction, 2},
      {{"/a=u", "/a=i"}, OL::kAction, 1},
      {{"/o=kro"}, OL::kSourceType, 1},
      {{"/O=Jq"}, OL::kSourceType, 2},
      {{"/o=drive"}, OL::kSourceType, 4},
      {{"/o:ZRO"}, OL::kSourceType, 8},
      {{"/o=TAPE"}, OL::kSourceType, 0},
      {{"/x"}, OL::kFlags, 1},
      {{"-X"}, OL::kFlags, 1},
      {{"/xx"}, OL::kFlags, 0},
      {{"x"}, OL::kFlags, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    ASSERT_EQ(Parse(c.arguments), OptionsOutcome::Parsed);
    EXPECT_EQ(options().u16(c.field), c.expected);
  }
}

TEST_F(FrontEndOptionsTest, TextsAreStoredCutToTheirFields) {
  const std::string longProduct(80, 'P');
  // The product of 80 letters is cut to one less than the width of its field, which leaves room
  // for the terminating zero. Options the parser does not know are passed over without an error.
  Parse({"/s=b:PROD.LIB", "/p=" + longProduct, "/t=D:\\TARGET", "/unknown=1", "/q"});
  EXPECT_EQ(text(OL::kSourceDirectory), "b:PROD.LIB");  // the settings take the session later
  EXPECT_EQ(text(OL::kProduct), longProduct.substr(0, OL::kProduct.width - 1));
  EXPECT_EQ(text(OL::kTargetDirectory), "D:\\TARGET");
}

TEST_F(FrontEndOptionsTest, HelpAnywhereEndsTheParse) {
  // Help wins even when valid options come before or after it, and the question mark is accepted
  // bare as well as behind a slash or a hyphen.
  EXPECT_EQ(Parse({"/a=u", "/?"}), OptionsOutcome::HelpShown);
  EXPECT_EQ(Parse({"?"}), OptionsOutcome::HelpShown);
  EXPECT_EQ(Parse({"-?", "/a=u"}), OptionsOutcome::HelpShown);
}

TEST_F(FrontEndOptionsTest, RemoteInstallStateOfAnyValueMeansUnattended) {
  Parse({});
  EXPECT_FALSE(unattended());
  // Being set is what counts, not the value, so even a variable without text switches the run to
  // unattended.
  setenv("REMOTE_INSTALL_STATE", "", 1);
  Parse({});
  EXPECT_TRUE(unattended());
}

TEST_F(FrontEndOptionsTest, AWritableLogIsKeptAbsoluteAndGetsALine) {
  // "D:E.LOG" is relative to the current directory of drive D, so it is stored with the backslash
  // filled in. A stored name then no longer depends on a later change of directory.
  Parse({"/l1=D:E.LOG", "/L2=D:\\LOGS\\H.LOG"});
  EXPECT_EQ(text(OL::kErrorLog), "D:\\E.LOG");
  EXPECT_EQ(text(OL::kHistoryLog), "D:\\LOGS\\H.LOG");
  // A log is proved writable by writing a line to it: one blank and a line end. That line stays in
  // the file.
  EXPECT_EQ(machine_.readFile("D:\\LOGS\\H.LOG"), " \r\n");
  EXPECT_FALSE(problems_.errorLogUnusable);
  EXPECT_FALSE(problems_.historyLogUnusable);
}

TEST_F(FrontEndOptionsTest, AnUnwritableErrorLogFallsBackToTheDefault) {
  machine_.writeFile("D:\\FILE", "x");  // a file where a directory would have to be
  // The default error log goes to this directory only if it exists; without it the fallback would
  // be the root of drive D.
  std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\INSTALL"));
  // Both logs fail in the same way, since D:\FILE is a file, but they end differently: the error
  // log is replaced by its default, the history log is left empty.
  Parse({"/l1=D:\\FILE\\E.LOG", "/l2=D:\\FILE\\H.LOG"});
  EXPECT_TRUE(problems_.errorLogUnusable);
  EXPECT_EQ(text(OL::kErrorLog), "C:\\TRV\\INSTALL\\INST_L1.LOG");
  EXPECT_TRUE(problems_.historyLogUnusable);
  EXPECT_EQ(text(OL::kHistoryLog), "");  // no default history log
}

TEST_F(FrontEndOptionsTest, WithoutAnErrorLogTheDefaultIsSetUp) {
  // No option means no problem flag, even though the default has to be used. The flag reports only
  // a name that was given and failed.
  Parse({});
  EXPECT_FALSE(problems_.errorLogUnusable);
  EXPECT_EQ(text(OL::kErrorLog), "D:\\INST_L1.LOG");  // the boot drive has no install directory
  // The place of the default is decided anew at each parse, so creating the directory between the
  // two calls moves the log from drive D to drive C.
  std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\INSTALL"));
  Parse({});
  EXPECT_EQ(text(OL::kErrorLog), "C:\\TRV\\INSTALL\\INST_L1.LOG");
}

TEST_F(FrontEndOptionsTest, ThePreselectedDriveSourceTakesLogNamesUntested) {
  // With "/4" the name is stored without the writing test, so no file appears and an unusable name
  // would raise no flag.
  Parse({"/4=D:\\SETUP", "/l1=D:\\FILE\\E.LOG"});
  EXPECT_FALSE(problems_.errorLogUnusable);
  EXPECT_EQ(text(OL::kErrorLog), "D:\\FILE\\E.LOG");
  EXPECT_FALSE(machine_.exists("D:\\FILE\\E.LOG"));
}

TEST(StripSessionFromSourceArg, RemovesTheLetterOfTheLastSourceOptionOnly) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  };
  // In the second row "/s=C:Y" becomes "/s=Y", while the earlier "-S:b:X" keeps its letter.
  // "/s=A:" shrinks to "/s=" and stays in the list, so the number of arguments does not change.
  const std::vector<Case> cases{
      {{"P", "/s=A:PROD.INSTALL"}, {"P", "/s=PROD.INSTALL"}},
      {{"P", "-S:b:X", "/s=C:Y"}, {"P", "-S:b:X", "/s=Y"}},
      {{"P", "/s=PROD.LIB"}, {"P", "/s=PROD.LIB"}},
      {{"P", "/s=A:"}, {"P", "/s="}},
      {{"/s=A:X"}, {"/s=A:X"}},  // the program's own name is not an option
  };
  // The loop takes a copy because the function edits the arguments in place and the table is
  // const.
  for (Case c : cases) {
    StripSessionFromSourceArg(c.arguments);
    EXPECT_EQ(c.arguments, c.expected);
  }
}

}  // namespace
}  // namespace installer::front_end
