// The transfer dialog: it fetches the installer's files from the host that a host dialog chose
// into the target directory, with progress, stop, resume and retry.
#pragma once

#include "platform/win/types.h"

namespace installer::front_end {

// Opens the transfer dialog over the main window for the host choice in FrontEnd() and starts the
// worker's setup, which receives the files; kNoWindow when the dialog cannot be made.
platform::win::WindowHandle OpenTransferDialog();

}  // namespace installer::front_end
