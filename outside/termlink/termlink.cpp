// The terminal emulator stand-in "TLKSRV32.DLL": its one entry, TERMLINK, with the four arguments
// by reference that the installer passes.
#include <cstdint>

#include "termlink_entry.h"

extern "C" __attribute__((visibility("default"))) void TERMLINK(std::uint16_t* function, char* data,
                                                                std::uint16_t* length,
                                                                std::uint16_t* returnCode) {
  if (function == nullptr || length == nullptr || returnCode == nullptr)
    return;
  *returnCode = outside::termlink::CallStandIn(*function, data, *length);
}
