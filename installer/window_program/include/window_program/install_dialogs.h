// The dialogs with which an install or an update begins: the install and update dialogs (400,
// 411), the directories and components dialogs (401, 412, 413) that follow an install's package
// read, and the disk space dialog (407) that the directories dialogs and the main window open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"
#include "shared/inst_block.h"
#include "window/vkoipii_ids.h"
#include "window_program/progress_dialogs.h"

namespace installer::window_program {

// Dialog ids.
using window::DLG_DIRECTORIES;
using window::DLG_DIRECTORIES_COMPONENTS;
using window::DLG_DIRECTORIES_INSTALLED;
using window::DLG_DISK_SPACE;
using window::DLG_INSTALL;
using window::DLG_UPDATE;

// Creation data of the disk space dialog, filled by the caller; the dialog sets the chosen drive.
struct DiskSpaceRequest {
  std::uint64_t bytesNeeded = 0;  // 0: not known
  char chosenDrive = 0;         // the selected line's letter after OK, the preselected after Cancel
  char preselectedDrive = 0;    // the line selected when the dialog opens
  std::int32_t noOk = 0;        // non-zero: no OK button, no other drive can be chosen
  std::int32_t secondFlag = 0;  // the dialog has nothing it would act on
};

// Dialog procedures. InstSetup and SetupDirs take the address of an InstBlock as creation data
// (0: the program's block); they end with 1 after the follow-on dialog ran, 2 after a cancel.
// SpaceNeeded takes the address of a DiskSpaceRequest and ends with 0.
platform::win::MessageResult InstSetup(platform::win::WindowHandle dialog,
                                       platform::win::MessageId message, platform::win::Param p1,
                                       platform::win::Param p2);
platform::win::MessageResult SetupDirs(platform::win::WindowHandle dialog,
                                       platform::win::MessageId message, platform::win::Param p1,
                                       platform::win::Param p2);
platform::win::MessageResult SpaceNeeded(platform::win::WindowHandle dialog,
                                         platform::win::MessageId message, platform::win::Param p1,
                                         platform::win::Param p2);

// Fills `params` for the install or update progress dialog (403) and runs it modally with
// InstDownload; the dialog's result, kDialogFailed when it cannot be created.
platform::win::MessageResult OpenInstallProgress(const shared::InstBlock& block,
                                                 ProgressDialogParams& params,
                                                 platform::win::WindowHandle owner);

// Decimal digits with the country's thousands separator after every third digit from the right.
std::string FormatThousands(std::string_view digits);

}  // namespace installer::window_program
