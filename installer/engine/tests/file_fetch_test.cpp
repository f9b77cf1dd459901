// The drive fetch in this process: how the source path is built, which copies unpack, how a
// failed copy becomes a message, and that the transfer field is always emptied.
#include "engine/file_fetch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/unpacker_run.h"
#include "platform/filesystem.h"
#include "shared/request_block.h"
#include "testing/temp_machine.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

struct FetchFixture : ::testing::Test {
  platform::testing::TempMachine machine;
  std::vector<std::byte> bytes = std::vector<std::byte>(InstBlockLayout::kSize);
  InstBlock block{bytes};
  TransferState transfer;
  QuestionState questions;

  // The callers prepare the target directory before they fetch.
  void SetUp() override {
    std::filesystem::create_directories(machine.hostPath("C:\\T"));
    std::filesystem::create_directories(machine.hostPath("C:\\TMP"));
  }

  std::uint16_t Fetch(std::string_view local, std::string& source, std::string_view drive,
                      std::uint8_t unpack = 0) {
    return FetchFile(transfer, questions, block, local, source, drive, unpack, kSourceDrive,
                     FetchKind::Text);
  }
};

TEST(CopyFailureMessage, EverySystemCodeOfTheTable) {
  const std::pair<std::uint16_t, std::uint16_t> table[] = {
      {0, 0},     {2, 114},   {3, 114},   {87, 114},  {5, 112},   {32, 112}, {36, 112}, {108, 112},
      {15, 191},  {21, 191},  {23, 195},  {25, 195},  {27, 195},  {26, 130}, {58, 193}, {65, 193},
      {123, 193}, {206, 193}, {107, 192}, {112, 129}, {267, 150}, {1, 151},  {19, 151}, {999, 151}};
  for (auto [code, message] : table)
    EXPECT_EQ(CopyFailureMessage(code), message) << code;
}

TEST_F(FetchFixture, SourcePathFromTheNameOrTheDriveLetter) {
  machine.writeFile("D:\\PKG\\X.PKG", "from D");
  machine.writeFile("C:\\X.PKG", "from C");

  // A name with its own drive ignores the drive letter; the caller's text is upper-cased.
  std::string source = "d:\\pkg\\x.pkg";
  EXPECT_EQ(Fetch("C:\\T\\A.PKG", source, "A"), 0);
  EXPECT_EQ(source, "D:\\PKG\\X.PKG");
  EXPECT_EQ(machine.readFile("C:\\T\\A.PKG"), "from D");

  // Without a drive the name is taken on the drive letter, relative to its current directory.
  source = "X.PKG";
  EXPECT_EQ(Fetch("C:\\T\\B.PKG", source, "c"), 0);
  EXPECT_EQ(machine.readFile("C:\\T\\B.PKG"), "from C");
  EXPECT_EQ(block.transferFile(), "");
}

TEST_F(FetchFixture, FailuresBecomeMessages) {
  std::string source = "\\MISSING.PKG";
  EXPECT_EQ(Fetch("C:\\T\\A.PKG", source, "D"), 114);
  source = "\\X.PKG";
  EXPECT_EQ(Fetch("C:\\T\\A.PKG", source, "A"), 191);  // removable drive without a disk
  // Only a letter names a drive; anything else is an invalid drive, never an index.
  for (const char* drive : {"", "1", "[", "\xC4"}) {
    source = "\\X.PKG";
    EXPECT_EQ(Fetch("C:\\T\\A.PKG", source, drive), 191) << drive;
  }
  // A source path longer than its 256-byte field is refused, not cut.
  source = "\\" + std::string(300, 'N');
  EXPECT_EQ(Fetch("C:\\T\\A.PKG", source, "D"), 193);
  machine.writeFile("D:\\DIR\\F", "x");
  source = "\\DIR";
  EXPECT_NE(Fetch("C:\\T\\A.PKG", source, "D"), 0);
  EXPECT_EQ(questions.lastTransferRc, 0) << "listed failures leave the code alone";
  EXPECT_EQ(block.transferFile(), "");
  EXPECT_EQ(TransferFileInWork(transfer), "");
}

// Only a package's own file gives way when read-only; any other fetch leaves such a file as it is.
TEST_F(FetchFixture, AReadOnlyLocalFileGivesWayOnlyToAPackageFilesCopy) {
  machine.writeFile("D:\\PKG\\X.PKG", "new");
  for (const LocalTarget target : {LocalTarget::Replace, LocalTarget::ReplaceReadOnly}) {
    const bool replaces = target == LocalTarget::ReplaceReadOnly;
    SCOPED_TRACE(replaces ? "package file" : "plain fetch");
    machine.writeFile("C:\\T\\X.PKG", "old");
    ASSERT_EQ(platform::SetPathAttributes("C:\\T\\X.PKG", platform::attr::kReadOnly),
              platform::Error::None);
    std::string source = "D:\\PKG\\X.PKG";
    const std::uint16_t result = FetchFile(transfer, questions, block, "C:\\T\\X.PKG", source, "D",
                                           0, kSourceDrive, FetchKind::Binary, target);
    EXPECT_EQ(result == 0, replaces) << result;
    EXPECT_EQ(machine.readFile("C:\\T\\X.PKG"), replaces ? "new" : "old");
    std::uint32_t attributes = 0;
    ASSERT_EQ(platform::QueryPathAttributes("C:\\T\\X.PKG", attributes), platform::Error::None);
    EXPECT_EQ((attributes & platform::attr::kReadOnly) != 0, !replaces);
    ASSERT_EQ(platform::SetPathAttributes("C:\\T\\X.PKG", platform::attr::kNormal),
              platform::Error::None);
  }
}

TEST_F(FetchFixture, OnlyPackedPackageFilesAreUnpacked) {
  machine.writeFile("D:\\PKG\\X.PKG", "plain");
  machine.writeFile("D:\\PKG\\X.ICF", "catalog");
  machine.writeFile("D:\\PKG\\X.PK_", "packed");
  struct Case {
    const char* source;
    std::uint8_t unpack;
    const char* local;
    bool copied;
  };
  const Case cases[] = {
      {"D:\\PKG\\X.PKG", 1, "C:\\TMP\\X.PKG", true},  {"D:\\PKG\\X.ICF", 1, "C:\\TMP\\X.PKG", true},
      {"D:\\PKG\\X.PK_", 0, "C:\\TMP\\X.PKG", true},  {"D:\\PKG\\X.PK_", 1, "C:\\TMP\\x.pkg", true},
      {"d:\\pkg\\x.pk_", 1, "C:\\TMP\\X.PKG", false},
  };
  for (const Case& c : cases) {
    std::string source = c.source;
    const std::uint16_t result = Fetch(c.local, source, "D", c.unpack);
    if (c.copied) {
      EXPECT_EQ(result, 0) << c.source;
    } else {
      // This test program has no unpacker beside it: the run cannot start, which shows that
      // the unpacker was asked; its code goes to the questions' fourth insert.
      EXPECT_EQ(result, kUnpackCannotStart) << c.source;
      EXPECT_EQ(questions.lastTransferRc, 2);
      EXPECT_EQ(source, "D:\\PKG\\X.PK_");
    }
  }
}

}  // namespace
}  // namespace installer::engine
