// Private: what the rest of the platform needs to know of how this process ends.
#pragma once

namespace platform::detail {

// True on the thread that runs the exit list of the ending process, from then on.
bool OnEndingThread();

}  // namespace platform::detail
