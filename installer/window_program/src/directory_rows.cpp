/*
 * Shows the block's directories through a small window of entry fields that scrolls over a longer
 * list of rows. The block is the master copy: fields are stored into it, the hook may change it,
 * and the view's strings are then loaded from it and written back to the fields. The fields must
 * be stored before the top row changes, because afterwards the same fields stand for other
 * directories.
 */
#include "directory_rows.h"

#include <algorithm>
#include <tuple>

#include "language/package_context.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "window_program/directory_checks.h"
#include "window_program/hook_calls.h"

namespace installer::window_program::directory_rows {
namespace {

namespace win = platform::win;
using L = language::PackageContextLayout;
using shared::InstBlock;
using win::WindowHandle;

// What an entry field gives at most; the block keeps 128 bytes of it.
constexpr std::size_t kFieldTextLimit = 256;

// The AUX numbers start at 1 for directory 2, so directory 19 is "AUX18".
std::string Keyword(std::size_t directory) {
  if (directory == 0)
    return "FILE";
  if (directory == 1)
    return "WORK";
  return "AUX" + std::to_string(directory - 1);
}

// The AUX labels form an array counted from 0, so directory 2 takes its first element.
foundation::TextField LabelField(std::size_t directory) {
  if (directory == 0)
    return L::kFileLabel;
  if (directory == 1)
    return L::kWorkLabel;
  return foundation::TextArrayField(L::kAuxLabel1, directory - 2);
}

// The position counts from the first shown field and is not a row number; the row is the view's
// top plus the position.
WindowHandle Field(WindowHandle dialog, int position) {
  return win::ControlOf(dialog, static_cast<std::uint16_t>(ID_FIRST_FIELD + position));
}

void Focus(WindowHandle dialog, int position) {
  win::WindowMayBeGone(win::FocusWindow(Field(dialog, position)));
}

void Reshow(WindowHandle dialog, RowView& view) {
  LoadVisibleRows(view);
  ShowDirectoryRows(dialog, view);
}

// Holds just the lower end at 0, so the upper limit has to come from the caller.
void MoveTop(WindowHandle dialog, RowView& view, int top) {
  view.top = std::max(0, top);
  Reshow(dialog, view);
}

}  // namespace

bool IsDriveOnly(std::string_view list, std::size_t directory) {
  const std::string keyword = Keyword(directory);
  if (directory < 2)
    return list.find(keyword) != std::string_view::npos;
  // A hit inside a longer keyword does not end the search. For AUX1 in "AUX10 AUX1" the hit at 0
  // is followed by '0', so the search goes on and finds the whole word at 6.
  for (std::size_t at = list.find(keyword); at != std::string_view::npos;
       at = list.find(keyword, at + 1)) {
    const std::size_t after = at + keyword.size();
    if (after == list.size() || list[after] == ' ')
      return true;
  }
  return false;
}

std::vector<DirectoryRow> BuildRows(const InstBlock& block) {
  const foundation::FixedRecord r = block.record();
  const std::string_view list = r.text(L::kDriveOnly);
  std::vector<DirectoryRow> rows;
  for (std::size_t n = 0; n < kTargetDirectoryCount; ++n) {
    const foundation::TextField field = TargetDirectoryField(n);
    const std::string directory(r.text(field));
    // FILE keeps its row even when empty, so there is a row to show. Other empty directories are
    // left out, which is why row and directory numbers can differ: without WORK, row 1 may be
    // directory 2.
    if (n != 0 && directory.empty())
      continue;
    const DirectoryRow row{n, IsDriveOnly(list, n)};
    if (!row.driveOnly && directory.size() == 2)
      std::ignore = r.setText(field, directory + "\\");  // three bytes always fit
    rows.push_back(row);
  }
  return rows;
}

std::string_view RowLabel(const InstBlock& block, const DirectoryRow& row) {
  return block.record().text(LabelField(row.directory));
}

std::string_view RowDirectory(const InstBlock& block, const DirectoryRow& row) {
  return block.record().text(TargetDirectoryField(row.directory));
}

// Copies the texts out of the block, so it has to run again after each change of the block or of
// the top row. Positions without a row get empty strings.
void LoadVisibleRows(RowView& view) {
  for (int i = 0; i < kShownRows; ++i) {
    const int n = view.top + i;
    const bool shown = i < view.visible() && n < view.count();
    const DirectoryRow* row = shown ? &view.rows[static_cast<std::size_t>(n)] : nullptr;
    view.labels[static_cast<std::size_t>(i)] = row ? RowLabel(view.block, *row) : "";
    view.paths[static_cast<std::size_t>(i)] = row ? RowDirectory(view.block, *row) : "";
  }
}

void ShowDirectoryRows(WindowHandle dialog, const RowView& view) {
  for (int i = 0; i < view.visible(); ++i) {
    const auto p = static_cast<std::size_t>(i);
    win::WindowMayBeGone(win::SetTextOf(
        win::ControlOf(dialog, static_cast<std::uint16_t>(ID_FIRST_LABEL + i)), view.labels[p]));
    win::WindowMayBeGone(win::SetTextOf(Field(dialog, i), view.paths[p]));
    // Done after the text is set, so that the start of the new text is what shows.
    ShowFieldStart(dialog, static_cast<std::uint16_t>(ID_FIRST_FIELD + i));
  }
  win::WindowMayBeGone(win::SetScrollPosition(win::ControlOf(dialog, ID_SCROLL_BAR), view.top));
}

void StoreDirectoryFields(WindowHandle dialog, RowView& view) {
  const foundation::FixedRecord r = view.block.record();
  for (int i = 0; i < view.visible(); ++i) {
    const std::size_t n = static_cast<std::size_t>(view.top + i);
    if (n >= view.rows.size())
      break;
    std::string text = win::TextOf(Field(dialog, i));
    if (text.size() > kFieldTextLimit)
      text.resize(kFieldTextLimit);
    // The field may hold more than the directory: the block keeps what fits.
    std::ignore = r.setText(TargetDirectoryField(view.rows[n].directory), text);
  }
  // The hook runs after all visible fields are in the block, because it works on the directories
  // found there. What it changes reaches the screen through the Reshow below.
  if (view.hookAfterStore)
    std::ignore = CallHookEntry1(view.firstStore);  // a missing hook changes nothing
  // Cleared by the first store even when the hook is not called.
  view.firstStore = false;
  Reshow(dialog, view);
}

void ShowInitialRows(WindowHandle dialog, RowView& view) {
  Reshow(dialog, view);
  const WindowHandle bar = win::ControlOf(dialog, ID_SCROLL_BAR);
  // The range is that of the top row: five rows give 0 to 2, three or fewer give 0 to 0.
  win::WindowMayBeGone(win::SetScrollRange(bar, 0, 0, std::max(0, view.count() - kShownRows)));
  win::WindowMayBeGone(win::SetScrollThumbSize(bar, view.visible(), view.count()));
  // With a single row, positions 1 and 2 lose their entry field and frame.
  for (int i = view.visible(); i < kShownRows; ++i) {
    win::WindowMayBeGone(win::SetVisible(Field(dialog, i), false));
    win::WindowMayBeGone(win::SetVisible(
        win::ControlOf(dialog, static_cast<std::uint16_t>(ID_FIRST_FRAME + i)), false));
  }
}

int ScrolledTop(std::uint16_t command, int position, int top, int count, int visible) {
  switch (static_cast<win::ScrollCommand>(command)) {
    case win::ScrollCommand::LineUp:
      return std::max(0, top - 1);
    case win::ScrollCommand::LineDown:
      // With five rows and three visible the last top is 2, so a line down from 2 stays there.
      return std::min(top + 1, count - visible);
    case win::ScrollCommand::PageUp:
      return std::max(0, top - 2);
    case win::ScrollCommand::PageDown:
      // With five rows a page down from 1 would reach 3 and is held at 2.
      return std::max(0, std::min(top + 2, count - kShownRows));
    case win::ScrollCommand::SliderTrack:
      return position;
    default:
      return top;
  }
}

// Stores first, while the fields still match the current top; the move then loads other rows into
// them.
void Scroll(WindowHandle dialog, RowView& view, std::uint16_t command, int position) {
  StoreDirectoryFields(dialog, view);
  MoveTop(dialog, view, ScrolledTop(command, position, view.top, view.count(), view.visible()));
}

// Returning false leaves the key, and with it the focus, to the caller. Tab and BackTab do so
// after storing the fields, so that the hook has run before the focus moves on.
bool HandleFieldKey(WindowHandle dialog, RowView& view, std::uint16_t fieldId, std::uint16_t key) {
  const int position = fieldId - ID_FIRST_FIELD;
  const int last = view.visible() - 1;
  const int lastTop = view.count() - view.visible();
  switch (static_cast<win::VirtualKey>(key)) {
    case win::VirtualKey::Tab:
    case win::VirtualKey::BackTab:
      StoreDirectoryFields(dialog, view);
      return false;
    case win::VirtualKey::Up:
      if (position == 0) {
        if (view.count() > kShownRows && view.top > 0)
          Scroll(dialog, view, static_cast<std::uint16_t>(win::ScrollCommand::LineUp), 0);
        Focus(dialog, 0);
        return true;
      }
      StoreDirectoryFields(dialog, view);
      Focus(dialog, position - 1);
      return true;
    case win::VirtualKey::Down:
      if (position == last) {
        // Scroll stores the fields itself, so just the other branch has to. With five rows and top
        // 1 there is a row below the window, as 1 + 3 is less than 5.
        if (view.count() > kShownRows && view.top + kShownRows < view.count())
          Scroll(dialog, view, static_cast<std::uint16_t>(win::ScrollCommand::LineDown), 0);
        else
          StoreDirectoryFields(dialog, view);
        Focus(dialog, last);
        return true;
      }
      StoreDirectoryFields(dialog, view);
      Focus(dialog, position + 1);
      return true;
    case win::VirtualKey::PageUp:
      StoreDirectoryFields(dialog, view);
      // Makes the focused row the last visible one. With three visible, top 2 and position 1 the
      // focused row is 3, and the new top 1 shows rows 1 to 3. From the last position the top
      // would not change.
      if (position != last && view.top != 0)
        MoveTop(dialog, view, view.top + position - (view.visible() - 1));
      Focus(dialog, 0);
      return true;
    case win::VirtualKey::PageDown:
      StoreDirectoryFields(dialog, view);
      // Makes the focused row the top one, but no further down than lastTop. From top 0 and
      // position 1 the new top is 1; position 0 would change nothing.
      if (position != 0 && view.top < lastTop)
        MoveTop(dialog, view, std::min(view.top + position, lastTop));
      Focus(dialog, last);
      return true;
    default:
      return false;
  }
}

}  // namespace installer::window_program::directory_rows
