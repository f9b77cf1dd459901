// A product whose FILE and WORK directories are one directory on two drives, installed, updated
// with a backup and restored by the real installer programs without a user: the restore brings
// back the file of each drive as it was, and another product's files and record stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/ini_profile.h"
#include "platform/process.h"
#include "platform/testing/built_files.h"
#include "testing/temp_machine.h"

namespace {

constexpr char kErrorLog[] = "C:\\ERR.LOG";
constexpr char kIni[] = "C:\\TRV\\SYSTEM\\VKOIS.INI";
constexpr char kOtherApp[] = "VKOINST_Other_1_0000";
// The terminating zero is part of the stored value. It is appended separately because building a
// std::string from a literal stops at the first zero.
const std::pair<const char*, std::string> kOtherRecord[] = {
    {"FilePath", std::string("D:\\DATA") + '\0'},
    {"PkgFile", std::string("OTHER.PKG") + '\0'},
};

class BackupCollisionsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installer runs as a program of its own from C:\VKOI, so its files have to lie there
    // before the first Run.
    for (const char* file : {"VKOIPRCS.EXE", "VKOIPII.DLL", "VKOIMSG.MSG", "VKOINSTS.EXE",
                             "VKOIRSBK.DLL", "VKOIUPK2.EXE"})
      platform::testing::InstallBuiltFile(machine_, file, std::string("C:\\VKOI\\") + file);
    // Another product lies in D:\DATA: its package file, a file of its own and its record.
    machine_.writeFile("D:\\DATA\\OTHER.PKG", "PATH FILE='D:\\DATA'\r\n");
    machine_.writeFile("D:\\DATA\\OTHER.DAT", "another product's file\r\n");
    std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\SYSTEM"));
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIni), platform::Error::None);
    // Written before the product is installed, so the install, the update and the restore all run
    // with this record present.
    for (const auto& [key, value] : kOtherRecord)
      ASSERT_EQ(ini.write(kOtherApp, key, value), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);

    // The two targets, C:\DATA\X.DAT and D:\DATA\X.DAT, differ in nothing but the drive letter. A
    // backup that told files apart by directory and name alone would keep one of them and lose the
    // other.
    machine_.writeFile("D:\\SRC\\COLLIDE.PKG",
                       "PATH FILE='C:\\DATA', WORK='D:\\DATA'\r\n"
                       "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
                       "FILE NAME='C', HOST='C.DAT', PWS='C:\\DATA\\X.DAT', WHEN='ALWAYS'\r\n"
                       "FILE NAME='D', HOST='D.DAT', PWS='D:\\DATA\\X.DAT', WHEN='ALWAYS'\r\n");
    // Supplies the choices a user would make. SAVEBACKUP=YES matters most here, since the restore
    // at the end needs the backup of the update.
    machine_.writeFile("D:\\SRC\\COLLIDE.RSP",
                       "CFGUPDATE=AUTO\r\nOVERWRITE=YES\r\nSAVEBACKUP=YES\r\n"
                       "FILE=C:\\DATA\r\nWORK=D:\\DATA\r\nCOMP=Base\r\n");
  }

  // The catalog and the package's sources of a level.
  void Offer(const std::string& level) {
    // The level becomes the second digit of VRM: level 1 gives 010000 and level 2 gives 020000, so
    // the second offer is a newer one.
    machine_.writeFile("C:\\TRV\\SYSTEM\\VKOICAT.PKG",
                       "CATALOG NAME='Products', DESCRIPTION='One product'\r\n"
                       "PACKAGE NAME='Collider', NUMBER='5801', FEATURE='0000', VRM='0" +
                           level +
                           "0000', PACKAGEFILE='COLLIDE.PKG', HOSTLOC='DRIVE:D:\\SRC', "
                           "SIZE=1\r\n");
    // The text names both level and source file, so a mixed-up or stale copy shows in the
    // comparison.
    machine_.writeFile("D:\\SRC\\C.DAT", "v" + level + " C.DAT");
    machine_.writeFile("D:\\SRC\\D.DAT", "v" + level + " D.DAT");
  }

  // Runs one action to its end and returns the program's result, 0 being what the test expects.
  // The checks inside are EXPECT because a fatal GoogleTest assertion cannot be used in a function
  // that returns a value.
  std::uint16_t Run(const char* action) {
    const std::vector<std::string> arguments{std::string("/A=") + action,
                                             "/P=Collider",
                                             "/S=DRIVE",
                                             "/C=D:",
                                             "/R=D:\\SRC\\COLLIDE.RSP",
                                             "/X",
                                             std::string("/L1=") + kErrorLog};
    platform::ProgramResult result;
    EXPECT_EQ(platform::RunProgram("C:\\VKOI\\VKOINSTS.EXE", arguments, result),
              platform::Error::None);
    EXPECT_FALSE(result.abnormal);
    return result.result;
  }

  // Used as the failure text of the runs, so a log that was never written has to give an empty
  // string and not a second failure.
  std::string Log() const {
    return machine_.exists(kErrorLog) ? machine_.readFile(kErrorLog) : std::string();
  }

  platform::testing::TempMachine machine_;
};

TEST_F(BackupCollisionsEndToEnd, ARestoreBringsBackBothFilesAndLeavesTheOtherProduct) {
  Offer("1");
  ASSERT_EQ(Run("I"), 0) << Log();
  ASSERT_EQ(machine_.readFile("D:\\DATA\\X.DAT"), "v1 D.DAT");
  // Overwrites the sources of level 1. From here on D:\SRC holds no v1 file, so the v1 contents
  // expected after the restore can come only from the backup.
  Offer("2");
  ASSERT_EQ(Run("U"), 0) << Log();
  ASSERT_EQ(machine_.readFile("C:\\DATA\\X.DAT"), "v2 C.DAT");
  ASSERT_EQ(machine_.readFile("D:\\DATA\\X.DAT"), "v2 D.DAT");

  ASSERT_EQ(Run("R"), 0) << Log();
  // If the backup had swapped or merged the two files, one of these lines would show the other
  // drive's text.
  EXPECT_EQ(machine_.readFile("C:\\DATA\\X.DAT"), "v1 C.DAT");
  EXPECT_EQ(machine_.readFile("D:\\DATA\\X.DAT"), "v1 D.DAT");
  // This file shares the directory D:\DATA with the restored X.DAT.
  EXPECT_EQ(machine_.readFile("D:\\DATA\\OTHER.DAT"), "another product's file\r\n");
  platform::IniProfile ini;
  ASSERT_EQ(ini.open(kIni), platform::Error::None);
  // Read from the file again and compared with the terminating zero, so a shortened or rewritten
  // value is noticed.
  for (const auto& [key, value] : kOtherRecord)
    EXPECT_EQ(ini.read(kOtherApp, key), value) << key;
  std::ignore = ini.close();  // only read
}

}  // namespace
