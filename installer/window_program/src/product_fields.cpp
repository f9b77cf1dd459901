// The fields of an installed product as the status, restore and delete dialogs show them.
#include "window_program/product_fields.h"

#include <optional>
#include <string>
#include <tuple>

#include "platform/ini_profile.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "shared/service_history.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"
#include "window_program/status_dialogs.h"

namespace installer::window_program {
namespace {

namespace win = platform::win;

// The result both when the profile cannot be opened and when the key is absent; callers cannot
// tell the two apart.
constexpr std::uint16_t kKeyNotRead = 5;
constexpr std::size_t kFieldTextLimit = 255;
constexpr int kMessageEmptyHistory = 134;

// Restoring needs a saved backup as well as a displayed record; the other three actions need just
// the display mark. An unknown action lists nothing.
bool Listed(const shared::ServiceRecord& record, std::uint16_t action) {
  switch (action) {
    case kListForUpdate:
    case kListForDelete:
    case kListForStatus:
      return record.display == 1;
    case kListForRestore:
      return record.display == 1 && record.backupSaved == 1;
    default:
      return false;
  }
}

}  // namespace

// Returns 0 once the text has been passed to the field. On kKeyNotRead the field keeps whatever it
// showed before.
std::uint16_t SetFieldFromIni(win::WindowHandle dialog, std::string_view app, std::string_view key,
                              std::uint16_t id) {
  platform::IniProfile ini;
  if (platform::Failed(ini.open(Program().block.iniPath())))
    return kKeyNotRead;
  const std::optional<std::string> value = ini.read(app, key);
  platform::BestEffort(ini.close());  // only read
  if (!value)
    return kKeyNotRead;
  // A stored value can carry its terminator: "1.20\0" becomes "1.20". Without one, find gives npos
  // and substr keeps the whole value.
  std::string text = value->substr(0, value->find('\0'));
  if (text.size() > kFieldTextLimit)
    text.resize(kFieldTextLimit);
  if (key == "Version")
    text = FormatVersion(text);
  win::WindowMayBeGone(win::SetTextOf(win::ControlOf(dialog, id), text));
  return 0;
}

// Swallows mouse moves so that the arrow stays instead of the pointer the control would set. Keys
// and other messages still reach the previous procedure.
win::MessageResult ReadOnlyFieldProc(win::WindowHandle field, win::MessageId message, win::Param p1,
                                     win::Param p2) {
  if (message == win::msg::kMouseMove) {
    win::SetPointerShape(win::PointerShape::Arrow);
    return 0;
  }
  const auto previous = reinterpret_cast<win::WindowProc>(win::ReadWindowWord(field, 0));
  return previous != nullptr ? previous(field, message, p1, p2)
                             : win::DefaultWindowProc(field, message, p1, p2);
}

// Call it once for a field. A second call would save ReadOnlyFieldProc as its own predecessor, and
// the next message passed on would call itself without end.
void MakeFieldReadOnly(win::WindowHandle field) {
  const win::WindowProc previous = win::ReplaceWindowProc(field, ReadOnlyFieldProc);
  win::WindowMayBeGone(win::WriteWindowWord(field, 0, reinterpret_cast<win::Param>(previous)));
}

// Appends to the list without clearing it, and returns 0 in every case, so the result does not
// tell whether anything was listed.
int FillServiceComponentList(win::WindowHandle list, std::uint16_t action) {
  shared::ServiceHistory history;
  const std::uint16_t error = shared::ReadServiceHistory(Program().block, history);
  // A failed read shows its own error number; a history that was read but holds no records shows
  // kMessageEmptyHistory.
  if (error != 0 || history.empty()) {
    std::ignore =
        window::ShowInstMessage(win::ParentOf(list), error != 0 ? error : kMessageEmptyHistory, "",
                                "", "", "", window::STYLE_HELP_ERROR_CANCEL);  // only Cancel
    return 0;
  }
  for (const shared::ServiceRecord& record : history) {
    if (Listed(record, action))
      std::ignore = win::InsertListItem(list, win::kInsertEnd,
                                        shared::ServiceRecordName(record));  // the rest still show
  }
  return 0;
}

}  // namespace installer::window_program
