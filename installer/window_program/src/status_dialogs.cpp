// The product status dialogs: 408 for a product whose package has no components, 416 with the
// list of its installed components. Both show the product's fields and the directories it was
// installed into, three rows at a time, and open the service level dialog.
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dialog_kit.h"
#include "directory_rows.h"
#include "language/package_context.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/ini_names.h"
#include "shared/message_ids.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/directory_checks.h"
#include "window_program/program_state.h"
#include "window_program/service_fields.h"
#include "window_program/status_dialogs.h"

namespace installer::window_program {
namespace {

namespace win = platform::win;
namespace kit = dialog_kit;
using L = language::PackageContextLayout;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

using window::DID_OK;
using window::status_dialog::ID_COMPONENT_LIST;
using window::status_dialog::ID_FIRST_FIELD;
using window::status_dialog::ID_FIRST_LABEL;
using window::status_dialog::ID_PRODUCT_NAME;
using window::status_dialog::ID_SCROLL_BAR;
using window::status_dialog::ID_SERVICE_LEVEL;
constexpr int kShownRows = directory_rows::kShownRows;
// FieldId and the loops over the fields count up from the first id, so the ids must be consecutive
// and as many as the rows shown.
static_assert(window::status_dialog::ID_THIRD_FIELD - ID_FIRST_FIELD + 1 == kShownRows);
constexpr std::size_t kComponentNameLimit = 60;

constexpr std::uint32_t kNoDialogToneHz = 1500;
constexpr std::uint32_t kNoDialogToneMs = 100;

struct StatusRow {
  std::string label;
  std::string path;
};

// One status dialog at a time. Everything is made anew at each opening, so nothing of an earlier
// product (or of an opening whose directories could not be read) is shown or scrolled.
struct StatusState {
  std::unique_ptr<StatusDialogData> data;
  std::vector<StatusRow> rows;
  // Index of the row in the first field. ShowRows needs top + visible() to stay within count().
  int top = 0;
  // One pointer is enough for all the fields: MakeFieldReadOnly runs first on each, so the
  // procedure replaced is ReadOnlyFieldProc every time.
  win::WindowProc keysPrevious = nullptr;

  int count() const { return static_cast<int>(rows.size()); }
  // With 2 directories this is 2, with 7 it is kShownRows.
  int visible() const { return std::min(kShownRows, count()); }
};
StatusState theStatus;

WindowHandle Control(WindowHandle dialog, std::uint16_t id) {
  return win::ControlOf(dialog, id);
}

std::uint16_t FieldId(int position) {
  return static_cast<std::uint16_t>(ID_FIRST_FIELD + position);
}

std::string SelectedProductName() {
  const shared::InstBlock& b = Program().block;
  return std::string(b.catalogEntry(static_cast<std::size_t>(b.selectedIndex())).name());
}

// FILE always, then WORK and the AUX directories that are not empty.
std::vector<StatusRow> BuildRows(const language::PackageContext& context) {
  // Empty directories are skipped, not left as blank rows: FILE, no WORK and two AUX directories
  // give three adjacent rows. The FILE row is added even when its path is empty, so the result is
  // never empty.
  const foundation::FixedRecord r = context.record();
  std::vector<StatusRow> rows;
  rows.push_back({std::string(r.text(L::kFileLabel)), std::string(r.text(L::kFileDirectory))});
  if (!r.text(L::kWorkDirectory).empty())
    rows.push_back({std::string(r.text(L::kWorkLabel)), std::string(r.text(L::kWorkDirectory))});
  for (std::size_t n = 0; n < language::kAuxDirectoryCount; ++n) {
    const std::string_view path = r.text(foundation::TextArrayField(L::kAuxDirectory1, n));
    if (!path.empty())
      rows.push_back(
          {std::string(r.text(foundation::TextArrayField(L::kAuxLabel1, n))), std::string(path)});
  }
  return rows;
}

// Fields beyond visible() are not touched; ShowInitialRows hides them once, as the number of rows
// does not change while the dialog is open.
void ShowRows(WindowHandle dialog) {
  for (int i = 0; i < theStatus.visible(); ++i) {
    const StatusRow& row = theStatus.rows[static_cast<std::size_t>(theStatus.top + i)];
    win::WindowMayBeGone(
        win::SetTextOf(Control(dialog, static_cast<std::uint16_t>(ID_FIRST_LABEL + i)), row.label));
    win::WindowMayBeGone(win::SetTextOf(Control(dialog, FieldId(i)), row.path));
    ShowFieldStart(dialog, FieldId(i));
  }
  win::WindowMayBeGone(win::SetScrollPosition(Control(dialog, ID_SCROLL_BAR), theStatus.top));
}

// Only the lower bound is enforced here. The caller must keep top at or below count() - visible(),
// or ShowRows would index past the rows.
void MoveTop(WindowHandle dialog, int top) {
  theStatus.top = std::max(0, top);
  ShowRows(dialog);
}

void Scroll(WindowHandle dialog, std::uint16_t command, int position) {
  // The rows are empty when the directories could not be read, and then there is nothing to
  // scroll.
  if (theStatus.rows.empty())
    return;
  MoveTop(dialog, directory_rows::ScrolledTop(command, position, theStatus.top, theStatus.count(),
                                              theStatus.visible()));
}

void Focus(WindowHandle dialog, int position) {
  win::WindowMayBeGone(win::FocusWindow(Control(dialog, FieldId(position))));
}

// Moves the focus among the visible fields and scrolls when it is already at the edge. The
// position is that of the field on screen, so the row meant is top + position.
void FieldKey(WindowHandle dialog, int position, win::VirtualKey key) {
  const int last = theStatus.visible() - 1;
  const int lastTop = theStatus.count() - theStatus.visible();
  const bool scrolls = theStatus.count() > kShownRows;
  switch (key) {
    case win::VirtualKey::Up:
      ShowFieldStart(dialog, FieldId(position));
      if (position == 0) {
        // At the upper edge the rows move and the focus stays in the first field, which then shows
        // the row before.
        if (scrolls && theStatus.top > 0)
          Scroll(dialog, static_cast<std::uint16_t>(win::ScrollCommand::LineUp), 0);
        Focus(dialog, 0);
      } else {
        Focus(dialog, position - 1);
      }
      return;
    case win::VirtualKey::Down:
      ShowFieldStart(dialog, FieldId(position));
      if (position == last) {
        if (scrolls && theStatus.top + kShownRows < theStatus.count())
          Scroll(dialog, static_cast<std::uint16_t>(win::ScrollCommand::LineDown), 0);
        Focus(dialog, last);
      } else {
        Focus(dialog, position + 1);
      }
      return;
    case win::VirtualKey::PageUp:
      // The focused row becomes the last one shown: with three fields, top 4 and position 1, row 5
      // has the focus and the new top is 4 + 1 - 2 = 3. A result below 0 is raised by MoveTop. In
      // the last field the row is already there, so only the focus moves.
      if (position != last && theStatus.top != 0)
        MoveTop(dialog, theStatus.top + position - (theStatus.visible() - 1));
      Focus(dialog, 0);
      return;
    case win::VirtualKey::PageDown:
      // The counterpart of PageUp: the focused row becomes the first one shown, but no further
      // than lastTop. With 7 rows, three fields, top 3 and position 2, the sum 5 is cut to 4.
      if (position != 0 && theStatus.top < lastTop)
        MoveTop(dialog, std::min(theStatus.top + position, lastTop));
      Focus(dialog, last);
      return;
    default:
      return;
  }
}

// The keys of the directory fields; every key then goes on to the field.
MessageResult FieldKeysProc(WindowHandle field, MessageId message, Param p1, Param p2) {
  if (message == win::msg::kChar) {
    const std::uint16_t flags = win::LowHalf(p1);
    // Key releases are left out as well, or each key would move twice.
    const bool plain = (flags & (win::key::kCtrl | win::key::kAlt | win::key::kKeyUp)) == 0;
    const int position = win::WindowIdOf(field) - ID_FIRST_FIELD;
    // The position comes from the control id, so the test against visible() also keeps out the
    // hidden fields.
    if (plain && (flags & win::key::kVirtual) != 0 && position >= 0 &&
        position < theStatus.visible()) {
      FieldKey(win::ParentOf(field), position, static_cast<win::VirtualKey>(win::HighHalf(p2)));
    }
  }
  // The pointer is null once Release has reset the state, while the fields may still get messages.
  return theStatus.keysPrevious != nullptr ? theStatus.keysPrevious(field, message, p1, p2)
                                           : win::DefaultWindowProc(field, message, p1, p2);
}

void ShowInitialRows(WindowHandle dialog) {
  theStatus.top = 0;
  ShowRows(dialog);
  const WindowHandle bar = Control(dialog, ID_SCROLL_BAR);
  // The range ends at the greatest top: 5 directories in three fields give 0 to 2, and 3 or fewer
  // give 0 to 0.
  win::WindowMayBeGone(win::SetScrollRange(bar, 0, 0, std::max(0, theStatus.count() - kShownRows)));
  win::WindowMayBeGone(win::SetScrollThumbSize(bar, theStatus.visible(), theStatus.count()));
  for (int i = theStatus.visible(); i < kShownRows; ++i)
    win::WindowMayBeGone(win::SetVisible(Control(dialog, FieldId(i)), false));
}

// The order matters: FieldKeysProc lies on top and passes messages to ReadOnlyFieldProc, which
// passes them to the field's original procedure. Hidden fields are treated like the others.
void SubclassFields(WindowHandle dialog) {
  for (int i = 0; i < kShownRows; ++i) {
    const WindowHandle field = Control(dialog, FieldId(i));
    MakeFieldReadOnly(field);
    theStatus.keysPrevious = win::ReplaceWindowProc(field, FieldKeysProc);
    ShowFieldStart(dialog, FieldId(i));
  }
}

// The directories of the product, read into a copy of the block so that the package context of
// the shared block stays as the engine left it.
bool ReadRows() {
  const shared::InstBlock& b = Program().block;
  const std::span<const std::byte> bytes = b.record().bytes();
  std::vector<std::byte> work(bytes.begin(), bytes.end());
  // The copy works on the bytes in work. BuildRows makes strings of its own, so the rows stay
  // valid when work goes at the end of this function.
  const shared::InstBlock copy{std::span<std::byte>(work)};
  if (shared::ReadProductPaths(copy) != 0)
    return false;
  theStatus.rows = BuildRows(language::PackageContext(copy.packageContextBytes()));
  return true;
}

void Release();

MessageResult Initialise(WindowHandle dialog) {
  // Clears what an earlier opening may have left, before new data is made.
  Release();
  theStatus.data = std::make_unique<StatusDialogData>();
  theStatus.data->statusDialog = dialog;
  win::SetPointerShape(win::PointerShape::Wait);
  kit::SetupSystemMenu(dialog);
  window::AssociateHelpInstance(dialog);
  ShowProductHeader(dialog, ID_PRODUCT_NAME);
  // On failure the rows stay empty and the fields are not subclassed, but the dialog remains open
  // with its product header.
  if (!ReadRows()) {
    std::ignore =
        window::ShowInstMessage(dialog, shared::kMessageFileNotUsable, "VKOIS.INI", "", "", "",
                                window::STYLE_HELP_ERROR_CANCEL);  // only Cancel
    win::SetPointerShape(win::PointerShape::Arrow);
    return 0;
  }
  ShowInitialRows(dialog);
  // The list exists only in dialog 416. There the button waits for a component to be selected,
  // while in dialog 408 it is left as it is, since the product itself is shown.
  if (const WindowHandle list = Control(dialog, ID_COMPONENT_LIST); list != win::kNoWindow) {
    std::ignore = FillServiceComponentList(
        list, language::ActionModeValue(language::ActionMode::Status));  // always 0
    kit::EnableControl(dialog, ID_SERVICE_LEVEL, false);
  }
  SubclassFields(dialog);
  kit::CenterWindow(dialog);
  win::SetPointerShape(win::PointerShape::Arrow);
  return 0;
}

// The service level dialog goes before the data it shows.
void Release() {
  // The open dialog holds a raw pointer to the data, which the assignment below frees. Release
  // runs again on the destroy message after Cancel; by then data is null and only the reset
  // remains.
  if (theStatus.data && win::IsLiveWindow(theStatus.data->serviceDialog))
    win::WindowMayBeGone(win::DestroyWindowTree(theStatus.data->serviceDialog));
  theStatus = StatusState{};
}

// The state is released while the dialog still exists, so the service level dialog is gone before
// its owner ends.
void Cancel(WindowHandle dialog) {
  window::DissociateHelpInstance(dialog);
  Release();
  win::WindowMayBeGone(win::FinishDialog(dialog, 0));
}

// The name whose levels are shown; empty when dialog 416 has no component selected.
std::string SelectedComponent(WindowHandle dialog) {
  const WindowHandle list = Control(dialog, ID_COMPONENT_LIST);
  if (list == win::kNoWindow)
    return SelectedProductName();
  const int item = win::NextSelectedItem(list);
  if (item == win::kNoItem)
    return {};
  return win::ListItemText(list, item).value_or("").substr(0, kComponentNameLimit);
}

void OpenServiceLevels(WindowHandle dialog) {
  StatusDialogData* data = theStatus.data.get();
  if (data == nullptr)
    return;
  // Emptied first so that no records from an earlier opening can remain.
  data->history.clear();
  // The message does not end the opening: the dialog still comes up, with whatever records the
  // history holds.
  if (const std::uint16_t error = shared::ReadServiceHistory(Program().block, data->history);
      error != 0) {
    std::ignore = window::ShowInstMessage(dialog, error, "", "", "", "",
                                          window::STYLE_ERROR_CANCEL);  // only Cancel
  }
  const std::string name = SelectedComponent(dialog);
  if (name.empty())
    return;
  data->componentName = name;
  // Stays disabled while the service level dialog is open, so that a second one cannot be started.
  // INSTM_SERVICE_CLOSED enables it again.
  kit::EnableControl(dialog, ID_SERVICE_LEVEL, false);
  win::DialogTemplate dialogTemplate;
  // Reset first, so that a template that fails to load and a window that fails to open both end in
  // the tone below.
  data->serviceDialog = win::kNoWindow;
  if (Program().resources.loadDialog(DLG_SERVICE_LEVEL, dialogTemplate) ==
      platform::res::ResourceError::None) {
    // The data pointer arrives as the second parameter of the init message, where Initialise of
    // that dialog stores it. The history and the component name must be set by then.
    data->serviceDialog = win::CreateDialogWindow(dialog, dialogTemplate, ServiceLevelDlgProc,
                                                  reinterpret_cast<Param>(data));
  }
  if (data->serviceDialog == win::kNoWindow)
    win::PlayTone(kNoDialogToneHz, kNoDialogToneMs);
}

// A component chosen in dialog 416: its levels are shown, in the open service level dialog too.
MessageResult ComponentSelected(WindowHandle dialog) {
  StatusDialogData* data = theStatus.data.get();
  if (data == nullptr)
    return 1;
  const bool open = win::IsLiveWindow(data->serviceDialog);
  // While the other dialog is open the button stays disabled, and the selection is passed on to
  // that dialog instead.
  if (!open)
    kit::EnableControl(dialog, ID_SERVICE_LEVEL, true);
  const std::string name = SelectedComponent(dialog);
  if (name.empty())
    return 1;
  // Set before the refresh is sent, because Refresh picks the record by this name.
  data->componentName = name;
  if (open)
    // The reply carries nothing.
    std::ignore = win::SendToWindow(data->serviceDialog, INSTM_SERVICE_REFRESH, 0, 0);
  return 0;
}

}  // namespace

MessageResult MaintLevel(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      return Initialise(dialog);
    case win::msg::kCommand:
      if (win::LowHalf(p1) == DID_OK)
        Cancel(dialog);
      else if (win::LowHalf(p1) == ID_SERVICE_LEVEL)
        OpenServiceLevels(dialog);
      return 0;
    case win::msg::kClose:
      // The reply carries nothing.
      std::ignore = win::SendToWindow(dialog, win::msg::kCommand, DID_OK, 0);
      return 0;
    case win::msg::kDestroy:
      // Covers a dialog that is destroyed without passing through Cancel.
      Release();
      break;
    case win::msg::kControl:
      if (win::LowHalf(p1) == ID_COMPONENT_LIST &&
          win::HighHalf(p1) == win::notice::kListSelected && ComponentSelected(dialog) != 0) {
        return 1;
      }
      break;
    case win::msg::kVerticalScroll:
      if (win::LowHalf(p1) == ID_SCROLL_BAR)
        Scroll(dialog, win::HighHalf(p2), win::SignedLowHalf(p2));
      break;
    case INSTM_SERVICE_CLOSED:
      kit::EnableControl(dialog, ID_SERVICE_LEVEL, true);
      return 0;
    default:
      if (kit::IsHelpNotice(message))
        return kit::HelpNotice(dialog, message, p1);
      break;
  }
  return win::DefaultDialogProc(dialog, message, p1, p2);
}

}  // namespace installer::window_program
