/*
 * Loads a real shared library, and files that are none, from a temporary Tarvo machine and checks
 * which path is found, which entries resolve and which error comes back. The fixture copies the
 * built library into the machine under the Tarvo name a test asks for, so the copy must come
 * before the load. The last test asks a child program instead, as the running program's own
 * directory is at stake.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path.h"
#include "platform/process.h"
#include "platform/testing/built_files.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

using DoubleFunction = int(int);

class DynamicLibraryTest : public ::testing::Test {
 protected:
  void Install(const char* tarvoPath) {
    // copy_file makes no directories and throws when the target exists, so a test installs to a
    // path once.
    std::filesystem::create_directories(machine.hostPath(tarvoPath).parent_path());
    std::filesystem::copy_file(platform::testing::BuiltFile("tarvo_test_library"),
                               machine.hostPath(tarvoPath));
  }

  testing::TempMachine machine;
};

TEST_F(DynamicLibraryTest, LoadsByTarvoPathAndFindsEntriesByName) {
  Install("C:\\TRV\\VKOIRSBK.DLL");
  DynamicLibrary library;
  // Asked for in lower case with forward slashes, the library still tells its path as it was
  // installed.
  ASSERT_EQ(library.load("c:/trv/vkoirsbk.dll"), Error::None);
  EXPECT_EQ(library.path(), "C:\\TRV\\VKOIRSBK.DLL");
  DoubleFunction* twice = nullptr;
  ASSERT_EQ(library.entry("TestDouble", twice), Error::None);
  EXPECT_EQ(twice(21), 42);
  void* missing = nullptr;
  EXPECT_EQ(library.entry("VKORESTORE", missing), Error::ProcNotFound);
  library.unload();
  EXPECT_EQ(library.entry("TestDouble", twice), Error::InvalidHandle);
}

TEST_F(DynamicLibraryTest, NameAloneIsSearchedInTheGivenDirectoriesOnly) {
  Install("D:\\LIBS\\VKOIEXTS.DLL");
  Install("C:\\WORK\\VKOIHOOK.DLL");
  std::filesystem::create_directories(machine.hostPath("C:\\WORK"));
  ASSERT_EQ(SetCurrentDirectory("C:\\WORK"), Error::None);

  DynamicLibrary library;
  // C:\EMPTY is never made: a missing directory is passed over and the search goes on.
  const std::string directories[] = {"C:\\EMPTY", "D:\\LIBS"};
  ASSERT_EQ(library.load("VKOIEXTS.DLL", directories), Error::None);
  EXPECT_EQ(library.path(), "D:\\LIBS\\VKOIEXTS.DLL");
  // Never the current directory.
  EXPECT_EQ(library.load("VKOIHOOK.DLL", directories), Error::FileNotFound);
  // A failed load leaves nothing loaded, though the one before it succeeded.
  EXPECT_FALSE(library.isLoaded());
  EXPECT_EQ(SetCurrentDirectory("C:\\"), platform::Error::None);
}

TEST_F(DynamicLibraryTest, FilesThatAreNoLibrariesAreRefused) {
  machine.writeFile("C:\\TRV\\BROKEN.DLL", "not a library");
  DynamicLibrary library;
  EXPECT_EQ(library.load("C:\\TRV\\BROKEN.DLL"), Error::BadExeFormat);
  EXPECT_EQ(library.load("C:\\TRV\\ABSENT.DLL"), Error::FileNotFound);
  EXPECT_NE(library.load("Q:\\X.DLL"), Error::None);
}

// A program finds a library named without a directory in its own directory.
TEST_F(DynamicLibraryTest, ProgramsOwnDirectoryComesFirst) {
  Install("C:\\TRV\\INSTALL\\VKOIRSBK.DLL");
  std::filesystem::copy_file(platform::testing::BuiltFile("tarvo_test_child"),
                             machine.hostPath("C:\\TRV\\INSTALL\\CHILD.EXE"));
  ProgramResult result;
  ASSERT_EQ(RunProgram("C:\\TRV\\INSTALL\\CHILD.EXE", "library VKOIRSBK.DLL", result), Error::None);
  EXPECT_EQ(result.result, 42);
}

}  // namespace
}  // namespace platform
