/*
 * Gives the install dialogs their common services: resource texts, placing a window, moving the
 * default button, list box and drive queries, and the steps that clean up after a package read.
 * Nearly all of it works through window handles and control ids, so no dialog state is kept here.
 * Shared data comes either from Program(), which holds the resources, processors and answer event,
 * or from the InstBlock the caller passes. The button functions build on one another: the pair and
 * triple calls go through MakeActive, which uses SetDefaultButton.
 */
#include "dialog_kit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "foundation/dbcs.h"
#include "foundation/variables.h"
#include "platform/filesystem.h"
#include "platform/machine.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "shared/process_table.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"

namespace installer::window_program::dialog_kit {

namespace win = platform::win;
using shared::InstBlock;

std::string LoadText(std::uint16_t id, std::size_t limit) {
  std::string text;
  // A string that cannot be loaded comes back empty, so callers cannot tell it from one that is
  // really empty.
  if (Program().resources.loadString(id, text) != platform::res::ResourceError::None)
    return {};
  if (text.size() > limit)
    text.resize(limit);
  return text;
}

// The creation data is the address of an InstBlock, and the result refers to that same object, so
// it must live as long as the dialog uses the reference.
const InstBlock& BlockOf(win::Param creationData) {
  if (creationData == 0)
    return Program().block;
  return *reinterpret_cast<const InstBlock*>(creationData);
}

// Coordinates grow upwards from the lower left corner of the screen, so `bottom` is the smaller y
// and the window is placed by its lower left corner.
void CenterWindow(win::WindowHandle dialog) {
  const win::Rect r = win::WindowRect(dialog);
  const int screenWidth = win::QueryScreenMetric(win::ScreenMetric::ScreenWidth);
  const int screenHeight = win::QueryScreenMetric(win::ScreenMetric::ScreenHeight);
  win::Rect reference{0, 0, screenWidth, screenHeight};
  const win::WindowHandle owner = win::OwnerOf(dialog);
  if (owner != win::kNoWindow && owner != win::kDesktopWindow && win::IsLiveWindow(owner)) {
    const win::WindowHandle frame = win::TopLevelOf(owner);
    reference = win::WindowRect(frame);
    // Over the main window, the part below its title and menu bars counts.
    if (frame == Program().frame) {
      // Lowering the top edge shrinks the height that the centring below works with, so the dialog
      // sits in the middle of the client part.
      reference.top -= win::QueryScreenMetric(win::ScreenMetric::SizeBorderWidth) +
                       win::QueryScreenMetric(win::ScreenMetric::TitleBarHeight) +
                       win::QueryScreenMetric(win::ScreenMetric::MenuBarHeight);
    }
  }
  // The offset is negative when the dialog is wider than its reference: 300 over a frame 200 wide
  // at x 100 gives 100 + (-100) / 2 = 50.
  int x = reference.left + (reference.width() - r.width()) / 2;
  int y = reference.bottom + (reference.height() - r.height()) / 2;
  // On the screen as far as it fits, its left and bottom edges first.
  x = std::max(0, std::min(x, screenWidth - r.width()));
  // The lower bound is applied last and so wins: a dialog 500 high on a screen of 480 gets min(y,
  // -20), then 0, and only its top is cut off.
  y = std::max(0, std::min(y, screenHeight - r.height()));
  win::WindowMayBeGone(win::PlaceWindow(dialog, {x, y, x + r.width(), y + r.height()}));
}

void SetupSystemMenu(win::WindowHandle dialog) {
  using win::SystemMenuItem;
  for (const SystemMenuItem item :
       {SystemMenuItem::Restore, SystemMenuItem::Size, SystemMenuItem::Minimize,
        SystemMenuItem::Maximize, SystemMenuItem::Hide}) {
    // A dialog without the item has nothing to take away.
    std::ignore = win::RemoveSystemMenuItem(dialog, item);
  }
}

namespace {

// `active` takes the tab stop, the default emphasis when asked, and the focus from `others`.
void MakeActive(win::WindowHandle dialog, std::uint16_t active,
                std::initializer_list<std::uint16_t> others, bool makeDefault) {
  // Read before any control is changed, since the calls below could move the focus themselves.
  const win::WindowHandle focus = win::FocusedWindow();
  bool hadFocus = false;
  for (const std::uint16_t id : others) {
    const win::WindowHandle other = win::ControlOf(dialog, id);
    win::WindowMayBeGone(win::SetDefaultEmphasis(other, false));
    win::WindowMayBeGone(win::SetTabStop(other, false));
    // Without the kNoWindow test, a missing control would count as focused whenever no window has
    // the focus.
    hadFocus = hadFocus || (other != win::kNoWindow && other == focus);
  }
  const win::WindowHandle button = win::ControlOf(dialog, active);
  win::WindowMayBeGone(win::SetTabStop(button, true));
  if (makeDefault)
    SetDefaultButton(dialog, active);
  // The focus moves only if one of the other buttons had it; a user in a list or entry field stays
  // there.
  if (hadFocus)
    win::WindowMayBeGone(win::FocusWindow(button));
}

}  // namespace

// The order of the two calls depends on the direction, so that the focus never has to go to or
// stay on a disabled button. The partner is not enabled here: with `enable` false the caller must
// see to it that the partner can be used.
void SetButtonPairState(win::WindowHandle dialog, std::uint16_t button, std::uint16_t partner,
                        bool enable, bool makeDefault) {
  if (enable) {
    EnableControl(dialog, button, true);  // so that it can take the focus
    MakeActive(dialog, button, {partner}, makeDefault);
  } else {
    // The partner takes over while the button is still enabled; disabling the focused button first
    // would upset the focus test in MakeActive.
    MakeActive(dialog, partner, {button}, makeDefault);
    EnableControl(dialog, button, false);
  }
}

void SetButtonTripleState(win::WindowHandle dialog, const std::array<std::uint16_t, 3>& buttons,
                          const std::array<bool, 3>& enabled) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    EnableControl(dialog, buttons[i], enabled[i]);
  // Flags {false, true, true} give 1, and {false, false, false} give 2, so the third button
  // becomes active even though it was just disabled.
  const std::size_t active = enabled[0] ? 0 : (enabled[1] ? 1 : 2);
  std::array<std::uint16_t, 2> others{};
  std::size_t n = 0;
  // Exactly one index is skipped, so the two places of `others` are filled and never overrun.
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (i != active)
      others[n++] = buttons[i];
  }
  MakeActive(dialog, buttons[active], {others[0], others[1]}, true);
}

void SetDefaultButton(win::WindowHandle dialog, std::uint16_t button) {
  const win::WindowHandle chosen = win::ControlOf(dialog, button);
  // Every child is looked at, not just the buttons of a pair, so an emphasis left by an earlier
  // call elsewhere in the dialog goes too.
  for (const win::WindowHandle child : win::ChildrenOf(dialog)) {
    if (child != chosen && win::HasDefaultEmphasis(child))
      win::WindowMayBeGone(win::SetDefaultEmphasis(child, false));
  }
  win::WindowMayBeGone(win::SetDefaultEmphasis(chosen, true));
}

void EnableControl(win::WindowHandle dialog, std::uint16_t id, bool enabled) {
  win::WindowMayBeGone(win::SetEnabled(win::ControlOf(dialog, id), enabled));
}

std::string WorkDirectory(const InstBlock& block) {
  return std::string(block.iniDirectory()) + "\\$VKOINST";
}

// Names are collected first and deleted after the search is closed, so the directory does not
// change while it is being listed. Subdirectories are not descended into.
void ClearWorkDirectory(const InstBlock& block) {
  const std::string directory = WorkDirectory(block);
  std::vector<std::string> names;
  platform::DirectorySearch search;
  platform::FileInfo info;
  // Any failure ends the loop, including the one that reports no more files or a missing
  // directory.
  for (platform::Error e = search.first(directory + "\\*.*", 0x21, info); !platform::Failed(e);
       e = search.next(info)) {
    names.push_back(directory + "\\" + info.name);
  }
  search.close();
  for (const std::string& name : names) {
    // Each result goes to BestEffort, so one file that cannot be deleted does not keep the others.
    platform::BestEffort(platform::SetPathAttributes(name, 0));  // a read-only file goes too
    platform::BestEffort(platform::DeleteFile(name));
  }
  // A work directory that is not there, or not empty, stays as it is.
  platform::BestEffort(platform::RemoveDirectory(directory));
}

void EndEngine(const InstBlock& block) {
  shared::ProcessorControl& control = Program().processors;
  // The flag stays set when the kill reports an error, because the engine may then still be
  // running.
  if (shared::KillChildProcess(control, shared::KillKind::ProcessTree, control.currentEngine) == 0)
    block.setEngineReady(0);
}

void AnswerEngineQuestion(win::WindowHandle owner, const InstBlock& block) {
  const shared::RequestBlock request = block.requestBlock();
  const std::uint16_t answer =
      window::ShowInstMessage(owner, request.message(), request.insert(0), request.insert(1),
                              request.insert(2), request.insert(3), request.style());
  // Stored before the event is posted, so that the engine finds the answer when it wakes.
  request.setAnswer(answer);
  // An engine that is gone no longer waits for the answer.
  platform::BestEffort(Program().answerEvent.post());
}

void ShowPackageError(win::WindowHandle owner, const InstBlock& block) {
  using L = shared::PackageErrorEntryLayout;
  // Entry 0 is read only when the count says that it exists.
  if (block.errorCount() <= 0)
    return;
  const foundation::FixedRecord entry = block.errorEntry(0);
  // The answer changes nothing here.
  std::ignore = window::ShowInstMessage(owner, entry.i32(L::kMessage), entry.text(L::kInsert1),
                                        entry.text(L::kInsert2), entry.text(L::kFileName),
                                        entry.text(L::kLine), window::STYLE_HELP_ERROR_CANCEL);
}

namespace {
// Works on its own copy, as UpperCaseNls changes the text in place.
std::string Upper(std::string text) {
  foundation::UpperCaseNls(text);
  return text;
}
}  // namespace

bool IsHelpNotice(win::MessageId message) {
  return message >= win::msg::kHelpFirst && message <= win::msg::kHelpLast;
}

// Returns the panel number when one was found. An unhandled message and a help error both give 0,
// the latter after its text has been shown.
win::MessageResult HelpNotice(win::WindowHandle dialog, win::MessageId message, win::Param p1) {
  std::uint16_t panel = 0;
  std::array<char, 16> text{};
  if (!window::HandleHelpMessage(message, p1, panel, text))
    return 0;
  if (panel != 0)
    return panel;
  // The answer changes nothing here.
  std::ignore = window::ShowInstMessage(dialog, window::kMessageHelpError, text.data(), "", "", "",
                                        window::STYLE_ERROR_CANCEL);
  return 0;
}

std::string Variable(std::string_view name, std::size_t limit) {
  // The buffer starts as zeros, so an unknown variable reads as an empty string. `limit` must be
  // at least 1; a limit of 6 leaves room for "FALSE" and its terminator.
  std::vector<char> buffer(limit);
  std::size_t length = 0;
  std::ignore = foundation::GetVariable(name, buffer, length);  // not found: empty
  return std::string(buffer.data());
}

bool IsTrueText(std::string_view text) {
  constexpr std::string_view kTrue = "TRUE";
  if (text.size() != kTrue.size())
    return false;
  for (std::size_t i = 0; i < kTrue.size(); ++i) {
    // The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
    if (std::toupper(static_cast<unsigned char>(text[i])) != kTrue[i])
      return false;
  }
  return true;
}

unsigned SelectListItem(win::WindowHandle list, std::string_view text, int fallback) {
  // The wanted text and each item are cut to 255 bytes alike, so longer texts match on that part
  // alone.
  const std::string wanted =
      Upper(std::string(text.substr(0, std::min<std::size_t>(text.size(), 255))));
  int found = win::kNoItem;
  for (int i = 0; i < win::ListItemCount(list) && found == win::kNoItem; ++i) {
    std::string item = win::ListItemText(list, i).value_or("");
    item.resize(std::min<std::size_t>(item.size(), 255));
    if (Upper(item) == wanted)
      found = i;
  }
  // Not finding the text stays in the result even if the fallback is then selected: fallback 0
  // gives 1, or 3 if that selection fails too. A negative fallback selects nothing and gives 1.
  unsigned result = found == win::kNoItem ? kListTextNotFound : 0;
  const int index = found != win::kNoItem ? found : fallback;
  if (index >= 0 && platform::Failed(win::SelectListItem(list, index)))
    result |= kListSelectFailed;
  return result;
}

std::string QueryListSelectionText(win::WindowHandle list, std::size_t size) {
  const int selected = win::NextSelectedItem(list);
  std::string text =
      selected == win::kNoItem ? std::string{} : win::ListItemText(list, selected).value_or("");
  // A size of 3 keeps two characters; a size of 0 means no cut, which also avoids the wrap of
  // `size - 1`.
  if (size > 0 && text.size() >= size)
    text.resize(size - 1);
  return text;
}

// An item whose text cannot be read still adds an empty entry, so positions in the result match
// those in the list.
std::vector<std::string> BuildDriveArray(win::WindowHandle list) {
  std::vector<std::string> drives;
  for (int i = 0; i < win::ListItemCount(list); ++i)
    drives.push_back(win::ListItemText(list, i).value_or("").substr(0, 2));
  return drives;
}

bool IsDrivePresent(std::string_view text) {
  // Lower case is refused, not converted: "C:\X" goes on to the drive test, "c:\X" is false.
  if (text.empty() || text[0] < 'A' || text[0] > 'Z')
    return false;
  const platform::MachineConfig* machine = platform::CurrentMachine();
  return machine != nullptr && machine->drive(text[0]) != nullptr;
}

}  // namespace installer::window_program::dialog_kit
