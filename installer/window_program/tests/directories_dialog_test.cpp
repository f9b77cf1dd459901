// The directories dialogs: the rows of the target directories with their DRIVEONLY rules, the
// scrolling by scroll bar and keys, the store of a field into the block, the check of every
// directory on "Install...", the sample hook's word, the question about too little free space,
// and the system menu's close.
#include <array>

#include "install_dialogs_fixture.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/win/user_actions.h"
#include "shared/message_ids.h"
#include "window_program/component_lists.h"
#include "window_program/directory_checks.h"

namespace installer::window_program::testing {
namespace {

// Drives the target directory dialogs through window messages, key presses and button commands,
// and compares what the controls show, what the block holds and which message boxes came up. A
// test fills the block with directories, sizes or a hook library path, then opens the dialog,
// which turns the directories that are set into rows shown three at a time. The block is the
// shared state: scrolling stores the edited fields there and reads the next rows from it. Pressing
// DID_OK calls the hook first and then runs the directory and free space checks, whose boxes are
// recorded and answered from the test's list.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

using window::DID_CANCEL;
using window::DID_OK;
using window::directories_dialog::ID_BYTES_NEEDED;
using window::directories_dialog::ID_DESELECT_ALL;
using window::directories_dialog::ID_DISK_SPACE;
using window::directories_dialog::ID_EXPLANATION;
using window::directories_dialog::ID_FIRST_FIELD;
using window::directories_dialog::ID_SCROLL_BAR;
using window::directories_dialog::ID_SECOND_FIELD;
using window::directories_dialog::ID_SELECT_ALL;
using window::directories_dialog::ID_THIRD_FIELD;
using window::directories_dialog::ID_THIRD_FRAME;

// Same order as kLabels, from top to bottom: index i of both arrays is the same visible row.
constexpr std::array kFields = {ID_FIRST_FIELD, ID_SECOND_FIELD, ID_THIRD_FIELD};
constexpr std::array kLabels = {window::directories_dialog::ID_FIRST_LABEL,
                                window::directories_dialog::ID_SECOND_LABEL,
                                window::directories_dialog::ID_THIRD_LABEL};

// Helpers that write the block and read the dialog back. The tests call SetDirectory before
// OpenDirectories, so that the dialog finds its rows in the block when it opens.
class DirectoriesTest : public InstallDialogTest {
 protected:
  // Directory n: 0 FILE, 1 WORK, 2 to 19 AUX1 to AUX18, with a label of its name.
  void SetDirectory(std::size_t n, std::string_view directory) {
    const foundation::FixedRecord r = block().record();
    std::ignore = r.setText(TargetDirectoryField(n), directory);
    // The AUX directories start at n = 2, so the label array index is n - 2 while the number in
    // the name is n - 1: n = 11 uses element 9 and is called AUX10.
    const foundation::TextField label = n == 0   ? L::kFileLabel
                                        : n == 1 ? L::kWorkLabel
                                                 : foundation::TextArrayField(L::kAuxLabel1, n - 2);
    std::ignore = r.setText(label, n == 0   ? "FILE"
                                   : n == 1 ? "WORK"
                                            : "AUX" + std::to_string(n - 1));
  }

  win::WindowHandle OpenDirectories() {
    // Mode and dialog number go into the block before Open, because SetupDirs can look at them as
    // soon as the dialog is being set up.
    block().record().setI32(L::kUserActionMode,
                            language::ActionModeValue(language::ActionMode::Install));
    block().record().setI32(28, DLG_DIRECTORIES);
    return Open(DLG_DIRECTORIES, SetupDirs);
  }

  // Reads the controls and not the block, so a comparison covers what the user sees after a
  // scroll, including the backslash added to a bare drive.
  static std::array<std::string, 3> Paths(win::WindowHandle dialog) {
    return {win::TextOf(Control(dialog, kFields[0])), win::TextOf(Control(dialog, kFields[1])),
            win::TextOf(Control(dialog, kFields[2]))};
  }
  static std::array<std::string, 3> Labels(win::WindowHandle dialog) {
    return {win::TextOf(Control(dialog, kLabels[0])), win::TextOf(Control(dialog, kLabels[1])),
            win::TextOf(Control(dialog, kLabels[2]))};
  }
  // Sends the message a scroll bar would send, without moving the bar itself. The position shares
  // one parameter with the command and matters for SliderTrack; the line and page commands leave
  // it at 0.
  static void ScrollBar(win::WindowHandle dialog, win::ScrollCommand command, int position = 0) {
    std::ignore = win::SendToWindow(
        dialog, win::msg::kVerticalScroll, ID_SCROLL_BAR,
        win::MakeParam(static_cast<std::uint16_t>(position), static_cast<std::uint16_t>(command)));
  }

  // Works off the queued messages first, since a focus change may still be waiting in the queue
  // when the key or command returns.
  static win::WindowHandle Focused() {
    win::ProcessPendingMessages();
    return win::FocusedWindow();
  }

  // FILE, WORK, AUX1, AUX2, AUX3.
  void FiveRows() {
    // Five rows in three fields leave 5 - 3 = 2 as the highest top row, the bound that the
    // scrolling tests run into.
    SetDirectory(0, "C:\\FILE");
    SetDirectory(1, "C:\\WORK");
    SetDirectory(2, "C:\\A1");
    SetDirectory(3, "C:\\A2");
    SetDirectory(4, "C:\\A3");
  }
};

// Three directories with gaps between them (0, 2 and 11) fill three adjacent rows, as empty
// directories get none. A directory named in the list shows the bare "D:", the others get the root
// backslash. Names are compared as whole words, so "AUX10" alone leaves AUX1 as "D:\".
TEST_F(DirectoriesTest, RowsFollowTheDriveOnlyList) {
  struct Case {
    std::string driveOnly;
    std::array<std::string, 3> shown;
  };
  const Case cases[] = {
      {"", {"D:\\", "D:\\", "D:\\"}},
      {"FILE AUX1", {"D:", "D:", "D:\\"}},  // AUX1 is not found in AUX10
      {"AUX10", {"D:\\", "D:\\", "D:"}},
      {"AUX10 AUX1", {"D:\\", "D:", "D:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driveOnly);
    // Set again in each round, so that a case starts from the bare drive whatever the dialog of
    // the previous case left in the block.
    SetDirectory(0, "D:");
    SetDirectory(2, "D:");
    SetDirectory(11, "D:");
    std::ignore = block().record().setText(L::kDriveOnly, c.driveOnly);
    const win::WindowHandle dialog = OpenDirectories();
    EXPECT_EQ(Paths(dialog), c.shown);
    EXPECT_EQ(Labels(dialog), (std::array<std::string, 3>{"FILE", "AUX1", "AUX10"}));
  }
}

// One directory needs one row: the fields and the frame of the unused rows are hidden, not just
// emptied. No sizes are given here, hence "Unknown" for the bytes.
TEST_F(DirectoriesTest, RowsBeyondTheDirectoriesAreHidden) {
  SetDirectory(0, "C:\\FILE");
  const win::WindowHandle dialog = OpenDirectories();
  EXPECT_TRUE(win::IsVisible(Control(dialog, ID_FIRST_FIELD)));
  EXPECT_FALSE(win::IsVisible(Control(dialog, ID_SECOND_FIELD)));
  EXPECT_FALSE(win::IsVisible(Control(dialog, ID_THIRD_FIELD)));
  EXPECT_FALSE(win::IsVisible(Control(dialog, ID_THIRD_FRAME)));
  EXPECT_EQ(win::TextOf(Control(dialog, ID_BYTES_NEEDED)), "Unknown");
}

// The top row goes 0, 2, 2, 1, 0, 1 in the course of the test. A page down from row 0 ends at 2,
// where AUX3 is in the last field, and a further line down changes nothing. The slider's position
// is itself the new top row: 1 shows WORK, AUX1 and AUX2.
TEST_F(DirectoriesTest, ScrollBarMovesTheTopRowWithinTheRows) {
  FiveRows();
  const win::WindowHandle dialog = OpenDirectories();
  EXPECT_EQ(Paths(dialog)[0], "C:\\FILE");
  ScrollBar(dialog, win::ScrollCommand::PageDown);
  EXPECT_EQ(Paths(dialog), (std::array<std::string, 3>{"C:\\A1", "C:\\A2", "C:\\A3"}));
  EXPECT_EQ(win::ScrollPositionOf(Control(dialog, ID_SCROLL_BAR)), 2);
  ScrollBar(dialog, win::ScrollCommand::LineDown);
  EXPECT_EQ(Paths(dialog)[0], "C:\\A1") << "the last row stays at the bottom";
  ScrollBar(dialog, win::ScrollCommand::LineUp);
  EXPECT_EQ(Paths(dialog)[0], "C:\\WORK");
  ScrollBar(dialog, win::ScrollCommand::PageUp);
  EXPECT_EQ(Paths(dialog)[0], "C:\\FILE");
  ScrollBar(dialog, win::ScrollCommand::SliderTrack, 1);
  EXPECT_EQ(Labels(dialog), (std::array<std::string, 3>{"WORK", "AUX1", "AUX2"}));
}

// The key presses build on each other in one dialog, so each expectation depends on the top row
// and focus left by the step before it. A key scrolls only when the focus cannot move further that
// way within the three fields, except for page down from the middle.
TEST_F(DirectoriesTest, KeysScrollAndMoveTheFocus) {
  FiveRows();
  const win::WindowHandle dialog = OpenDirectories();
  // Down in the last field scrolls by one row and keeps the focus there.
  ASSERT_EQ(win::PressKey(Control(dialog, ID_THIRD_FIELD), win::VirtualKey::Down),
            platform::Error::None);
  EXPECT_EQ(Paths(dialog)[0], "C:\\WORK");
  EXPECT_EQ(Focused(), Control(dialog, ID_THIRD_FIELD));
  // Up in the first field scrolls back.
  ASSERT_EQ(win::PressKey(Control(dialog, ID_FIRST_FIELD), win::VirtualKey::Up),
            platform::Error::None);
  EXPECT_EQ(Paths(dialog)[0], "C:\\FILE");
  EXPECT_EQ(Focused(), Control(dialog, ID_FIRST_FIELD));
  // Down in the first field only moves the focus.
  ASSERT_EQ(win::PressKey(Control(dialog, ID_FIRST_FIELD), win::VirtualKey::Down),
            platform::Error::None);
  EXPECT_EQ(Paths(dialog)[0], "C:\\FILE");
  EXPECT_EQ(Focused(), Control(dialog, ID_SECOND_FIELD));
  // Page down from the middle field makes its row the top row.
  ASSERT_EQ(win::PressKey(Control(dialog, ID_SECOND_FIELD), win::VirtualKey::PageDown),
            platform::Error::None);
  // The middle field held row 0 + 1 = WORK, which becomes the top row; the focus goes to the last
  // field, now row 3, AUX2.
  EXPECT_EQ(Paths(dialog)[0], "C:\\WORK");
  EXPECT_EQ(Focused(), Control(dialog, ID_THIRD_FIELD));
  // Page up from the last field only moves the focus to the first.
  ASSERT_EQ(win::PressKey(Control(dialog, ID_THIRD_FIELD), win::VirtualKey::PageUp),
            platform::Error::None);
  EXPECT_EQ(Paths(dialog)[0], "C:\\WORK");
  EXPECT_EQ(Focused(), Control(dialog, ID_FIRST_FIELD));
}

// Stores happen on scrolling too, not only on DID_OK; otherwise an edit would be lost as soon as
// its row moved to another field.
TEST_F(DirectoriesTest, ScrollingStoresTheFieldsIntoTheBlockCutToTheDirectory) {
  FiveRows();
  // A product with components left is not limited to 128 characters by its fields.
  platform::IniProfile ini;
  ASSERT_EQ(ini.open("C:\\TRV\\SYSTEM\\VKOIS.INI"), platform::Error::None);
  // The value is four zero characters, so it is built with a count; a plain literal would end at
  // its first zero and come out empty.
  ASSERT_EQ(ini.write("VKOINST_Product_77_0000", "ComponentsLeft", std::string(4, '\0')),
            platform::Error::None);
  ASSERT_EQ(ini.close(), platform::Error::None);
  const win::WindowHandle dialog = OpenDirectories();
  // 203 characters, more than a directory in the block takes, so the store itself has to cut the
  // text.
  const std::string longPath = "C:\\" + std::string(200, 'X');
  ASSERT_EQ(win::SetTextOf(Control(dialog, ID_FIRST_FIELD), longPath), platform::Error::None);
  ASSERT_EQ(win::SetTextOf(Control(dialog, ID_SECOND_FIELD), "C:\\OTHER"), platform::Error::None);
  ScrollBar(dialog, win::ScrollCommand::LineDown);

  const foundation::FixedRecord r = block().record();
  EXPECT_EQ(r.text(TargetDirectoryField(0)), longPath.substr(0, kDirectoryTextLimit));
  EXPECT_EQ(r.text(TargetDirectoryField(1)), "C:\\OTHER");
  // AUX1 was in the third field and not edited. It would show damage if the long path were written
  // past the end of its own field.
  EXPECT_EQ(r.text(TargetDirectoryField(2)), "C:\\A1") << "the next directory is untouched";
  // After one line down the top field shows WORK, and it shows the edited text: the fields were
  // stored before the rows were read again.
  EXPECT_EQ(Paths(dialog)[0], "C:\\OTHER");
}

// The counterpart of the test above: with no ComponentsLeft entry the field itself stops the
// input. The text is typed, not set, because the limit concerns what is entered, and the field is
// emptied first so that the whole limit is available.
TEST_F(DirectoriesTest, FieldsAreLimitedWithoutComponentsLeft) {
  FiveRows();
  const win::WindowHandle dialog = OpenDirectories();
  std::ignore = win::SetTextOf(Control(dialog, ID_FIRST_FIELD), "");
  ASSERT_EQ(win::TypeText(Control(dialog, ID_FIRST_FIELD), std::string(200, 'Y')),
            platform::Error::None);
  EXPECT_EQ(win::TextOf(Control(dialog, ID_FIRST_FIELD)).size(), kDirectoryTextLimit);
}

// AUX2 is row 3, but the top row cannot pass 2. The dialog therefore scrolls to AUX1, and the bad
// directory lands in the second field, which gets the focus. The message names the directory by
// its label.
TEST_F(DirectoriesTest, InstallStopsAtTheFirstInvalidDirectoryWithItsRowOnTop) {
  // No hook library: its entries answer 144 and the install goes on to the checks.
  FiveRows();
  SetDirectory(3, "C:\\A*2");
  const win::WindowHandle dialog = OpenDirectories();
  Command(dialog, DID_OK);
  ASSERT_EQ(Shown(), std::vector<std::uint16_t>{kMessageWildcards});
  EXPECT_NE(boxes_[0].text.find("AUX2"), std::string::npos) << boxes_[0].text;
  EXPECT_EQ(Paths(dialog), (std::array<std::string, 3>{"C:\\A1", "C:\\A*2", "C:\\A3"}));
  EXPECT_EQ(Focused(), Control(dialog, ID_SECOND_FIELD));
}

TEST_F(DirectoriesTest, DriveOnlyDirectoryTakesNothingButADrive) {
  SetDirectory(0, "D:\\DIR");
  std::ignore = block().record().setText(L::kDriveOnly, "FILE");
  const win::WindowHandle dialog = OpenDirectories();
  Command(dialog, DID_OK);
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{kMessageDriveOnly});
}

// The value is given in lower case here and still disables the fields.
TEST_F(DirectoriesTest, DisableValueDisablesTheFieldsOfAProductWithoutComponentsLeft) {
  FiveRows();
  std::ignore = foundation::SetVariable("VKOIDISABLE", "true");
  const win::WindowHandle dialog = OpenDirectories();
  for (const std::uint16_t field : kFields)
    EXPECT_FALSE(win::IsEnabled(Control(dialog, field)));
  // Reached even when a field is found enabled, since EXPECT does not leave the test; an ASSERT in
  // the loop could skip the clearing.
  std::ignore = foundation::ClearVariable("VKOIDISABLE");
}

// Closing by the system menu's message cancels the dialog and also rewrites the variable, so a
// TRUE set beforehand does not outlive the dialog.
TEST_F(DirectoriesTest, ClosingLeavesTheDisableValueFalse) {
  SetDirectory(0, "C:\\FILE");
  std::ignore = foundation::SetVariable("VKOIDISABLE", "TRUE");
  const win::WindowHandle dialog = OpenDirectories();
  std::ignore = win::SendToWindow(dialog, win::msg::kClose, 0, 0);
  EXPECT_EQ(Variable("VKOIDISABLE"), "FALSE");
  EXPECT_FALSE(win::IsVisible(dialog)) << "cancelled";
}

TEST_F(DirectoriesTest, OwnerVariableNamesTheDialog) {
  SetDirectory(0, "C:\\FILE");
  const win::WindowHandle dialog = OpenDirectories();
  // The window handle is passed on as decimal text.
  EXPECT_EQ(Variable("VKOIOWNER"), std::to_string(dialog));
}

// Adds a component list to the directories. Components go into the program's global component
// records, while their number goes into the block, so AddComponent has to keep both in step.
class ComponentsTest : public DirectoriesTest {
 protected:
  void AddComponent(std::string_view name, std::int32_t size, bool displayed = true) {
    using CL = shared::ComponentRecordLayout;
    // The counter is the index of the record being filled and, once incremented, the number of
    // components stored below: the first call fills record 0 and stores 1.
    const shared::ComponentRecord r = Program().components.component(count_++);
    std::ignore = r.record().setText(CL::kName, name);
    std::ignore = r.record().setText(CL::kId, name);
    r.record().setU8(CL::kDisplay, displayed ? 1 : 0);
    r.record().setI32(CL::kSizeBytes, size);
    block().record().setI32(L::kComponentCount, static_cast<std::int32_t>(count_));
  }
  win::WindowHandle OpenComponents() {
    block().record().setI32(L::kUserActionMode,
                            language::ActionModeValue(language::ActionMode::Install));
    block().record().setI32(28, DLG_DIRECTORIES_COMPONENTS);
    return Open(DLG_DIRECTORIES_COMPONENTS, SetupDirs);
  }
  // Starts at 0 for each test because googletest builds a new fixture object per test, so records
  // are filled from the first one again.
  std::size_t count_ = 0;
};

// Follows the buttons through no selection, a part of the list, all of it and none again. With
// nothing selected neither DID_OK nor the disk space button is enabled, and the emphasis is on
// DID_CANCEL.
TEST_F(ComponentsTest, SelectionEnablesTheButtonsAndCountsTheBytes) {
  SetDirectory(0, "C:\\FILE");
  AddComponent("Base", 3000);
  AddComponent("Extra", 1500);
  const win::WindowHandle dialog = OpenComponents();
  const win::WindowHandle list = Control(dialog, window::directories_dialog::ID_COMPONENT_LIST);
  ASSERT_EQ(win::ListItemCount(list), 2);
  EXPECT_EQ(win::NextSelectedItem(list), win::kNoItem);
  EXPECT_FALSE(win::IsEnabled(Control(dialog, DID_OK)));
  EXPECT_FALSE(win::IsEnabled(Control(dialog, ID_DISK_SPACE)));
  EXPECT_TRUE(win::HasDefaultEmphasis(Control(dialog, DID_CANCEL)));
  EXPECT_EQ(win::TextOf(Control(dialog, ID_BYTES_NEEDED)), "Unknown");

  // Only "Extra" is selected, so both selection buttons have something left to do and the bytes
  // are its 1500 alone.
  ASSERT_EQ(win::ChooseListItem(list, 1), platform::Error::None);
  EXPECT_TRUE(win::IsEnabled(Control(dialog, DID_OK)));
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_DISK_SPACE)));
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_DESELECT_ALL)));
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_SELECT_ALL)));
  EXPECT_EQ(win::TextOf(Control(dialog, ID_BYTES_NEEDED)), "1,500");

  // All selected gives 3000 + 1500 = 4,500, and the button that selects all has no more work.
  Command(dialog, ID_SELECT_ALL);
  EXPECT_FALSE(win::IsEnabled(Control(dialog, ID_SELECT_ALL)));
  EXPECT_EQ(win::TextOf(Control(dialog, ID_BYTES_NEEDED)), "4,500");

  Command(dialog, ID_DESELECT_ALL);
  EXPECT_EQ(win::NextSelectedItem(list), win::kNoItem);
  EXPECT_FALSE(win::IsEnabled(Control(dialog, ID_DESELECT_ALL)));
  EXPECT_FALSE(win::IsEnabled(Control(dialog, DID_OK)));
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_SELECT_ALL)));
  // An empty selection reads "Unknown" and not 0.
  EXPECT_EQ(win::TextOf(Control(dialog, ID_BYTES_NEEDED)), "Unknown");
}

TEST_F(ComponentsTest, ExplanationComesFromThePackageOrTheDialog) {
  SetDirectory(0, "C:\\FILE");
  AddComponent("Base", 1);
  const win::WindowHandle chosen = OpenComponents();
  EXPECT_EQ(win::TextOf(Control(chosen, ID_EXPLANATION)).substr(0, 27),
            "Enter the directories where");
  std::ignore = block().record().setText(L::kPathDescription, "Where it goes");
  // A second dialog is opened because the description was set after the first one had already
  // taken its text.
  const win::WindowHandle described = OpenComponents();
  EXPECT_EQ(win::TextOf(Control(described, ID_EXPLANATION)), "Where it goes");
}

TEST_F(DirectoriesTest, WithoutAHookEntryTheInstallGoesOnToTheChecks) {
  // 144: no library at the path; 145: a library without the entries.
  platform::testing::InstallBuiltFile(machine_, "DMIAPI.DLL", "C:\\VKOI\\DMIAPI.DLL");
  for (const char* library : {"", "C:\\VKOI\\NOHOOK.DLL", "C:\\VKOI\\DMIAPI.DLL"}) {
    SCOPED_TRACE(library);
    boxes_.clear();
    // The wildcard is there to make the checks visible: its message can only come up if the hook's
    // answer let the install go on.
    SetDirectory(0, "C:\\A*B");
    std::ignore = block().setHookLibraryPath(library);
    const win::WindowHandle dialog = OpenDirectories();
    Command(dialog, DID_OK);
    EXPECT_EQ(Shown(), std::vector<std::uint16_t>{kMessageWildcards});
  }
}

// Too little free space is asked about (185) drive by drive: Yes goes on to the next drive, No
// stays in the dialog. The machine makes its drives report the free space of each case.
TEST_F(ComponentsTest, TooLittleFreeSpaceIsAskedAboutDriveByDrive) {
  SetDirectory(0, "C:\\PROD");
  SetDirectory(1, "D:\\WORK");
  AddComponent("Base", 8000);
  block().setSpaceComplete(1);
  // Record 1 belongs to component 0, as record 0 holds the files outside components. Its directory
  // sums are 4 bytes apart, FILE first.
  const foundation::FixedRecord sizes = block().componentSizes(1);
  sizes.setI32(shared::ComponentSizesLayout::kDirectorySums, 5000);      // FILE
  sizes.setI32(shared::ComponentSizesLayout::kDirectorySums + 4, 3000);  // WORK
  struct Case {
    std::uint64_t freeC;
    std::uint64_t freeD;
    std::vector<win::BoxAnswer> answers;
    std::vector<std::string> drivesAsked;
  };
  // C needs 5000 bytes and D 3000. In the last case C has exactly 5000, which is enough, and D is
  // one byte short with 2999, so only D is asked about. Each list of answers ends with No, which
  // is why the dialog is still open after every case.
  const Case cases[] = {
      {1000, 1000, {win::BoxAnswer::Yes, win::BoxAnswer::No}, {"C", "D"}},
      {1000, 1000, {win::BoxAnswer::No}, {"C"}},
      {5000, 2999, {win::BoxAnswer::No}, {"D"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(platform::SetDriveFreeSpace('C', c.freeC), platform::Error::None);
    ASSERT_EQ(platform::SetDriveFreeSpace('D', c.freeD), platform::Error::None);
    boxes_.clear();
    answers_ = c.answers;
    Program().components.component(0).setSelected(0);  // offered again
    const win::WindowHandle dialog = OpenComponents();
    ASSERT_EQ(
        win::ChooseListItem(Control(dialog, window::directories_dialog::ID_COMPONENT_LIST), 0),
        platform::Error::None);
    Command(dialog, DID_OK);
    std::vector<std::string> asked;
    for (const Box& box : boxes_) {
      EXPECT_EQ(box.number, shared::kMessageNotEnoughSpace);
      // The letter follows the six characters of "drive "; a text without them yields "?", which
      // matches no expected drive.
      const std::size_t at = box.text.find("drive ");
      asked.push_back(at == std::string::npos ? "?" : box.text.substr(at + 6, 1));
    }
    EXPECT_EQ(asked, c.drivesAsked) << c.freeC << " " << c.freeD;
    EXPECT_TRUE(win::IsVisible(dialog)) << "No stays in the dialog";
  }
}

// Without the complete space table only the FILE directory's drive is asked about.
TEST_F(DirectoriesTest, TooLittleFreeSpaceForTheProductIsAskedAboutOnce) {
  SetDirectory(0, "D:\\PROD");
  // 4096 bytes against 4095 free: one byte short is enough for the question.
  block().catalogEntry(0).record().setI32(shared::CatalogEntryLayout::kProductSize, 4096);
  ASSERT_EQ(platform::SetDriveFreeSpace('D', 4095), platform::Error::None);
  answers_ = {win::BoxAnswer::No};
  const win::WindowHandle dialog = OpenDirectories();
  Command(dialog, DID_OK);
  ASSERT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageNotEnoughSpace});
  EXPECT_NE(boxes_[0].text.find("drive D"), std::string::npos) << boxes_[0].text;
  EXPECT_TRUE(win::IsVisible(dialog));
}

// The sample hook library fills an empty WORK directory from FILE and keeps the dialog open while
// FILE lies in the system's own directory; a FILE directory elsewhere goes on to the checks.
TEST_F(DirectoriesTest, TheSampleHookChangesADirectoryAndKeepsTheDialogOpen) {
  platform::testing::InstallBuiltFile(machine_, "VKOIHOOK.DLL", "C:\\VKOI\\VKOIHOOK.DLL");
  std::ignore = block().setHookLibraryPath("C:\\VKOI\\VKOIHOOK.DLL");
  SetDirectory(0, "C:\\TRV\\PROD");
  // Left empty for the hook to fill; the path expected below is there before any button is
  // pressed, so the hook has already run while the dialog opened.
  SetDirectory(1, "");
  SetDirectory(2, "C:\\A*B");  // a check that fails once the hook lets the install go on
  const win::WindowHandle dialog = OpenDirectories();
  EXPECT_EQ(Paths(dialog)[1], "C:\\TRV\\PROD\\WORK");
  Command(dialog, DID_OK);
  EXPECT_TRUE(Shown().empty()) << "the hook kept the dialog open before any check";
  EXPECT_TRUE(win::IsVisible(dialog));

  // The new text is only in the field, so the dialog has to store it before calling the hook; with
  // the old directory the hook would keep the dialog open again.
  ASSERT_EQ(win::SetTextOf(Control(dialog, kFields[0]), "C:\\PROD"), platform::Error::None);
  Command(dialog, DID_OK);
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{kMessageWildcards});
  // The box alone would also come up without a hook library, so the hook's own log has to show
  // that its entry ran.
  EXPECT_NE(machine_.readFile("C:\\TRV\\HOOK.LOG").find("VKOIHOOK2 1\r\n"), std::string::npos);
}

}  // namespace
}  // namespace installer::window_program::testing
