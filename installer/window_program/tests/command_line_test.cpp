// The window program's command line: what each option stores, the errors and how they are
// reported, help, and the copy the processing program reads.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fixed_record.h"
#include "foundation/variables.h"
#include "platform/process.h"
#include "shared/command_line_options.h"
#include "shared/message_ids.h"
#include "window/inst_message.h"
#include "window_program/command_line.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

using foundation::FixedRecord;
using foundation::TextField;
using OL = shared::CommandLineOptionsLayout;

// A message box as the responder saw it, with the movable bit taken out of the style so that tests
// can compare styles exactly.
struct Box {
  std::uint16_t message;
  std::uint16_t style;
  std::string text;
};

// The lookup's result is dropped, so a variable that is unset and one that is set to nothing
// cannot be told apart here.
std::string Variable(std::string_view name) {
  std::string value;
  std::ignore = foundation::GetVariable(name, value);  // unset reads as empty
  return value;
}

// There are two ways in. Parse calls the parser alone and needs Start() first, because it uses the
// running program's frame. StartWith runs the whole start-up with the arguments and is used
// without Start(). Both leave the boxes that were shown in boxes_.
class CommandLineTest : public WindowProgramTest {
 protected:
  void SetUp() override {
    WindowProgramTest::SetUp();
    win::SetBoxResponder([this](const win::BoxRequest& box) {
      const auto style = static_cast<std::uint16_t>(box.style & ~win::box::kMovable);
      boxes_.push_back({box.windowId, style, box.text});
      // The OK/Cancel warning gets the answer the test chose; other boxes get the default answer
      // for their style, so no test waits for a user.
      return style == window::STYLE_HELP_WARNING_OK_CANCEL ? logAnswer_
                                                           : win::DefaultBoxAnswer(box.style);
    });
    // A "YES" left in VKOINONINTERACT by one test would break another that expects the variable to
    // be empty.
    for (const char* name : {"VKOICATALOG", "VKOIGENRESPDIR", "VKOITARGETCNF", "VKOIL3LOG",
                             "VKOINONINTERACT", "VKOIERRORLOG", "VKOIHISTORYLOG"}) {
      std::ignore = foundation::ClearVariable(name);  // the store outlives each test
    }
  }

  // Parses in the running program into a record of the test's own.
  int Parse(std::vector<std::string> arguments) {
    // Cleared for each call, so that a test with several cases counts just the boxes of the latest
    // one.
    boxes_.clear();
    // options_ is not reset here. The parser itself starts the record afresh, which the tests rely
    // on when they parse several times in a row.
    return ParseCommandLine(Program().frame, arguments, options_);
  }

  // Starts the program with the arguments; the outcome of its start-up.
  StartUpOutcome StartWith(std::vector<std::string> arguments) {
    // The program's own path goes first, as in a real argument vector; the options follow it.
    arguments.insert(arguments.begin(), "C:\\VKOI\\VKOINSTS.EXE");
    const StartUpOutcome outcome = StartUp(arguments);
    // Set whatever the outcome was, since a start-up that ended early is still followed by
    // CleanUp. A test that calls CleanUp itself sets it back to false.
    started_ = true;
    return outcome;
  }

  FixedRecord record() { return FixedRecord(options_); }

  std::vector<std::byte> options_ = std::vector<std::byte>(OL::kSize);
  std::vector<Box> boxes_;
  // Has to be set before StartWith, because the warning is answered during start-up.
  win::BoxAnswer logAnswer_ = win::BoxAnswer::Ok;
};

// A case checks one field, so arguments that fill two fields, such as a catalog and its session,
// appear in two cases.
struct TextCase {
  std::vector<std::string> arguments;
  TextField field;
  std::string stored;
};

// The spellings vary on purpose: slash or dash, equals sign or colon, either case, and blanks
// around the name and the value are all accepted. Log paths and the /r file are completed to
// absolute paths, while the /f file is stored as given. /r wins over /f in either order.
TEST_F(CommandLineTest, EachOptionStoresItsText) {
  Start();
  // Ten characters longer than the field takes: the product name is cut to 60 without an error.
  const std::string product(70, 'P');
  // With the source type kro a catalog path is split at its drive, so "D:\CAT\PROD.ICF" gives the
  // session "D" and the catalog "\CAT\PROD.ICF". With JQ the name is kept whole and the session
  // stays empty. /l3 and /l5 land in elements 0 and 2 of one array.
  const TextCase cases[] = {
      {{"/S:D:\\SOURCE"}, OL::kSourceDirectory, "D:\\SOURCE"},
      {{"/s=kro", "/c=D:\\CAT\\PROD.ICF"}, OL::kCatalog, "\\CAT\\PROD.ICF"},
      {{"/s=kro", "/c=D:\\CAT\\PROD.ICF"}, OL::kCatalogSession, "D"},
      {{"/O=JQ", "-c:USER.CATALOG"}, OL::kCatalog, "USER.CATALOG"},
      {{"/O=JQ", "-c:USER.CATALOG"}, OL::kCatalogSession, ""},
      {{"/g=D:\\RESP"}, OL::kResponseDirectory, "D:\\RESP"},
      {{"/t=D:\\APPS"}, OL::kTargetDirectory, "D:\\APPS"},
      {{"/TU=C:\\CONFIG.SYS"}, OL::kTargetConfigSys, "C:\\CONFIG.SYS"},
      {{"/l3=D:L3.LOG"}, foundation::TextArrayField(OL::kLevel3Log, 0), "D:\\L3.LOG"},
      {{"/l5=D:\\L5.LOG"}, foundation::TextArrayField(OL::kLevel3Log, 2), "D:\\L5.LOG"},
      {{"  /l1 =   D:\\LOGS\\E.LOG  "}, OL::kErrorLog, "D:\\LOGS\\E.LOG"},
      {{"/l2=D:H.LOG"}, OL::kHistoryLog, "D:\\H.LOG"},
      {{"/p=Word Processor"}, OL::kProduct, "Word Processor"},
      {{"/p=" + product}, OL::kProduct, product.substr(0, 60)},
      {{"/f=B.RSP"}, OL::kResponseFile, "B.RSP"},
      {{"/f=B.RSP", "/r=D:A.RSP"}, OL::kResponseFile, "D:\\A.RSP"},
      {{"/r=D:A.RSP", "/f=B.RSP"}, OL::kResponseFile, "D:\\A.RSP"},
      {{}, OL::kProgramDirectory, "C:\\VKOI\\"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    // An assertion, because the stored text means nothing once the parse has failed.
    ASSERT_EQ(Parse(c.arguments), 0);
    EXPECT_EQ(record().text(c.field), c.stored);
    EXPECT_TRUE(boxes_.empty());
  }
}

struct NumberCase {
  std::vector<std::string> arguments;
  std::size_t offset;  // of an i16 field
  std::int16_t value;
};

// Words are matched without regard to case, and an option that is not given leaves its default: 0
// for the source type, 3 for the four update and backup settings.
TEST_F(CommandLineTest, WordsAndNumbersAndTheirCase) {
  Start();
  // A negative window position becomes 0, even with more digits than an integer holds. 32767 is
  // the largest value the 16-bit field takes, and a blank after the comma is allowed.
  const NumberCase cases[] = {
      {{"/S=DRIVE"}, OL::kSourceType, 4},
      {{"/o:zro"}, OL::kSourceType, 3},
      {{"/s=Kro"}, OL::kSourceType, 2},
      {{"/o=jq"}, OL::kSourceType, 1},
      {{}, OL::kSourceType, 0},
      {{"/a=UI"}, OL::kAction, 3},
      {{"/A=i"}, OL::kAction, 1},
      {{"/a=U"}, OL::kAction, 2},
      {{"/a=d"}, OL::kAction, 4},
      {{"/a=R"}, OL::kAction, 8},
      {{"/l=-5,20"}, OL::kWindowX, 0},
      {{"/l=-5,20"}, OL::kWindowY, 20},
      {{"/l=32767, 7"}, OL::kWindowX, 32767},
      {{"/l=-99999999999999999999,1"}, OL::kWindowX, 0},
      {{}, OL::kConfigUpdate, 3},
      {{}, OL::kOverwrite, 3},
      {{}, OL::kSaveBackup, 3},
      {{}, OL::kDeleteBackup, 3},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    ASSERT_EQ(Parse(c.arguments), 0);
    EXPECT_EQ(record().i16(c.offset), c.value);
  }
}

TEST_F(CommandLineTest, SwitchesAndFlags) {
  Start();
  // /mornlat is accepted with or without a value and sets no flag.
  ASSERT_EQ(Parse({"/nmsg", "/MORNLAT", "/mornlat=anything"}), 0);
  EXPECT_EQ(record().i32(OL::kNoMessages), 1);
  EXPECT_EQ(record().u16(OL::kFlags), 0);
  // The second parse begins with a fresh record: /nmsg from the first is gone, and the two flags
  // of this one are combined in a single word.
  ASSERT_EQ(Parse({"-X", "/l=1,2"}), 0);
  EXPECT_EQ(record().u16(OL::kFlags), OL::kFlagNonInteractive | OL::kFlagWindowPosition);
  EXPECT_EQ(record().i32(OL::kNoMessages), 0);
  EXPECT_EQ(Variable("VKOINONINTERACT"), "YES");
}

// Besides filling the record, these options set variables. The catalog variable holds the path
// without its drive, just like the record's field.
TEST_F(CommandLineTest, OptionsPublishTheirVariables) {
  Start();
  ASSERT_EQ(Parse({"/s=DRIVE", "/c=D:\\CAT\\PROD.ICF", "/g=D:\\RESP", "/tu=C:\\CONFIG.SYS",
                   "/l3=D:\\L3.LOG", "/l1=D:\\LOGS\\E.LOG", "/l2=D:\\LOGS\\H.LOG"}),
            0);
  EXPECT_EQ(Variable("VKOICATALOG"), "\\CAT\\PROD.ICF");
  EXPECT_EQ(Variable("VKOIGENRESPDIR"), "D:\\RESP");
  EXPECT_EQ(Variable("VKOITARGETCNF"), "C:\\CONFIG.SYS");
  EXPECT_EQ(Variable("VKOIL3LOG"), "D:\\L3.LOG");
  EXPECT_EQ(Variable("VKOIERRORLOG"), "D:\\LOGS\\E.LOG");
  EXPECT_EQ(Variable("VKOIHISTORYLOG"), "D:\\LOGS\\H.LOG");
  // Without /x the variable stays as SetUp left it, cleared.
  EXPECT_EQ(Variable("VKOINONINTERACT"), "");
  // Both logs were tried: their directory exists and each holds a line of one blank.
  std::ifstream history(machine().hostPath("D:\\LOGS\\H.LOG"));
  std::stringstream text;
  text << history.rdbuf();
  EXPECT_EQ(text.str(), " \r\n");
}

struct ErrorCase {
  std::vector<std::string> arguments;
  int error;
  std::string insert;  // the argument the message names
};

// The insert is the trimmed argument: " /q=1 " is reported as "/q=1" and "/t=   " as "/t=".
TEST_F(CommandLineTest, ARejectedArgumentIsNamedInItsMessage) {
  Start();
  // 204 covers unknown options, missing values and bad numbers, 203 a known option with an unknown
  // word. 220 is a catalog without a source type, which can be judged only after the last
  // argument; that is why the message names "/p=P" and not "/c=CATALOG". 40000 and 32768 both
  // exceed the 32767 a position may have.
  const ErrorCase cases[] = {
      {{"BARE"}, 204, "BARE"},
      {{"/p=X", " /q=1 "}, 204, "/q=1"},
      {{"/t"}, 204, "/t"},
      {{"/t=   "}, 204, "/t="},
      {{"/p:"}, 204, "/p:"},
      {{"/l=5"}, 204, "/l=5"},
      {{"/l=5,x"}, 204, "/l=5,x"},
      {{"/l=40000,1"}, 204, "/l=40000,1"},
      {{"/l=1,32768"}, 204, "/l=1,32768"},
      {{"/xx"}, 204, "/xx"},
      {{"/s=NET"}, 203, "/s=NET"},
      {{"/a=install"}, 203, "/a=install"},
      {{"/c=CATALOG"}, 220, "/c=CATALOG"},
      {{"/c=CATALOG", "/p=P"}, 220, "/p=P"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    // Reset for each case; otherwise the code left by the case before would satisfy the check at
    // the end.
    Program().block.setResultCode(0);
    EXPECT_EQ(Parse(c.arguments), c.error);
    // An assertion, because the next checks read the first box.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].message, c.error);
    EXPECT_EQ(boxes_[0].style, window::STYLE_HELP_ERROR_CANCEL);
    EXPECT_NE(boxes_[0].text.find(c.insert), std::string::npos) << boxes_[0].text;
    EXPECT_EQ(Program().block.resultCode(), kCommandLineRejected);
  }
}

TEST_F(CommandLineTest, ArgumentsAfterAnErrorOnlySayHowToReportIt) {
  Start();
  // The variable is set although the argument is rejected for its value; the flag in the record
  // stays clear.
  EXPECT_EQ(Parse({"/x=1"}), 204);
  EXPECT_EQ(Variable("VKOINONINTERACT"), "YES");
  EXPECT_EQ(record().u16(OL::kFlags), 0);

  // After "/bad" the product is no longer stored, but /X and /l1 still are, since they decide
  // whether the error is shown and where it is logged.
  EXPECT_EQ(Parse({"/bad", "/p=PROD", "/X", "/l1=D:\\E.LOG"}), 204);
  EXPECT_EQ(record().text(OL::kProduct), "");
  EXPECT_EQ(record().u16(OL::kFlags), OL::kFlagNonInteractive);
  EXPECT_EQ(record().text(OL::kErrorLog), "D:\\E.LOG");
  // The processing program's copy names the log at once, so that the message is logged.
  EXPECT_EQ(shared::CommandLineOptions(Program().block).errorLog(), "D:\\E.LOG");
}

TEST_F(CommandLineTest, AnUnattendedRejectionIsLoggedUnseenAndEndsWith5632) {
  // /x and the log come after the bad argument, so the message must wait until the remaining
  // arguments have been looked at.
  const StartUpOutcome outcome = StartWith({"/nosuch", "/x", "/l1=D:\\E.LOG"});
  EXPECT_FALSE(outcome.runLoop);
  EXPECT_EQ(outcome.exitCode, kCommandLineRejected);
  EXPECT_TRUE(boxes_.empty());
  // The message number appears in the log inside its identifier: 204 as VKOIE204.
  std::ifstream log(machine().hostPath("D:\\E.LOG"));
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("VKOIE204"), std::string::npos) << text.str();
}

// Help takes precedence over the other arguments, even a wrong one after it, and blanks around the
// question are ignored. No box is shown and the exit code is 0, not the one for a rejected command
// line.
TEST_F(CommandLineTest, HelpEndsTheProgramWithZeroWhereverItStands) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/p=X", "-?", "/bad"}, std::vector<std::string>{" /? "},
        std::vector<std::string>{"?"}}) {
    const StartUpOutcome outcome = StartWith(arguments);
    EXPECT_FALSE(outcome.runLoop);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(boxes_.empty());
    // Each round starts the program again, so the one before has to be cleaned up first. Clearing
    // started_ records that this is done.
    EXPECT_EQ(CleanUp(), 0);
    started_ = false;
  }
}

TEST_F(CommandLineTest, AnUnusableErrorLogIsReplacedByTheDefaultAndCancelEnds) {
  // Chosen before the start, as the warning about the log comes up while the program starts.
  logAnswer_ = win::BoxAnswer::Cancel;
  const StartUpOutcome outcome = StartWith({"/l1=Q:\\NODRIVE\\E.LOG"});
  EXPECT_FALSE(outcome.runLoop);
  EXPECT_EQ(outcome.exitCode, kCommandLineRejected);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].message, shared::kMessageLogReplaced);
  EXPECT_EQ(boxes_[0].style, window::STYLE_HELP_WARNING_OK_CANCEL);
  // The warning names the log that would be used instead, so the user knows what OK agrees to.
  EXPECT_NE(boxes_[0].text.find("C:\\INST_L1.LOG"), std::string::npos) << boxes_[0].text;
}

TEST_F(CommandLineTest, TheRemoteInstallStateMakesTheRunUnattended) {
  Start();
  // Set for the one parse and removed straight after it; the environment belongs to the whole test
  // process, and later tests would otherwise run unattended too.
  setenv("REMOTE_INSTALL_STATE", "1", 1);
  const int result = Parse({});
  unsetenv("REMOTE_INSTALL_STATE");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(record().u16(OL::kFlags), OL::kFlagNonInteractive);
  EXPECT_EQ(Variable("VKOINONINTERACT"), "YES");
}

TEST_F(CommandLineTest, TheOptionsAreCopiedIntoTheInstallerBlock) {
  const StartUpOutcome outcome =
      StartWith({"/p=PROD", "/a=i", "/s=DRIVE", "/c=D:\\CAT", "/nmsg", "/t=D:\\APPS"});
  ASSERT_TRUE(outcome.runLoop) << outcome.exitCode;
  // The block is read once the program is no longer busy with the work its start set off.
  ASSERT_TRUE(PumpUntil([] { return !Program().busy; }));
  // The copy must carry given values and defaults alike: /p and /a come from the arguments, while
  // the overwrite setting of 3 and the error log C:\INST_L1.LOG were never mentioned in them.
  const FixedRecord copy(Program().block.commandLineOptions());
  EXPECT_EQ(copy.text(OL::kProduct), "PROD");
  EXPECT_EQ(copy.i16(OL::kAction), 1);
  EXPECT_EQ(copy.i16(OL::kSourceType), 4);
  EXPECT_EQ(copy.text(OL::kCatalogSession), "D");
  EXPECT_EQ(copy.text(OL::kCatalog), "\\CAT");
  EXPECT_EQ(copy.i32(OL::kNoMessages), 1);
  EXPECT_EQ(copy.text(OL::kTargetDirectory), "D:\\APPS");
  EXPECT_EQ(copy.i16(OL::kOverwrite), 3);
  EXPECT_EQ(copy.text(OL::kErrorLog), "C:\\INST_L1.LOG");
}

TEST_F(CommandLineTest, TheRealProgramEndsWith5632OnABadOption) {
  platform::ProgramResult result;
  // This is a process of its own, which the box responder of the test does not reach. /X keeps it
  // from waiting for an answer to the error message.
  ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOINSTS.EXE", "/X /BOGUS", result),
            platform::Error::None);
  EXPECT_FALSE(result.abnormal);
  EXPECT_EQ(result.result, kCommandLineRejected);
}

// The system's document viewer stands in here: it notes what it was asked to show.
TEST_F(CommandLineTest, TheRealProgramShowsItsHelpDocumentForEitherSpellingOfTheQuestion) {
  const std::filesystem::path shown = machine().hostPath("C:\\SHOWN.LOG");
  // The script appends its arguments to a file on the host, so what the viewer was asked to show
  // can be read after the program has ended.
  machine().writeFile("C:\\TRV\\VIEW.EXE", "#!/bin/sh\necho \"$@\" >> '" + shown.string() + "'\n");
  // The file is written as plain data and needs the execute permission before it can be started.
  std::filesystem::permissions(machine().hostPath("C:\\TRV\\VIEW.EXE"),
                               std::filesystem::perms::owner_all);
  // Reads the file anew at each call; a missing file gives an empty text, which stands for a
  // viewer that was not started.
  const auto viewed = [&] {
    std::ifstream in(shown);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  for (const char* question : {"-?", "/?"}) {
    SCOPED_TRACE(question);
    // The script appends, so without the removal the second question would pass on what the first
    // one left.
    std::filesystem::remove(shown);
    platform::ProgramResult result;
    ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOINSTS.EXE", question, result),
              platform::Error::None);
    EXPECT_FALSE(result.abnormal);
    EXPECT_EQ(result.result, 0);
    EXPECT_NE(viewed().find("vkoihelp.inf"), std::string::npos) << viewed();
  }
  // A shell user's --help gets the usage text, and no document.
  std::filesystem::remove(shown);
  platform::ProgramResult result;
  ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOINSTS.EXE", "--help", result),
            platform::Error::None);
  EXPECT_EQ(result.result, 0);
  EXPECT_EQ(viewed(), "");
}

}  // namespace
}  // namespace installer::window_program::testing
