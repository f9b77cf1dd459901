#include "dialog_kit.h"

#include <array>
#include <cctype>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "foundation/variables.h"
#include "platform/filesystem.h"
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
  if (Program().resources.loadString(id, text) != platform::res::ResourceError::None)
    return {};
  if (text.size() > limit)
    text.resize(limit);
  return text;
}

const InstBlock& BlockOf(win::Param creationData) {
  if (creationData == 0)
    return Program().block;
  return *reinterpret_cast<const InstBlock*>(creationData);
}

void CenterWindow(win::WindowHandle dialog) {
  const win::Rect r = win::WindowRect(dialog);
  const int x = (win::QueryScreenMetric(win::ScreenMetric::ScreenWidth) - r.width()) / 2;
  const int y = (win::QueryScreenMetric(win::ScreenMetric::ScreenHeight) - r.height()) / 2;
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
  const win::WindowHandle focus = win::FocusedWindow();
  bool hadFocus = false;
  for (const std::uint16_t id : others) {
    const win::WindowHandle other = win::ControlOf(dialog, id);
    win::WindowMayBeGone(win::SetDefaultEmphasis(other, false));
    win::WindowMayBeGone(win::SetTabStop(other, false));
    hadFocus = hadFocus || (other != win::kNoWindow && other == focus);
  }
  const win::WindowHandle button = win::ControlOf(dialog, active);
  win::WindowMayBeGone(win::SetTabStop(button, true));
  if (makeDefault)
    SetDefaultButton(dialog, active);
  if (hadFocus)
    win::WindowMayBeGone(win::FocusWindow(button));
}

}  // namespace

void SetButtonPairState(win::WindowHandle dialog, std::uint16_t button, std::uint16_t partner,
                        bool enable, bool makeDefault) {
  if (enable) {
    EnableControl(dialog, button, true);  // so that it can take the focus
    MakeActive(dialog, button, {partner}, makeDefault);
  } else {
    MakeActive(dialog, partner, {button}, makeDefault);
    EnableControl(dialog, button, false);
  }
}

void SetButtonTripleState(win::WindowHandle dialog, const std::array<std::uint16_t, 3>& buttons,
                          const std::array<bool, 3>& enabled) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    EnableControl(dialog, buttons[i], enabled[i]);
  const std::size_t active = enabled[0] ? 0 : (enabled[1] ? 1 : 2);
  std::array<std::uint16_t, 2> others{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (i != active)
      others[n++] = buttons[i];
  }
  MakeActive(dialog, buttons[active], {others[0], others[1]}, true);
}

void SetDefaultButton(win::WindowHandle dialog, std::uint16_t button) {
  const win::WindowHandle chosen = win::ControlOf(dialog, button);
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

void ClearWorkDirectory(const InstBlock& block) {
  const std::string directory = WorkDirectory(block);
  std::vector<std::string> names;
  platform::DirectorySearch search;
  platform::FileInfo info;
  for (platform::Error e = search.first(directory + "\\*.*", 0x21, info); !platform::Failed(e);
       e = search.next(info)) {
    names.push_back(directory + "\\" + info.name);
  }
  search.close();
  for (const std::string& name : names) {
    platform::BestEffort(platform::SetPathAttributes(name, 0));  // a read-only file goes too
    platform::BestEffort(platform::DeleteFile(name));
  }
  // A work directory that is not there, or not empty, stays as it is.
  platform::BestEffort(platform::RemoveDirectory(directory));
}

void EndEngine(const InstBlock& block) {
  shared::ProcessorControl& control = Program().processors;
  if (shared::KillChildProcess(control, shared::KillKind::ProcessTree, control.currentEngine) == 0)
    block.setEngineReady(0);
}

void AnswerEngineQuestion(win::WindowHandle owner, const InstBlock& block) {
  const shared::RequestBlock request = block.requestBlock();
  const std::uint16_t answer =
      window::ShowInstMessage(owner, request.message(), request.insert(0), request.insert(1),
                              request.insert(2), request.insert(3), request.style());
  request.setAnswer(answer);
  // An engine that is gone no longer waits for the answer.
  platform::BestEffort(Program().answerEvent.post());
}

void ShowPackageError(win::WindowHandle owner, const InstBlock& block) {
  using L = shared::PackageErrorEntryLayout;
  if (block.errorCount() <= 0)
    return;
  const foundation::FixedRecord entry = block.errorEntry(0);
  std::ignore = window::ShowInstMessage(owner, entry.i32(L::kMessage), entry.text(L::kInsert1),
                                        entry.text(L::kInsert2), entry.text(L::kFileName),
                                        entry.text(L::kLine), window::STYLE_HELP_ERROR_CANCEL);
}

bool IsHelpNotice(win::MessageId message) {
  return message >= win::msg::kHelpFirst && message <= win::msg::kHelpLast;
}

win::MessageResult HelpNotice(win::WindowHandle dialog, win::MessageId message, win::Param p1) {
  std::uint16_t panel = 0;
  std::array<char, 16> text{};
  if (!window::HandleHelpMessage(message, p1, panel, text))
    return 0;
  if (panel != 0)
    return panel;
  std::ignore = window::ShowInstMessage(dialog, window::kMessageHelpError, text.data(), "", "", "",
                                        window::STYLE_ERROR_CANCEL);
  return 0;
}

std::string Variable(std::string_view name, std::size_t limit) {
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
    if (std::toupper(static_cast<unsigned char>(text[i])) != kTrue[i])
      return false;
  }
  return true;
}

}  // namespace installer::window_program::dialog_kit
