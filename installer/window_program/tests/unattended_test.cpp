// Runs without a user: the driver picks the menu command the options ask for, answers the action
// dialogs from the options and ends the program; an answer the options lack is logged and ends
// the run with its result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "language/package_context.h"
#include "platform/process.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "shared/inst_block.h"
#include "shared/message_ids.h"
#include "window/vkoipii_ids.h"
#include "window_program/unattended.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

using OL = shared::CommandLineOptionsLayout;
using CEL = shared::CatalogEntryLayout;

constexpr char kErrorLog[] = "C:\\ERR.LOG";
constexpr char kWatchdogClass[] = "UnattendedTestWatchdog";
constexpr std::uint16_t kWatchdogTimer = 1;

// The action of the options: an action mode, or the "UI" choice of an update where the product is
// installed and an install where it is not.
constexpr std::int16_t Action(language::ActionMode mode) {
  return static_cast<std::int16_t>(language::ActionModeValue(mode));
}
constexpr std::int16_t kUpdateElseInstall = 3;

// Window procedure of a hidden window whose timer bounds a run. When it fires, the test is marked
// as failed and the message loop is told to quit, so a run that waits forever ends as a failure
// and does not hang the suite.
win::MessageResult WatchdogProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                                win::Param p2) {
  if (message == win::msg::kTimer) {
    ADD_FAILURE() << "the unattended run did not end";
    win::PostQuit(1);
    return 0;
  }
  return win::DefaultWindowProc(window, message, p1, p2);
}

class UnattendedTest : public WindowProgramTest {
 protected:
  void SetUp() override {
    WindowProgramTest::SetUp();
    LaySample();
  }

  // A fresh machine with the sample catalog as the current one and the products on D:.
  static void LaySample() {
    // Takes away the INI file in the system directory along with everything else there, so no
    // product counts as installed. The directory itself is made again because the program keeps
    // its INI file in it.
    std::filesystem::remove_all(machine().hostPath("C:\\TRV"));
    std::filesystem::create_directories(machine().hostPath("C:\\TRV\\SYSTEM"));
    for (const auto& entry : std::filesystem::directory_iterator(machine().hostPath("D:\\")))
      std::filesystem::remove_all(entry.path());
    const std::filesystem::path sample = INSTALLER_SAMPLE_DIR;
    std::filesystem::create_directories(machine().hostPath("D:\\SAMPLES"));
    for (const auto& file : std::filesystem::directory_iterator(sample)) {
      // copy_file without options refuses a target that exists, so the drive must have been
      // emptied before this loop runs.
      std::filesystem::copy_file(file.path(),
                                 machine().hostPath("D:\\SAMPLES") / file.path().filename());
    }
    std::filesystem::copy_file(sample / "VKOICAT.PKG", machine().hostPath(kCurrentCatalog));
    // The log and the installed files of an earlier case have to go as well, since the tests judge
    // a run by what they find in both places.
    std::filesystem::remove(machine().hostPath(kErrorLog));
    std::filesystem::remove_all(machine().hostPath("C:\\SAMPLES"));
  }

  // The start-up with the arguments; the first catalog read is still under way.
  void StartWith(std::vector<std::string> arguments) {
    // The program's own path takes the first place, as in the argument list of a real start.
    arguments.insert(arguments.begin(), "C:\\VKOI\\VKOINSTS.EXE");
    const StartUpOutcome outcome = StartUp(arguments);
    // Set before the assertion, so that the mark stands even if the start is refused. A test that
    // calls CleanUp itself sets it back to false.
    started_ = true;
    ASSERT_TRUE(outcome.runLoop) << outcome.exitCode;
  }

  // The answers a response file gives, into the program's options and the block's copy.
  static void Answer(std::string_view components, std::string_view fileDirectory) {
    // The record is a view of the program's options, so each set call changes them in place.
    const foundation::FixedRecord o(Program().options);
    std::ignore = o.setText(OL::kComponents, components);
    std::ignore = o.setText(OL::kFileDirectory, fileDirectory);
    o.setI16(OL::kConfigUpdate, 1);
    o.setI16(OL::kOverwrite, 1);
    // The block holds a copy of its own, so this has to follow the last change; otherwise the two
    // would give different answers.
    std::copy(Program().options.begin(), Program().options.end(),
              Program().block.commandLineOptions().begin());
  }

  // The message loop until the program ends, at most a minute.
  static void RunToEnd() {
    ASSERT_EQ(win::RegisterWindowClass(kWatchdogClass, WatchdogProc, 0, 0), platform::Error::None);
    win::WindowSpec spec;
    // The window exists only to receive the timer message, so it needs neither a visible parent
    // nor a style.
    spec.parent = win::kObjectWindowParent;
    spec.className = kWatchdogClass;
    spec.style = 0;
    const win::WindowHandle watchdog = win::CreateWindowOfClass(spec);
    ASSERT_EQ(win::StartWindowTimer(watchdog, kWatchdogTimer, 60000), platform::Error::None);
    // The loop's result is dropped: callers take the outcome from the block, and the watchdog
    // reports its own failure.
    std::ignore = win::RunMessageLoop();
    // Destroyed after each run, so that its timer cannot fire into the next one.
    std::ignore = win::DestroyWindowTree(watchdog);
  }

  // Gives an empty text when there is no log, since a stream that failed to open yields no
  // characters. The bytes are left as they are because the tests also search for CR LF.
  static std::string ErrorLog() {
    std::ifstream in(machine().hostPath(kErrorLog), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// A catalog with one more product whose package the processing program cannot read.
void AddBrokenProduct(const platform::testing::TempMachine& machine) {
  // Appended to the current catalog, so the sample products stay in it. LaySample takes both the
  // entry and the package away again.
  std::ofstream(machine.hostPath(kCurrentCatalog), std::ios::app)
      << "PACKAGE NAME='Broken Tool', NUMBER='5709', FEATURE='0000', VRM='010000', "
         "PACKAGEFILE='BROKEN.PKG', HOSTLOC='DRIVE:D:\\SAMPLES', SIZE=1\r\n";
  // The COLOUR keyword is what makes the package unreadable; the delete case further down spoils
  // an installed package in the same way.
  std::ofstream(machine.hostPath("D:\\SAMPLES\\BROKEN.PKG"))
      << "PATH FILE='C:\\BROKEN'\r\nFILE NAME='A', COLOUR='RED', HOST='A.DAT', PWS='A.DAT'\r\n";
}

TEST_F(UnattendedTest, AnInstallRunsThroughItsDialogsWithoutAUser) {
  struct Case {
    const char* product;
    const char* components;  // the answers a response file gives
    const char* fileDirectory;
    std::uint16_t exitCode;
    bool installed;
    const char* logged;  // a line the error log holds
  };
  // The first case also shows that product and component names match whatever their case. The
  // second finds its product but fails on the package with 2070. The last two lack a usable
  // component or directory, end with 0x1600 and leave a COMP line without a value in the log.
  const Case cases[] = {
      {"text editor", "program\n", "C:\\SAMPLES\\EDITOR", 0, true, "VKOII135: "},
      {"Broken Tool", "program\n", "C:\\SAMPLES\\EDITOR", 2070, false, "VKOIE101:"},
      {"Text Editor", "Printer\n", "C:\\SAMPLES\\EDITOR", 0x1600, false, "  COMP =\r\n"},
      {"Text Editor", "Program\n", "", 0x1600, false, "  COMP =\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " " + c.components + c.fileDirectory);
    // Needed in every round, because LaySample at the end of the loop body puts the plain sample
    // catalog back.
    AddBrokenProduct(machine());
    StartWith({"/A=I", std::string("/P=") + c.product, "/S=DRIVE", "/C=D:", "/X",
               std::string("/L1=") + kErrorLog});
    // The answers go in after the start-up, which sets up the options, and before the message
    // loop, in which the driver uses them.
    Answer(c.components, c.fileDirectory);
    RunToEnd();
    // The result has to be read before CleanUp takes the program state down.
    EXPECT_EQ(ProgramExitCode(static_cast<std::uint32_t>(Program().block.resultCode())),
              c.exitCode);
    EXPECT_TRUE(messages_.empty()) << "a message box waited for a user";
    CleanUp();
    // CleanUp has already run for this start, so the mark is taken back to keep it from being done
    // a second time.
    started_ = false;
    EXPECT_EQ(std::filesystem::exists(machine().hostPath("C:\\SAMPLES\\EDITOR\\README.TXT")),
              c.installed);
    const std::string log = ErrorLog();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // An answer that is not there is logged as its keyword, an equals sign and the end of the
    // line. Only the 0x1600 runs may hold such a line; the failed package must not look like one
    // of them.
    if (c.exitCode != 0x1600) {
      EXPECT_EQ(log.find(" =\r\n"), std::string::npos) << "an answer was missing:\n" << log;
    }
    LaySample();
  }
}

// The real program, as a Linux shell or a Tarvo starter runs it: every answer that the options
// lack is logged, and the run ends with the message's result without waiting for anyone.
TEST_F(UnattendedTest, ARunThatLacksAnAnswerLogsItAndEndsWithItsResult) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> logged;  // in this order
  };
  // The second case shows that the run does not stop at the first gap: both CFGUPDATE and
  // OVERWRITE are logged before the closing message. In the third the unknown product is logged
  // together with the reply chosen for it, CANCEL.
  const Case cases[] = {
      {{"/X"}, {"  /A: =", "E212: "}},
      {{"/A=I", "/P=Text Editor", "/X"}, {"  CFGUPDATE =", "  OVERWRITE =", "E212: "}},
      {{"/A=I", "/P=nosuch", "/X"}, {"E210: ", "   Response==> CANCEL"}},
      {{"/A=U", "/X"}, {"E211: "}},
      {{"/A=D", "/P=Disk Checker", "/X"}, {"E214: "}},  // not installed
      {{"/A=R", "/P=Disk Checker", "/X"}, {"E215: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back() + " after " + c.arguments.front());
    // Removed before each run, so that a line found below was written by this case.
    std::filesystem::remove(machine().hostPath(kErrorLog));
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(std::string("/L1=") + kErrorLog);
    platform::ProgramResult result;
    // The program runs as a process of its own, so only its result and its log can be examined,
    // not Program().
    ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOINSTS.EXE", arguments, result),
              platform::Error::None);
    EXPECT_FALSE(result.abnormal);
    EXPECT_EQ(result.result, 0x1600);
    const std::string log = ErrorLog();
    std::size_t at = 0;
    for (const std::string& line : c.logged) {
      // Each search starts where the line before was found, so lines that are present but in the
      // wrong order fail too.
      at = log.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << " missing from:\n" << log;
    }
  }
}

// The README's unattended run: the real program takes its answers from the sample response file,
// installs the product and ends with 0.
TEST_F(UnattendedTest, AResponseFileAnswersAnInstallOfTheRealProgram) {
  // Unlike the runs above, nothing is put into the options by hand: the /R file supplies the
  // component, the directory and the other answers.
  const std::vector<std::string> arguments{"/A=I",
                                           "/P=Text Editor",
                                           "/S=DRIVE",
                                           "/C=D:",
                                           "/R=D:\\SAMPLES\\EDITOR.RSP",
                                           "/X",
                                           std::string("/L1=") + kErrorLog};
  platform::ProgramResult result;
  ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOINSTS.EXE", arguments, result),
            platform::Error::None);
  EXPECT_FALSE(result.abnormal);
  EXPECT_EQ(result.result, 0) << ErrorLog();
  EXPECT_TRUE(std::filesystem::exists(machine().hostPath("C:\\SAMPLES\\EDITOR\\README.TXT")));
}

// The real program again: an action that the engine or the catalog reader refuses ends the run with
// the result of the message that told of it, never with success.
TEST_F(UnattendedTest, ARefusedActionEndsTheRealProgramWithItsMessagesResult) {
  // Runs the real program without a user and returns its result. It uses EXPECT throughout because
  // the ASSERT macros return without a value and so cannot stand in a lambda that returns one.
  const auto run = [](std::vector<std::string> arguments) {
    arguments.push_back("/X");
    arguments.push_back(std::string("/L1=") + kErrorLog);
    platform::ProgramResult result;
    EXPECT_EQ(platform::RunProgram("C:\\VKOI\\VKOINSTS.EXE", arguments, result),
              platform::Error::None);
    EXPECT_FALSE(result.abnormal);
    return result.result;
  };
  // Writes a response file with the directory and component that the update and delete cases
  // share, followed by the lines for the one action.
  const auto answers = [](std::string_view name, std::string_view lines) {
    std::ofstream(machine().hostPath(std::string("D:\\SAMPLES\\") + std::string(name)))
        << "FILE=C:\\SAMPLES\\EDITOR\r\nCOMP=Program\r\n"
        << lines;
  };
  // Installs the sample product, which the update and delete cases need to have in place. The log
  // is then removed, so that only the refused action's messages are found in it. A failed
  // assertion leaves just this lambda, not the test.
  const auto install = [&] {
    ASSERT_EQ(run({"/A=I", "/P=Text Editor", "/S=DRIVE", "/C=D:", "/R=D:\\SAMPLES\\EDITOR.RSP"}),
              0);
    std::filesystem::remove(machine().hostPath(kErrorLog));
  };
  // Adds a file whose target climbs out of the product: from C:\SAMPLES\EDITOR, two steps up lead
  // to C:\AWAY.TXT.
  const auto placeOutside = [] {
    std::ofstream(machine().hostPath("D:\\SAMPLES\\EDITOR.PKG"), std::ios::app)
        << "FILE NAME='AWAY', HOST='EDITOR.TXT', PWS='..\\..\\AWAY.TXT'\r\n";
  };
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void()> prepare;
    std::uint16_t exitCode;
    const char* logged;
  };
  const Case cases[] = {
      {"an install placing a file outside the product",
       {"/A=I", "/R=D:\\SAMPLES\\EDITOR.RSP"},
       placeOutside,
       0x1604,
       "E240: "},
      {"an update placing a file outside the product",
       {"/A=U", "/R=D:\\SAMPLES\\UPDATE.RSP"},
       [&] {
         // The install has to come first: with the extra line already in the package, it would
         // itself be refused and there would be nothing to update.
         install();
         placeOutside();
         answers("UPDATE.RSP", "CFGUPDATE=AUTO\r\nSAVEBACKUP=NO\r\n");
       },
       0x1604,
       "E240: "},
      {"a delete of a product whose package cannot be read",
       {"/A=D", "/R=D:\\SAMPLES\\DELETE.RSP"},
       [&] {
         install();
         // The line goes into the copy that the install placed beside the product, so it is the
         // delete that meets an unreadable package.
         std::ofstream(machine().hostPath("C:\\SAMPLES\\EDITOR\\EDITOR.PKG"), std::ios::app)
             << "FILE NAME='A', COLOUR='RED'\r\n";
         answers("DELETE.RSP", "DELETEBACKUP=NO\r\n");
       },
       0x1604,
       "E116: "},
      {"a catalog that is not there",
       {"/A=I", "/C=D:\\NOSUCH\\VKOICAT.PKG", "/R=D:\\SAMPLES\\EDITOR.RSP"},
       [] {},
       0x0800,
       "E114: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes before the case's own preparation, which changes the files laid here.
    LaySample();
    c.prepare();
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), {"/P=Text Editor", "/S=DRIVE"});
    // A case with a catalog of its own must name it as its second argument, since only that place
    // is looked at. The others get the sample drive.
    if (c.arguments[1].rfind("/C=", 0) != 0)
      arguments.push_back("/C=D:");
    const std::uint32_t exitCode = run(arguments);
    const std::string log = ErrorLog();
    EXPECT_EQ(exitCode, c.exitCode) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

// The commands the main window gets for the action options, with the product's flags.
std::vector<std::uint16_t> theCommands;
// The client window's own procedure, kept while RecordCommands stands in for it. It has to be set
// before further messages reach the window, as everything but commands is passed on to it.
win::WindowProc theClientProc = nullptr;

win::MessageResult RecordCommands(win::WindowHandle window, win::MessageId message, win::Param p1,
                                  win::Param p2) {
  if (message == win::msg::kCommand) {
    // The command's identifier is noted and the message ends here, so no action dialog opens and
    // the test can go through many choices in one start.
    theCommands.push_back(win::LowHalf(p1));
    return 0;
  }
  return theClientProc(window, message, p1, p2);
}

TEST_F(UnattendedTest, TheActionOptionChoosesTheCommandThatTheProductAllows) {
  using language::ActionMode;
  using window::CMD_DELETE;
  using window::CMD_EXIT;
  using window::CMD_INSTALL;
  using window::CMD_RESTORE;
  using window::CMD_UPDATE;
  struct Case {
    std::int16_t action;
    const char* product;
    std::size_t flag;  // the one flag of the product set, 0 none
    std::uint16_t answer;
    std::vector<std::uint16_t> commands;
  };
  // The product must be named in full, though in any case: "TEXT EDITOR" matches and "Text" does
  // not. The one flag then decides whether the action is allowed. Where it is not, the driver
  // answers with the message's identifier and the only command is the one to exit.
  const Case cases[] = {
      {Action(ActionMode::Install), "TEXT EDITOR", CEL::kInstallable, 0, {CMD_INSTALL}},
      {kUpdateElseInstall, "Text Editor", CEL::kInstalled, 0, {CMD_UPDATE}},
      {kUpdateElseInstall, "Text Editor", CEL::kInstallable, 0, {CMD_INSTALL}},
      {Action(ActionMode::Delete), "Text Editor", CEL::kInstalled, 0, {CMD_DELETE}},
      {Action(ActionMode::Restore), "Text Editor", CEL::kRestorable, 0, {CMD_RESTORE}},
      {Action(ActionMode::Update),
       "Text Editor",
       CEL::kInstallable,
       shared::kMessageCannotUpdate,
       {CMD_EXIT}},
      {Action(ActionMode::Install),
       "Text Editor",
       CEL::kInstalled,
       shared::kMessageCannotInstall,
       {CMD_EXIT}},
      {Action(ActionMode::Restore),
       "Text Editor",
       CEL::kInstalled,
       shared::kMessageCannotRestore,
       {CMD_EXIT}},
      {Action(ActionMode::Install),
       "Text",
       CEL::kInstallable,
       shared::kMessageNoSuchProduct,
       {CMD_EXIT}},
      {Action(ActionMode::Install),
       "",
       CEL::kInstallable,
       shared::kMessageNoProductNamed,
       {CMD_EXIT}},
  };
  Start();
  const ProgramState& p = Program();
  theClientProc = win::ReplaceWindowProc(p.client, RecordCommands);
  const foundation::FixedRecord o(Program().options);
  // Start is given no arguments here, so the mark of a run without a user is set directly in the
  // options.
  o.setU16(OL::kFlags, OL::kFlagNonInteractive);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.action) + " " + c.product);
    // Sets the flag of this case and clears the other two, so none is left over from the case
    // before.
    for (std::size_t flag : {CEL::kInstallable, CEL::kInstalled, CEL::kRestorable})
      p.block.catalogEntry(0).record().setI32(flag, flag == c.flag ? 1 : 0);
    o.setI16(OL::kAction, c.action);
    std::ignore = o.setText(OL::kProduct, c.product);
    // All the cases share one start of the program, so what the driver noted in the last case has
    // to be forgotten before the next.
    Program().unattendedTaken = 0;
    theCommands.clear();
    EXPECT_EQ(DriveUnattended(p.frame, UnattendedStep::CatalogReadEnded, p.options, 0), c.answer);
    // The commands reach the client window through the queue, so they are recorded only when it is
    // emptied.
    win::ProcessPendingMessages();
    EXPECT_EQ(theCommands, c.commands);
  }
}

TEST_F(UnattendedTest, ACatalogOfTheOptionsIsOpenedFirstAndOnlyOnce) {
  Start();
  const ProgramState& p = Program();
  theClientProc = win::ReplaceWindowProc(p.client, RecordCommands);
  p.block.catalogEntry(0).record().setI32(CEL::kInstallable, 1);
  const foundation::FixedRecord o(Program().options);
  // Drive, session and path are given apart: "D" and "\SAMPLES\VKOICAT.PKG" name the sample
  // catalog on D:.
  o.setI16(OL::kSourceType, 4);
  std::ignore = o.setText(OL::kCatalogSession, "D");
  std::ignore = o.setText(OL::kCatalog, "\\SAMPLES\\VKOICAT.PKG");
  o.setI16(OL::kAction, Action(language::ActionMode::Install));
  std::ignore = o.setText(OL::kProduct, "Text Editor");
  theCommands.clear();

  // The first step asks for the catalog and not yet for the install. RecordCommands swallows that
  // command and no dialog opens, so the test itself reports the dialog's end in the second step,
  // which then brings the install.
  EXPECT_EQ(DriveUnattended(p.frame, UnattendedStep::CatalogReadEnded, p.options, 0), 0);
  EXPECT_EQ(DriveUnattended(p.client, UnattendedStep::CatalogDialogEnded, p.options, 1), 0);
  win::ProcessPendingMessages();
  EXPECT_EQ(theCommands,
            (std::vector<std::uint16_t>{window::CMD_DRIVE_CATALOG, window::CMD_INSTALL}));
  // The driver empties the three catalog options once it has used them. That is what keeps the
  // next catalog read from opening the same catalog again.
  EXPECT_EQ(o.text(OL::kCatalog), "");
  EXPECT_EQ(o.text(OL::kCatalogSession), "");
  EXPECT_EQ(o.i16(OL::kSourceType), 0);
}

// An unattended start shows its please-wait dialog where the command line asks, or nothing at all
// when nobody is to see it.
TEST_F(UnattendedTest, TheStartUpWaitGoesWhereTheCommandLineAsks) {
  StartWith({"/A=I", "/P=Text Editor", "/L=10,20"});
  const win::WindowHandle wait = Program().startupWait;
  ASSERT_NE(wait, win::kNoWindow);
  EXPECT_TRUE(win::IsVisible(wait));
  // The two numbers of /L are the left and the bottom edge, as window positions here are measured
  // from the lower left corner.
  EXPECT_EQ(win::WindowRect(wait).left, 10);
  EXPECT_EQ(win::WindowRect(wait).bottom, 20);
  EXPECT_FALSE(win::IsVisible(Program().frame));
  CleanUp();
  started_ = false;

  StartWith({"/A=I", "/P=Text Editor", "/L=10,20", "/X"});
  // The options differ from the first start only by /X, so the hidden dialog is due to that alone.
  EXPECT_FALSE(win::IsVisible(Program().startupWait));
}

}  // namespace
}  // namespace installer::window_program::testing
