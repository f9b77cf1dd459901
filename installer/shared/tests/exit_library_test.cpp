// Calls into exit and hook libraries: the sample libraries are loaded into a throw-away machine
// and called the way the engine and the window program call them.
#include "shared/exit_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/path.h"
#include "platform/testing/built_files.h"
#include "shared/command_line_options.h"
#include "testing/temp_machine.h"

namespace installer::shared {
namespace {

using CL = language::PackageContextLayout;

// A sample library carries its own copy of the platform layer, whose process-wide state is never
// freed, so each unload leaves that state behind. Keeping a library that used it loaded for the
// rest of the test program lets the leak checker see the state as still in use.
void KeepLoaded(std::string_view library) {
  static auto* const kept = new std::vector<platform::DynamicLibrary>;
  ASSERT_EQ(kept->emplace_back().load(library), platform::Error::None);
}

class ExitLibraryTest : public ::testing::Test {
 protected:
  ExitLibraryTest() : bytes_(InstBlockLayout::kSize), block_(bytes_) {
    platform::testing::InstallBuiltFile(machine_, "VKOIHOOK.DLL", "C:\\VKOI\\VKOIHOOK.DLL");
    platform::testing::InstallBuiltFile(machine_, "VKOIEXTS.DLL", "C:\\VKOI\\VKOIEXTS.DLL");
    block_.setHookLibraryPath("C:\\VKOI\\VKOIHOOK.DLL");
    std::filesystem::create_directories(machine_.hostPath("C:\\TRV"));  // as on every machine
  }

  std::uint16_t Call(std::string_view library, std::string_view entry,
                     std::string_view argument = "") {
    return CallExitLibrary(state_, block_, library, entry, argument);
  }

  platform::testing::TempMachine machine_;
  std::vector<std::byte> bytes_;
  InstBlock block_;
  ExitLibraryState state_;
};

TEST_F(ExitLibraryTest, HookEntriesOfTheHookLibraryGetTheBlocksFields) {
  KeepLoaded("C:\\VKOI\\VKOIHOOK.DLL");
  block_.record().setText(CL::kFileDirectory, "C:\\PROD");
  block_.setResultCode(0x1234);
  EXPECT_EQ(Call("c:\\vkoi\\vkoihook.dll", "VKOIHOOK1", "Ocagzaw"), 0);
  EXPECT_EQ(block_.record().text(CL::kWorkDirectory), "C:\\PROD\\WORK");  // changed in place
  EXPECT_EQ(Call("C:\\VKOI\\VKOIHOOK.DLL", "VKOIHOOK1"), 0);
  EXPECT_EQ(Call("C:\\VKOI\\VKOIHOOK.DLL", "VKOIHOOK2"), 0);
  EXPECT_EQ(Call("C:\\VKOI\\VKOIHOOK.DLL", "VKOIHOOK3"), 0);
  EXPECT_EQ(block_.hook3Result(), 0x1234);
  EXPECT_EQ(block_.resultCode(), 0x1234);
  EXPECT_EQ(machine_.readFile("C:\\TRV\\HOOK.LOG"),
            "VKOIHOOK1 1 128 C:\\PROD\r\nVKOIHOOK1 0 128 C:\\PROD\r\nVKOIHOOK2\r\n"
            "VKOIHOOK3 4660\r\n");
}

TEST_F(ExitLibraryTest, AGeneralEntrysResultGoesIntoTheBlock) {
  EXPECT_EQ(Call("C:\\VKOI\\VKOIEXTS.DLL", "RETURNRC", "0x0010"), 0x10);
  EXPECT_EQ(block_.resultCode(), 0x10);
  EXPECT_EQ(Call("C:\\VKOI\\VKOIEXTS.DLL", "RETURNRC", "0"), 0);
  EXPECT_EQ(block_.resultCode(), 0x10);  // a zero result leaves it
}

TEST_F(ExitLibraryTest, AMissingLibraryOrEntryIsToldApart) {
  EXPECT_EQ(Call("C:\\VKOI\\NONE.DLL", "RETURNRC", "3"), kExitLibraryNotFound);
  EXPECT_EQ(Call("C:\\VKOI\\VKOIEXTS.DLL", "NOSUCHENTRY"), kExitEntryNotFound);
  EXPECT_EQ(Call("C:\\VKOI\\VKOIEXTS.DLL", "RETURNRC", "3"), 3);
  EXPECT_EQ(Call("C:\\VKOI\\NONE.DLL", "RETURNRC", "3"), kExitLibraryNotFound);
  EXPECT_EQ(Call("C:\\VKOI\\VKOIEXTS.DLL", "RETURNRC", "5"), 5);
}

// A library named without a directory comes from the installer's staging directory or the
// program directory of the options, never from the current directory.
TEST_F(ExitLibraryTest, ALibraryNameIsLookedForOnlyWhereTheInstallerChose) {
  platform::testing::InstallBuiltFile(machine_, "VKOIEXTS.DLL", "C:\\CUR\\HERE.DLL");
  platform::testing::InstallBuiltFile(machine_, "VKOIEXTS.DLL", "C:\\STAGE\\STAGED.DLL");
  ASSERT_EQ(platform::SetCurrentDirectory("C:\\CUR"), platform::Error::None);
  EXPECT_EQ(Call("HERE", "RETURNRC", "7"), kExitLibraryNotFound);
  EXPECT_EQ(Call("HERE.DLL", "RETURNRC", "7"), kExitLibraryNotFound);
  EXPECT_EQ(Call("STAGED", "RETURNRC", "7"), kExitLibraryNotFound);

  ASSERT_EQ(foundation::SetVariable("VKOITMPDIR", "C:\\STAGE"), 1);
  EXPECT_EQ(Call("STAGED.dll", "RETURNRC", "7"), 7);
  ASSERT_EQ(foundation::SetVariable("VKOITMPDIR", "C:\\STAGE\\"), 1);
  EXPECT_EQ(Call("D:\\ELSEWHERE\\STAGED.DLL", "RETURNRC", "8"), 8);
  ASSERT_EQ(foundation::ClearVariable("VKOITMPDIR"), 1);

  EXPECT_EQ(Call("VKOIEXTS", "RETURNRC", "9"), kExitLibraryNotFound);
  CommandLineOptions(block_).record().setText(CommandLineOptionsLayout::kProgramDirectory,
                                              "C:\\VKOI");
  EXPECT_EQ(Call("VKOIEXTS", "RETURNRC", "9"), 9);
  std::string current;
  ASSERT_EQ(platform::CurrentDirectory('C', current), platform::Error::None);
  EXPECT_EQ(current, "\\CUR");  // the call leaves the current directory as it was
}

}  // namespace
}  // namespace installer::shared
