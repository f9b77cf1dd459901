/*
 * Puts a product's INI values into dialog controls, fills the component list from the service
 * history, and gives entry fields an arrow pointer. SetFieldFromIni serves one control and
 * ShowProductHeader runs it over four in a row. The INI path and the product come from the shared
 * block behind Program(), so that block must describe the product before these functions run.
 * ReadOnlyFieldProc depends on MakeFieldReadOnly, which stores the field's earlier procedure in
 * window word 0.
 */
#include "window_program/service_fields.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>

#include "language/package_context.h"
#include "platform/ini_profile.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "shared/ini_names.h"
#include "shared/message_ids.h"
#include "shared/service_history.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"

namespace installer::window_program {

namespace win = platform::win;

namespace {

constexpr std::size_t kKeyTextLimit = 255;
constexpr std::uint16_t kReadError = 5;

// A record not marked for display is left out whatever the action. Restore also needs a saved
// backup, and an action outside these four lists nothing.
bool Listed(const shared::ServiceRecord& record, std::int32_t action) {
  if (record.display != 1)
    return false;
  switch (static_cast<language::ActionMode>(action)) {
    case language::ActionMode::Update:
    case language::ActionMode::Delete:
    case language::ActionMode::Status:
      return true;
    case language::ActionMode::Restore:
      return record.backupSaved == 1;
    default:
      return false;
  }
}

}  // namespace

std::uint16_t SetFieldFromIni(win::WindowHandle dialog, std::string_view app, std::string_view key,
                              std::uint16_t control) {
  platform::IniProfile ini;
  if (platform::Failed(ini.open(Program().block.iniPath())))
    return kReadError;
  std::optional<std::string> value = ini.read(app, key);
  platform::BestEffort(ini.close());  // only read
  if (!value)
    return kReadError;
  // The text ends at its first zero byte and is then capped: 300 characters become 255, while 20
  // stay 20.
  value->resize(std::min(std::strlen(value->c_str()), kKeyTextLimit));  // not its terminator
  const std::string shown = key == shared::record_key::kVersion ? FormatVersion(*value) : *value;
  win::WindowMayBeGone(win::SetTextOf(win::ControlOf(dialog, control), shown));
  return 0;
}

// The four controls must have consecutive ids in the order of the keys: with first = 100 the
// version goes to 102.
void ShowProductHeader(win::WindowHandle dialog, std::uint16_t first) {
  const std::string app = shared::ProductIniApp(Program().block);
  std::uint16_t id = first;
  for (const char* key : {shared::record_key::kApplicationName, shared::record_key::kProgramNumber,
                          shared::record_key::kVersion, shared::record_key::kFeature}) {
    win::WindowMayBeGone(win::SetTextOf(win::ControlOf(dialog, id), ""));
    std::ignore = SetFieldFromIni(dialog, app, key, id);  // a missing key stays empty
    ++id;
  }
}

// A failure is reported to the user here and the result is still 0, so a caller cannot tell an
// unfilled list from a filled one.
std::uint16_t FillServiceComponentList(win::WindowHandle list, std::int32_t action) {
  shared::ServiceHistory history;
  std::uint16_t failure = shared::ReadServiceHistory(Program().block, history);
  // A history that reads without error but holds no records counts as an unusable file.
  if (failure == 0 && history.empty())
    failure = shared::kMessageFileNotUsable;
  if (failure != 0) {
    // The history lives in the INI file: that is the file the reader is told of.
    const std::string_view file = failure == shared::kMessageFileNotUsable ? "VKOIS.INI" : "";
    std::ignore = window::ShowInstMessage(win::OwnerOf(list), failure, file, "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);  // only Cancel
    return 0;
  }
  for (const shared::ServiceRecord& record : history) {
    if (Listed(record, action))
      // Its place in the list is not needed.
      std::ignore = win::InsertListItem(list, win::kInsertEnd, shared::ServiceRecordName(record));
  }
  return 0;
}

win::MessageResult ReadOnlyFieldProc(win::WindowHandle field, win::MessageId message, win::Param p1,
                                     win::Param p2) {
  // The message stops here, because the field's own procedure could set another pointer over the
  // arrow.
  if (message == win::msg::kMouseMove) {
    win::SetPointerShape(win::PointerShape::Arrow);
    return 0;
  }
  const auto previous = reinterpret_cast<win::WindowProc>(win::ReadWindowWord(field, 0));
  return previous != nullptr ? previous(field, message, p1, p2)
                             : win::DefaultWindowProc(field, message, p1, p2);
}

void MakeFieldReadOnly(win::WindowHandle field) {
  // Word 0 of the field must be free for this use. It is kept per window, so one ReadOnlyFieldProc
  // can serve many fields.
  const win::WindowProc previous = win::ReplaceWindowProc(field, ReadOnlyFieldProc);
  win::WindowMayBeGone(win::WriteWindowWord(field, 0, reinterpret_cast<win::Param>(previous)));
}

}  // namespace installer::window_program
