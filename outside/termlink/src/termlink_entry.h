// The stand-in's work behind its exported entry.
#pragma once

#include <cstdint>

#include "termlink/host_sessions.h"

namespace outside::termlink {

// One call of the interface: the function, its data and length (in and out); the return code.
std::uint16_t CallStandIn(std::uint16_t function, char* data, std::uint16_t& length);

}  // namespace outside::termlink
