#include "front_end/transfer_dialog.h"

namespace installer::front_end {

platform::win::WindowHandle OpenTransferDialog() {
  return platform::win::kNoWindow;
}

}  // namespace installer::front_end
