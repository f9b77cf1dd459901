// The target directory checks with their messages and the levels they make and remove again,
// the drive letter given to every directory, the bytes needed per drive, the catalog directory
// and the hook entries of the directories dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "hook_directories.h"
#include "language/package_context.h"
#include "platform/win/message_box.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"
#include "window/inst_message.h"
#include "window/kit_context.h"
#include "window_program/directory_checks.h"
#include "window_program/hook_calls.h"
#include "window_program/program_state.h"

using namespace installer::shared;
using installer::language::PackageContextLayout;

namespace installer::window_program {
namespace {

namespace win = platform::win;

// Tests the directory checks without opening a dialog: functions are called directly on a block
// kept in memory and on the drives of a temporary machine. The fixture ties this together: a
// responder records message boxes and answers them with Cancel, and listings of the drives before
// and after a check show whether it left anything behind. Further tests cover the drive letter
// change, the bytes needed per drive, the catalog directory and the copying of directories to and
// from a hook. The environment class keeps one window system alive for the whole run.
class WindowSystemEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Has to come before the window system is made, because Qt chooses its platform plugin on
    // start; offscreen needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    system_ = std::make_unique<win::WindowSystem>();
  }
  // Ends the window system at a fixed point after the last test, instead of leaving it to the
  // destruction of static objects.
  void TearDown() override { system_.reset(); }

 private:
  std::unique_ptr<win::WindowSystem> system_;
};
// The initializer registers the environment before main runs the tests. Googletest owns the
// object, so the pointer must not be deleted.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

class DirectoryChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window::WindowKit() = window::KitContext{};
    // The responder captures this fixture, so TearDown has to take it out again before the object
    // goes away.
    std::ignore = win::SetBoxResponder([this](const win::BoxRequest& box) {
      boxes_.push_back(box);
      return win::BoxAnswer::Cancel;
    });
  }
  void TearDown() override {
    std::ignore = win::SetBoxResponder({});
    // A test may have set the program's block to one over this fixture's bytes, which are gone
    // after the test.
    Program().block = InstBlock{};
  }

  // Every directory and file of the machine's drives, by host path.
  std::vector<std::filesystem::path> Contents() const {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(machine_.root()))
      paths.push_back(entry.path());
    // The directory iterator promises no order, so two listings can be compared only after
    // sorting.
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  void SetDirectory(std::size_t n, std::string_view text) {
    ASSERT_TRUE(block_.record().setText(TargetDirectoryField(n), text));
  }
  std::string_view Directory(std::size_t n) const {
    return block_.record().text(TargetDirectoryField(n));
  }

  platform::testing::TempMachine machine_;  // drives A, C and D
  std::vector<std::byte> blockBytes_ = std::vector<std::byte>(InstBlockLayout::kSize);
  // Works on the bytes of blockBytes_ and must therefore be declared after them.
  InstBlock block_{blockBytes_};
  std::vector<win::BoxRequest> boxes_;
};

TEST_F(DirectoryChecksTest, DirectoryPathMessagesLeaveNothingBehind) {
  struct Case {
    const char* text;
    std::uint16_t message;
  };
  // The order of the checks shows in the messages: the letter with its colon comes first, then
  // whether the drive exists, then the form of the path. "C\PROD" has no colon and so never gets
  // as far as its directory.
  const Case cases[] = {
      {"", kMessageNoDriveLetter},
      {"C", kMessageNoDriveLetter},
      {"C\\PROD", kMessageNoDriveLetter},
      {"Q:\\X", kMessageNoSuchDrive},
      {"q:\\X", kMessageNoSuchDrive},
      {"C:PROD", kMessageInvalidDirectory},
      {"C:\\MY DIR", kMessageInvalidDirectory},
      {"C:\\A*", kMessageWildcards},
      {"D:\\NEW\\B?", kMessageWildcards},
      {"c:\\prod", 0},
      {"D:\\NEW\\DEEPER\\", 0},
      {"C:\\", 0},
  };
  const auto before = Contents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(CheckDirectoryPath(text), c.message);
    EXPECT_EQ(text, c.text);
    // Also holds for the accepted "D:\NEW\DEEPER\": levels made to try out the path are removed
    // again.
    EXPECT_EQ(Contents(), before);
  }
  // The one change the check makes to its argument: a bare drive becomes its root directory.
  std::string drive = "d:";
  EXPECT_EQ(CheckDirectoryPath(drive), 0);
  EXPECT_EQ(drive, "d:\\");
}

TEST_F(DirectoryChecksTest, CreationFailureRemovesOnlyTheLevelsTheCheckMade) {
  machine_.writeFile("C:\\OLD\\KEEP\\NOTE.TXT", "x");
  machine_.writeFile("C:\\FILE", "x");
  std::filesystem::create_directory(machine_.hostPath("C:\\EMPTY"));
  const auto before = Contents();

  std::string inFile = "C:\\FILE\\SUB";
  EXPECT_EQ(CheckDirectoryPath(inFile), kMessageLevelIsFile);
  // A level after new ones that cannot be made: its name is longer than any name may be.
  std::string tooLong = "C:\\OLD\\NEW\\" + std::string(300, 'N');
  EXPECT_EQ(CheckDirectoryPath(tooLong), kMessageInvalidDirectory);
  // NEW was created before the 300-character level failed and must be gone, while OLD and KEEP
  // were there before and stay.
  EXPECT_EQ(Contents(), before);

  // An existing empty level on the way stays: the install needs it again.
  std::string below = "C:\\EMPTY\\NEW\\DEEP";
  EXPECT_EQ(CheckDirectoryPath(below), 0);
  EXPECT_EQ(Contents(), before);
}

TEST_F(DirectoryChecksTest, DriveOnlyMessages) {
  struct Case {
    const char* text;
    std::uint16_t message;
  };
  // Only a letter and a colon pass. The root backslash, which the ordinary check adds by itself,
  // is an error here.
  const Case cases[] = {
      {"D:", 0},
      {"d:", 0},
      {"D:\\", kMessageDriveOnly},
      {"", kMessageNoDriveLetter},
      {"D", kMessageNoDriveLetter},
      {"DX", kMessageNoDriveLetter},
      {"Q:", kMessageNoSuchDrive},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckDriveOnlyPath(c.text), c.message) << c.text;
}

TEST_F(DirectoryChecksTest, ValidationTrimsAndShowsTheCheckMessageWithTheLabel) {
  struct Case {
    const char* text;
    bool driveOnly;
    const char* trimmed;
    std::uint16_t message;  // 0: accepted, no box
  };
  // Trimming takes blanks and tabs at both ends but not the blank inside "C:\MY DIR", and it is
  // kept even when the directory is refused. " C: " becomes "C:\", whereas the drive-only " D: "
  // stays "D:".
  const Case cases[] = {
      {"  c:\\prod\t ", false, "c:\\prod", 0},
      {" C: ", false, "C:\\", 0},
      {" D: ", true, "D:", 0},
      {"C:\\MY DIR ", false, "C:\\MY DIR", kMessageInvalidDirectory},
      {"", false, "", kMessageNoDriveLetter},
      {"Q:\\X", false, "Q:\\X", kMessageNoSuchDrive},
      {"C:\\A*", false, "C:\\A*", kMessageWildcards},
      {"D:\\", true, "D:\\", kMessageDriveOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes_.clear();
    std::string text = c.text;
    EXPECT_EQ(ValidateDirectory(42, text, c.driveOnly, "Work directory"), c.message == 0 ? 1 : 0);
    EXPECT_EQ(text, c.trimmed);
    if (c.message == 0) {
      EXPECT_TRUE(boxes_.empty());
      continue;
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].windowId, c.message);
    EXPECT_EQ(boxes_[0].owner, 42u);
    // The movable bit is masked out, so the comparison covers just the buttons and the icon.
    EXPECT_EQ(boxes_[0].style & ~win::box::kMovable, window::STYLE_HELP_ERROR_CANCEL);
  }
}

TEST_F(DirectoryChecksTest, DriveLetterGoesToEveryDirectoryThatIsSet) {
  SetDirectory(0, "C:\\PROD");
  SetDirectory(2, "D:\\AUX");
  SetDirectory(19, "C:\\LAST");
  // E is not a drive of the machine: the letter is replaced without a check that the drive exists.
  // Empty directories stay empty, so no "E:" appears in WORK.
  SetDirectoryDrive(block_, 'E');
  EXPECT_EQ(Directory(0), "E:\\PROD");
  EXPECT_EQ(Directory(1), "");
  EXPECT_EQ(Directory(2), "E:\\AUX");
  EXPECT_EQ(Directory(19), "E:\\LAST");
  EXPECT_EQ(block_.record().text(PackageContextLayout::kAuxLabel1), "");
}

TEST_F(DirectoryChecksTest, NeedsPerDriveAddUpBeyondThirtyTwoBits) {
  using SL = ComponentSizesLayout;
  auto setDirectorySum = [&](std::size_t record, std::size_t n, std::int32_t bytes) {
    // Record 0 holds the files outside components and record i + 1 those of component i.
    block_.componentSizes(record).setI32(SL::kDirectorySums + 4 * n, bytes);
  };
  auto setDriveSum = [&](std::size_t record, char drive, std::int32_t bytes) {
    block_.componentSizes(record).setI32(SL::kDriveSums + 4 * static_cast<std::size_t>(drive - 'A'),
                                         bytes);
  };
  SetDirectory(0, "c:\\prod");  // FILE; WORK stays empty
  SetDirectory(2, "D:\\AUX1");
  // Files outside components.
  setDirectorySum(0, 0, 100);
  setDirectorySum(0, 1, 50);  // the WORK directory is empty: counted nowhere
  setDirectorySum(0, 2, 10);
  setDriveSum(0, 'E', 7);
  // Component 0 and 1 are selected, component 2 is not.
  std::vector<std::byte> componentBytes(ComponentBlockLayout::kSize);
  const ComponentBlock components(componentBytes);
  components.component(0).setSelected(1);
  components.component(1).setSelected(1);
  setDirectorySum(1, 0, 2'000'000'000);
  setDirectorySum(1, 2, 5);
  setDriveSum(1, 'Z', 3);  // no directory of the product lies on Z
  setDirectorySum(2, 0, 2'000'000'000);
  setDirectorySum(3, 0, 999);

  DriveNeeds needs{};
  SumComponentSizes(needs, block_, components, 3);
  DriveNeeds expected{};
  // 100 + 2,000,000,000 + 2,000,000,000, more than a signed 32-bit number holds. D gets 10 + 5.
  // The 999 bytes of component 2 are missing because it is not selected.
  expected['C' - 'A'] = 4'000'000'100;
  expected['D' - 'A'] = 15;
  expected['E' - 'A'] = 7;
  expected['Z' - 'A'] = 3;
  EXPECT_EQ(needs, expected);

  // Characters outside A to Z must be ignored, as the letter gives the array index; '[' is the one
  // right after 'Z'.
  for (char notADrive : {'\0', '1', 'a', '['})
    AddDriveNeed(needs, notADrive, 1);
  EXPECT_EQ(needs, expected);
}

// The directory keeps its final backslash; a name without one, or another kind of source, gives an
// empty text.
TEST_F(DirectoryChecksTest, CatalogDirectoryOnlyForDriveCatalogs) {
  EXPECT_EQ(CatalogDirectoryOf(foundation::SourceType::Drive, "A:\\CATS\\PROD.ICF"), "A:\\CATS\\");
  EXPECT_EQ(CatalogDirectoryOf(foundation::SourceType::Drive, "PROD.ICF"), "");
  EXPECT_EQ(CatalogDirectoryOf(foundation::SourceType::Kro, "A:\\CATS\\PROD.ICF"), "");
}

TEST_F(DirectoryChecksTest, MissingHookLibraryIsNoErrorAndShowsNothing) {
  // The hook calls take no block as an argument, so the program's block is set to the test's.
  Program().block = block_;
  ASSERT_TRUE(block_.setHookLibraryPath("C:\\VKOI\\VKOIHOOK.DLL"));
  SetDirectory(0, "C:\\PROD");
  EXPECT_EQ(CallHookEntry1(true), 144);
  EXPECT_EQ(CallHookEntry1(false), 144);
  EXPECT_EQ(CallHookEntry2(), 144);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Directory(0), "C:\\PROD");
}

TEST_F(DirectoryChecksTest, HookSeesCopiesAndWhatItWritesComesBackBounded) {
  ASSERT_TRUE(block_.setHookLibraryPath("C:\\VKOI\\VKOIHOOK.DLL"));
  SetDirectory(0, "C:\\PROD");
  SetDirectory(19, "D:\\LAST");
  ASSERT_TRUE(block_.record().setText(PackageContextLayout::kAuxLabel1, "Label"));
  std::vector<std::byte> bytes = HookScratchBlock(block_);
  const InstBlock scratch(bytes);
  EXPECT_EQ(scratch.hookLibraryPath(), "C:\\VKOI\\VKOIHOOK.DLL");
  EXPECT_EQ(scratch.record().text(TargetDirectoryField(0)), "C:\\PROD");
  EXPECT_EQ(scratch.record().text(TargetDirectoryField(19)), "D:\\LAST");

  // The entry fills WORK to the brim, without terminator, and clears AUX18.
  const foundation::TextField work = TargetDirectoryField(1);
  // Uses the full width, leaving no terminator to stop a reader at the end of the field.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(work.offset), work.width, std::byte{'W'});
  ASSERT_TRUE(scratch.record().setText(TargetDirectoryField(19), ""));
  CopyBackDirectories(scratch, block_);
  EXPECT_EQ(Directory(0), "C:\\PROD");
  // The copy is cut to the text limit, so AUX1 behind it stays empty.
  EXPECT_EQ(Directory(1), std::string(kDirectoryTextLimit, 'W'));
  EXPECT_EQ(Directory(2), "");
  EXPECT_EQ(Directory(19), "");
  // Only directories are copied back; the label in the block is left as it was.
  EXPECT_EQ(block_.record().text(PackageContextLayout::kAuxLabel1), "Label");
}

}  // namespace
}  // namespace installer::window_program
