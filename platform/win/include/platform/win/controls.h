// Operations on the layer's controls, by handle (find one with ControlOf). Text is bytes in the
// machine's code page. Unless a function says otherwise, it answers InvalidHandle for a window
// that is not a control of the kind it works on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/win/dialog_template.h"
#include "platform/win/types.h"

namespace platform::win {

ControlClass ControlClassOf(WindowHandle control);  // ControlClass::User for other windows

// ---- buttons -------------------------------------------------------------------------------

// 0 unchecked, 1 checked, 2 undetermined (three-state boxes). Checking a radio button unchecks
// the others of its group.
Error SetCheckState(WindowHandle button, int state);
int CheckStateOf(WindowHandle button);
// The default emphasis of a push button (Enter presses the button that has it).
Error SetDefaultEmphasis(WindowHandle button, bool on);
bool HasDefaultEmphasis(WindowHandle button);

// ---- entry fields and multi-line edits -----------------------------------------------------

Error SetTextLimit(WindowHandle field, std::uint32_t maxBytes);
Error SetReadOnly(WindowHandle field, bool readOnly);
bool IsReadOnly(WindowHandle field);
// Selects bytes [first, last) of the field's text (scrolling it into view); (0, 0) puts the cursor
// at the start and scrolls the field to its first character.
Error SelectText(WindowHandle field, std::uint32_t first, std::uint32_t last);
// Multi-line edits: copy the selection (all text when none is selected) to the clipboard.
Error CopyToClipboard(WindowHandle edit);

// ---- list boxes, drop-down lists, combination boxes ----------------------------------------

constexpr int kNoItem = -1;
// Insert positions.
constexpr int kInsertEnd = -1;
constexpr int kInsertSortedAscending = -2;
constexpr int kInsertSortedDescending = -3;

// Inserts an item; answers its index, kNoItem on failure.
int InsertListItem(WindowHandle list, int position, std::string_view text);
Error DeleteListItem(WindowHandle list, int index);
Error ClearList(WindowHandle list);
int ListItemCount(WindowHandle list);
std::optional<std::string> ListItemText(WindowHandle list, int index);
Error SetListItemText(WindowHandle list, int index, std::string_view text);
// A number kept with each item for the program.
Error SetListItemData(WindowHandle list, int index, Param data);
Param ListItemData(WindowHandle list, int index);
// Selects or deselects an item (single-selection lists deselect the previous one; kNoItem with
// select false clears the selection). Sends the owner kControl kListSelected / kComboSelected.
Error SelectListItem(WindowHandle list, int index, bool select = true);
// The first selected item after `after` (kNoItem: from the start), in item order; kNoItem when
// none is left. Loop to read all selected items of a multiple-selection list.
int NextSelectedItem(WindowHandle list, int after = kNoItem);
enum class ListMatch : std::uint8_t { Exact, Prefix };  // both without regard to case
// The first item after `after` matching the text; kNoItem when none.
int FindListItem(WindowHandle list, std::string_view text, ListMatch match = ListMatch::Exact,
                 int after = kNoItem);
Error SetTopListItem(WindowHandle list, int index);
// Suspends drawing of the control while many items change; drawing resumes with false (or the
// control's next repaint after InvalidateWindow).
Error SuspendDrawing(WindowHandle control, bool suspend);

// ---- scroll bars ---------------------------------------------------------------------------

Error SetScrollRange(WindowHandle bar, int position, int first, int last);
Error SetScrollPosition(WindowHandle bar, int position);
int ScrollPositionOf(WindowHandle bar);
// The slider's size shows `visible` of `total` units.
Error SetScrollThumbSize(WindowHandle bar, int visible, int total);

// ---- spin buttons --------------------------------------------------------------------------

Error SetSpinLimits(WindowHandle spin, int low, int high);
Error SetSpinValue(WindowHandle spin, int value);
int SpinValueOf(WindowHandle spin);

// ---- the details container -----------------------------------------------------------------

struct CalendarDate {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};
// A date cell is shown in the country's date format.
using ContainerCell = std::variant<std::string, CalendarDate>;
enum class ColumnKind : std::uint8_t { Text, Date };
struct ContainerColumn {
  std::string title;
  ColumnKind kind = ColumnKind::Text;
  int width = 0;  // pixels; 0: fitted to the content
};
Error SetContainerColumns(WindowHandle container, const std::vector<ContainerColumn>& columns);
// Appends a row; answers its index, kNoItem on failure (cells beyond the columns are ignored).
int AddContainerRow(WindowHandle container, const std::vector<ContainerCell>& cells,
                    Param data = 0);
Error ClearContainer(WindowHandle container);
int ContainerRowCount(WindowHandle container);
std::optional<std::string> ContainerCellText(WindowHandle container, int row, int column);
Param ContainerRowData(WindowHandle container, int row);
int SelectedContainerRow(WindowHandle container);  // kNoItem when none
Error SelectContainerRow(WindowHandle container, int row);

// ---- image fields --------------------------------------------------------------------------

// Shows an encoded image (PNG, BMP, XPM bytes) in an icon or bitmap field.
Error SetControlImage(WindowHandle field, const std::vector<std::uint8_t>& encodedImage);

}  // namespace platform::win
