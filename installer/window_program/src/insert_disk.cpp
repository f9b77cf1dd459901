// Dialog 417 and the diskette drive checks behind its Continue.
#include "window_program/insert_disk.h"
#include "shared/message_ids.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dialog_kit.h"
#include "platform/drive_device.h"
#include "platform/res/resource_library.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "shared/drive_queries.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"

namespace installer::window_program {
namespace {

namespace win = platform::win;
namespace kit = dialog_kit;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

using window::DID_CANCEL;
using window::ID_INSERT_DISK_FIRST_FRAME;
using window::insert_disk_dialog::ID_ANIMATION;
using window::insert_disk_dialog::ID_CANCEL;
using window::insert_disk_dialog::ID_CONTINUE;
using window::insert_disk_dialog::ID_DRIVES;
using window::insert_disk_dialog::ID_PROMPT;
constexpr std::size_t kFrameCount = 5;
constexpr std::uint16_t kAnimationTimer = 2;
constexpr std::uint32_t kAnimationPeriod = 350;
constexpr std::uint16_t STYLE_HELP_ERROR_OK_CANCEL = 8257;
constexpr std::uint16_t kNoSuchDrive = 15;

// What one insert-disk dialog keeps (one exists at a time).
struct InsertDiskState {
  // Borrowed from the dialog's creator, so it must outlive the dialog. It is null before
  // Initialise and after Destroy, which the control message tests for.
  InsertDiskParams* params = nullptr;
  std::vector<std::vector<std::uint8_t>> frames;  // encoded images of the animation
  std::size_t frame = 0;
  int previous = win::kNoItem;  // the drive selected before the user's latest choice
  bool selecting = false;       // the dialog itself selects: no user's choice to check
};
InsertDiskState theState;

WindowHandle DriveList(WindowHandle dialog) {
  return win::ControlOf(dialog, ID_DRIVES);
}

// Changes the selection without it counting as the user's: a selection notice that arrives during
// the call finds selecting set, and InsertDiskDlgProc then runs no disk check for it.
void Select(WindowHandle dialog, int index) {
  theState.selecting = true;
  win::WindowMayBeGone(win::SelectListItem(DriveList(dialog), index));
  theState.selecting = false;
}

void FillDriveList(WindowHandle dialog) {
  const WindowHandle list = DriveList(dialog);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (shared::QueryDriveKind(letter, true, true) != shared::kDriveAbsent)
      // Its place in the list is not needed.
      std::ignore = win::InsertListItem(list, win::kInsertEnd, std::string{letter, ':'});
  }
}

void SelectRequestedDrive(WindowHandle dialog) {
  const std::string wanted{theState.params->drive[0], ':'};
  const int index = win::FindListItem(DriveList(dialog), wanted);
  if (index != win::kNoItem)
    Select(dialog, index);
  // A requested drive that is not in the list leaves kNoItem here, so a cancelled first check has
  // nothing to put back.
  theState.previous = index;
}

// All five frames or none: a part of the animation is no animation.
bool LoadFrames() {
  theState.frames.clear();
  theState.frame = 0;
  // The images lie under consecutive resource ids, the first frame's id plus 0 to 4. Each is
  // copied out, because image lives for one pass only.
  for (std::uint16_t i = 0; i < kFrameCount; ++i) {
    platform::res::Image image;
    if (Program().resources.loadBitmap(static_cast<std::uint16_t>(ID_INSERT_DISK_FIRST_FRAME + i),
                                       image) != platform::res::ResourceError::None) {
      theState.frames.clear();
      return false;
    }
    theState.frames.emplace_back(image.png.begin(), image.png.end());
  }
  return true;
}

MessageResult Initialise(WindowHandle dialog, Param creationData) {
  win::SetPointerShape(win::PointerShape::Wait);
  kit::SetupSystemMenu(dialog);
  window::AssociateHelpInstance(dialog);
  // This comes before the list and the prompt are set up, as both the requested drive and the
  // prompt text are read through it. The list in turn must be filled before the drive can be found
  // in it.
  theState.params = reinterpret_cast<InsertDiskParams*>(creationData);
  FillDriveList(dialog);
  SelectRequestedDrive(dialog);
  win::WindowMayBeGone(win::SetTextOf(win::ControlOf(dialog, ID_PROMPT), theState.params->prompt));
  if (LoadFrames()) {
    win::WindowMayBeGone(win::StartWindowTimer(dialog, kAnimationTimer, kAnimationPeriod));
    kit::CenterWindow(dialog);
    win::SetPointerShape(win::PointerShape::Arrow);
    win::SoundAlarm(win::AlarmKind::Warning);
  } else {
    win::SetPointerShape(win::PointerShape::Arrow);
  }
  return 0;
}

void NextFrame(WindowHandle dialog) {
  // Besides skipping an animation that did not load, this keeps the modulo below from dividing by
  // zero.
  if (theState.frames.empty())
    return;
  win::WindowMayBeGone(
      win::SetControlImage(win::ControlOf(dialog, ID_ANIMATION), theState.frames[theState.frame]));
  // After the last of five frames the first follows: (4 + 1) % 5 is 0.
  theState.frame = (theState.frame + 1) % theState.frames.size();
}

std::string SelectedText(WindowHandle dialog) {
  const WindowHandle list = DriveList(dialog);
  // A missing item text becomes an empty string, which CheckSelected and Continue take as no drive
  // to check or store.
  return win::ListItemText(list, win::NextSelectedItem(list)).value_or("");
}

// Checks the drive now selected; a cancelled disk change puts the previous choice back.
DiskCheck CheckSelected(WindowHandle dialog) {
  const std::string text = SelectedText(dialog);
  if (text.empty())
    return DiskCheck::Usable;
  const DiskCheck result = CheckDiskChange(dialog, text[0]);
  if (result == DiskCheck::Cancelled) {
    if (theState.previous != win::kNoItem)
      Select(dialog, theState.previous);
  } else {
    // A failed switch counts here too: anything but Cancelled makes the present selection the one
    // that a later cancel returns to.
    theState.previous = win::NextSelectedItem(DriveList(dialog));
  }
  return result;
}

// Stores the chosen letter for the caller and ends the dialog only when the check answers Usable.
// After Switched or SwitchFailed the dialog stays open, and a further Continue checks the drive
// again. With nothing selected the caller's drive stays as it was and the check answers Usable, so
// the dialog ends.
void Continue(WindowHandle dialog) {
  const std::string text = SelectedText(dialog);
  if (!text.empty())
    theState.params->drive = {text[0], '\0', '\0'};
  if (CheckSelected(dialog) == DiskCheck::Usable)
    win::WindowMayBeGone(win::FinishDialog(dialog, ID_CONTINUE));
}

// Resetting the state forgets the caller's params and the frames, so a late timer or selection
// message finds nothing to work on and the next dialog starts fresh.
void Destroy(WindowHandle dialog) {
  window::DissociateHelpInstance(dialog);
  win::WindowMayBeGone(win::StopWindowTimer(dialog, kAnimationTimer));
  theState = InsertDiskState{};
}

// Changes only ASCII a to z: 'b' gives 98 - 97 + 65 = 66, which is 'B'. Other characters pass
// unchanged.
char UpperLetter(char letter) {
  return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
}

}  // namespace

// The disk check is reached in two ways: by a user's new choice in the list, which never ends the
// dialog, and by Continue, which may. Cancel and closing the window both end it with ID_CANCEL,
// without a check.
MessageResult InsertDiskDlgProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      return Initialise(dialog, p2);
    case win::msg::kTimer:
      if (p1 == kAnimationTimer)
        NextFrame(dialog);
      return 0;
    case win::msg::kControl:
      // A drop-down list's entry shows the selected item: a new selection is a new text.
      if (win::LowHalf(p1) == ID_DRIVES && win::HighHalf(p1) == win::notice::kComboSelected &&
          !theState.selecting && theState.params != nullptr) {
        std::ignore = CheckSelected(dialog);  // only a usable drive ends the dialog: Continue
      }
      return 0;
    case win::msg::kCommand:
      if (win::LowHalf(p1) == ID_CONTINUE)
        Continue(dialog);
      else if (win::LowHalf(p1) == ID_CANCEL || win::LowHalf(p1) == DID_CANCEL)
        win::WindowMayBeGone(win::FinishDialog(dialog, ID_CANCEL));
      return 0;
    case win::msg::kClose:
      win::WindowMayBeGone(win::FinishDialog(dialog, ID_CANCEL));
      return 0;
    case win::msg::kDestroy:
      Destroy(dialog);
      return win::DefaultDialogProc(dialog, message, p1, p2);
    default:
      if (kit::IsHelpNotice(message))
        return kit::HelpNotice(dialog, message, p1);
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

// Opening the drive for reading is the test: only a DiskChange error leads to the question. On OK
// the unit is switched to the wanted letter through CheckDisketteDrive; any other answer leaves
// the unit as it is.
DiskCheck CheckDiskChange(WindowHandle owner, char letter) {
  letter = UpperLetter(letter);
  platform::DriveDevice device;
  if (device.open(letter, platform::DeviceAccess::Read) != platform::Error::DiskChange)
    return DiskCheck::Usable;  // any other failure is the reader's to report
  const std::uint16_t answer =
      window::ShowInstMessage(owner, shared::kMessageDiskChange, std::string{letter, ':'}, "", "",
                              "", STYLE_HELP_ERROR_OK_CANCEL);
  if (answer != window::MBID_OK)
    return DiskCheck::Cancelled;
  // 'A' becomes drive number 1 and 'B' 2. Any other letter gives a number that CheckDisketteDrive
  // refuses, and so SwitchFailed.
  return CheckDisketteDrive(letter - 'A' + 1) == 0 ? DiskCheck::Switched : DiskCheck::SwitchFailed;
}

// Makes the diskette unit answer to the given drive: for 1 it opens B and sets the logical drive
// to A, for 2 the reverse. The result is 0 once the switch is made, else kNoSuchDrive, whichever
// step failed.
std::uint16_t CheckDisketteDrive(int driveNumber) {
  if (driveNumber != 1 && driveNumber != 2)
    return kNoSuchDrive;
  // The unit is reached through the letter it answers to now: the other one.
  platform::DriveDevice device;
  if (Failed(device.open(driveNumber == 1 ? 'B' : 'A', platform::DeviceAccess::ReadWrite)))
    return kNoSuchDrive;
  platform::DeviceParameters parameters;
  std::ignore = device.queryParameters(parameters);  // the switch does not depend on them
  char mapped = 0;
  // The letter read into mapped is not used. Only a failure of the query matters, as it stops the
  // switch.
  if (Failed(device.queryLogicalDrive(mapped)))
    return kNoSuchDrive;
  return Failed(device.setLogicalDrive(driveNumber == 1 ? 'A' : 'B')) ? kNoSuchDrive : 0;
}

}  // namespace installer::window_program
