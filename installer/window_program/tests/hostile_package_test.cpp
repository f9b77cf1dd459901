// Hostile packages through the real unattended installer: VKOINSTS.EXE started with /X and a
// response file answers every question itself, undoes the install that fails and ends. Whatever
// the package asks for, the installer's programs, its INI records and the files of the machine
// that the run did not own stay byte for byte as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/process.h"
#include "window_program_fixture.h"

namespace installer::window_program::testing {
namespace {

constexpr char kErrorLog[] = "C:\\ERR.LOG";
constexpr char kProduct[] = "Hostile Tool";

std::string HostText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HostilePackage : public WindowProgramTest {
 protected:
  void SetUp() override {
    WindowProgramTest::SetUp();
    std::filesystem::create_directories(machine().hostPath("D:\\SAMPLES"));
    std::filesystem::create_directories(machine().hostPath("C:\\TRV\\DLL"));
    std::filesystem::remove(machine().hostPath(kErrorLog));
    std::filesystem::copy_file(std::filesystem::path(INSTALLER_SAMPLE_DIR) / "VKOICAT.PKG",
                               machine().hostPath(kCurrentCatalog));
    std::ofstream(machine().hostPath(kCurrentCatalog), std::ios::app)
        << "PACKAGE NAME='" << kProduct << "', NUMBER='5799', FEATURE='0000', VRM='010000', "
        << "PACKAGEFILE='HOSTILE.PKG', HOSTLOC='DRIVE:D:\\SAMPLES', SIZE=1\r\n";
    machine().writeFile("D:\\SAMPLES\\GOOD.DAT", "the package's file");
    // What the machine holds before the run: another product's record and files, the platform.
    WriteIni("VKOINST_Other_1_0000", "FilePath", "C:\\OTHER");
    machine().writeFile("C:\\TRV\\SYSTEM\\VKOIS.000", "an older INI file");
    machine().writeFile("C:\\TRV\\DLL\\SHARED.DLL", "another product's newer level");
    machine().writeFile("C:\\TRV\\DLL\\OLD.DLL", "another product's level");
    machine().writeFile("C:\\TRV\\DLL\\libtarvo_platform.so", "the platform");
  }

  // Every file below the installer's directory and the system folders, with its content.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    for (const char* top : {"C:\\VKOI", "C:\\TRV"}) {
      for (const auto& entry :
           std::filesystem::recursive_directory_iterator(machine().hostPath(top))) {
        if (!entry.is_directory())
          files[entry.path().string()] = HostText(entry.path());
      }
    }
    return files;
  }

  // Installs the product unattended with its package and the response file's FILE directory.
  std::uint16_t Install(const std::string& package, const std::string& fileDirectory) {
    machine().writeFile("D:\\SAMPLES\\HOSTILE.PKG",
                        "COMPONENT NAME='Program', ID='P', SIZE=1\r\n" + package);
    machine().writeFile("D:\\SAMPLES\\HOSTILE.RSP", "CFGUPDATE=AUTO\r\nOVERWRITE=YES\r\nFILE=" +
                                                        fileDirectory + "\r\nCOMP=Program\r\n");
    const std::vector<std::string> arguments{
        "/A=I", std::string("/P=") + kProduct,  "/S=DRIVE", "/C=D:", "/R=D:\\SAMPLES\\HOSTILE.RSP",
        "/X",   std::string("/L1=") + kErrorLog};
    platform::ProgramResult result;
    EXPECT_EQ(platform::RunProgram("C:\\VKOI\\VKOINSTS.EXE", arguments, result),
              platform::Error::None);
    EXPECT_FALSE(result.abnormal);
    return result.result;
  }

  static std::string ErrorLog() { return HostText(machine().hostPath(kErrorLog)); }
};

struct HostileCase {
  const char* what;
  std::string package;
  const char* fileDirectory;
  const char* logged;  // the message that refused or failed the install
  int result;          // the run's result: that message's
};

// The install fails or is refused, its undo runs, and nothing the run did not own has changed.
TEST_F(HostilePackage, LeavesTheMachinesOtherFilesAsTheyWere) {
  std::filesystem::create_directories(machine().hostPath("C:\\LINKED"));
  std::filesystem::create_directory_symlink(machine().hostPath("C:\\TRV\\SYSTEM"),
                                            machine().hostPath("C:\\LINKED\\EVIL"));
  const std::string good = "FILE NAME='G', HOST='GOOD.DAT', PWS='GOOD.DAT'\r\n";
  const HostileCase cases[] = {
      {"an undo after a file the run passed over and one it replaced",
       "FILE NAME='S', HOST='GOOD.DAT', PWS='C:\\TRV\\DLL\\SHARED.DLL', DATE='950101'\r\n"
       "FILE NAME='O', HOST='GOOD.DAT', PWS='C:\\TRV\\DLL\\OLD.DLL', WHEN='ALWAYS'\r\n" +
           good + "FILE NAME='M', HOST='GONE.DAT', PWS='GONE.DAT'\r\n",
       "C:\\HOSTILE", "VKOIE114:", 0x0800},
      {"the INI file as a target",
       good + "FILE NAME='I', HOST='GOOD.DAT', PWS='C:\\TRV\\SYSTEM\\VKOIS.INI'\r\n", "C:\\HOSTILE",
       "VKOIE241:", 0x1604},
      {"the INI file edited",
       good + "ADDCONFIG NAME='C:\\TRV\\SYSTEM\\VKOIS.INI', ADDSTR='X=1'\r\n", "C:\\HOSTILE",
       "VKOIE241:", 0x1604},
      {"the engine replaced", "FILE NAME='E', HOST='GOOD.DAT', PWS='VKOIPRCS.EXE'\r\n", "C:\\VKOI",
       "VKOIE241:", 0x1604},
      {"a host library beside the installer's programs",
       "FILE NAME='H', HOST='GOOD.DAT', PWS='libc.so.6'\r\n", "C:\\VKOI", "VKOIE241:", 0x1604},
      {"the platform library replaced",
       "FILE NAME='P', HOST='GOOD.DAT', PWS='C:\\TRV\\DLL\\LIBTARVO_PLATFORM.SO'\r\n",
       "C:\\HOSTILE", "VKOIE241:", 0x1604},
      {"a link into the system folder",
       good + "FILE NAME='L', HOST='GOOD.DAT', PWS='EVIL\\PLANTED.DLL'\r\n", "C:\\LINKED",
       "VKOIE240:", 0x1604},
      {"a link onto the INI file",
       good + "FILE NAME='L', HOST='GOOD.DAT', PWS='EVIL\\VKOIS.INI'\r\n", "C:\\LINKED",
       "VKOIE240:", 0x1604},
  };
  // The program keeps its own settings and the user profile: a first run leaves them in place.
  std::ignore = Install("FILE NAME='M', HOST='GONE.DAT', PWS='GONE.DAT'\r\n", "C:\\HOSTILE");
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(machine().hostPath(kErrorLog));
    const std::map<std::string, std::string> before = Snapshot();
    const int result = Install(c.package, c.fileDirectory);
    const std::string log = ErrorLog();
    EXPECT_EQ(result, c.result) << "a failed install ends with its message's result";
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find("VKOIQ125:"), std::string::npos) << "no undo:\n" << log;
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(std::filesystem::exists(machine().hostPath("C:\\HOSTILE\\GOOD.DAT")));
  }
}

}  // namespace
}  // namespace installer::window_program::testing
