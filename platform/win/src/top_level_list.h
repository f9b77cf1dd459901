// Every program lists the ids of its top-level windows in a file of the machine, so that another
// program can find a window by id as it would among the desktop's windows.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/win/types.h"

namespace platform::win::detail {

// Rewrites this program's list from its current top-level windows (nothing without a machine).
void PublishTopLevelWindows();
// Removes this program's list.
void WithdrawTopLevelWindows();
// The (handle, id) pairs that the programs of the machine have listed, this one's included.
std::vector<std::pair<WindowHandle, std::uint16_t>> PublishedTopLevelWindows();

}  // namespace platform::win::detail
