// Where the backup copy of a replaced file lives, for a product with the FILE directory
// C:\PROD\BIN, the WORK directory D:\DATA and the AUX1 directory C:\TOOLS.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/backup_copies.h"
#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "language/package_context.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "shared/inst_block.h"
#include "shared/installer_paths.h"
#include "shared/message_ids.h"
#include "shared/request_block.h"
#include "testing/temp_machine.h"

namespace installer::engine {
namespace {

constexpr const char* kRoot = "C:\\PROD\\PKG.$BK";

BackupDirectoryTable KeptTable() {
  BackupDirectoryTable table;
  table[kBackupRoot] = kRoot;
  table[kBackupTopImage] = "C:\\PROD\\PKG.$BK\\PROD";
  table[kBackupFileImage] = "C:\\PROD\\PKG.$BK\\PROD\\BIN";
  table[kBackupWorkImage] = "C:\\PROD\\PKG.$BK\\DATA";
  table[kBackupFirstAuxImage] = "C:\\PROD\\PKG.$BK\\TOOLS";
  return table;
}

struct LocationCase {
  const char* file;
  const char* copy;             // below the root
  const char* directoryToMake;  // below the root; "" when none
};

TEST(BackupLocation, PlacesEachFileByTheDirectoryItLiesIn) {
  platform::testing::TempMachine machine;  // the case map is the machine's code page's
  const LocationCase cases[] = {
      // In a product directory: its image.
      {"C:\\PROD\\BIN\\A.DLL", "\\PROD\\BIN\\A.DLL", ""},
      {"c:\\prod\\bin\\a.dll", "\\PROD\\BIN\\a.dll", ""},
      {"D:\\DATA\\W.DAT", "\\DATA\\W.DAT", ""},
      {"C:\\TOOLS\\T.EXE", "\\TOOLS\\T.EXE", ""},
      // Below a product directory: the same place below its image.
      {"C:\\PROD\\BIN\\SUB\\B.DLL", "\\PROD\\BIN\\SUB\\B.DLL", "\\PROD\\BIN\\SUB"},
      {"D:\\DATA\\LOG\\L.TXT", "\\DATA\\LOG\\L.TXT", "\\DATA\\LOG"},
      // Elsewhere in the top directory's tree: its own place, never a product image's.
      {"C:\\PROD\\A.DLL", "\\PROD\\A.DLL", "\\PROD"},
      {"C:\\PROD\\BINARY\\A.DLL", "\\PROD\\BINARY\\A.DLL", "\\PROD\\BINARY"},
      // Outside the top directory's tree: under the top directory's name.
      {"C:\\TRV\\DLL\\X.DLL", "\\PROD\\TRV\\DLL\\X.DLL", "\\PROD\\TRV\\DLL"},
      {"C:\\PRODUCT\\X.DLL", "\\PROD\\PRODUCT\\X.DLL", "\\PROD\\PRODUCT"},
      {"C:\\PRO\\X.DLL", "\\PROD\\PRO\\X.DLL", "\\PROD\\PRO"},
      {"C:\\DAT\\X.DLL", "\\PROD\\DAT\\X.DLL", "\\PROD\\DAT"},
      // In the root of a drive.
      {"C:\\AUTOEXEC.BAT", "\\AUTOEXEC.BAT", ""},
      {"C:\\README", "\\README\\README", "\\README"},
  };
  const BackupDirectoryTable table = KeptTable();
  std::set<std::string> copies;
  for (const LocationCase& c : cases) {
    const BackupCopy copy = BackupLocation(c.file, table);
    EXPECT_EQ(copy.path, std::string(kRoot) + c.copy) << c.file;
    const std::string directory = *c.directoryToMake ? std::string(kRoot) + c.directoryToMake : "";
    EXPECT_EQ(copy.directoryToMake, directory) << c.file;
    std::string name = copy.path;  // names are found without regard to case
    for (char& ch : name)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    copies.insert(name);
  }
  // The two spellings of C:\PROD\BIN\A.DLL are one file; every other file has its own copy.
  EXPECT_EQ(copies.size(), std::size(cases) - 1);
}

TEST(BackupLocation, AProductWithoutWorkOrAuxDirectoriesUsesTheFileImageAndTheTopTree) {
  platform::testing::TempMachine machine;
  BackupDirectoryTable table;
  table[kBackupRoot] = "C:\\PROD\\TMPBACK";
  table[kBackupTopImage] = "C:\\PROD\\TMPBACK\\PROD";
  table[kBackupFileImage] = "C:\\PROD\\TMPBACK\\PROD";  // the FILE directory is the top
  EXPECT_EQ(BackupLocation("C:\\PROD\\A.DLL", table).path, "C:\\PROD\\TMPBACK\\PROD\\A.DLL");
  EXPECT_EQ(BackupLocation("C:\\PROD\\S\\B.DLL", table).path, "C:\\PROD\\TMPBACK\\PROD\\S\\B.DLL");
  EXPECT_EQ(BackupLocation("D:\\DATA\\W.DAT", table).path, "C:\\PROD\\TMPBACK\\PROD\\DATA\\W.DAT");
}

// In a double-byte code page the last byte of a directory name may be the trail byte "\".
TEST(BackupLocation, ADirectoryEndingInATrailByteBackslashKeepsItsSeparator) {
  std::vector<platform::DriveConfig> drives(1);
  drives[0].letter = 'C';
  platform::testing::TempMachine machine(drives, 'C', 932, 81);
  foundation::ResetDbcsForTesting();
  BackupDirectoryTable table;
  table[kBackupRoot] = "C:\\T\x81\\\\TMPBACK";
  table[kBackupTopImage] = "C:\\T\x81\\\\TMPBACK\\T\x81\\";
  table[kBackupFileImage] = table[kBackupTopImage];
  EXPECT_EQ(BackupLocation("C:\\T\x81\\\\A.DAT", table).path,
            "C:\\T\x81\\\\TMPBACK\\T\x81\\\\A.DAT");
  const BackupCopy below = BackupLocation("C:\\T\x81\\\\S\\B.DAT", table);
  EXPECT_EQ(below.path, "C:\\T\x81\\\\TMPBACK\\T\x81\\\\S\\B.DAT");
  EXPECT_EQ(below.directoryToMake, "C:\\T\x81\\\\TMPBACK\\T\x81\\\\S");
  EXPECT_EQ(TopDirectory("C:\\T\x81\\\\BIN"), "C:\\T\x81\\");
  foundation::ResetDbcsForTesting();
}

// Directories of different drives that are one directory without their drive letters keep their
// copies apart: the later one's image lies in a folder of its drive. Any other layout stays.
TEST(BackupTable, DirectoriesOfTwoDrivesNeverShareAnImage) {
  platform::testing::TempMachine machine;
  struct Case {
    const char* file;
    const char* work;
    const char* aux1;
    const char* workImage;  // below the root
    const char* auxImage;
  };
  const Case cases[] = {
      {"C:\\PROD\\BIN", "D:\\DATA", "C:\\TOOLS", "\\DATA", "\\TOOLS"},
      {"C:\\PROD\\BIN", "C:\\PROD\\BIN\\WORK", "", "\\PROD\\BIN\\WORK", ""},
      {"C:\\DATA", "D:\\DATA", "", "\\D.$DR\\DATA", ""},
      {"C:\\DATA", "d:\\data\\", "", "\\D.$DR\\data", ""},
      {"C:\\PROD\\BIN", "", "D:\\PROD\\BIN", "", "\\D.$DR\\PROD\\BIN"},
      {"C:\\PROD\\BIN", "", "D:\\PROD", "", "\\D.$DR\\PROD"},
      {"C:\\PROD\\BIN", "D:\\PROD\\BIN\\SUB", "", "\\D.$DR\\PROD\\BIN\\SUB", ""},
      {"C:\\PROD\\BIN", "D:\\DATA", "E:\\DATA\\LOG", "\\DATA", "\\E.$DR\\DATA\\LOG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.work + " " + c.aux1);
    ProductDirectories directories;
    directories.file = c.file;
    directories.others[0] = c.work;
    directories.others[1] = c.aux1;
    const BackupDirectoryTable table = MakeBackupTable("PKG.$BK", directories);
    const std::string root = table[kBackupRoot];
    EXPECT_EQ(table[kBackupWorkImage], *c.work ? root + c.workImage : "");
    EXPECT_EQ(table[kBackupFirstAuxImage], *c.aux1 ? root + c.auxImage : "");

    // A file of one name in each directory and in the FILE directory: three copies.
    std::set<std::string> copies;
    for (const char* directory : {c.file, c.work, c.aux1}) {
      if (*directory == '\0')
        continue;
      std::string path = directory;
      if (path.back() != '\\')
        path += '\\';
      std::string copy = BackupLocation(path + "X.DAT", table).path;
      for (char& ch : copy)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_TRUE(copies.insert(copy).second) << copy;
    }
  }
}

TEST(BackupLocation, TheTopDirectoryIsTheFileDirectorysFirstLevel) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\PROD\\BIN", "C:\\PROD"},
      {"C:\\PROD", "C:\\PROD"},
      {"C:\\PROD\\", "C:\\PROD"},
      {"C:\\", ""},
      {"", ""},
      {"PROD\\BIN", ""},
  };
  for (const auto& [fileDirectory, top] : cases)
    EXPECT_EQ(TopDirectory(fileDirectory), top) << fileDirectory;
}

// An update of C:\PROD\BIN from a source of the given type, its staging tree made, and a file
// of each kind in place: A.DLL plain, R.DLL read-only.
class SavedCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t n = 0; n < 3; ++n) {
      std::ignore = block.setBackupDirectory(n, Staged(n));
      std::ignore = block.setSecondBackupDirectory(n, Kept(n));
    }
    ASSERT_EQ(shared::CreatePath(Staged(kBackupFileImage)), 0);
    machine.writeFile("C:\\PROD\\BIN\\A.DLL", "old a");
    machine.writeFile("C:\\PROD\\BIN\\R.DLL", "old r");
    ASSERT_EQ(platform::SetPathAttributes("C:\\PROD\\BIN\\R.DLL", platform::attr::kReadOnly),
              platform::Error::None);
    FromSource(foundation::SourceType::Drive);
  }

  static std::string Staged(std::size_t n) {
    return std::string("C:\\PROD\\TMPBACK") + (n == 0 ? "" : n == 1 ? "\\PROD" : "\\PROD\\BIN");
  }
  static std::string Kept(std::size_t n) {
    return std::string("C:\\PROD\\PKG.$BK") + (n == 0 ? "" : n == 1 ? "\\PROD" : "\\PROD\\BIN");
  }
  void FromSource(foundation::SourceType type) {
    block.record().setU16(language::PackageContextLayout::kSourceType,
                          static_cast<std::uint16_t>(type));
  }
  int BackUp(std::string_view name) {
    return BackUpFile(call, "C:\\PROD\\BIN\\" + std::string(name));
  }
  // A new file put over the old one's name, as the update puts it there.
  void Replace(std::string_view name) {
    machine.writeFile("C:\\NEW", "new");
    const std::string target = "C:\\PROD\\BIN\\" + std::string(name);
    ASSERT_EQ(platform::SetPathAttributes(target, platform::attr::kNormal), platform::Error::None);
    ASSERT_EQ(platform::CopyFile("C:\\NEW", target), platform::Error::None);
  }

  platform::testing::TempMachine machine;
  std::vector<std::byte> bytes = std::vector<std::byte>(shared::InstBlockLayout::kSize);
  shared::InstBlock block{bytes};
  shared::QuestionState questions;
  BackupCall call{block, questions, 0};
};

// From a drive each new file is renamed over the old one, which the saved copy can then be without
// a byte copied. A file whose attributes the update changes before it replaces it, and any file
// of an update from a host, whose transfer writes into the target, are copied.
TEST_F(SavedCopies, APlainFileFromADriveIsKeptUnderASecondName) {
  ASSERT_EQ(BackUp("A.DLL"), 0);
  ASSERT_EQ(BackUp("R.DLL"), 0);
  EXPECT_TRUE(platform::IsSameFile("C:\\PROD\\BIN\\A.DLL", Staged(2) + "\\A.DLL"));
  EXPECT_FALSE(platform::IsSameFile("C:\\PROD\\BIN\\R.DLL", Staged(2) + "\\R.DLL"));
  Replace("A.DLL");
  Replace("R.DLL");
  EXPECT_EQ(machine.readFile(Staged(2) + "\\A.DLL"), "old a");
  EXPECT_EQ(machine.readFile(Staged(2) + "\\R.DLL"), "old r");

  FromSource(foundation::SourceType::Jq);
  machine.writeFile("C:\\PROD\\BIN\\H.DLL", "old h");
  ASSERT_EQ(BackUp("H.DLL"), 0);
  EXPECT_FALSE(platform::IsSameFile("C:\\PROD\\BIN\\H.DLL", Staged(2) + "\\H.DLL"));
  EXPECT_EQ(machine.readFile(Staged(2) + "\\H.DLL"), "old h");
}

// The update may clear the attributes of the old file before it replaces it: a file with any of
// them is saved as a copy of its own, which keeps them for a restore.
TEST_F(SavedCopies, AFileWithAttributesKeepsThemInItsCopy) {
  for (const std::uint32_t attribute : {platform::attr::kReadOnly, platform::attr::kHidden,
                                        platform::attr::kSystem, platform::attr::kArchived}) {
    SCOPED_TRACE(attribute);
    machine.writeFile("C:\\PROD\\BIN\\F.DLL", "old f");
    ASSERT_EQ(platform::SetPathAttributes("C:\\PROD\\BIN\\F.DLL", attribute),
              platform::Error::None);
    ASSERT_EQ(BackUp("F.DLL"), 0);
    Replace("F.DLL");
    const std::string copy = Staged(2) + "\\F.DLL";
    std::uint32_t kept = 0;
    ASSERT_EQ(platform::QueryPathAttributes(copy, kept), platform::Error::None);
    EXPECT_EQ(kept & attribute, attribute);
    EXPECT_EQ(machine.readFile(copy), "old f");
    ASSERT_EQ(platform::SetPathAttributes(copy, platform::attr::kNormal), platform::Error::None);
    ASSERT_EQ(platform::DeleteFile(copy), platform::Error::None);
  }
}

// A file that another program is writing is in the middle of a change: no copy of it is saved, and
// the user is told. One that others only read is kept all the same.
TEST_F(SavedCopies, AFileBeingWrittenIsNotSaved) {
  {
    platform::File writer;
    ASSERT_EQ(
        writer.open("C:\\PROD\\BIN\\A.DLL", platform::Access::Write, platform::Share::DenyNone),
        platform::Error::None);
    EXPECT_EQ(BackUp("A.DLL"), shared::kMessageBackupCopyFailed);
    EXPECT_FALSE(machine.exists(Staged(2) + "\\A.DLL"));
  }
  platform::File reader;
  ASSERT_EQ(reader.open("C:\\PROD\\BIN\\A.DLL", platform::Access::Read, platform::Share::DenyWrite),
            platform::Error::None);
  ASSERT_EQ(BackUp("A.DLL"), 0);
  EXPECT_TRUE(platform::IsSameFile("C:\\PROD\\BIN\\A.DLL", Staged(2) + "\\A.DLL"));
}

// A directory below an image is made when a copy first needs it, also when another program
// removed it after an earlier file; a level that is a file is reported, whatever the source.
TEST_F(SavedCopies, ACopysDirectoryIsMadeWhenItIsMissing) {
  for (const auto type : {foundation::SourceType::Drive, foundation::SourceType::Jq}) {
    SCOPED_TRACE(static_cast<int>(type));
    FromSource(type);
    machine.writeFile("C:\\PROD\\BIN\\SUB\\B.DLL", "old b");
    machine.writeFile("C:\\PROD\\BIN\\SUB\\C.DLL", "old c");
    ASSERT_EQ(BackUp("SUB\\B.DLL"), 0);
    EXPECT_EQ(machine.readFile(Staged(2) + "\\SUB\\B.DLL"), "old b");
    std::filesystem::remove_all(machine.hostPath(Staged(2) + "\\SUB"));  // another program
    ASSERT_EQ(BackUp("SUB\\C.DLL"), 0);
    EXPECT_EQ(machine.readFile(Staged(2) + "\\SUB\\C.DLL"), "old c");

    machine.writeFile(Staged(2) + "\\LEVEL", "a file");
    machine.writeFile("C:\\PROD\\BIN\\LEVEL\\D.DLL", "old d");
    EXPECT_EQ(BackUp("LEVEL\\D.DLL"), shared::kMessageLevelIsFile);
    std::filesystem::remove_all(machine.hostPath(Staged(2)));
    ASSERT_EQ(shared::CreatePath(Staged(kBackupFileImage)), 0);
  }
}

// A file saved but not replaced (its condition did not hold) is copied on its own before the tree
// is kept: the kept level never changes with the file, nor is it in use with it.
TEST_F(SavedCopies, TheKeptTreeHoldsNoSecondNameOfAFileTheUpdateLeft) {
  ASSERT_EQ(BackUp("A.DLL"), 0);
  ASSERT_EQ(MoveBackup(call), 0);
  const std::string kept = Kept(2) + "\\A.DLL";
  EXPECT_FALSE(platform::IsSameFile("C:\\PROD\\BIN\\A.DLL", kept));
  EXPECT_FALSE(platform::HasOtherNames(kept));
  EXPECT_EQ(machine.readFile(kept), "old a");
  EXPECT_FALSE(machine.exists(kept + "$"));
}

}  // namespace
}  // namespace installer::engine
