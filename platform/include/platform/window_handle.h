// Window handles: 32-bit numbers, never reused while the machine runs (a machine-wide counter in
// shared memory hands them out), valid in every process of the machine. Each handle is registered
// to the message port of the process that owns the window (message_port.h), so any process can
// post to it.
#pragma once

#include <cstdint>

namespace platform {

using WindowHandle = std::uint32_t;
constexpr WindowHandle kNoWindow = 0;

}  // namespace platform
