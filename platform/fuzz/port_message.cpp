// Packets that arrive at a message port come from other processes: decoding must reject every
// malformed record and every packet that is not made of whole well-formed records, and what it
// accepts must be exactly what encoding the messages gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "../src/port_wire.h"

namespace {

void AppendEncoded(std::vector<std::byte>& wire, const platform::PortMessage& message) {
  std::string_view text = message.text;
  platform::detail::AppendPortMessage(wire, message.window, message.message, message.param1,
                                      message.param2, message.hasText ? &text : nullptr);
}

void CheckRecord(std::span<const std::byte> record) {
  platform::PortMessage message;
  if (!platform::detail::DecodePortMessage(record, message))
    return;
  std::vector<std::byte> again;
  AppendEncoded(again, message);
  if (!std::ranges::equal(again, record))
    std::abort();
}

void CheckPacket(std::span<const std::byte> packet) {
  std::vector<platform::detail::StampedPortMessage> messages;
  if (!platform::detail::DecodePortPacket(packet, messages)) {
    if (!messages.empty())
      std::abort();
    return;
  }
  std::vector<std::byte> again;
  for (const auto& stamped : messages) {
    std::byte stamp[platform::detail::kPortStampBytes];
    platform::detail::StorePortStamp(stamped.stamp, stamp);
    again.insert(again.end(), std::begin(stamp), std::end(stamp));
    AppendEncoded(again, stamped.message);
  }
  if (!std::ranges::equal(again, packet))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  CheckRecord(bytes);
  CheckPacket(bytes);
  return 0;
}
