// The unattended driver is not built yet: every run counts as interactive, no command is chosen
// for the user and no dialog collapses. The unattended driver replaces this file.
#include "window_program/unattended.h"

#include "platform/win/dialog.h"
#include "platform/win/window.h"

namespace installer::window_program {

std::uint16_t DriveUnattended(platform::win::WindowHandle /*window*/, UnattendedStep step,
                              std::span<const std::byte> /*options*/, std::intptr_t /*value*/) {
  switch (step) {
    case UnattendedStep::DecideInteractive:
    case UnattendedStep::ProgressDialogOpens:
    case UnattendedStep::ActionDialogOpens:
    case UnattendedStep::DeleteDialogOpens:
    case UnattendedStep::RestoreDialogOpens:
    case UnattendedStep::DirectoriesDialogOpens:
    case UnattendedStep::CatalogDialogOpens:
    case UnattendedStep::ErrorDialogOpens:
      return 1;  // the user answers
    default:
      return 0;
  }
}

RequestedPosition RequestedWindowPosition(std::span<const std::byte> /*options*/) {
  return {};
}

platform::win::MessageResult StartupWaitDlgProc(platform::win::WindowHandle dialog,
                                                platform::win::MessageId message,
                                                platform::win::Param p1, platform::win::Param p2) {
  return platform::win::DefaultDialogProc(dialog, message, p1, p2);
}

void CollapseWindow(platform::win::WindowHandle window, platform::win::Rect& saved) {
  saved = platform::win::WindowRect(window);
  const int x = saved.left + saved.width() / 2;
  const int y = saved.bottom + saved.height() / 2;
  platform::win::WindowMayBeGone(platform::win::PlaceWindow(window, {x, y, x, y}));
  platform::win::WindowMayBeGone(platform::win::SetEnabled(window, false));
}

}  // namespace installer::window_program
