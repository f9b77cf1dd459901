// The disk space dialog: a line per local or remote drive with its free bytes, the bytes needed,
// the drive chosen by the selection and by Cancel, the dialog without OK, and the thousands
// separators.
#include "install_dialogs_fixture.h"
#include "platform/filesystem.h"
#include "platform/win/user_actions.h"

namespace installer::window_program::testing {
namespace {

// Opens the disk space dialog on a request that the test itself holds, then selects lines or sends
// commands and reads the outcome back from the request and the controls. Dialog and test share
// that one object: the dialog takes the bytes needed and the preselected drive from it and writes
// the chosen drive into it. The letters are therefore set before the dialog opens, while the
// needed bytes can still change between selections. The number formatting is tested apart, without
// a window. The environment is registered during static initialization, so the window system
// exists before the first test's SetUp.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

using window::DID_CANCEL;
using window::DID_OK;
using window::disk_space_dialog::ID_BYTES_NEEDED;
using window::disk_space_dialog::ID_DRIVE_LIST;

class DiskSpaceTest : public InstallDialogTest {
 protected:
  // Passes the address of the member, not a copy. The base fixture destroys its dialogs in
  // TearDown, when this member still exists, so the pointer stays valid for as long as the dialog
  // does.
  win::WindowHandle OpenRequest() {
    return Open(DLG_DISK_SPACE, SpaceNeeded, reinterpret_cast<win::Param>(&request_));
  }
  // An item whose text cannot be read becomes an empty line, so the number of lines still equals
  // the number of items.
  std::vector<std::string> Lines(win::WindowHandle dialog) {
    const win::WindowHandle list = Control(dialog, ID_DRIVE_LIST);
    std::vector<std::string> lines;
    for (int i = 0; i < win::ListItemCount(list); ++i)
      lines.push_back(win::ListItemText(list, i).value_or(""));
    return lines;
  }

  DiskSpaceRequest request_;
};

TEST_F(DiskSpaceTest, ListsTheFixedDrivesWithTheirFreeBytes) {
  request_.bytesNeeded = 5'000'000'000;  // more than 32 bits hold
  request_.preselectedDrive = 'D';
  const win::WindowHandle dialog = OpenRequest();
  const std::vector<std::string> lines = Lines(dialog);
  // The loop below expects C: at index 0 and D: at index 1, so a different count ends the test
  // here.
  ASSERT_EQ(lines.size(), 2u) << "A is not ready";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(lines[i].substr(0, 3), i == 0 ? " C:" : " D:");
    // Every line has the same width: 3 characters of blank, letter and colon, and 18 left for the
    // padded number, whose last digit ends the line.
    EXPECT_EQ(lines[i].size(), 21u);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(lines[i].back())));
  }
  EXPECT_EQ(win::TextOf(Control(dialog, ID_BYTES_NEEDED)), "5,000,000,000");
  // Nothing has been selected by the test yet; opening the dialog alone fills in the chosen drive.
  EXPECT_EQ(request_.chosenDrive, 'D') << "the preselected line is selected at the start";
}

TEST_F(DiskSpaceTest, SelectionChoosesAndCancelAnswersThePreselectedDrive) {
  request_.preselectedDrive = 'X';  // no such line: the first is selected
  const win::WindowHandle dialog = OpenRequest();
  // This test leaves bytesNeeded at its default, which is shown as a word instead of a number.
  EXPECT_EQ(win::TextOf(Control(dialog, ID_BYTES_NEEDED)), "Unknown");
  EXPECT_EQ(request_.chosenDrive, 'C');
  ASSERT_EQ(win::ChooseListItem(Control(dialog, ID_DRIVE_LIST), 1), platform::Error::None);
  EXPECT_EQ(request_.chosenDrive, 'D');
  Command(dialog, DID_CANCEL);
  // Cancel hands back the preselected letter as it was given, even though no line of the list
  // carries it.
  EXPECT_EQ(request_.chosenDrive, 'X');
}

TEST_F(DiskSpaceTest, OkKeepsTheSelectedDrive) {
  request_.preselectedDrive = 'C';
  const win::WindowHandle dialog = OpenRequest();
  ASSERT_EQ(win::ChooseListItem(Control(dialog, ID_DRIVE_LIST), 1), platform::Error::None);
  Command(dialog, DID_OK);
  // The same selection followed by Cancel would give back C.
  EXPECT_EQ(request_.chosenDrive, 'D');
}

TEST_F(DiskSpaceTest, WithoutOkOnlyCancelAndHelpRemain) {
  request_.preselectedDrive = 'C';
  request_.noOk = 1;
  const win::WindowHandle dialog = OpenRequest();
  // The button is missing from the dialog, not merely disabled, and the default emphasis goes to
  // Cancel.
  EXPECT_EQ(Control(dialog, DID_OK), win::kNoWindow);
  EXPECT_TRUE(win::HasDefaultEmphasis(Control(dialog, DID_CANCEL)));
  ASSERT_EQ(win::ChooseListItem(Control(dialog, ID_DRIVE_LIST), 1), platform::Error::None);
  Command(dialog, DID_CANCEL);
  EXPECT_EQ(request_.chosenDrive, 'C');
}

// A drive of more free bytes than the dialog's line shows digits of: the alarm still compares
// the whole number.
TEST_F(DiskSpaceTest, TheAlarmSoundsOnlyForADriveWithFewerFreeBytesThanNeeded) {
  constexpr std::uint64_t kFree = 5'000'000'000'000;
  ASSERT_EQ(platform::SetDriveFreeSpace('C', kFree), platform::Error::None);
  request_.preselectedDrive = 'C';
  const win::WindowHandle dialog = OpenRequest();
  int alarms = 0;
  // Counts the sounds of frequency 0, which is how the alarm shows up here; other sounds are
  // ignored.
  const win::SoundListener previous = win::SetSoundListener([&](const win::Sound& sound) {
    if (sound.frequencyHz == 0)
      ++alarms;
  });
  // The limit is exact: needing just what is free stays silent, one byte more sounds once.
  const std::pair<std::uint64_t, int> cases[] = {{kFree, 0}, {kFree + 1, 1}, {0, 0}};
  for (const auto& [need, expected] : cases) {
    request_.bytesNeeded = need;  // the dialog reads the request at each selection
    ASSERT_EQ(win::ChooseListItem(Control(dialog, ID_DRIVE_LIST), 1), platform::Error::None);
    // Drops whatever the selection of D: sounded, so that the count belongs to C: alone.
    alarms = 0;
    ASSERT_EQ(win::ChooseListItem(Control(dialog, ID_DRIVE_LIST), 0), platform::Error::None);
    EXPECT_EQ(alarms, expected) << need << " needed";
  }
  // The listener refers to the local counter, so it has to be replaced before the test returns.
  win::SetSoundListener(previous);
  ASSERT_EQ(platform::SetDriveFreeSpace('C', std::nullopt), platform::Error::None);
}

TEST(FormatThousands, SeparatesEveryThirdDigitFromTheRight) {
  platform::testing::TempMachine machine;  // country 1: ","
  // Groups are counted from the right: 123456 gets one separator and none in front, and an empty
  // string stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"999", "999"},           {"1234", "1,234"}, {"123456", "123,456"},
      {"1234567", "1,234,567"}, {"", ""},          {"5000000000", "5,000,000,000"},
  };
  for (const auto& [digits, shown] : cases)
    EXPECT_EQ(FormatThousands(digits), shown);
}

}  // namespace
}  // namespace installer::window_program::testing
