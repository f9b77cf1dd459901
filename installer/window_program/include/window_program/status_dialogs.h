// The product status dialogs (408, 416) with their directory rows, and the service level dialog
// (5600) that lists the service history of the product or of one of its components and prints it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/types.h"
#include "shared/service_history.h"
#include "window/vkoipii_ids.h"

namespace installer::window_program {

using window::DLG_SERVICE_LEVEL;
using window::DLG_STATUS;
using window::DLG_STATUS_COMPONENTS;

// Between the status dialog and its service level dialog.
inline constexpr platform::win::MessageId INSTM_SERVICE_REFRESH = 4106;  // fill the list again
inline constexpr platform::win::MessageId INSTM_SERVICE_CLOSED = 4107;   // the list has closed

// One row of the service level list.
struct ServiceLevelRow {
  platform::win::CalendarDate date;
  std::string origin;
  std::string level;
  std::array<std::uint8_t, shared::ServiceLevelItemLayout::kDateTimeSize> dateTime{};
};

// What the status dialog and its service level dialog share; the status dialog owns it.
struct StatusDialogData {
  platform::win::WindowHandle statusDialog = 0;
  platform::win::WindowHandle serviceDialog = 0;  // or a window that is gone
  platform::win::WindowHandle container = 0;
  std::string componentName;               // whose levels are shown; the product name in dialog 408
  std::array<std::string, 5> originNames;  // JQ, KRO, ZRO, Drive, Unknown
  std::array<std::string, 3> columnTitles;
  std::array<int, 3> columnWidths{};
  shared::ServiceHistory history;     // read at each press of "Service level..."
  std::vector<ServiceLevelRow> rows;  // the container's rows, in its order
};

// Dialog procedures. MaintLevel serves 408 and 416 (no creation data) and ends with 0;
// ServiceLevelDlgProc takes the address of the StatusDialogData as creation data.
platform::win::MessageResult MaintLevel(platform::win::WindowHandle dialog,
                                        platform::win::MessageId message, platform::win::Param p1,
                                        platform::win::Param p2);
platform::win::MessageResult ServiceLevelDlgProc(platform::win::WindowHandle dialog,
                                                 platform::win::MessageId message,
                                                 platform::win::Param p1, platform::win::Param p2);

// The text padded with `fill` to `width` characters; a longer text is cut there.
std::string PadField(std::string_view text, std::size_t width, char fill = ' ');

// The service level list on the printer: 0 printed (or nothing to print), 1 no print spooler, else
// the error code of opening, writing or closing the printer device.
std::uint16_t PrintProductStatus(const StatusDialogData& data);

}  // namespace installer::window_program
