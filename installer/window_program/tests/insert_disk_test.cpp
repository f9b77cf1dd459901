// The insert-disk dialog and the diskette checks behind it: the drives it offers, the drive it
// hands back, and the one diskette drive serving A: and B:, whose other letter needs the user's
// word before the drive is switched over.
#include <functional>

#include "install_dialogs_fixture.h"
#include "platform/drive_device.h"
#include "platform/filesystem.h"
#include "platform/machine.h"
#include "platform/win/user_actions.h"
#include "shared/message_ids.h"
#include "window_program/insert_disk.h"

namespace installer::window_program::testing {
namespace {

// Runs the insert-disk dialog in its real modal loop while a script plays the user from inside
// that loop. A test fills the parameters and the queued box answers, then calls Run, which returns
// after the dialog has ended; the chosen drive is then read from the parameters. A machine with
// one diskette drive for two letters is built by changing the saved machine configuration, which
// is also where a switch of the drive shows up. The last test calls the diskette check directly,
// without a dialog.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

using window::insert_disk_dialog::ID_CANCEL;
using window::insert_disk_dialog::ID_CONTINUE;
using window::insert_disk_dialog::ID_DRIVES;
using window::insert_disk_dialog::ID_PROMPT;

// A message of the test's own, which Procedure handles itself and never passes on to the dialog's
// procedure.
constexpr win::MessageId kScript = 0x7F00;

class InsertDiskTest : public InstallDialogTest {
 protected:
  // The fixture's machine gets B: and, when `answersTo` is given, one diskette drive serving A:
  // and B: that answers to that letter.
  void AddDriveB(char answersTo) {
    platform::MachineConfig config = *platform::CurrentMachine();
    // B: goes right behind the first drive and gets the folder of A:, so both letters lead to the
    // same place.
    config.drives.insert(config.drives.begin() + 1, {'B', config.drive('A')->folder,
                                                     platform::DriveKind::Removable, "", false});
    config.oneDiskette = answersTo;
    ASSERT_EQ(platform::SaveMachineConfig(config), platform::Error::None);
    platform::ReloadMachine();
  }

  // Loads the machine again first, so that the answer is the saved state and not a copy read
  // before a switch.
  static char AnswersTo() {
    platform::ReloadMachine();
    return platform::CurrentMachine()->oneDiskette;
  }

  // Runs dialog 417 modally; `script` acts as the user once the dialog is up. The dialog's result.
  win::MessageResult Run(std::function<void(win::WindowHandle)> script) {
    // The script is kept in a member because it runs later, from the message loop, where the
    // static Procedure reaches it through theTest.
    script_ = std::move(script);
    theTest = this;
    win::DialogTemplate dialog;
    EXPECT_EQ(Program().resources.loadDialog(DLG_INSERT_DISK, dialog),
              platform::res::ResourceError::None);
    return win::RunModalDialog(win::kNoWindow, dialog, Procedure,
                               reinterpret_cast<win::Param>(&params_));
  }

  // Wraps the dialog's own procedure. The script message is posted during initialization, not
  // sent, so the script starts from the modal loop after the dialog has finished setting itself
  // up.
  static win::MessageResult Procedure(win::WindowHandle dialog, win::MessageId message,
                                      win::Param p1, win::Param p2) {
    if (message == kScript) {
      theTest->script_(dialog);
      return 0;
    }
    const win::MessageResult result = InsertDiskDlgProc(dialog, message, p1, p2);
    if (message == win::msg::kInitDialog)
      win::WindowMayBeGone(win::PostToWindow(dialog, kScript, 0, 0));
    return result;
  }

  static win::WindowHandle Drives(win::WindowHandle dialog) { return Control(dialog, ID_DRIVES); }
  static std::string Selected(win::WindowHandle dialog) {
    return win::ListItemText(Drives(dialog), win::NextSelectedItem(Drives(dialog))).value_or("");
  }
  // A failed ASSERT returns from this helper only; the calling script goes on.
  static void Choose(win::WindowHandle dialog, std::string_view drive) {
    ASSERT_EQ(win::ChooseListItem(Drives(dialog), win::FindListItem(Drives(dialog), drive)),
              platform::Error::None);
  }

  // Has to come before Run, which hands the address of these parameters to the dialog. The drive
  // is a letter followed by zero characters.
  void Ask(char drive, std::string_view prompt) {
    params_.drive = {drive, '\0', '\0'};
    params_.prompt = prompt;
  }

  static inline InsertDiskTest* theTest = nullptr;
  std::function<void(win::WindowHandle)> script_;
  InsertDiskParams params_;
};

TEST_F(InsertDiskTest, OffersTheMachinesDrivesAndHandsBackTheChosenOne) {
  Ask('A', "Product disk 2");
  const win::MessageResult result = Run([this](win::WindowHandle dialog) {
    std::vector<std::string> drives;
    for (int i = 0; i < win::ListItemCount(Drives(dialog)); ++i)
      drives.push_back(win::ListItemText(Drives(dialog), i).value_or(""));
    // The fixture's machine has no B: until AddDriveB is called.
    EXPECT_EQ(drives, (std::vector<std::string>{"A:", "C:", "D:"}));
    EXPECT_EQ(Selected(dialog), "A:");
    EXPECT_EQ(win::TextOf(Control(dialog, ID_PROMPT)), "Product disk 2");
    Choose(dialog, "D:");
    Command(dialog, ID_CONTINUE);
  });
  EXPECT_EQ(result, ID_CONTINUE);
  EXPECT_EQ(params_.drive[0], 'D');
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(InsertDiskTest, CancelAndCloseAnswerCancel) {
  for (const win::MessageId how : {win::msg::kCommand, win::msg::kClose}) {
    Ask('A', "Disk");
    const win::MessageResult result = Run([how](win::WindowHandle dialog) {
      // A command carries the button's id, a close carries nothing; both must end the dialog with
      // the same result.
      std::ignore = win::SendToWindow(dialog, how, how == win::msg::kClose ? 0 : ID_CANCEL, 0);
    });
    EXPECT_EQ(result, ID_CANCEL);
  }
}

// A drive that cannot be read passes: whoever reads it reports the failure with its own question.
TEST_F(InsertDiskTest, AnEmptyDrivePassesTheCheck) {
  Ask('A', "Disk");
  // Makes sure that A: really is empty, as otherwise the check below would prove nothing.
  EXPECT_EQ(platform::QueryDriveReady('A'), platform::Error::NotReady);
  EXPECT_EQ(Run([](win::WindowHandle dialog) { Command(dialog, ID_CONTINUE); }), ID_CONTINUE);
  // The machine has no drive Q, and that passes as well, without a box.
  EXPECT_EQ(CheckDiskChange(win::kNoWindow, 'q'), DiskCheck::Usable);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(InsertDiskTest, TheOtherLetterOfTheOneDisketteDriveAsksAndSwitchesBeforeGoingOn) {
  AddDriveB('A');
  Ask('B', "Disk for B");
  answers_ = {win::BoxAnswer::Ok};
  const win::MessageResult result = Run([](win::WindowHandle dialog) {
    // The drive answers to A: while B: is wanted, so this shows the box. OK switches the drive but
    // keeps the dialog up, giving the user time to insert the disk.
    Command(dialog, ID_CONTINUE);
    EXPECT_TRUE(win::IsVisible(dialog)) << "a switched drive does not end the dialog";
    EXPECT_EQ(AnswersTo(), 'B');
    // The user inserts the disk, as the machine tool does, and goes on.
    EXPECT_EQ(platform::SetDriveMedium('B', true), platform::Error::None);
    // The drive now answers to B:, so the second attempt asks nothing and ends the dialog; that is
    // why a single box is expected below.
    Command(dialog, ID_CONTINUE);
  });
  EXPECT_EQ(result, ID_CONTINUE);
  EXPECT_EQ(params_.drive[0], 'B');
  ASSERT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageDiskChange});
  EXPECT_NE(boxes_[0].text.find("B:"), std::string::npos) << boxes_[0].text;
}

TEST_F(InsertDiskTest, ACancelledDiskChangeSelectsThePreviousDriveAgain) {
  AddDriveB('A');
  Ask('A', "Disk");
  // One answer for each of the two choices of B: in the script.
  answers_ = {win::BoxAnswer::Cancel, win::BoxAnswer::Cancel};
  const win::MessageResult result = Run([](win::WindowHandle dialog) {
    Choose(dialog, "B:");  // the choice alone asks
    EXPECT_EQ(Selected(dialog), "A:");
    Choose(dialog, "B:");
    EXPECT_EQ(Selected(dialog), "A:");
    EXPECT_TRUE(win::IsVisible(dialog));
    // The selection is back on A:, to which the drive still answers, so going on shows no third
    // box.
    Command(dialog, ID_CONTINUE);
  });
  EXPECT_EQ(result, ID_CONTINUE);
  EXPECT_EQ(params_.drive[0], 'A');
  EXPECT_EQ(Shown(),
            (std::vector<std::uint16_t>{shared::kMessageDiskChange, shared::kMessageDiskChange}));
  EXPECT_EQ(AnswersTo(), 'A');
}

TEST_F(InsertDiskTest, ChoosingTheOtherLetterSwitchesAtOnce) {
  AddDriveB('A');
  Ask('A', "Disk");
  answers_ = {win::BoxAnswer::Ok};
  EXPECT_EQ(Run([](win::WindowHandle dialog) {
              Choose(dialog, "B:");
              EXPECT_EQ(AnswersTo(), 'B');
              EXPECT_EQ(Selected(dialog), "B:");
              // The choice has already switched the drive, so Continue does not ask again.
              Command(dialog, ID_CONTINUE);
            }),
            ID_CONTINUE);
  EXPECT_EQ(params_.drive[0], 'B');
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageDiskChange});
}

// Drives are counted from 1 for A:. A result of 0 means that the drive now answers to the
// requested letter, 15 that nothing was switched.
TEST_F(InsertDiskTest, CheckDisketteDriveSwitchesOnlyTheOneDisketteDrive) {
  EXPECT_EQ(CheckDisketteDrive(1), 15) << "no drive serves both letters";
  AddDriveB('A');
  struct Case {
    int drive;
    std::uint16_t result;
    char answersTo;
  };
  // The order matters, since each case starts from the state the previous one left. Drive 1 is
  // refused while the drive answers to A:, and succeeds after drive 2 has switched it to B:.
  const Case cases[] = {
      {0, 15, 'A'},  {3, 15, 'A'},
      {-1, 15, 'A'}, {1, 15, 'A'},  // reached through B:, which it does not answer to
      {2, 0, 'B'},   {1, 0, 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    EXPECT_EQ(CheckDisketteDrive(c.drive), c.result);
    EXPECT_EQ(AnswersTo(), c.answersTo);
  }
}

}  // namespace
}  // namespace installer::window_program::testing
