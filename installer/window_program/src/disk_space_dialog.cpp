// The disk space dialog (407): the bytes a product needs and the free bytes of every local and
// remote drive; the drive chosen in it becomes the target drive of the directories dialogs.
#include <array>
#include <cstdio>
#include <string>
#include <tuple>

#include "dialog_kit.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/country_formats.h"
#include "shared/drive_queries.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/install_dialogs.h"

namespace installer::window_program {
namespace {

namespace win = platform::win;
namespace kit = dialog_kit;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

using window::DID_CANCEL;
using window::DID_OK;
using window::STR_UNKNOWN;
using window::disk_space_dialog::ID_BYTES_NEEDED;
using window::disk_space_dialog::ID_DRIVE_LIST;

// A drive line: " X:" and the free bytes right-aligned to end in its 21st character.
constexpr std::size_t kLineWidth = 21;
// Twelve digits take at most three separators, so with the three characters of " X:" a line needs
// 18 of its 21 places.
constexpr std::size_t kDigitsKept = 12;

// One disk space dialog at a time.
DiskSpaceRequest* theRequest = nullptr;

// The free bytes of a drive that the shared query gives as a double, taken whole once here.
std::uint64_t FreeBytesOf(double freeBytes) {
  // A negative double has no defined conversion to an unsigned type, so it is caught before the
  // cast.
  return freeBytes <= 0 ? 0 : static_cast<std::uint64_t>(freeBytes);
}

// Selected reads the drive letter back from the second character of this line, so the leading
// blank is part of the format. For 1234567 the number "1,234,567" takes 9 places, and 9 blanks go
// between it and the colon.
std::string DriveLine(char letter, std::uint64_t freeBytes) {
  std::string digits = std::to_string(freeBytes);
  if (digits.size() > kDigitsKept)
    digits.resize(kDigitsKept);
  const std::string number = FormatThousands(digits);
  std::string line = std::string(" ") + letter + ":";
  // The test keeps the unsigned subtraction from wrapping round when the number fills the line.
  if (line.size() + number.size() < kLineWidth)
    line.append(kLineWidth - line.size() - number.size(), ' ');
  return line + number;
}

// Each line keeps its drive's free bytes whole: the line shows at most 12 digits of them.
static_assert(sizeof(Param) >= sizeof(std::uint64_t));

// Lists the drives whose free space can be read and selects the preselected one, or the first line
// if that drive is not listed. The request must be set before this runs.
void FillDriveList(WindowHandle dialog) {
  const WindowHandle list = win::ControlOf(dialog, ID_DRIVE_LIST);
  int preselected = -1;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const int kind = shared::QueryDriveKind(letter, true, true);
    if (kind != shared::kDriveLocalFixed && kind != shared::kDriveRemote)
      continue;
    double freeBytes = 0;
    // The query counts drives from 1, so 'A' is passed as 1 and 'C' as 3.
    if (shared::QueryFreeSpace(letter - 'A' + 1, freeBytes) == 0)
      continue;
    const std::uint64_t free = FreeBytesOf(freeBytes);
    const int index = win::InsertListItem(list, win::kInsertEnd, DriveLine(letter, free));
    if (index == win::kNoItem)
      continue;
    // Selected compares this number with the bytes needed, since the text of the line may have
    // been cut.
    win::WindowMayBeGone(win::SetListItemData(list, index, static_cast<Param>(free)));
    // Lines are added at the end, so an index remembered here stays right while later drives are
    // inserted.
    if (letter == theRequest->preselectedDrive)
      preselected = index;
  }
  if (win::ListItemCount(list) > 0)
    win::WindowMayBeGone(win::SelectListItem(list, preselected >= 0 ? preselected : 0));
}

// The creation data is the caller's request. Just its address is kept, so the request must outlive
// the dialog; the choice is returned in it.
MessageResult Initialise(WindowHandle dialog, Param creationData) {
  win::SetPointerShape(win::PointerShape::Wait);
  kit::SetupSystemMenu(dialog);
  window::AssociateHelpInstance(dialog);
  theRequest = reinterpret_cast<DiskSpaceRequest*>(creationData);
  if (theRequest->noOk != 0) {
    kit::SetButtonPairState(dialog, DID_CANCEL, DID_OK);
    // The focus goes to Cancel before the OK button is destroyed, so it does not rest on a window
    // that disappears.
    win::WindowMayBeGone(win::FocusWindow(win::ControlOf(dialog, DID_CANCEL)));
    win::WindowMayBeGone(win::DestroyWindowTree(win::ControlOf(dialog, DID_OK)));
  }
  FillDriveList(dialog);
  // A need of 0 stands for an unknown amount. Selected then sounds no alarm either, as no unsigned
  // number is below 0.
  win::WindowMayBeGone(win::SetTextOf(win::ControlOf(dialog, ID_BYTES_NEEDED),
                                      theRequest->bytesNeeded != 0
                                          ? FormatThousands(std::to_string(theRequest->bytesNeeded))
                                          : kit::LoadText(STR_UNKNOWN, 30)));
  kit::CenterWindow(dialog);
  win::SetPointerShape(win::PointerShape::Arrow);
  // A nonzero reply tells the system that the focus has been set here and should be left alone.
  return theRequest->noOk != 0 ? 1 : 0;
}

// Records the drive at each selection, before OK is pressed. Too little space brings a sound but
// does not prevent the choice.
void Selected(WindowHandle dialog) {
  const WindowHandle list = win::ControlOf(dialog, ID_DRIVE_LIST);
  const int index = win::NextSelectedItem(list);
  if (index == win::kNoItem)
    return;
  const std::string line = win::ListItemText(list, index).value_or("");
  if (line.size() < 2)
    return;
  if (static_cast<std::uint64_t>(win::ListItemData(list, index)) < theRequest->bytesNeeded)
    win::SoundAlarm(win::AlarmKind::Note);
  theRequest->chosenDrive = line[1];
}

// Cancel puts the preselected drive back over whatever Selected stored; OK leaves the last
// selection in place.
void End(WindowHandle dialog, bool cancelled) {
  if (cancelled)
    theRequest->chosenDrive = theRequest->preselectedDrive;
  window::DissociateHelpInstance(dialog);
  win::WindowMayBeGone(win::FinishDialog(dialog, 0));
}

}  // namespace

std::string FormatThousands(std::string_view digits) {
  shared::CountryFormats formats;
  shared::QueryCountryFormats(formats);
  // At most one byte of the separator is used, and an empty one leaves the digits ungrouped.
  const std::string_view separator = std::string_view(formats.thousandsSeparator).substr(0, 1);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where the digits left are a multiple of three: in "1234567" before the 2
    // and the 5. The test for the first digit keeps "123456" from starting with one.
    if (i != 0 && (digits.size() - i) % 3 == 0)
      text += separator;
    text += digits[i];
  }
  return text;
}

// Closing the window is turned into a Cancel command, so that it also restores the preselected
// drive through End.
MessageResult SpaceNeeded(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      return Initialise(dialog, p2);
    case win::msg::kControl:
      if (win::LowHalf(p1) == ID_DRIVE_LIST && win::HighHalf(p1) == win::notice::kListSelected)
        Selected(dialog);
      return 1;
    case win::msg::kCommand:
      if (win::LowHalf(p1) == DID_OK || win::LowHalf(p1) == DID_CANCEL)
        End(dialog, win::LowHalf(p1) == DID_CANCEL);
      return 0;
    case win::msg::kClose:
      // The reply carries nothing.
      std::ignore = win::SendToWindow(dialog, win::msg::kCommand, DID_CANCEL, 0);
      return 0;
    default:
      if (kit::IsHelpNotice(message))
        return kit::HelpNotice(dialog, message, p1);
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::window_program
