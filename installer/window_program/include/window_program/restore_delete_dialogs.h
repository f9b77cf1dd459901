// The dialogs that act on an installed product: restore (405) puts its backup version back
// (action 3), delete (410, and 419 when the product has components left) deletes the product,
// some of its components or only its backup versions (action 5). The main window opens them with
// the installer block as creation data and the mode (8 restore, 4 delete) at block offset 20.
#pragma once

#include <cstdint>

#include "platform/win/types.h"
#include "shared/inst_block.h"
#include "window/vkoipii_ids.h"
#include "window_program/progress_dialogs.h"

namespace installer::window_program {

using window::DLG_DELETE;
using window::DLG_DELETE_COMPONENTS;
using window::DLG_RESTORE;

// Both end with 0.
platform::win::MessageResult UndoFix(platform::win::WindowHandle dialog,
                                     platform::win::MessageId message, platform::win::Param p1,
                                     platform::win::Param p2);
platform::win::MessageResult DeleteDlgProc(platform::win::WindowHandle dialog,
                                           platform::win::MessageId message,
                                           platform::win::Param p1, platform::win::Param p2);

// Fills `params` for the action progress dialog (418) of a restore (mode 8) or a delete (mode 4)
// and runs it modally; the dialog's result, kDialogFailed when it cannot be created.
platform::win::MessageResult OpenActionProgress(ProgressDialogParams& params,
                                                platform::win::WindowHandle owner,
                                                std::int32_t mode, const shared::InstBlock& block);

}  // namespace installer::window_program
