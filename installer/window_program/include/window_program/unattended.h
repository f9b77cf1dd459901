// The unattended driver as the window program's start-up, main window and progress dialogs call
// it: at fixed moments (its steps) it decides from the command-line options whether the program
// runs interactively, which command comes next, and whether a dialog is shown or collapses.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win/types.h"

namespace installer::window_program {

// Steps of the driver (who calls it, when).
enum class UnattendedStep : std::uint16_t {
  DecideInteractive = 1,   // start-up, catalog dialogs
  CatalogReadEnded = 2,    // main window, after every catalog read it started
  CatalogDialogEnded = 3,  // main window, with the dialog's result
  CatalogDialogOpens = 4,
  ActionDialogOpens = 5,
  DeleteDialogOpens = 6,
  RestoreDialogOpens = 7,
  DirectoriesDialogOpens = 8,
  DialogCancelled = 9,  // every dialog's Cancel path
  ProgressDialogOpens = 10,
  WindowPosition = 11,  // start-up: the position asked for
  ErrorDialogOpens = 12,
  MessageAnswered = 13,
};

// The driver's answer for `step` (see each step); `value` carries the step's input: the installer
// block for the dialogs' opening steps (4 to 8, 12), a dialog's result or command parameter for
// steps 3 and 9, a message number for 13, a RequestedPosition to fill for 11.
std::uint16_t DriveUnattended(platform::win::WindowHandle window, UnattendedStep step,
                              std::span<const std::byte> options, std::intptr_t value);

// The window position the command line asks for; x and y -1 when none. Step 11 fills the record
// its value points to.
struct RequestedPosition {
  int x = -1;
  int y = -1;
};
RequestedPosition RequestedWindowPosition(std::span<const std::byte> options);

// 1 when the window has no size at all or is not visible: a collapsed dialog, a frame never shown.
int IsWindowHidden(platform::win::WindowHandle window);

// The procedure of the please-wait dialog 420 that an unattended start shows instead of the main
// window until the first catalog read ends.
platform::win::MessageResult StartupWaitDlgProc(platform::win::WindowHandle dialog,
                                                platform::win::MessageId message,
                                                platform::win::Param p1, platform::win::Param p2);

// Keeps the window's place in `saved`, shrinks it to a point at its centre and disables it.
void CollapseWindow(platform::win::WindowHandle window, platform::win::Rect& saved);

}  // namespace installer::window_program
