#include "platform/path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/machine.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

using testing::TempMachine;

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.writeFile("C:\\Trv\\System\\vkois.ini", "x");
    machine_.writeFile("D:\\Data\\file.txt", "x");
  }

  std::string full(std::string_view path) {
    std::string out;
    EXPECT_EQ(FullPath(path, out), Error::None) << path;
    return out;
  }

  TempMachine machine_;
};

TEST_F(PathTest, ResolvesWithoutRegardToCase) {
  struct Case {
    std::string_view input;
    std::string_view tarvoPath;  // with the case found on disk, so also the host path
  };
  const Case cases[] = {
      {"c:/trv/system/VKOIS.ini", "C:\\Trv\\System\\vkois.ini"},
      {"C:\\TRV\\..\\..\\..\\TRV\\SYSTEM", "C:\\Trv\\System"},
      {"C:\\TRV\\.\\SYSTEM\\\\", "C:\\Trv\\System"},
      {"C:\\trv\\New Dir\\Name.Txt", "C:\\Trv\\New Dir\\Name.Txt"},
      {"C:", "C:\\"},
      {"c:\\", "C:\\"},
      {"\\TRV", "C:\\Trv"},
      {"trv\\system", "C:\\Trv\\System"},
      {"D:\\..\\DATA\\FILE.TXT", "D:\\Data\\file.txt"},
  };
  for (const auto& c : cases) {
    ResolvedPath resolved;
    ASSERT_EQ(ResolvePath(c.input, resolved), Error::None) << c.input;
    EXPECT_EQ(resolved.tarvoPath, c.tarvoPath) << c.input;
    EXPECT_EQ(resolved.drive, c.tarvoPath[0]);
    EXPECT_EQ(resolved.hostPath, machine_.hostPath(c.tarvoPath)) << c.input;
  }
}

TEST_F(PathTest, RejectsBadPathsWithClearErrors) {
  struct Case {
    std::string input;
    Error error;
  };
  const Case cases[] = {
      {"Q:\\X", Error::InvalidDrive},
      {"1:\\X", Error::InvalidDrive},
      {"A:\\X", Error::NotReady},
      {std::string("C:\\A\0B", 6), Error::InvalidName},
      {"C:\\" + std::string(256, 'N'), Error::FilenameExceedsRange},
      {"C:\\" + std::string(120, 'N') + "\\" + std::string(140, 'M'), Error::FilenameExceedsRange},
      {"C:\\A*B", Error::InvalidName},
      {"C:\\A?", Error::InvalidName},
      {"C:\\A<B", Error::InvalidName},
      {"C:\\A:B", Error::InvalidName},
      {"C:\\A\x01"
       "B",
       Error::InvalidName},
      {"C:\\...", Error::InvalidName},
      {"\\\\SERVER\\SHARE", Error::PathNotFound},
      {"", Error::InvalidName},
  };
  for (const auto& c : cases) {
    ResolvedPath resolved;
    EXPECT_EQ(ResolvePath(c.input, resolved), c.error) << c.input;
  }
}

TEST_F(PathTest, FullPathTakesAPatternOnlyAsTheLastName) {
  EXPECT_EQ(full("c:\\trv\\system\\*.INI"), "C:\\Trv\\System\\*.INI");
  EXPECT_EQ(full("C:\\TRV\\?"), "C:\\Trv\\?");
  std::string out;
  EXPECT_EQ(FullPath("C:\\*\\X", out), Error::InvalidName);
  EXPECT_EQ(FullPath("C:\\TRV\\*\\..\\X", out), Error::InvalidName);
}

TEST_F(PathTest, DotDotNeverLeavesTheDrive) {
  for (std::string_view path : {"C:\\..\\..\\..", "..\\..\\etc\\passwd", "C:..\\..\\x",
                                "C:\\TRV\\..\\..\\..\\..\\..\\tmp"}) {
    ResolvedPath resolved;
    ASSERT_EQ(ResolvePath(path, resolved), Error::None) << path;
    const auto relative =
        resolved.hostPath.lexically_relative(machine_.hostPath("C:\\").lexically_normal());
    EXPECT_FALSE(relative.empty()) << path;
    EXPECT_NE(*relative.begin(), "..") << path;
  }
}

TEST_F(PathTest, CurrentDriveAndDirectoriesApplyToRelativePaths) {
  EXPECT_EQ(CurrentDrive(), 'C');
  ASSERT_EQ(SetCurrentDirectory("c:\\trv\\system"), Error::None);
  std::string directory;
  ASSERT_EQ(CurrentDirectory('C', directory), Error::None);
  EXPECT_EQ(directory, "\\Trv\\System");
  EXPECT_EQ(full("vkois.ini"), "C:\\Trv\\System\\vkois.ini");
  EXPECT_EQ(full("..\\..\\..\\X"), "C:\\X");

  ASSERT_EQ(SetCurrentDrive('d'), Error::None);
  EXPECT_EQ(CurrentDrive(), 'D');
  EXPECT_EQ(full("data\\FILE.TXT"), "D:\\Data\\file.txt");
  EXPECT_EQ(full("C:vkois.ini"), "C:\\Trv\\System\\vkois.ini");  // C keeps its own directory

  EXPECT_EQ(SetCurrentDrive('Q'), Error::InvalidDrive);
  EXPECT_EQ(SetCurrentDirectory("C:\\NOWHERE"), Error::PathNotFound);
  EXPECT_EQ(SetCurrentDirectory("C:\\TRV\\SYSTEM\\VKOIS.INI"), Error::PathNotFound);
  EXPECT_EQ(CurrentDirectory('Q', directory), Error::InvalidDrive);
}

TEST_F(PathTest, CurrentDirectoriesTravelAsText) {
  ASSERT_EQ(SetCurrentDirectory("C:\\TRV"), Error::None);
  ASSERT_EQ(SetCurrentDrive('D'), Error::None);
  const std::string saved = SerializeCurrentDirectories();
  EXPECT_EQ(saved, "D|C:\\Trv");

  RestoreCurrentDirectories("");
  EXPECT_EQ(CurrentDrive(), 'C');
  EXPECT_EQ(full("X"), "C:\\X");

  RestoreCurrentDirectories(saved);
  EXPECT_EQ(CurrentDrive(), 'D');
  EXPECT_EQ(full("C:X"), "C:\\Trv\\X");

  // A child's own working directory leaves this process's current drive and directories alone.
  EXPECT_EQ(SerializeCurrentDirectoriesWith("E:\\VKOI"), "E|C:\\Trv|E:\\VKOI");
  EXPECT_EQ(SerializeCurrentDirectoriesWith("C:\\"), "C|C:\\");
  EXPECT_EQ(SerializeCurrentDirectories(), saved);

  // A damaged inherited entry still cannot lead outside its drive.
  RestoreCurrentDirectories("C|C:\\..\\..\\ESC|garbage|Q");
  std::string directory;
  ASSERT_EQ(CurrentDirectory('C', directory), Error::None);
  EXPECT_EQ(directory, "\\ESC");
  EXPECT_EQ(full("X"), "C:\\ESC\\X");
}

TEST_F(PathTest, HostNamesAreUtf8AndFoundWhateverTheirCase) {
  // Code page 850: 0x82 is e-acute and 0x90 its capital.
  std::filesystem::create_directories(machine_.hostPath("C:\\") / "Caf\u00e9");
  ResolvedPath resolved;
  ASSERT_EQ(ResolvePath("C:\\CAF\x90\\NEW.TXT", resolved), Error::None);
  EXPECT_EQ(resolved.tarvoPath, "C:\\Caf\x82\\NEW.TXT");
  EXPECT_EQ(resolved.hostPath, machine_.hostPath("C:\\") / "Caf\u00e9" / "NEW.TXT");
}

// A directory on the way that changes after a path through it was resolved: the next path
// through it finds what is there now, and a link that leads out of the machine is still refused.
TEST_F(PathTest, ADirectoryOnTheWayIsFoundAnewOnceItChanges) {
  const std::filesystem::path c = machine_.hostPath("C:\\");
  const std::filesystem::path d = machine_.hostPath("D:\\");
  char outsideTemplate[] = "/tmp/tarvo-path-outside-XXXXXX";
  ASSERT_NE(::mkdtemp(outsideTemplate), nullptr);
  const std::filesystem::path outside = outsideTemplate;
  struct Case {
    std::string_view name;
    std::function<void()> change;
    std::string_view path;
    Error expected;
    std::string_view tarvoPath;
  };
  const Case cases[] = {
      {"renamed away, and another made in its place",
       [&] {
         std::filesystem::rename(c / "Trv", c / "Old");
         std::filesystem::create_directories(c / "trv" / "System");
       },
       "C:\\TRV\\SYSTEM\\X", Error::None, "C:\\trv\\System\\X"},
      {"its exact spelling made beside the one found by case",
       [&] { std::filesystem::create_directories(c / "TRV" / "System"); }, "C:\\TRV\\SYSTEM\\X",
       Error::None, "C:\\TRV\\System\\X"},
      {"replaced by a link out of the machine",
       [&] {
         std::filesystem::rename(d / "Data", outside / "Data");
         std::filesystem::create_directory_symlink(outside / "Data", d / "Data");
       },
       "D:\\DATA\\FILE.TXT", Error::AccessDenied, ""},
      {"a level of it replaced by a link out of the machine",
       [&] {
         std::filesystem::remove(d / "Data");
         std::filesystem::create_directories(d / "Deep" / "Er");
         ResolvedPath first;
         ASSERT_EQ(ResolvePath("D:\\DEEP\\ER\\F", first), Error::None);
         std::filesystem::rename(d / "Deep" / "Er", outside / "Er");
         std::filesystem::create_directory_symlink(outside / "Er", d / "Deep" / "Er");
       },
       "D:\\DEEP\\ER\\F", Error::AccessDenied, ""},
  };
  for (const Case& k : cases) {
    ResolvedPath before;
    ASSERT_EQ(ResolvePath(k.path, before), Error::None) << k.name;
    k.change();
    ResolvedPath after;
    EXPECT_EQ(ResolvePath(k.path, after), k.expected) << k.name;
    std::string real;
    EXPECT_EQ(RealPath(k.path, real), k.expected) << k.name;
    if (k.expected == Error::None) {
      EXPECT_EQ(after.tarvoPath, k.tarvoPath) << k.name;
      EXPECT_EQ(real, k.tarvoPath) << k.name;
    }
  }
  std::filesystem::remove_all(outside);
}

// The real path names each level as the host spells it, on the drive where the place really is
// once every link on the way is followed; what is not there yet is kept as written.
TEST_F(PathTest, TheRealPathIsWhereLinksLeadSpeltAsTheHostHasIt) {
  machine_.writeFile("C:\\Prod\\Sub\\Old.dat", "x");
  machine_.writeFile("C:\\Prod\\\x8E.dat", "x");
  const auto c = machine_.hostPath("C:\\");
  std::filesystem::create_directory_symlink(c / "Prod", c / "Link");
  std::filesystem::create_directory_symlink(machine_.hostPath("D:\\Data"), c / "ToD");
  struct Case {
    std::string_view path;
    std::string_view real;
  };
  const Case cases[] = {
      {"c:", "C:\\"},
      {"C:\\PROD\\SUB\\OLD.DAT", "C:\\Prod\\Sub\\Old.dat"},
      {"C:\\PROD\\SUB\\..\\new.dat", "C:\\Prod\\new.dat"},
      {"C:\\PROD\\\x8E.DAT", "C:\\Prod\\\x8E.dat"},
      {"C:\\LINK\\SUB\\OLD.DAT", "C:\\Prod\\Sub\\Old.dat"},
      {"C:\\LINK\\NEW\\N.DAT", "C:\\Prod\\NEW\\N.DAT"},
      {"C:\\TOD", "D:\\Data"},
      {"C:\\TOD\\FILE.TXT", "D:\\Data\\file.txt"},
  };
  for (const Case& k : cases) {
    std::string real;
    ASSERT_EQ(RealPath(k.path, real), Error::None) << k.path;
    EXPECT_EQ(real, k.real) << k.path;
  }
}

// A drive's folder may lie inside another drive's: a place in it is named on the inner drive,
// whichever drive the path was written on.
TEST(NestedDrivesTest, TheRealPathIsOnTheInnermostDriveThatHoldsThePlace) {
  TempMachine machine({{'C', {}, DriveKind::Fixed, "SYSTEM", true},
                       {'E', "drives/C/Inner", DriveKind::Fixed, "INNER", true}});
  machine.writeFile("C:\\Inner\\Sub\\Old.dat", "x");
  machine.writeFile("C:\\Outer\\Old.dat", "x");
  struct Case {
    std::string_view path;
    std::string_view real;
  };
  const Case cases[] = {
      {"C:\\INNER\\SUB\\OLD.DAT", "E:\\Sub\\Old.dat"},
      {"C:\\INNER\\NEW.DAT", "E:\\NEW.DAT"},
      {"C:\\INNER", "E:\\"},
      {"C:\\OUTER\\OLD.DAT", "C:\\Outer\\Old.dat"},
      {"E:\\SUB\\OLD.DAT", "E:\\Sub\\Old.dat"},
  };
  for (const Case& k : cases) {
    std::string real;
    ASSERT_EQ(RealPath(k.path, real), Error::None) << k.path;
    EXPECT_EQ(real, k.real) << k.path;
    RealPlace place;
    ASSERT_EQ(RealPath(k.path, place), Error::None) << k.path;
    EXPECT_EQ(place.path, k.real) << k.path;
  }
}

// The real place tells whether its name is taken and whether the level above is a directory
// reached without a link, as the host has it now: a name taken since an earlier look is taken.
TEST_F(PathTest, ARealPlaceTellsAFreeNameAsItIsNow) {
  machine_.writeFile("C:\\Prod\\Old.dat", "x");
  const auto c = machine_.hostPath("C:\\");
  std::filesystem::create_directory_symlink(c / "Prod", c / "Link");
  struct Case {
    const char* path;
    bool exists;
    bool parentIsDirectory;
  };
  const Case cases[] = {
      {"C:\\PROD\\OLD.DAT", true, true},
      {"C:\\PROD\\NEW.DAT", false, true},
      {"C:\\NONE\\NEW.DAT", false, false},
      {"C:\\LINK\\NEW.DAT", false, false},
  };
  for (const Case& k : cases) {
    RealPlace place;
    ASSERT_EQ(RealPath(k.path, place), Error::None) << k.path;
    EXPECT_EQ(place.exists, k.exists) << k.path;
    EXPECT_EQ(place.parentIsDirectory, k.parentIsDirectory) << k.path;
  }
  machine_.writeFile("C:\\Prod\\New.dat", "y");
  RealPlace place;
  ASSERT_EQ(RealPath("C:\\PROD\\NEW.DAT", place), Error::None);
  EXPECT_TRUE(place.exists);
  EXPECT_EQ(place.path, "C:\\Prod\\New.dat");
}

TEST(PathInheritanceTest, AStartedProgramInheritsCurrentDirectories) {
  if (std::getenv("TARVO_PATH_TEST_CHILD") != nullptr) {
    // The started program's side: it never set anything itself.
    EXPECT_EQ(CurrentDrive(), 'D');
    std::string out;
    EXPECT_EQ(FullPath("C:X", out), Error::None);
    EXPECT_EQ(out, "C:\\Trv\\X");
    return;
  }
  TempMachine machine;
  machine.writeFile("C:\\Trv\\file", "x");
  ASSERT_EQ(SetCurrentDirectory("C:\\TRV"), Error::None);
  ASSERT_EQ(SetCurrentDrive('D'), Error::None);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(kCurrentDirectoriesVariable, SerializeCurrentDirectories().c_str(), 1);
    ::setenv("TARVO_PATH_TEST_CHILD", "1", 1);
    ::execl("/proc/self/exe", "path_test", "--gtest_filter=PathInheritanceTest.*", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PathDoubleByteTest, SecondByteOfAPairIsNotASeparator) {
  TempMachine machine({{'C', {}, DriveKind::Fixed, "SYSTEM", true}}, 'C', 932);
  // 0x95 0x5C is one character in code page 932 although its second byte is a backslash.
  const std::string name = "C:\\DIR\\\x95\x5C.TXT";
  std::string out;
  ASSERT_EQ(FullPath(name, out), Error::None);
  EXPECT_EQ(out, name);
  ResolvedPath resolved;
  ASSERT_EQ(ResolvePath(name, resolved), Error::None);
  EXPECT_EQ(resolved.hostPath.parent_path().filename(), "DIR");
}

// A character the code page spells in two ways names the file it was written with: the name as
// written is looked for, even in a directory whose names are kept under the other spelling.
TEST(PathDoubleByteTest, ANameSpelledAsWrittenIsFoundInADirectoryWhoseNamesAreKept) {
  TempMachine machine({{'C', {}, DriveKind::Fixed, "SYSTEM", true}}, 'C', 932);
  // 0xED 0x40 and 0xFA 0x5C are one character; the host name is its one spelling in UTF-8.
  const std::filesystem::path directory = machine.hostPath("C:\\DIR");
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "\xE7\xBA\x8A.TXT") << "x";
  RealPlace place;
  // A name not there has the directory's names read and kept.
  ASSERT_EQ(RealPath("C:\\DIR\\NONE.TXT", place), Error::None);
  ASSERT_FALSE(place.exists);
  for (const char* written : {"C:\\DIR\\\xED\x40.TXT", "C:\\DIR\\\xFA\x5C.TXT"}) {
    ASSERT_EQ(RealPath(written, place), Error::None) << written;
    EXPECT_TRUE(place.exists) << written;
  }
}

TEST(PathWithoutMachineTest, EveryPathIsAnError) {
  TempMachine machine;
  std::filesystem::remove(machine.root() / "machine.cfg");
  ReloadMachine();
  ResolvedPath resolved;
  EXPECT_EQ(ResolvePath("C:\\X", resolved), Error::FileNotFound);
  ReloadMachine();
}

}  // namespace
}  // namespace platform
