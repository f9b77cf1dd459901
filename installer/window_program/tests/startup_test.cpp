// The start-up: the installer block's first values, the INI defaults, the front end's argument,
// the variable block left by an earlier program, and where the program's libraries are looked for.
#include <string>
#include <vector>

#include "foundation/variables.h"
#include "platform/ini_profile.h"
#include "platform/path.h"
#include "platform/win/window.h"
#include "window_program/main_window.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

using StartUpTest = WindowProgramTest;

// The dropped result makes an unset variable look like an empty one. The expectations below
// compare with non-empty texts, so a variable that start-up failed to set still fails its check.
std::string Variable(std::string_view name) {
  std::string value;
  std::ignore = foundation::GetVariable(name, value);  // unset reads as empty
  return value;
}

TEST_F(StartUpTest, TheBlockAndTheDefaultsOfAFreshMachine) {
  // Set before the start, so that the last variable check can tell an opened block from a cleared
  // one.
  ASSERT_EQ(foundation::SetVariable("LEFTOVER", "kept"), 1);
  Start();
  const shared::InstBlock& b = Program().block;
  EXPECT_EQ(b.view(), VIEW_CURRENT_CATALOG);
  EXPECT_EQ(b.order(), ORDER_CATALOG);
  EXPECT_EQ(b.selectedIndex(), -1);
  EXPECT_EQ(b.mainFrame(), Program().frame);
  EXPECT_EQ(b.startedFlag(), 1);
  EXPECT_EQ(b.resultCode(), 0);
  EXPECT_NE(b.startEvent(), 0u);
  EXPECT_NE(b.answerEvent(), 0u);
  EXPECT_EQ(b.iniPath(), "C:\\TRV\\SYSTEM\\VKOIS.INI");
  EXPECT_EQ(b.iniDirectory(), "C:\\TRV\\SYSTEM");
  EXPECT_EQ(b.deferredNotice(0), "Deferred installation started for the following component:");
  // These three raw fields are the ones that HostSession, HostOS and CatalogPath fill, as the next
  // test shows by storing values of its own. This test stores none, so the built-in "A", 2 and
  // empty text stand.
  EXPECT_EQ(b.record().text({4897, 3}), "A");
  EXPECT_EQ(b.record().i16(5878), 2);
  EXPECT_EQ(b.record().text({5611, 257}), "");
  EXPECT_EQ(b.exitLibraryPath(), "C:\\VKOI\\VKOIEXTS.DLL");
  EXPECT_EQ(b.hookLibraryPath(), "C:\\VKOI\\VKOIHOOK.DLL");
  EXPECT_EQ(win::TextOf(Program().frame), "Installation and Maintenance");
  EXPECT_EQ(Variable("VKOINIFILENAME"), "C:\\TRV\\SYSTEM\\VKOIS.INI");
  EXPECT_EQ(Variable("VKOISTOPPED"), "FALSE");
  EXPECT_EQ(Variable("LEFTOVER"), "kept");  // the variable block is opened, not cleared
  EXPECT_FALSE(Program().startedByFrontEnd);

  // Start-up also writes to the INI file: where no InstallVersion is stored it adds one, which is
  // read back here from the file and not from the block.
  platform::IniProfile ini;
  ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
  EXPECT_EQ(ini.read("VKOINST_DEFAULTS", "InstallVersion"), "010100");
}

TEST_F(StartUpTest, StoredDefaultsAreReadAndAVersionIsLeftAlone) {
  WriteIni("VKOINST_DEFAULTS", "HostSession", "D:");
  WriteIni("VKOINST_DEFAULTS", "CatalogPath", "D:\\CATS");
  WriteIni("VKOINST_DEFAULTS", "InstallVersion", "9");
  platform::IniProfile ini;
  ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
  // HostOS is a binary value of two bytes, low byte first, so 04 00 arrives in the block as 4. The
  // length has to be given because a plain literal would end at its zero byte.
  ASSERT_EQ(ini.write("VKOINST_DEFAULTS", "HostOS", std::string_view("\x04\x00", 2)),
            platform::Error::None);
  ASSERT_EQ(ini.close(), platform::Error::None);
  Start();
  const shared::InstBlock& b = Program().block;
  EXPECT_EQ(b.record().text({4897, 3}), "D:");
  EXPECT_EQ(b.record().i16(5878), 4);
  EXPECT_EQ(b.record().text({5611, 257}), "D:\\CATS");
  ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
  // The stored text keeps its closing zero byte, hence the length of 2. A start-up that replaced
  // the version would leave "010100" here.
  EXPECT_EQ(ini.read("VKOINST_DEFAULTS", "InstallVersion"), std::string("9\0", 2));
}

TEST_F(StartUpTest, TheFrontEndsArgumentIsTakenOnlyLastAndExact) {
  const std::vector<std::string> last{"C:\\VKOI\\VKOINSTS.EXE", "/X", "DLDSFIXSWLIST"};
  ASSERT_TRUE(StartUp(last).runLoop);
  EXPECT_TRUE(Program().startedByFrontEnd);
  CleanUp();
  // Each of the two lines breaks one condition only: the first has the word last but in lower
  // case, the second has it spelt right but followed by another argument.
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"C:\\VKOI\\VKOINSTS.EXE", "dldsfixswlist"},
        std::vector<std::string>{"C:\\VKOI\\VKOINSTS.EXE", "DLDSFIXSWLIST", "/X"}}) {
    // Anywhere else, or spelt otherwise, it is an ordinary argument, and one the line rejects.
    const StartUpOutcome outcome = StartUp(other);
    EXPECT_FALSE(outcome.runLoop);
    EXPECT_EQ(outcome.exitCode, kCommandLineRejected);
    EXPECT_FALSE(Program().startedByFrontEnd);
    CleanUp();
  }
}

TEST_F(StartUpTest, LibrariesComeFromTheOwnOrTheTemporaryDirectoryOnly) {
  // The lookup is tested without a start, so the directory it falls back to is put into the
  // program state by hand and the state is reset at the end.
  Program().ownDirectory = "C:\\VKOI\\";
  machine().writeFile("D:\\TMP\\VKOIHOOK.DLL", "");
  machine().writeFile("D:\\CUR\\VKOIEXTS.DLL", "");
  ASSERT_EQ(platform::SetCurrentDrive('D'), platform::Error::None);
  ASSERT_EQ(platform::SetCurrentDirectory("D:\\CUR"), platform::Error::None);
  // With or without a closing backslash in the variable, the path found must hold exactly one
  // between directory and name.
  for (const char* temporary : {"D:\\TMP", "D:\\TMP\\"}) {
    ASSERT_EQ(foundation::SetVariable("VKOITMPDIR", temporary), 1);
    EXPECT_EQ(FindProgramLibrary("VKOIHOOK.DLL"), "D:\\TMP\\VKOIHOOK.DLL") << temporary;
    // The current directory is not searched: the text names the program's own directory.
    EXPECT_EQ(FindProgramLibrary("VKOIEXTS.DLL"), "C:\\VKOI\\VKOIEXTS.DLL");
    EXPECT_EQ(FindProgramLibrary("VKOIPII.DLL"), "C:\\VKOI\\VKOIPII.DLL");
  }
  // The same file that was passed over while its directory was merely the current one is found
  // once the variable names that directory.
  ASSERT_EQ(foundation::SetVariable("VKOITMPDIR", "D:\\CUR"), 1);
  EXPECT_EQ(FindProgramLibrary("VKOIEXTS.DLL"), "D:\\CUR\\VKOIEXTS.DLL");
  std::ignore = foundation::ClearVariable("VKOITMPDIR");  // later tests start without it
  ASSERT_EQ(platform::SetCurrentDrive('C'), platform::Error::None);
  Program() = ProgramState{};
}

}  // namespace
}  // namespace installer::window_program::testing
