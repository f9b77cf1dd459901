/*
 * Helpers through which the wait and progress dialogs reach their controls, the program's
 * resources and the engine. Much of the dialogs' state is kept as text in controls, so numbers are
 * parsed back from there. Engine control goes through the shared program state: the request block
 * carries question and answer, and an event wakes the engine. Missing strings and variables come
 * back as empty texts, and a window that has already gone is tolerated, so callers rarely need
 * error paths.
 */
#include "progress_common.h"

#include <array>
#include <charconv>
#include <tuple>

#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "shared/command_line_options.h"
#include "shared/process_table.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"

namespace installer::window_program::progress {

namespace win = platform::win;
using win::WindowHandle;

std::string Field(WindowHandle dialog, std::uint16_t id) {
  return win::TextOf(win::ControlOf(dialog, id));
}

void SetField(WindowHandle dialog, std::uint16_t id, std::string_view text) {
  win::WindowMayBeGone(win::SetTextOf(win::ControlOf(dialog, id), text));
}

// Reads the leading digits, with an optional minus: "12 x" gives 12. Leading blanks are not
// skipped, so " 12" gives 0, as does a number too large for 64 bits.
std::int64_t NumberField(WindowHandle dialog, std::uint16_t id) {
  const std::string text = Field(dialog, id);
  std::int64_t value = 0;
  std::ignore = std::from_chars(text.data(), text.data() + text.size(), value);  // empty: 0
  return value;
}

void ShowControl(WindowHandle dialog, std::uint16_t id, bool show) {
  win::WindowMayBeGone(win::SetVisible(win::ControlOf(dialog, id), show));
}

void EnableControl(WindowHandle dialog, std::uint16_t id, bool enable) {
  win::WindowMayBeGone(win::SetEnabled(win::ControlOf(dialog, id), enable));
}

void DestroyControl(WindowHandle dialog, std::uint16_t id) {
  win::WindowMayBeGone(win::DestroyWindowTree(win::ControlOf(dialog, id)));
}

std::string LoadString(std::uint16_t id, std::size_t maxLength) {
  std::string text;
  // A string the library lacks leaves the text empty, which is what the dialogs show.
  std::ignore = Program().resources.loadString(id, text);
  if (text.size() > maxLength)
    text.resize(maxLength);
  return text;
}

std::span<const std::byte> Options() {
  return Program().options;
}

bool NonInteractive() {
  const std::span<const std::byte> options = Options();
  const std::size_t at = shared::CommandLineOptionsLayout::kFlags;
  // Options too short to hold the two-byte flags count as interactive, so the user is still asked.
  if (options.size() < at + 2)
    return false;
  const auto low = std::to_integer<std::uint16_t>(options[at]);
  return (low & shared::CommandLineOptionsLayout::kFlagNonInteractive) != 0;
}

std::string Variable(std::string_view name, std::size_t maxLength) {
  std::string value;
  std::ignore = foundation::GetVariable(name, value);  // not found: empty
  if (value.size() > maxLength)
    value.resize(maxLength);
  return value;
}

bool VariableIsTrue(std::string_view name) {
  // One character more than "TRUE" is fetched on purpose: "TRUELY" arrives as "TRUEL" and fails
  // the length test, where a limit of 4 would have made it "TRUE".
  const std::string value = Variable(name, 5);
  if (value.size() != 4)
    return false;
  std::string upper;
  for (char c : value)
    upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper == "TRUE";
}

// Can be called at any stage: with no current engine it does nothing. Both the normal end of a
// wait and a cancel come through here.
void EndEngine() {
  ProgramState& program = Program();
  if (program.processors.currentEngine == 0)
    return;
  // The whole tree is ended, so processes the engine has started go with it.
  const std::uint16_t rc = shared::KillChildProcess(
      program.processors, shared::KillKind::ProcessTree, program.processors.currentEngine);
  // The flag is cleared only after a successful kill; otherwise the engine may still be running
  // and the flag stays as it was.
  if (rc == 0 && program.block.valid())
    program.block.setEngineReady(0);
}

void AnswerEngine(std::uint16_t answer) {
  ProgramState& program = Program();
  // The engine can run as soon as the event is posted, so the answer has to be in the block by
  // then.
  program.block.requestBlock().setAnswer(answer);
  // An engine that is gone no longer waits for the answer.
  std::ignore = program.answerEvent.post();
}

// Number, inserts and style all come from the engine's request. The caller still has to pass the
// result to AnswerEngine, or the engine goes on waiting.
std::uint16_t ShowRequest(WindowHandle dialog) {
  const shared::RequestBlock request = Program().block.requestBlock();
  return window::ShowInstMessage(dialog, request.message(), request.insert(0), request.insert(1),
                                 request.insert(2), request.insert(3), request.style());
}

void CentreOnOwner(WindowHandle dialog) {
  const win::Rect own = win::WindowRect(dialog);
  const WindowHandle owner = win::OwnerOf(dialog);
  win::Rect around{0, 0, win::QueryScreenMetric(win::ScreenMetric::ScreenWidth),
                   win::QueryScreenMetric(win::ScreenMetric::ScreenHeight)};
  // An owner handle whose window has been destroyed is treated like no owner, and the screen is
  // used.
  if (owner != win::kNoWindow && win::IsLiveWindow(owner))
    around = win::WindowRect(owner);
  // An owner at 100 with width 400 and a dialog 200 wide give 100 + 200 / 2 = 200. A dialog wider
  // than its owner sticks out evenly on both sides.
  const int x = around.left + (around.width() - own.width()) / 2;
  // Vertical positions count upwards from the bottom edge, so bottom is the origin here and the
  // top is found by adding the height.
  const int y = around.bottom + (around.height() - own.height()) / 2;
  win::WindowMayBeGone(win::PlaceWindow(dialog, {x, y, x + own.width(), y + own.height()}));
}

void TrimSystemMenu(WindowHandle dialog) {
  for (win::SystemMenuItem item :
       {win::SystemMenuItem::Restore, win::SystemMenuItem::Size, win::SystemMenuItem::Minimize,
        win::SystemMenuItem::Maximize, win::SystemMenuItem::Hide}) {
    // A dialog whose menu never had the item has nothing to remove.
    std::ignore = win::RemoveSystemMenuItem(dialog, item);
  }
}

std::string EndNotice() {
  // Fetched with room for five characters so that a longer value such as "SYSTEM" does not pass
  // for "SYS". The comparison is case-sensitive, and an unset variable gives the general notice.
  const std::string rush = Variable("VKOIRUSH", 5);
  std::uint16_t id = STR_NOTICE_OTHER;
  if (rush == "SYS")
    id = STR_NOTICE_SYS;
  else if (rush == "ADD")
    id = STR_NOTICE_ADD;
  const std::string notice = LoadString(id, 1024);
  // Exit programs read the notice; one that cannot be published only misses it there.
  std::ignore = foundation::SetVariable("VKOICONFIGMSG", notice);
  return notice;
}

std::string SelectedProductName() {
  const shared::InstBlock& block = Program().block;
  const std::int32_t selected = block.selectedIndex();
  // The index comes from the shared block, so both ends are checked before it is used; a negative
  // one, or one beyond the table, leads to the block's own product name.
  if (selected >= 0 &&
      static_cast<std::size_t>(selected) < shared::InstBlockLayout::kCatalogEntryCount) {
    return std::string(block.catalogEntry(static_cast<std::size_t>(selected)).name());
  }
  return std::string(block.record().text(language::PackageContextLayout::kProductName));
}

// Callers try this before the default handling. On true they must return `result` and not process
// the message further.
bool HandleHelp(WindowHandle dialog, win::MessageId message, win::Param p1,
                win::MessageResult& result) {
  std::uint16_t panel = 0;
  std::array<char, 8> text{};
  if (!window::HandleHelpMessage(message, p1, panel, text))
    return false;
  result = panel;
  // Panel 0 marks a help error, which is reported here; the message still counts as handled, with
  // the result 0.
  if (panel == 0) {
    // The answer changes nothing here.
    std::ignore = window::ShowInstMessage(dialog, window::kMessageHelpError, text.data(), "", "",
                                          "", window::STYLE_ERROR_CANCEL);
  }
  return true;
}

}  // namespace installer::window_program::progress
