/*
 * Names the card device's folder afresh at each call, on drive C when there is no current machine.
 */
#include "magcalls/card_device.h"

#include "platform/machine.h"

namespace outside::magcalls {

std::string DeviceFolder() {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  const char boot = machine != nullptr ? machine->bootDrive : 'C';
  return std::string(1, boot) + ":" + std::string(kDeviceFolder);
}

}  // namespace outside::magcalls
