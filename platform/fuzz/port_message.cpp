// Records that arrive at a message port come from other processes: decoding must reject every
// malformed one, and a record it accepts must be exactly what encoding the message gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "../src/port_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::byte> record(reinterpret_cast<const std::byte*>(data), size);
  platform::PortMessage message;
  if (!platform::detail::DecodePortMessage(record, message))
    return 0;
  std::string_view text = message.text;
  auto again =
      platform::detail::EncodePortMessage(message.window, message.message, message.param1,
                                          message.param2, message.hasText ? &text : nullptr);
  if (again.size() != size || !std::equal(again.begin(), again.end(), record.begin()))
    std::abort();
  return 0;
}
