// The engine's path helpers and the exit list's handling of the file in transfer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/transfer_file.h"
#include "platform/path.h"
#include "shared/installer_paths.h"
#include "testing/temp_machine.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

// Checks how the engine turns names into full paths, creates directory levels and matches option
// arguments, and when it may delete a half-copied file. GoogleTest constructs the fixture anew for
// each TEST_F, so every path test works on its own machine_. The transfer test plays TransferState
// against the block, since a file is deleted only when both name it.
class EnginePathsTest : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_F(EnginePathsTest, MakeFullPath) {
  machine_.writeFile("D:\\WORK\\X", "");
  ASSERT_EQ(platform::SetCurrentDirectory("D:\\WORK"), platform::Error::None);
  // Each drive keeps its own current directory. With C current and D standing in \WORK,
  // "d:file.txt" resolves to D:\WORK\file.txt, while "REL.TXT" lands in C's root.
  ASSERT_EQ(platform::SetCurrentDrive('C'), platform::Error::None);
  struct Case {
    const char* name;
    const char* full;
  };
  const Case cases[] = {
      {"", ""},
      {"d:file.txt", "D:\\WORK\\file.txt"},
      {"D:\\A\\B", "D:\\A\\B"},
      {"\\ROOT.TXT", "C:\\ROOT.TXT"},
      {"REL.TXT", "C:\\REL.TXT"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeFullPath(c.name), c.full) << c.name;
}

TEST_F(EnginePathsTest, InstallDirectoryAndBootDrive) {
  std::string drive;
  EXPECT_EQ(GetBootDrive(drive), 0);
  EXPECT_EQ(drive, "C");
  std::string directory;
  ::unsetenv("VKOINSTDIR");
  EXPECT_EQ(GetInstallDirectory(directory), 0);
  EXPECT_EQ(directory, "C:\\TRV\\SYSTEM");
  ::setenv("VKOINSTDIR", "D:\\INST\\;", 1);
  // The variable overrides the default directory, and its trailing backslash and semicolon are
  // dropped: "D:\INST\;" becomes "D:\INST".
  EXPECT_EQ(GetInstallDirectory(directory), 0);
  EXPECT_EQ(directory, "D:\\INST");
  ::unsetenv("VKOINSTDIR");
}

TEST_F(EnginePathsTest, CreatePathAndPrepareTargetPath) {
  EXPECT_EQ(CreatePath("C:\\A\\B\\C"), 0);
  EXPECT_TRUE(machine_.exists("C:\\A\\B\\C"));
  EXPECT_EQ(CreatePath("C:\\A\\B\\C"), 0);  // existing levels count as made
  machine_.writeFile("C:\\A\\FILE", "x");
  // FILE is an ordinary file, so no level can be created beneath it.
  EXPECT_EQ(CreatePath("C:\\A\\FILE\\D"), 132);
  EXPECT_EQ(PrepareTargetPath("D:\\NEW\\DIR\\F.EXE"), 0);
  EXPECT_TRUE(machine_.exists("D:\\NEW\\DIR"));
  EXPECT_FALSE(machine_.exists("D:\\NEW\\DIR\\F.EXE"));
  EXPECT_EQ(PrepareTargetPath("C:\\A\\B"), 132);  // the file path is a directory
  // Without a backslash there is no directory part to create, which counts as success.
  EXPECT_EQ(PrepareTargetPath("NOSLASH"), 0);
  // Only the levels: a file path that is a directory is no concern of this one.
  EXPECT_EQ(CreateFileDirectories("C:\\A\\B"), 0);
  EXPECT_EQ(CreateFileDirectories("D:\\NEWER\\DIR\\F.EXE"), 0);
  EXPECT_TRUE(machine_.exists("D:\\NEWER\\DIR"));
  EXPECT_EQ(CreateFileDirectories("C:\\A\\FILE\\D\\F.EXE"), 132);
}

TEST(MatchOption, LogOptions) {
  // The last argument of MatchOption is an index into this list. "/l2=" has exactly four
  // characters and fails, "/L6=x" is long enough but its option is not accepted, and index 9 lies
  // past the six entries and yields 0.
  const std::vector<std::string> args = {
      "/L1=C:\\L.LOG", "-l3:x", "/l2=", "/L6=x", "+l1=x", "/l1x"};
  EXPECT_EQ(MatchOption("l1", args, 0), 1);
  EXPECT_EQ(MatchOption("L3", args, 1), 1);
  EXPECT_EQ(MatchOption("l2", args, 2), 0);  // not more than 4 characters
  EXPECT_EQ(MatchOption("l6", args, 3), 0);
  EXPECT_EQ(MatchOption("l1", args, 4), 0);
  EXPECT_EQ(MatchOption("l1", args, 5), 0);
  EXPECT_EQ(MatchOption("l1", args, 9), 0);
}

TEST_F(EnginePathsTest, OnlyTheFileThisEngineTransfersIsDeleted) {
  // The block works on this storage, so bytes must outlive it.
  std::vector<std::byte> bytes(InstBlockLayout::kSize);
  const InstBlock block(bytes);
  TransferState transfer;
  machine_.writeFile("C:\\PART.PKG", "half");
  BeginTransferFile(transfer, block, "C:\\PART.PKG");
  EXPECT_EQ(block.transferFile(), "C:\\PART.PKG");

  // A state that put nothing in transfer deletes nothing, whatever the block names.
  TransferState idle;
  DeletePartlyTransferredFile(idle, block);
  EXPECT_TRUE(machine_.exists("C:\\PART.PKG"));
  EXPECT_EQ(TransferFileInWork(transfer), "C:\\PART.PKG");

  // Another program replaced the name: not ours, left alone.
  machine_.writeFile("C:\\FOREIGN.PKG", "x");
  block.setTransferFile("C:\\FOREIGN.PKG");
  DeletePartlyTransferredFile(transfer, block);
  EXPECT_TRUE(machine_.exists("C:\\FOREIGN.PKG"));
  EXPECT_TRUE(machine_.exists("C:\\PART.PKG"));

  // Deletion succeeds once the name is back, because the mismatch above left the state's own
  // record of PART.PKG intact.
  block.setTransferFile("C:\\PART.PKG");
  DeletePartlyTransferredFile(transfer, block);
  EXPECT_FALSE(machine_.exists("C:\\PART.PKG"));
  EXPECT_EQ(block.transferFile(), "");
  EXPECT_EQ(TransferFileInWork(transfer), "");

  BeginTransferFile(transfer, block, "C:\\DONE.PKG");
  // A normal end clears both names, so a later cleanup finds nothing to delete.
  EndTransferFile(transfer, block);
  EXPECT_EQ(block.transferFile(), "");
  EXPECT_EQ(TransferFileInWork(transfer), "");
}

}  // namespace
}  // namespace installer::engine
