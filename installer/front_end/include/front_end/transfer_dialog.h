// The transfer dialog: it fetches the installer's files from the host that a host dialog chose
// into the target directory, with progress, stop, resume and retry.
#pragma once

#include "platform/win/types.h"

namespace installer::front_end {

// Opens the transfer dialog over the main window for the host choice in FrontEnd() and starts the
// worker's setup, which receives the files; kNoWindow (after telling the user) when the dialog
// cannot be made.
platform::win::WindowHandle OpenTransferDialog();
// Ends the transfer dialog once every file has arrived.
void CloseTransferDialog();

// The transfer dialog's procedure; what it does not handle goes to the progress dialogs' one.
platform::win::MessageResult InstXFER(platform::win::WindowHandle dialog,
                                      platform::win::MessageId message, platform::win::Param p1,
                                      platform::win::Param p2);

}  // namespace installer::front_end
