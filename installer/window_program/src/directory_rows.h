// The directory rows of the directories dialogs: FILE, WORK and the AUX directories that are not
// empty, three of them shown at a time in the label fields 512 to 514 and the entry fields 515 to
// 517, scrolled by the scroll bar 511 and by keys in the entry fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"
#include "shared/inst_block.h"
#include "window/vkoipii_ids.h"

namespace installer::window_program::directory_rows {

// Each shown row is the label, entry field and frame of the same position after the first ones.
using window::directories_dialog::ID_FIRST_FIELD;
using window::directories_dialog::ID_FIRST_FRAME;
using window::directories_dialog::ID_FIRST_LABEL;
using window::directories_dialog::ID_SCROLL_BAR;
inline constexpr int kShownRows = 3;
static_assert(window::directories_dialog::ID_THIRD_FIELD - ID_FIRST_FIELD + 1 == kShownRows);

// The first shown row after a scroll-bar command over `count` rows of which `visible` show:
// a line moves one row, a page two (the dialogs show three at a time), the slider where it is.
int ScrolledTop(std::uint16_t command, int position, int top, int count, int visible);

struct DirectoryRow {
  std::size_t directory = 0;  // 0 FILE, 1 WORK, 2 to 19 AUX1 to AUX18
  bool driveOnly = false;
};

struct RowView {
  shared::InstBlock block;
  std::vector<DirectoryRow> rows;
  int top = 0;
  std::array<std::string, kShownRows> labels;
  std::array<std::string, kShownRows> paths;
  bool hookAfterStore = true;  // not in the dialog of a product whose directories are fixed
  bool firstStore = true;

  int visible() const { return std::min<int>(kShownRows, static_cast<int>(rows.size())); }
  int count() const { return static_cast<int>(rows.size()); }
};

// True when the DRIVEONLY list names the directory: FILE and WORK anywhere in it, an AUX keyword
// only as a whole word (followed by a blank or the end), so that AUX1 is not found in AUX10.
bool IsDriveOnly(std::string_view driveOnlyList, std::size_t directory);

// The rows of the block's directories; "X:" of a row that is not drive-only becomes "X:\".
std::vector<DirectoryRow> BuildRows(const shared::InstBlock& block);

// The label and directory of a row in the block.
std::string_view RowLabel(const shared::InstBlock& block, const DirectoryRow& row);
std::string_view RowDirectory(const shared::InstBlock& block, const DirectoryRow& row);

void LoadVisibleRows(RowView& view);
// Writes the visible rows into their fields and moves the scroll bar to the top row.
void ShowDirectoryRows(platform::win::WindowHandle dialog, const RowView& view);
// Reads the visible fields into the block, each cut to what its directory holds, lets the hook
// change them, and shows the rows again.
void StoreDirectoryFields(platform::win::WindowHandle dialog, RowView& view);
// Sets up the scroll bar and hides the fields of the rows that do not exist.
void ShowInitialRows(platform::win::WindowHandle dialog, RowView& view);

// The scroll bar's command (high half of its second parameter) with its position.
void Scroll(platform::win::WindowHandle dialog, RowView& view, std::uint16_t command, int position);

// A key in entry field `fieldId` (515 to 517); true when it moved the focus itself.
bool HandleFieldKey(platform::win::WindowHandle dialog, RowView& view, std::uint16_t fieldId,
                    std::uint16_t key);

}  // namespace installer::window_program::directory_rows
