// The service level dialog (5600): the service levels of the product or of one of its components,
// when and from which kind of source each was installed, in a details container; and their
// printout.
#include <charconv>
#include <cstdlib>
#include <string>
#include <tuple>

#include "dialog_kit.h"
#include "platform/printer.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/country_formats.h"
#include "shared/message_ids.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"
#include "window_program/status_dialogs.h"

namespace installer::window_program {
namespace {

namespace win = platform::win;
namespace kit = dialog_kit;
using DTL = shared::ServiceDateTimeLayout;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

using window::DID_CANCEL;
using window::DID_OK;
using window::STR_COMPONENT;
using window::STR_FIRST_HEADING;
using window::STR_FIRST_ORIGIN;
using window::STR_FIRST_TITLE;
using window::STR_FIRST_WIDTH;
using window::STR_PRODUCT;
using window::STR_UNKNOWN_ORIGIN;
using window::service_level_dialog::ID_COMPONENT_LABEL;
using window::service_level_dialog::ID_COMPONENT_NAME;
using window::service_level_dialog::ID_LIST;
using window::service_level_dialog::ID_PLACEHOLDER;
using window::service_level_dialog::ID_PRINT;
using window::service_level_dialog::ID_PRODUCT_NAME;

constexpr std::size_t kOriginLimit = 16;
// Shorter than kLevelWidth, so a level is padded in the printout and not cut.
constexpr std::size_t kLevelLimit = 21;
constexpr std::size_t kTitleLimit = 31;
// A printed row: date, two blanks, origin, two blanks, level: 80 characters.
constexpr std::size_t kDateWidth = 10;
constexpr std::size_t kOriginWidth = 12;
constexpr std::size_t kLevelWidth = 54;
constexpr std::string_view kGap = "  ";
constexpr std::string_view kNewLine = "\r\n";

// Valid only after Initialise has stored the pointer in window word 0. The status dialog owns the
// data, which must outlive this window.
StatusDialogData& DataOf(WindowHandle dialog) {
  return *reinterpret_cast<StatusDialogData*>(win::ReadWindowWord(dialog, 0));
}

// A product must be selected: a negative index would turn into a huge one in the cast.
std::string SelectedProductName() {
  const shared::InstBlock& b = Program().block;
  return std::string(b.catalogEntry(static_cast<std::size_t>(b.selectedIndex())).name());
}

// The string ids of each group are consecutive, so adding a column or an origin means adding its
// strings in the same order.
void LoadTexts(StatusDialogData& data) {
  for (std::size_t i = 0; i < data.columnTitles.size(); ++i)
    data.columnTitles[i] =
        kit::LoadText(static_cast<std::uint16_t>(STR_FIRST_TITLE + i), kTitleLimit);
  // The loop stops one short of the end, because the last place is kept for the unknown origin,
  // whose string id lies outside the series.
  for (std::size_t i = 0; i + 1 < data.originNames.size(); ++i)
    data.originNames[i] =
        kit::LoadText(static_cast<std::uint16_t>(STR_FIRST_ORIGIN + i), kOriginLimit);
  data.originNames.back() = kit::LoadText(STR_UNKNOWN_ORIGIN, kOriginLimit);
  for (std::size_t i = 0; i < data.columnWidths.size(); ++i) {
    // The widths are kept as text in the resources. A text that does not start with a number gives
    // 0.
    const std::string text = kit::LoadText(static_cast<std::uint16_t>(STR_FIRST_WIDTH + i));
    data.columnWidths[i] = std::atoi(text.c_str());
  }
}

// Types 1 to 4 map to places 0 to 3, so type 3 takes originNames[2]. Type 0 and types above 4 get
// the unknown origin.
const std::string& OriginName(const StatusDialogData& data, std::uint16_t sourceType) {
  return sourceType >= 1 && sourceType <= 4 ? data.originNames[sourceType - 1u]
                                            : data.originNames.back();
}

// The order date, origin, level must match the cells that AddServiceLevelRow passes for each row.
bool DefineColumns(const StatusDialogData& data) {
  std::vector<win::ContainerColumn> columns;
  const win::ColumnKind kinds[] = {win::ColumnKind::Date, win::ColumnKind::Text,
                                   win::ColumnKind::Text};
  for (std::size_t i = 0; i < data.columnTitles.size(); ++i)
    columns.push_back({data.columnTitles[i], kinds[i], data.columnWidths[i]});
  return !platform::Failed(win::SetContainerColumns(data.container, columns));
}

MessageResult Initialise(WindowHandle dialog, Param creationData) {
  win::SetPointerShape(win::PointerShape::Wait);
  // This must come before the first DataOf call, which reads the pointer back from the same word.
  win::WindowMayBeGone(win::WriteWindowWord(dialog, 0, creationData));
  StatusDialogData& data = DataOf(dialog);
  LoadTexts(data);
  win::WindowMayBeGone(
      win::SetTextOf(win::ControlOf(dialog, ID_PRODUCT_NAME), SelectedProductName()));
  // When the product itself is shown there is no component to name, so both controls go. Refresh
  // therefore checks that the name field exists.
  if (data.componentName == SelectedProductName()) {
    win::WindowMayBeGone(win::DestroyWindowTree(win::ControlOf(dialog, ID_COMPONENT_LABEL)));
    win::WindowMayBeGone(win::DestroyWindowTree(win::ControlOf(dialog, ID_COMPONENT_NAME)));
  } else {
    win::WindowMayBeGone(
        win::SetTextOf(win::ControlOf(dialog, ID_COMPONENT_NAME), data.componentName));
  }
  const WindowHandle placeholder = win::ControlOf(dialog, ID_PLACEHOLDER);
  // The placeholder marks where the container belongs, so its rectangle has to be read before it
  // is destroyed.
  const win::Rect place = win::WindowRect(placeholder);
  win::WindowMayBeGone(win::DestroyWindowTree(placeholder));
  kit::SetupSystemMenu(dialog);
  window::AssociateHelpInstance(dialog);
  data.container =
      win::CreateControl(dialog, dialog, win::ControlClass::Container, ID_LIST, "",
                         win::style::kContainerSingleSelection | win::style::kContainerReadOnly |
                             win::style::kGroup | win::style::kTabStop,
                         place);
  if (data.container == win::kNoWindow || !DefineColumns(data)) {
    win::SetPointerShape(win::PointerShape::Arrow);
    return 0;  // the dialog shows no list
  }
  // Posted, not sent: the rows are filled in from the message queue after this initialisation has
  // returned.
  win::WindowMayBeGone(win::PostToWindow(dialog, INSTM_SERVICE_REFRESH, 0, 0));
  win::WindowMayBeGone(win::FocusWindow(data.container));
  win::WindowMayBeGone(win::SetVisible(data.container, true));
  kit::CenterWindow(dialog);
  win::SetPointerShape(win::PointerShape::Arrow);
  // The focus was given to the container on this path. The early return above leaves the focus
  // alone and answers 0.
  return 1;
}

// The rows and the container are emptied together, because each container row carries an index
// into data.rows.
int ClearServiceLevelRows(StatusDialogData& data) {
  data.rows.clear();
  return platform::Failed(win::ClearContainer(data.container)) ? -1 : 0;
}

// The container row is given the index that the new entry will have in data.rows. The entry is
// stored only after the container has accepted it, so a refused row leaves no gap: if the third
// row fails, the next one again gets index 2.
std::uint16_t AddServiceLevelRow(StatusDialogData& data, const shared::ServiceLevel& level) {
  ServiceLevelRow row;
  row.dateTime = level.dateTime;
  row.date.day = level.dateTime[DTL::kDay];
  row.date.month = level.dateTime[DTL::kMonth];
  // The low byte of the year comes first: 0xCC and 0x07 give 0x07CC, which is 1996.
  row.date.year = static_cast<std::uint16_t>(level.dateTime[DTL::kYear] |
                                             (level.dateTime[DTL::kYear + 1] << 8));
  row.origin = OriginName(data, level.sourceType).substr(0, kOriginLimit);
  // The field need not end in a zero byte, so the search for one stops after kLevelLimit
  // characters.
  row.level = std::string(level.level.data(), strnlen(level.level.data(), kLevelLimit));
  const int index = win::AddContainerRow(data.container, {row.date, row.origin, row.level},
                                         static_cast<Param>(data.rows.size()));
  if (index == win::kNoItem)
    return 8;
  data.rows.push_back(std::move(row));
  return 0;
}

// Runs once after the dialog opens and again whenever another component is selected in the status
// dialog. It rebuilds the rows from data.history and does not read the file again.
void Refresh(WindowHandle dialog) {
  StatusDialogData& data = DataOf(dialog);
  std::ignore = ClearServiceLevelRows(data);  // a container that is missing shows nothing anyway
  if (const WindowHandle field = win::ControlOf(dialog, ID_COMPONENT_NAME); field != win::kNoWindow)
    win::WindowMayBeGone(win::SetTextOf(field, data.componentName));
  for (const shared::ServiceRecord& record : data.history) {
    if (shared::ServiceRecordName(record) != data.componentName)
      continue;
    for (const shared::ServiceLevel& level : record.levels)
      std::ignore = AddServiceLevelRow(data, level);  // a row without room is left out
    // Only the first record with this name is shown.
    return;
  }
}

void Print(WindowHandle dialog) {
  win::SetPointerShape(win::PointerShape::Wait);
  if (PrintProductStatus(DataOf(dialog)) != 0) {
    std::ignore = window::ShowInstMessage(dialog, shared::kMessagePrintFailed, "", "", "", "",
                                          window::STYLE_HELP_ERROR_CANCEL);  // only Cancel
  }
  win::SetPointerShape(win::PointerShape::Arrow);
}

// The status dialog is told first, while the data can still be reached through this window, and it
// then enables its service level button again. The window was made with CreateDialogWindow, so it
// is destroyed and not finished with a result.
void Close(WindowHandle dialog) {
  const WindowHandle status = DataOf(dialog).statusDialog;
  if (win::IsLiveWindow(status))
    // The reply carries nothing.
    std::ignore = win::SendToWindow(status, INSTM_SERVICE_CLOSED, 0, 0);
  win::WindowMayBeGone(win::DestroyWindowTree(dialog));
}

std::string PrintedDate(const ServiceLevelRow& row, const shared::CountryFormats& formats) {
  shared::DateTime when;
  when.day = row.date.day;
  when.month = row.date.month;
  when.year = row.date.year;
  std::string text;
  std::ignore = shared::FormatDate(&when, std::nullopt, formats, text);  // a record always formats
  // Only the part before the first blank is kept. Without a blank, find gives npos and the whole
  // text stays.
  return text.substr(0, text.find(' '));
}

std::string Line(std::string_view date, std::string_view origin, std::string_view level) {
  return PadField(date, kDateWidth) + std::string(kGap) + PadField(origin, kOriginWidth) +
         std::string(kGap) + PadField(level, kLevelWidth) + std::string(kNewLine);
}

}  // namespace

// Makes the text exactly width characters long: with width 5, "abc" gets two fill characters and
// "abcdefg" becomes "abcde".
std::string PadField(std::string_view text, std::size_t width, char fill) {
  std::string padded(text.substr(0, width));
  padded.resize(width, fill);
  return padded;
}

// Returns 0 on success, 1 when the spooler is off, and otherwise the error code of the print job.
// Print shows its message for any result other than 0.
std::uint16_t PrintProductStatus(const StatusDialogData& data) {
  if (!platform::IsSpoolerEnabled())
    return 1;
  shared::CountryFormats formats;
  shared::QueryCountryFormats(formats);
  const int rows = win::ContainerRowCount(data.container);
  // With no rows, no job is opened and the result still counts as success.
  if (rows == 0)
    return 0;
  platform::PrintJob job;
  if (const platform::Error e = job.open(); platform::Failed(e))
    return platform::Code(e);
  const std::string product = SelectedProductName();
  std::vector<std::string> lines;
  lines.push_back("\r\n\r\n" + kit::LoadText(STR_PRODUCT) + "    " + product + "\r\n");
  if (data.componentName != product)
    lines.push_back(kit::LoadText(STR_COMPONENT) + "  " + data.componentName + "\r\n");
  lines.push_back("\r\n\r\n" + Line(kit::LoadText(STR_FIRST_HEADING),
                                    kit::LoadText(STR_FIRST_HEADING + 1),
                                    kit::LoadText(STR_FIRST_HEADING + 2)));
  for (int i = 0; i < rows; ++i) {
    // The rows are printed in the container's order. The stored index leads back to the full row,
    // and one that points past data.rows is skipped.
    const auto index = static_cast<std::size_t>(win::ContainerRowData(data.container, i));
    if (index >= data.rows.size())
      continue;
    const ServiceLevelRow& row = data.rows[index];
    lines.push_back(Line(PrintedDate(row, formats), row.origin, row.level));
  }
  for (const std::string& line : lines) {
    // The job is closed after a failed write too, but the code returned is that of the write.
    if (const platform::Error e = job.write(line); platform::Failed(e)) {
      platform::BestEffort(job.close());
      return platform::Code(e);
    }
  }
  // A failure on closing counts as a failed printout, even when each line was written.
  return platform::Code(job.close());
}

MessageResult ServiceLevelDlgProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      return Initialise(dialog, p2);
    case INSTM_SERVICE_REFRESH:
      Refresh(dialog);
      return 0;
    case win::msg::kCommand:
      switch (win::LowHalf(p1)) {
        case ID_PRINT:
          Print(dialog);
          return 0;
        case DID_OK:
        case DID_CANCEL:
          Close(dialog);
          return 0;
        default:
          return 0;
      }
    case win::msg::kClose:
      Close(dialog);
      return 0;
    case win::msg::kEraseBackground:
      return 1;
    default:
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::window_program
