// Private: how termination notices travel, for the session watcher of process.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/named_queue.h"

namespace platform::detail {

// The socket address of the queue `name` on the current machine.
Error QueueSocketAddress(std::string_view name, std::string& out);
// Elements travel as two little-endian 16-bit words: session id, result.
std::array<std::byte, 4> EncodeTerminationNotice(const TerminationNotice& notice);

}  // namespace platform::detail
