// File, directory and volume helpers on a throw-away machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

// Runs the file, directory and volume helpers against a temporary machine and checks both the
// result code and what is left on disk. A test lays out files by drive-letter path through
// machine_ or the platform calls, runs one helper, then looks again through machine_, Attributes
// or the platform. The link tests also work on the host's own file system: hostPath turns a
// machine path into a host path, OutsideFolder supplies targets beyond the machine, and IsEntry
// looks at a link itself. The double-byte test stands apart from the fixture because it needs a
// machine with code page 932.
class FileHelpersTest : public ::testing::Test {
 protected:
  // A failed query is recorded as a test failure, but the method still returns, so the caller's
  // comparison runs as well. ASSERT_EQ cannot be used here because it needs a function that
  // returns void.
  std::uint32_t Attributes(std::string_view path) {
    platform::FileInfo info;
    EXPECT_EQ(platform::QueryPathInfo(path, info), platform::Error::None);
    return info.attributes;
  }
  // GoogleTest builds a new fixture object for each test, so files left by one test do not show up
  // in the next.
  platform::testing::TempMachine machine_;
};

TEST_F(FileHelpersTest, AttributesAreSetAndClearedSelectively) {
  machine_.writeFile("C:\\A\\F.TXT", "x");
  // An empty path is refused with 13, which sets it apart from a path that names no file; that
  // gives 2 at the end of this test.
  EXPECT_EQ(SetPathAttributes("", 0), 13);
  EXPECT_EQ(SetPathAttributes("C:\\A\\F.TXT", platform::attr::kReadOnly | platform::attr::kHidden),
            0);
  EXPECT_EQ(ClearPathAttributes("C:\\A\\F.TXT", CLEAR_READONLY), 0);
  // The mask 0x07 covers read-only, hidden and system, so other bits such as archive do not
  // disturb the comparison. Hidden alone remains, which shows that clearing one attribute leaves
  // its neighbour in place.
  EXPECT_EQ(Attributes("C:\\A\\F.TXT") & 0x07, platform::attr::kHidden);
  EXPECT_EQ(ClearPathAttributes("C:\\A\\NONE.TXT", CLEAR_HIDDEN), 2);
}

TEST_F(FileHelpersTest, LockedFilesAndDates) {
  machine_.writeFile("C:\\LOCK.DAT", "x");
  // A missing file gives the same 0 as a free one, so a caller cannot use this result to learn
  // whether the file exists.
  EXPECT_EQ(IsFileLocked("C:\\MISSING.DAT"), 0);
  EXPECT_EQ(IsFileLocked("C:\\LOCK.DAT"), 0);
  {
    platform::File holder;
    // A reader that denies writing to others is enough to make the file count as locked. The inner
    // block ends the holder's life before the dates of the same file are set below.
    ASSERT_EQ(holder.open("C:\\LOCK.DAT", platform::Access::Read, platform::Share::DenyWrite),
              platform::Error::None);
    EXPECT_EQ(IsFileLocked("C:\\LOCK.DAT"), 1);
  }
  // The third time value counts units of two seconds, so {4, 5, 6} is 04:05:12.
  ASSERT_EQ(platform::SetPathTimes("C:\\LOCK.DAT", {2001, 2, 3}, {4, 5, 6}), platform::Error::None);
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  EXPECT_EQ(GetFileDateTime("C:\\LOCK.DAT", date, time), 0);
  // The date is packed with the day in the low five bits, the month in the next four and the years
  // since 1980 above them: 2001 - 1980 = 21, so 3 + 64 + 10752 = 10819.
  EXPECT_EQ(date, 3 | (2 << 5) | (21 << 9));
  // Two-second units take the low five bits, minutes the next six and hours the rest: 6 + 160 +
  // 8192 = 8358.
  EXPECT_EQ(time, 6 | (5 << 5) | (4 << 11));
  EXPECT_EQ(GetFileDateTime("C:\\MISSING.DAT", date, time), 2);
  EXPECT_EQ(date, 3 | (2 << 5) | (21 << 9));  // unchanged
}

TEST_F(FileHelpersTest, CopyMatchingFiles) {
  machine_.writeFile("C:\\SRC\\A.DLL", "a");
  machine_.writeFile("C:\\SRC\\B.DLL", "b");
  machine_.writeFile("C:\\SRC\\C.TXT", "c");
  machine_.writeFile("D:\\DST\\A.DLL", "old");
  // A hidden source must still be found by the mask, so B.DLL is expected in the target beside the
  // plain A.DLL, which overwrites an older copy.
  ASSERT_EQ(SetPathAttributes("C:\\SRC\\B.DLL", platform::attr::kHidden), 0);
  EXPECT_EQ(CopyMatchingFiles("C:\\SRC", "*.DLL", "D:\\DST"), 0);
  EXPECT_EQ(machine_.readFile("D:\\DST\\A.DLL"), "a");
  EXPECT_EQ(machine_.readFile("D:\\DST\\B.DLL"), "b");
  EXPECT_FALSE(machine_.exists("D:\\DST\\C.TXT"));
  // A mask that matches nothing is an error with its own code, not an empty success.
  EXPECT_EQ(CopyMatchingFiles("C:\\SRC", "*.EXE", "D:\\DST"), 142);
}

TEST_F(FileHelpersTest, RemoveDirectoryPathStopsAtTheFirstNonEmptyLevel) {
  ASSERT_EQ(platform::CreateDirectory("C:\\A"), platform::Error::None);
  ASSERT_EQ(platform::CreateDirectory("C:\\A\\B"), platform::Error::None);
  ASSERT_EQ(platform::CreateDirectory("C:\\A\\B\\C"), platform::Error::None);
  ASSERT_EQ(platform::CreateDirectory("C:\\A\\B\\OTHER"), platform::Error::None);
  // The helper removes C and then climbs to B, which still holds OTHER. Stopping there counts as
  // success, so 0 does not mean that the whole path is gone.
  EXPECT_EQ(RemoveDirectoryPath("C:\\A\\B\\C"), 0);
  EXPECT_FALSE(machine_.exists("C:\\A\\B\\C"));
  EXPECT_TRUE(machine_.exists("C:\\A\\B\\OTHER"));
  // An empty path leaves nothing to remove and also counts as success.
  EXPECT_EQ(RemoveDirectoryPath(""), 0);
}

TEST_F(FileHelpersTest, DeleteDirectoryTree) {
  machine_.writeFile("C:\\T\\F.TXT", "x");
  machine_.writeFile("C:\\T\\SUB\\RO.TXT", "x");
  machine_.writeFile("C:\\T\\SUB\\DEEP\\H.TXT", "x");
  ASSERT_EQ(platform::CreateDirectory("C:\\T\\EMPTY"), platform::Error::None);
  ASSERT_EQ(platform::CreateDirectory("C:\\T\\SUB\\EMPTY2"), platform::Error::None);
  // Read-only, hidden and system files at different depths must not stop the deletion, nor may the
  // empty directories beside them.
  ASSERT_EQ(SetPathAttributes("C:\\T\\SUB\\RO.TXT", platform::attr::kReadOnly), 0);
  ASSERT_EQ(SetPathAttributes("C:\\T\\SUB\\DEEP\\H.TXT",
                              platform::attr::kHidden | platform::attr::kSystem),
            0);
  // A path that names a file is not a tree and gives 3.
  EXPECT_EQ(DeleteDirectoryTree("C:\\T\\F.TXT"), 3);
  EXPECT_EQ(DeleteDirectoryTree("C:\\T"), 0);
  EXPECT_FALSE(machine_.exists("C:\\T"));
}

// A folder beside the machine, so outside it, that host links in a tree point to.
class OutsideFolder {
 public:
  // The folder's name is the machine root's name with a suffix, which makes it a sibling of the
  // root and not a child. Just the path is kept, not a reference to the machine.
  explicit OutsideFolder(const platform::testing::TempMachine& machine)
      : path_(machine.root().string() + "-outside") {
    std::filesystem::create_directories(path_ / "dir");
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // any test reads it.
    std::ofstream(path_ / "dir" / "keep.txt") << "keep";
    std::ofstream(path_ / "file.txt") << "keep";
  }
  // The object is a local of the test body, so the folder is removed before the fixture and its
  // machine are destroyed. remove_all deletes links without following them.
  ~OutsideFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// symlink_status looks at the link itself, so a dangling link still counts as an entry, where
// exists() would report nothing. An error other than "not found" also yields true, so a look that
// failed cannot pass for a successful deletion.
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
  // The tree gets links to a directory and a file outside the machine, to a directory on another
  // drive inside it, and to a name that does not exist. Following one of the first three would
  // destroy a file checked at the end.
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
  // The refused call must leave the link itself in place, not just the files behind it.
  EXPECT_TRUE(IsEntry(machine_.hostPath("C:\\LINKTOP")));
  EXPECT_EQ(machine_.readFile("D:\\KEEP\\K.TXT"), "keep");
  EXPECT_TRUE(std::filesystem::exists(outside.path() / "dir" / "keep.txt"));
  EXPECT_TRUE(std::filesystem::exists(outside.path() / "file.txt"));
}

TEST_F(FileHelpersTest, DeleteDirectoryTreeRefusesADriveRoot) {
  machine_.writeFile("D:\\KEEP\\K.TXT", "keep");
  machine_.writeFile("D:\\TOP.TXT", "keep");
  // The spelling "\\" in the list below names no drive, so it means the root of D only while D is
  // the current drive.
  ASSERT_EQ(platform::SetCurrentDrive('D'), platform::Error::None);
  // The spellings reach the same root by a bare drive letter in lower case, through "..", through
  // "." and without a drive. A check on the plain text "D:\\" would miss four of the five.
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
  // The double-byte state is reset once the machine with code page 932 stands, and again at the
  // end so that other tests do not inherit it.
  ResetDbcsForTesting();
  // 0x95 0x5C is one character although its second byte is a backslash.
  const std::string sub = "C:\\T\\\x95\x5C";
  // Parents come before children, since each call creates one level.
  for (const std::string& directory : {std::string("C:\\T"), sub, sub + "\\DEEP"}) {
    ASSERT_EQ(platform::CreateDirectory(directory), platform::Error::None) << directory;
  }
  // H lies in T itself, so the deletion has work left there besides the subdirectory. Each handle
  // lives for one turn of the loop, so no file is still open when the tree is deleted.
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

TEST_F(FileHelpersTest, ApplyFileDateTimeSetsTheStampsAndKeepsTheSeconds) {
  machine_.writeFile("C:\\F.DAT", "x");
  struct Case {
    const char* date;
    const char* time;
    bool applied;
    platform::FileDate wantDate;
    platform::FileTime wantTime;  // seconds: the 14 of the stamp before
  };
  // The stamp before each case: 2010-06-15 10:20:14.
  const Case cases[] = {
      {"991231", "2359", true, {1999, 12, 31}, {23, 59, 7}},
      {"800101", "", true, {1980, 1, 1}, {10, 20, 7}},
      {"000229", "", true, {2000, 2, 29}, {10, 20, 7}},
      {"790615", "", true, {2079, 6, 15}, {10, 20, 7}},
      {"", "0005", true, {2010, 6, 15}, {0, 5, 7}},
      {"", "", true, {2010, 6, 15}, {10, 20, 7}},
      {"991332", "", false, {2010, 6, 15}, {10, 20, 7}},  // no month 13
      {"9912", "", false, {2010, 6, 15}, {10, 20, 7}},
      {"", "2460", false, {2010, 6, 15}, {10, 20, 7}},
      {"", "1a00", false, {2010, 6, 15}, {10, 20, 7}},
  };
  // Two-digit years from 80 up fall in the 1900s and lower ones in the 2000s: 800101 becomes 1980,
  // 790615 becomes 2079. An empty string leaves its half of the stamp alone, and two empty strings
  // still succeed. A bad month, hour, length or digit returns false and changes nothing.
  for (const Case& c : cases) {
    // The stamp is put back for each case; otherwise the halves that must stay unchanged would
    // show the result of the case before.
    ASSERT_EQ(platform::SetPathTimes("C:\\F.DAT", {2010, 6, 15}, {10, 20, 7}),
              platform::Error::None);
    EXPECT_EQ(ApplyFileDateTime("C:\\F.DAT", c.date, c.time), c.applied) << c.date << c.time;
    platform::FileInfo info;
    ASSERT_EQ(platform::QueryPathInfo("C:\\F.DAT", info), platform::Error::None);
    EXPECT_EQ(info.lastWriteDate.year, c.wantDate.year) << c.date;
    EXPECT_EQ(info.lastWriteDate.month, c.wantDate.month) << c.date;
    EXPECT_EQ(info.lastWriteDate.day, c.wantDate.day) << c.date;
    EXPECT_EQ(info.lastWriteTime.hours, c.wantTime.hours) << c.time;
    EXPECT_EQ(info.lastWriteTime.minutes, c.wantTime.minutes) << c.time;
    EXPECT_EQ(info.lastWriteTime.twoSeconds, c.wantTime.twoSeconds) << c.time;
  }
  EXPECT_FALSE(ApplyFileDateTime("C:\\MISSING.DAT", "991231", ""));
  platform::File user;
  // This reader denies nothing to others, yet its open handle alone makes the call fail.
  ASSERT_EQ(user.open("C:\\F.DAT", platform::Access::Read, platform::Share::DenyNone),
            platform::Error::None);
  EXPECT_FALSE(ApplyFileDateTime("C:\\F.DAT", "991231", ""));  // another program uses it
}

TEST_F(FileHelpersTest, MoveFileReplacingPutsTheCopyInPlaceOrLeavesTheTargetWhole) {
  machine_.writeFile("C:\\WORK\\NEW.DLL", "new");
  machine_.writeFile("D:\\PROD\\OLD.DLL", "old");
  ASSERT_EQ(SetPathAttributes("D:\\PROD\\OLD.DLL", platform::attr::kReadOnly), 0);
  // Source and target lie on different drives, so the move has to bring the contents across and
  // then remove the source. The read-only old target must not prevent the replacement.
  EXPECT_EQ(MoveFileReplacing("C:\\WORK\\NEW.DLL", "D:\\PROD\\OLD.DLL"), 0);
  EXPECT_EQ(machine_.readFile("D:\\PROD\\OLD.DLL"), "new");
  EXPECT_FALSE(machine_.exists("C:\\WORK\\NEW.DLL"));

  struct Case {
    const char* what;
    const char* source;
    const char* target;
    platform::Share sourceHeld;  // DenyNone: not held
    platform::Share targetHeld;
    bool targetReadOnly;
    std::uint16_t result;
  };
  const Case cases[] = {
      {"source missing", "C:\\WORK\\NONE.DLL", "D:\\PROD\\OLD.DLL", platform::Share::DenyNone,
       platform::Share::DenyNone, false, 114},
      {"target directory missing", "C:\\WORK\\NEW.DLL", "D:\\NODIR\\OLD.DLL",
       platform::Share::DenyNone, platform::Share::DenyNone, false, 114},
      {"target in use", "C:\\WORK\\NEW.DLL", "D:\\PROD\\OLD.DLL", platform::Share::DenyNone,
       platform::Share::DenyWrite, false, 131},
      // The read-only target would have been deleted before a copy that then cannot be made.
      {"read-only target, source unreadable", "C:\\WORK\\NEW.DLL", "D:\\PROD\\OLD.DLL",
       platform::Share::DenyAll, platform::Share::DenyNone, true, 131},
      {"target is a directory", "C:\\WORK\\NEW.DLL", "D:\\PROD", platform::Share::DenyNone,
       platform::Share::DenyNone, false, 131},
  };
  for (const Case& c : cases) {
    machine_.writeFile("C:\\WORK\\NEW.DLL", "newer");
    // Attributes are set before the files are held open, and setting them in each case also undoes
    // the read-only state left by the previous one.
    ASSERT_EQ(SetPathAttributes("D:\\PROD\\OLD.DLL", c.targetReadOnly ? platform::attr::kReadOnly
                                                                      : platform::attr::kNormal),
              0);
    platform::File sourceHolder;
    platform::File targetHolder;
    // DenyNone stands for no open at all, not for an open that denies nothing, because any open
    // handle could itself change the outcome.
    if (c.sourceHeld != platform::Share::DenyNone) {
      ASSERT_EQ(sourceHolder.open(c.source, platform::Access::Read, c.sourceHeld),
                platform::Error::None);
    }
    if (c.targetHeld != platform::Share::DenyNone) {
      ASSERT_EQ(targetHolder.open(c.target, platform::Access::Read, c.targetHeld),
                platform::Error::None);
    }
    EXPECT_EQ(MoveFileReplacing(c.source, c.target), c.result) << c.what;
    // Each case must fail without loss: the target keeps the "new" of the first move and the
    // source keeps the "newer" written at the top of the loop.
    EXPECT_EQ(machine_.readFile("D:\\PROD\\OLD.DLL"), "new") << c.what;
    EXPECT_EQ(machine_.readFile("C:\\WORK\\NEW.DLL"), "newer") << c.what;
  }
  // Nothing half-made stays beside the target.
  std::vector<std::string> names;
  // Listing the host directory shows leftovers under any name, which a check for particular names
  // could not.
  for (const auto& entry : std::filesystem::directory_iterator(machine_.hostPath("D:\\PROD")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"OLD.DLL"});
}

TEST_F(FileHelpersTest, DeleteMatchingFilesByMaskOrTheOneLiteralFile) {
  // SUB.DLL becomes a directory whose name fits the mask *.DLL, to show that directories are
  // passed over.
  for (const char* name : {"A.DLL", "B.DLL", "C.DLL", "KEEP.TXT", "SUB.DLL\\INNER.DLL"})
    machine_.writeFile(std::string("C:\\P\\") + name, "x");
  ASSERT_EQ(SetPathAttributes("C:\\P\\B.DLL", platform::attr::kReadOnly), 0);
  ASSERT_EQ(SetPathAttributes("C:\\P\\C.DLL", platform::attr::kHidden | platform::attr::kSystem),
            0);
  // Without a mask the path is one file's name, never a pattern.
  EXPECT_EQ(DeleteMatchingFiles("C:\\P\\*.DLL", std::nullopt), 2);
  EXPECT_TRUE(machine_.exists("C:\\P\\A.DLL"));
  EXPECT_EQ(DeleteMatchingFiles("C:\\P\\SUB.DLL", std::nullopt), 2);  // a directory
  // The name is matched without regard to case, and the read-only attribute does not protect the
  // file.
  EXPECT_EQ(DeleteMatchingFiles("C:\\P\\b.dll", std::nullopt), 0);    // read-only
  EXPECT_FALSE(machine_.exists("C:\\P\\B.DLL"));
  EXPECT_EQ(DeleteMatchingFiles("C:\\P\\B.DLL", std::nullopt), 2);

  // The mask takes the plain A.DLL and the hidden system file C.DLL, but neither the directory
  // SUB.DLL nor the file inside it.
  EXPECT_EQ(DeleteMatchingFiles("C:\\P", "*.DLL"), 0);
  EXPECT_FALSE(machine_.exists("C:\\P\\A.DLL"));
  EXPECT_FALSE(machine_.exists("C:\\P\\C.DLL"));
  EXPECT_TRUE(machine_.exists("C:\\P\\KEEP.TXT"));
  EXPECT_TRUE(machine_.exists("C:\\P\\SUB.DLL\\INNER.DLL"));
  // The directory SUB.DLL still fits the mask, but with no file left to match the result is 2.
  EXPECT_EQ(DeleteMatchingFiles("C:\\P", "*.DLL"), 2);
  // An empty path is refused with or without a mask, and is not read as the current directory,
  // where "*.*" would take every file.
  EXPECT_EQ(DeleteMatchingFiles("", "*.*"), 5);
  EXPECT_EQ(DeleteMatchingFiles("", std::nullopt), 5);
}

TEST_F(FileHelpersTest, DeleteMatchingFilesStopsAtAFileInUse) {
  machine_.writeFile("C:\\P\\A.DLL", "x");
  platform::File user;
  // The holder shares everything, yet its open handle is enough for both forms to give 32 and
  // leave the file there.
  ASSERT_EQ(user.open("C:\\P\\A.DLL", platform::Access::Read, platform::Share::DenyNone),
            platform::Error::None);
  EXPECT_EQ(DeleteMatchingFiles("C:\\P", "*.DLL"), 32);
  EXPECT_EQ(DeleteMatchingFiles("C:\\P\\A.DLL", std::nullopt), 32);
  EXPECT_TRUE(machine_.exists("C:\\P\\A.DLL"));
}

// A host link named as the file goes itself when it leads to a file, and what it leads to keeps
// its contents and its attributes.
TEST_F(FileHelpersTest, DeleteMatchingFilesTakesALinkAndNothingThroughIt) {
  const OutsideFolder outside(machine_);
  machine_.writeFile("C:\\P\\RO.DAT", "kept");
  machine_.writeFile("C:\\P\\SUB\\IN.DAT", "kept");
  constexpr std::uint32_t kKept = platform::attr::kReadOnly | platform::attr::kHidden;
  // Deleting a read-only file involves its attributes. If that work went through the link, RO.DAT
  // would lose the bits set here, which the check after the deletion would show.
  ASSERT_EQ(SetPathAttributes("C:\\P\\RO.DAT", kKept), 0);
  std::filesystem::create_symlink(machine_.hostPath("C:\\P\\RO.DAT"),
                                  machine_.hostPath("C:\\P\\TORO.DAT"));
  std::filesystem::create_directory_symlink(machine_.hostPath("C:\\P\\SUB"),
                                            machine_.hostPath("C:\\P\\TOSUB"));
  std::filesystem::create_symlink(machine_.hostPath("C:\\P\\NONE"),
                                  machine_.hostPath("C:\\P\\DANGLING"));
  std::filesystem::create_symlink(outside.path() / "file.txt", machine_.hostPath("C:\\P\\OUT"));

  EXPECT_EQ(DeleteMatchingFiles("C:\\P\\TORO.DAT", std::nullopt), 0);
  EXPECT_FALSE(IsEntry(machine_.hostPath("C:\\P\\TORO.DAT")));
  EXPECT_EQ(machine_.readFile("C:\\P\\RO.DAT"), "kept");
  EXPECT_EQ(Attributes("C:\\P\\RO.DAT") & 0x07, kKept);
  // Only a link that leads to a file is one; one that leads nowhere or out of the machine is
  // refused.
  EXPECT_EQ(DeleteMatchingFiles("C:\\P\\TOSUB", std::nullopt), 2);
  // The refusal gives 5, while the link to a directory above gives 2, the same as a real directory
  // does.
  EXPECT_EQ(DeleteMatchingFiles("C:\\P\\DANGLING", std::nullopt), 5);
  EXPECT_EQ(DeleteMatchingFiles("C:\\P\\OUT", std::nullopt), 5);
  // IsEntry is needed because DANGLING leads to nothing, so a check that follows links would call
  // it absent although the link is still there.
  for (const char* name : {"C:\\P\\TOSUB", "C:\\P\\DANGLING", "C:\\P\\OUT"})
    EXPECT_TRUE(IsEntry(machine_.hostPath(name))) << name;
  EXPECT_EQ(machine_.readFile("C:\\P\\SUB\\IN.DAT"), "kept");
  EXPECT_TRUE(std::filesystem::exists(outside.path() / "file.txt"));
}

TEST_F(FileHelpersTest, VolumeLabels) {
  std::string label = "unchanged";
  EXPECT_EQ(GetVolumeLabel("C:", label), 0);
  EXPECT_EQ(label, "SYSTEM");
  label = "unchanged";
  // Just a nonzero result is required, not a particular code. The label variable must keep its old
  // text, since it is written on success alone.
  EXPECT_NE(GetVolumeLabel("A", label), 0);  // removable drive without a medium
  EXPECT_EQ(label, "unchanged");

  PackageStatementList statements;
  statements.push_back(MakeStatement(StatementId::Disk, 1));
  statements.back().disk().name = "Disk 2";
  statements.back().disk().volume = "Vol2";
  // The volume is compared without regard to case, so VOL2 finds Vol2 and yields the disk's name.
  // A volume that no statement lists comes back as it was given, so the caller still has a text to
  // show.
  EXPECT_EQ(FindDiskName(statements, "VOL2"), "Disk 2");
  EXPECT_EQ(FindDiskName(statements, "VOL3"), "VOL3");
}

}  // namespace
}  // namespace installer::engine
