// The programs as `cmake --install` lays them into a machine, next to a system library folder
// (C:\TRV\DLL) that packages may write: a host library placed there must never be what an
// installed program or a Tarvo library it loads runs with.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/process.h"
#include "testing/temp_machine.h"

namespace {

using platform::Error;

// Exit status of a host command (-1 when it did not end normally).
int RunHost(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

class InstalledLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunHost(Quoted(TARVO_CMAKE_COMMAND) + " --install " + Quoted(TARVO_BUILD_DIR) +
                      " --prefix " + Quoted(machine_.root()) + " >/dev/null"),
              0);
    // What a package could have put into the system library folder: libraries of the host by
    // their names, ours among them, none of them loadable.
    for (const char* name :
         {"libc.so.6", "libarchive.so.13", "libstdc++.so.6", "libtarvo_platform.so", "libz.so.1"}) {
      machine_.writeFile(std::string("C:\\TRV\\DLL\\") + name, "not a library\n");
    }
  }

  platform::testing::TempMachine machine_;
};

TEST_F(InstalledLayout, ProgramsStartWhateverTheSystemLibraryFolderHolds) {
  for (const char* program :
       {"C:\\VKOI\\VKOIPRCS.EXE", "C:\\VKOI\\VKOINSTS.EXE", "C:\\VKOI\\VKOIDLDS.EXE",
        "C:\\VKOI\\VKOIUPK2.EXE", "C:\\VKOI\\VKOIPACK.EXE", "C:\\HALVEX\\TALVIREN.EXE"}) {
    EXPECT_EQ(RunHost(Quoted(machine_.hostPath(program)) + " --help >/dev/null 2>&1"), 0)
        << program;
  }
}

TEST_F(InstalledLayout, UnpackerRunsWhateverTheSystemLibraryFolderHolds) {
  machine_.writeFile("D:\\SRC\\ONE.TXT", "first file\r\n");
  platform::ProgramResult result;
  ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOIPACK.EXE", "D:\\P.PK_ D:\\SRC\\ONE.TXT", result),
            Error::None);
  EXPECT_EQ(result.result, 0);
  ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOIUPK2.EXE", "D:\\P.PK_ D:\\OUT", result),
            Error::None);
  EXPECT_EQ(result.result, 0);
  EXPECT_EQ(machine_.readFile("D:\\OUT\\ONE.TXT"), "first file\r\n");
}

// The system's libraries find the platform library that the loading program holds already.
TEST_F(InstalledLayout, SystemLibrariesLoadIntoAProgram) {
  struct Case {
    const char* library;
    const char* entry;
  };
  for (const Case c : {Case{"C:\\TRV\\DLL\\DMIAPI.DLL", "DmiInvoke"},
                       Case{"C:\\TRV\\DLL\\TLKSRV32.DLL", "TERMLINK"},
                       Case{"C:\\TRV\\DLL\\MAGCALLS.DLL", "MAGRESETDEVICE"}}) {
    platform::DynamicLibrary library;
    ASSERT_EQ(library.load(c.library), Error::None) << c.library;
    void* address = nullptr;
    EXPECT_EQ(library.entry(c.entry, address), Error::None) << c.library;
  }
}

}  // namespace
