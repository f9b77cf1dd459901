/*
 * Checks how a list of target directories and a file name turn into records of files to edit, and
 * how those records are found and selected. AddTargetFiles substitutes variables, splits the list
 * into items, drops those on unusable drives and then adds a record for a new path or selects the
 * one already there. The tests view the shared list in two ways, as all paths and as selected
 * paths only. Records outlive a single call, so tests clear the list or the selection where a
 * fresh start matters.
 */
#include "engine/edited_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/dbcs.h"
#include "foundation/variables.h"
#include "platform/path.h"
#include "platform/testing/temp_machine.h"

using namespace installer::foundation;

namespace installer::engine {
namespace {

using platform::DriveConfig;
using platform::DriveKind;

// C boot disk, D second disk, E network drive, A diskette drive without diskette.
std::vector<DriveConfig> Drives() {
  // Only C and D can supply usable items. Q is absent from the table, so an item such as "Q:\"
  // names a drive that does not exist.
  return {{'A', {}, DriveKind::Removable, "", false},
          {'C', {}, DriveKind::Fixed, "SYSTEM"},
          {'D', {}, DriveKind::Fixed, "DATA"},
          {'E', {}, DriveKind::Remote, "NET"}};
}

class EditedFilesTest : public ::testing::Test {
 protected:
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const EditedFile& file : files_)
      paths.push_back(file.path);
    return paths;
  }
  std::vector<std::string> SelectedPaths() const {
    std::vector<std::string> paths;
    for (const EditedFile& file : files_) {
      if (file.selected != 0)
        paths.push_back(file.path);
    }
    return paths;
  }
  // Drops the marks but keeps the records, so the next call shows which of them it selects itself.
  void ClearSelection() {
    for (EditedFile& file : files_)
      file.selected = 0;
  }

  platform::testing::TempMachine machine_{Drives()};
  EditedFiles files_;
};

// The expected paths serve for both the whole list and the selection, in list order. An empty list
// means that no item was usable, which still reports error 0.
struct TargetCase {
  const char* name;
  std::string targetDir;
  std::string fileName;
  std::vector<std::string> paths;
};

TEST_F(EditedFilesTest, AddTargetFilesBuildsOnePathPerUsableItem) {
  // BOOT stands for the root of the boot drive, here C. "D:\" already ends in a backslash and gets
  // no second one. A file name with its own drive ignores the directories, so two usable items
  // still give one record, but at least one usable item is required.
  const TargetCase cases[] = {
      {"boot, disk directory, network name",
       "BOOT D:\\CONFIG \\\\SERVER\\SHARE",
       "CONFIG.SYS",
       {"C:\\CONFIG.SYS", "D:\\CONFIG\\CONFIG.SYS"}},
      {"boot in any case, TAB between items",
       "boot\tD:\\",
       "CONFIG.SYS",
       {"C:\\CONFIG.SYS", "D:\\CONFIG.SYS"}},
      {"network and diskette drives ignored", "E:\\X A:\\ Q:\\ X", "CONFIG.SYS", {}},
      {"full file name once for all items",
       "BOOT D:\\X D:\\Y",
       "D:\\STARTUP.CMD",
       {"D:\\STARTUP.CMD"}},
      {"full file name needs a usable item", "E:\\X", "D:\\STARTUP.CMD", {}},
      {"drive letter alone at its root", "D:", "CONFIG.SYS", {"D:\\CONFIG.SYS"}},
      {"path kept as written", "d:\\Dir", "CONFIG.SYS", {"d:\\Dir\\CONFIG.SYS"}},
  };
  for (const TargetCase& c : cases) {
    files_.clear();
    // Starting at -1 proves that the call itself sets the error to 0.
    int error = -1;
    AddTargetFiles(c.targetDir, c.fileName, error, files_);
    EXPECT_EQ(error, 0) << c.name;
    EXPECT_EQ(Paths(), c.paths) << c.name;
    EXPECT_EQ(SelectedPaths(), c.paths) << c.name;
    // A fresh record has no lines read, no pending change and no side file.
    for (const EditedFile& file : files_) {
      EXPECT_EQ(file.changed, 0);
      EXPECT_EQ(file.writeNow, 0);
      EXPECT_FALSE(file.sideFile.has_value());
      EXPECT_TRUE(file.lines.empty());
    }
  }
}

TEST_F(EditedFilesTest, ASecondStatementSelectsTheSameRecords) {
  int error = -1;
  AddTargetFiles("BOOT D:\\CONFIG \\\\SERVER\\SHARE", "CONFIG.SYS", error, files_);
  ASSERT_EQ(files_.size(), 2u);
  // Marks the first record, so the check at the end can tell that it was kept and not replaced by
  // a new one.
  files_.front().changed = 1;
  ClearSelection();

  AddTargetFiles("D:\\CONFIG", "CONFIG.SYS", error, files_);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(SelectedPaths(), std::vector<std::string>{"D:\\CONFIG\\CONFIG.SYS"});
  // Both paths are already in the list, so it stays at two records.
  AddTargetFiles("BOOT D:\\CONFIG", "CONFIG.SYS", error, files_);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\CONFIG.SYS", "D:\\CONFIG\\CONFIG.SYS"}));
  EXPECT_EQ(files_.front().changed, 1);

  // Paths compare exactly as written.
  AddTargetFiles("d:\\config", "CONFIG.SYS", error, files_);
  EXPECT_EQ(files_.size(), 3u);
}

TEST_F(EditedFilesTest, ADriveLetterAloneMeansItsCurrentDirectory) {
  // The file only makes the directory exist, so that it can become the current one of drive D.
  machine_.writeFile("D:\\WORK\\SUB\\KEEP", "");
  ASSERT_EQ(platform::SetCurrentDirectory("D:\\WORK\\SUB"), platform::Error::None);
  int error = -1;
  AddTargetFiles("D:", "CONFIG.SYS", error, files_);
  EXPECT_EQ(Paths(), std::vector<std::string>{"D:\\WORK\\SUB\\CONFIG.SYS"});
  ASSERT_EQ(platform::SetCurrentDirectory("D:\\"), platform::Error::None);
}

TEST_F(EditedFilesTest, VariablesAreSubstitutedFirst) {
  ASSERT_EQ(SetVariable("VKOITESTDIR", "D:\\PROD"), 1);
  int error = -1;
  AddTargetFiles("%VKOITESTDIR%", "CONFIG.SYS", error, files_);
  EXPECT_EQ(Paths(), std::vector<std::string>{"D:\\PROD\\CONFIG.SYS"});
  // The variable is not part of the fixture and could otherwise reach later tests.
  ClearVariable("VKOITESTDIR");
}

TEST_F(EditedFilesTest, AnEmptyTargetDirAddsNothing) {
  // Starts at 0, so the 163 can only come from the call.
  int error = 0;
  AddTargetFiles("", "CONFIG.SYS", error, files_);
  EXPECT_EQ(error, 163);
  EXPECT_TRUE(files_.empty());
}

TEST_F(EditedFilesTest, FindAndSelectMarkTheRecord) {
  // The result tells whether the record existed: 0 here, 1 once it is in the list. A find that
  // succeeds also selects the record, while one that fails adds and selects nothing.
  EXPECT_EQ(FindEditedFile(files_, "C:\\CONFIG.SYS"), 0);
  // Selecting a path that is not listed adds it, and still returns 0 because it was new.
  EXPECT_EQ(SelectEditedFile(files_, "C:\\CONFIG.SYS"), 0);
  ClearSelection();
  EXPECT_EQ(FindEditedFile(files_, "C:\\config.sys"), 0);
  EXPECT_EQ(SelectedPaths(), std::vector<std::string>{});
  EXPECT_EQ(FindEditedFile(files_, "C:\\CONFIG.SYS"), 1);
  EXPECT_EQ(SelectedPaths(), std::vector<std::string>{"C:\\CONFIG.SYS"});
  EXPECT_EQ(AddEditedFile(files_, "C:\\STARTUP.CMD"), 0);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"C:\\CONFIG.SYS", "C:\\STARTUP.CMD"}));
}

TEST(EditedFilesDoubleByte, ItemsEndAtTheDoubleByteBlankAndTrailBytesStayInNames) {
  // In code page 932, 0x81 and 0x83 are lead bytes. 0x81 0x40 is therefore one wide blank that
  // ends the BOOT item, not a stray byte followed by "@".
  platform::testing::TempMachine machine(
      {{'C', {}, DriveKind::Fixed, "SYSTEM"}, {'D', {}, DriveKind::Fixed, "DATA"}}, 'C', 932, 81);
  // Character tables from an earlier test must not be used with this machine's code page; the
  // reset at the end does the same for the tests that follow.
  ResetDbcsForTesting();
  EditedFiles files;
  int error = -1;
  // 0x83 0x5C ends in a byte that looks like "\": the item still needs its own backslash.
  AddTargetFiles(
      "BOOT\x81\x40"
      "D:\\\x83\x5C",
      "CONFIG.SYS", error, files);
  std::vector<std::string> paths;
  for (const EditedFile& file : files)
    paths.push_back(file.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\CONFIG.SYS", "D:\\\x83\x5C\\CONFIG.SYS"}));
  ResetDbcsForTesting();
}

TEST(ForcedInPlace, ReadingAFileClearsIt) {
  platform::testing::TempMachine machine;
  EditingState editing;
  editing.forcedInPlace = true;
  LineList lines;
  // The flag goes in by reference and the read clears it, so forcing has to be set again after a
  // file is read. Without a side file, the path itself is read.
  ASSERT_EQ(ReadLineList(lines, "C:\\CONFIG.SYS", std::nullopt, nullptr, editing.forcedInPlace), 0);
  EXPECT_FALSE(editing.forcedInPlace);
}

}  // namespace
}  // namespace installer::engine
