// File, directory and volume helpers on a throw-away machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/file_helpers.h"
#include "foundation/dbcs.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "testing/temp_machine.h"

using namespace installer::foundation;
using namespace installer::language;

namespace installer::engine {
namespace {

class FileHelpersTest : public ::testing::Test {
 protected:
  std::uint32_t Attributes(std::string_view path) {
    platform::FileInfo info;
    EXPECT_EQ(platform::QueryPathInfo(path, info), platform::Error::None);
    return info.attributes;
  }
  platform::testing::TempMachine machine_;
};

TEST_F(FileHelpersTest, AttributesAreSetAndClearedSelectively) {
  machine_.writeFile("C:\\A\\F.TXT", "x");
  EXPECT_EQ(SetPathAttributes("", 0), 13);
  EXPECT_EQ(SetPathAttributes("C:\\A\\F.TXT", platform::attr::kReadOnly | platform::attr::kHidden),
            0);
  EXPECT_EQ(ClearPathAttributes("C:\\A\\F.TXT", CLEAR_READONLY), 0);
  EXPECT_EQ(Attributes("C:\\A\\F.TXT") & 0x07, platform::attr::kHidden);
  EXPECT_EQ(ClearPathAttributes("C:\\A\\NONE.TXT", CLEAR_HIDDEN), 2);
}

TEST_F(FileHelpersTest, LockedFilesAndDates) {
  machine_.writeFile("C:\\LOCK.DAT", "x");
  EXPECT_EQ(IsFileLocked("C:\\MISSING.DAT"), 0);
  EXPECT_EQ(IsFileLocked("C:\\LOCK.DAT"), 0);
  {
    platform::File holder;
    ASSERT_EQ(holder.open("C:\\LOCK.DAT", platform::Access::Read, platform::Share::DenyWrite),
              platform::Error::None);
    EXPECT_EQ(IsFileLocked("C:\\LOCK.DAT"), 1);
  }
  ASSERT_EQ(platform::SetPathTimes("C:\\LOCK.DAT", {2001, 2, 3}, {4, 5, 6}), platform::Error::None);
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  EXPECT_EQ(GetFileDateTime("C:\\LOCK.DAT", date, time), 0);
  EXPECT_EQ(date, 3 | (2 << 5) | (21 << 9));
  EXPECT_EQ(time, 6 | (5 << 5) | (4 << 11));
  EXPECT_EQ(GetFileDateTime("C:\\MISSING.DAT", date, time), 2);
  EXPECT_EQ(date, 3 | (2 << 5) | (21 << 9));  // unchanged
}

TEST_F(FileHelpersTest, CopyMatchingFiles) {
  machine_.writeFile("C:\\SRC\\A.DLL", "a");
  machine_.writeFile("C:\\SRC\\B.DLL", "b");
  machine_.writeFile("C:\\SRC\\C.TXT", "c");
  machine_.writeFile("D:\\DST\\A.DLL", "old");
  ASSERT_EQ(SetPathAttributes("C:\\SRC\\B.DLL", platform::attr::kHidden), 0);
  EXPECT_EQ(CopyMatchingFiles("C:\\SRC", "*.DLL", "D:\\DST"), 0);
  EXPECT_EQ(machine_.readFile("D:\\DST\\A.DLL"), "a");
  EXPECT_EQ(machine_.readFile("D:\\DST\\B.DLL"), "b");
  EXPECT_FALSE(machine_.exists("D:\\DST\\C.TXT"));
  EXPECT_EQ(CopyMatchingFiles("C:\\SRC", "*.EXE", "D:\\DST"), 142);
}

TEST_F(FileHelpersTest, RemoveDirectoryPathStopsAtTheFirstNonEmptyLevel) {
  ASSERT_EQ(platform::CreateDirectory("C:\\A"), platform::Error::None);
  ASSERT_EQ(platform::CreateDirectory("C:\\A\\B"), platform::Error::None);
  ASSERT_EQ(platform::CreateDirectory("C:\\A\\B\\C"), platform::Error::None);
  ASSERT_EQ(platform::CreateDirectory("C:\\A\\B\\OTHER"), platform::Error::None);
  EXPECT_EQ(RemoveDirectoryPath("C:\\A\\B\\C"), 0);
  EXPECT_FALSE(machine_.exists("C:\\A\\B\\C"));
  EXPECT_TRUE(machine_.exists("C:\\A\\B\\OTHER"));
  EXPECT_EQ(RemoveDirectoryPath(""), 0);
}

TEST_F(FileHelpersTest, DeleteDirectoryTree) {
  machine_.writeFile("C:\\T\\F.TXT", "x");
  machine_.writeFile("C:\\T\\SUB\\RO.TXT", "x");
  machine_.writeFile("C:\\T\\SUB\\DEEP\\H.TXT", "x");
  ASSERT_EQ(platform::CreateDirectory("C:\\T\\EMPTY"), platform::Error::None);
  ASSERT_EQ(platform::CreateDirectory("C:\\T\\SUB\\EMPTY2"), platform::Error::None);
  ASSERT_EQ(SetPathAttributes("C:\\T\\SUB\\RO.TXT", platform::attr::kReadOnly), 0);
  ASSERT_EQ(SetPathAttributes("C:\\T\\SUB\\DEEP\\H.TXT",
                              platform::attr::kHidden | platform::attr::kSystem),
            0);
  EXPECT_EQ(DeleteDirectoryTree("C:\\T\\F.TXT"), 3);
  EXPECT_EQ(DeleteDirectoryTree("C:\\T"), 0);
  EXPECT_FALSE(machine_.exists("C:\\T"));
}

// A folder beside the machine, so outside it, that host links in a tree point to.
class OutsideFolder {
 public:
  explicit OutsideFolder(const platform::testing::TempMachine& machine)
      : path_(machine.root().string() + "-outside") {
    std::filesystem::create_directories(path_ / "dir");
    std::ofstream(path_ / "dir" / "keep.txt") << "keep";
    std::ofstream(path_ / "file.txt") << "keep";
  }
  ~OutsideFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

bool IsEntry(const std::filesystem::path& host) {
  std::error_code error;
  return std::filesystem::symlink_status(host, error).type() !=
         std::filesystem::file_type::not_found;
}

TEST_F(FileHelpersTest, DeleteDirectoryTreeRemovesLinksWithoutFollowingThem) {
  const OutsideFolder outside(machine_);
  machine_.writeFile("C:\\T\\F.TXT", "x");
  machine_.writeFile("C:\\T\\SUB\\G.TXT", "x");
  machine_.writeFile("D:\\KEEP\\K.TXT", "keep");
  std::filesystem::create_directory_symlink(outside.path() / "dir",
                                            machine_.hostPath("C:\\T\\OUT"));
  std::filesystem::create_symlink(outside.path() / "file.txt",
                                  machine_.hostPath("C:\\T\\SUB\\OUT.TXT"));
  std::filesystem::create_directory_symlink(machine_.hostPath("D:\\KEEP"),
                                            machine_.hostPath("C:\\T\\SUB\\INSIDE"));
  std::filesystem::create_symlink(outside.path() / "none", machine_.hostPath("C:\\T\\DANGLING"));
  std::filesystem::create_directory_symlink(machine_.hostPath("D:\\KEEP"),
                                            machine_.hostPath("C:\\LINKTOP"));

  EXPECT_EQ(DeleteDirectoryTree("C:\\LINKTOP"), 3);  // a link to a tree is no tree
  EXPECT_EQ(DeleteDirectoryTree("C:\\T"), 0);
  EXPECT_FALSE(IsEntry(machine_.hostPath("C:\\T")));
  EXPECT_TRUE(IsEntry(machine_.hostPath("C:\\LINKTOP")));
  EXPECT_EQ(machine_.readFile("D:\\KEEP\\K.TXT"), "keep");
  EXPECT_TRUE(std::filesystem::exists(outside.path() / "dir" / "keep.txt"));
  EXPECT_TRUE(std::filesystem::exists(outside.path() / "file.txt"));
}

TEST_F(FileHelpersTest, DeleteDirectoryTreeRefusesADriveRoot) {
  machine_.writeFile("D:\\KEEP\\K.TXT", "keep");
  machine_.writeFile("D:\\TOP.TXT", "keep");
  ASSERT_EQ(platform::SetCurrentDrive('D'), platform::Error::None);
  for (const char* root : {"D:\\", "d:", "D:\\KEEP\\..", "\\", "D:\\.\\"}) {
    EXPECT_EQ(DeleteDirectoryTree(root), 5) << root;
  }
  EXPECT_EQ(machine_.readFile("D:\\KEEP\\K.TXT"), "keep");
  EXPECT_EQ(machine_.readFile("D:\\TOP.TXT"), "keep");
  ASSERT_EQ(platform::SetCurrentDrive('C'), platform::Error::None);
}

TEST(FileHelpersDoubleByteTest, DeleteDirectoryTreeClimbsBackPastATrailByteBackslash) {
  platform::testing::TempMachine machine({{'C', {}, platform::DriveKind::Fixed, "SYSTEM", true}},
                                         'C', 932);
  ResetDbcsForTesting();
  // 0x95 0x5C is one character although its second byte is a backslash.
  const std::string sub = "C:\\T\\\x95\x5C";
  for (const std::string& directory : {std::string("C:\\T"), sub, sub + "\\DEEP"}) {
    ASSERT_EQ(platform::CreateDirectory(directory), platform::Error::None) << directory;
  }
  for (const std::string& file :
       {sub + "\\F.TXT", sub + "\\DEEP\\G.TXT", std::string("C:\\T\\H")}) {
    platform::File handle;
    ASSERT_EQ(handle.open(file, platform::Access::Write, platform::Share::DenyNone,
                          platform::Disposition::CreateNew),
              platform::Error::None)
        << file;
  }
  EXPECT_EQ(DeleteDirectoryTree("C:\\T"), 0);
  platform::FileInfo info;
  EXPECT_EQ(platform::QueryPathInfo("C:\\T", info), platform::Error::FileNotFound);
  ResetDbcsForTesting();
}

TEST_F(FileHelpersTest, VolumeLabels) {
  std::string label = "unchanged";
  EXPECT_EQ(GetVolumeLabel("C:", label), 0);
  EXPECT_EQ(label, "SYSTEM");
  label = "unchanged";
  EXPECT_NE(GetVolumeLabel("A", label), 0);  // removable drive without a medium
  EXPECT_EQ(label, "unchanged");

  PackageStatementList statements;
  statements.push_back(MakeStatement(StatementId::Disk, 1));
  statements.back().disk().name = "Disk 2";
  statements.back().disk().volume = "Vol2";
  EXPECT_EQ(FindDiskName(statements, "VOL2"), "Disk 2");
  EXPECT_EQ(FindDiskName(statements, "VOL3"), "VOL3");
}

}  // namespace
}  // namespace installer::engine
