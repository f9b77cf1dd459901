// Private: the form in which a posted message travels to a message port. Five little-endian
// 32-bit words (window, message, param1, param2, text length with the top bit set when a text
// follows), then the text.
//
// On the connection to the port each record is led by its stamp: a little-endian 64-bit number
// taken from the machine's counter just before the record is sent. A sender keeps its connection,
// so the kernel no longer orders the records of different senders; the receiver does, by stamp
// (see port_inbox.h). One packet carries one or more stamped records back to back, each as long as
// its header says, so that messages posted together cost the kernel one packet. A packet is never
// longer than kMaxPortPacketBytes, the length of one record with the longest text: packing records
// together never makes a packet that the connection's send buffer (which must take that record
// anyway) would refuse as too long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/message_port.h"

namespace platform::detail {

constexpr std::size_t kPortHeaderBytes = 20;
constexpr std::size_t kPortStampBytes = 8;
constexpr std::size_t kMaxPortPacketBytes =
    kPortStampBytes + kPortHeaderBytes + kMaxPortMessageText;

std::vector<std::byte> EncodePortMessage(WindowHandle window, std::uint32_t message,
                                         std::uint32_t param1, std::uint32_t param2,
                                         const std::string_view* text);
// The same, added at the end of `wire`, which may hold other records before it.
void AppendPortMessage(std::vector<std::byte>& wire, WindowHandle window, std::uint32_t message,
                       std::uint32_t param1, std::uint32_t param2, const std::string_view* text);
// False for a record that is not a well-formed message.
bool DecodePortMessage(std::span<const std::byte> record, PortMessage& out);

// The stamp as it leads a record.
void StorePortStamp(std::uint64_t stamp, std::span<std::byte, kPortStampBytes> out);

struct StampedPortMessage {
  std::uint64_t stamp = 0;
  PortMessage message;
};

// The messages of a packet, in their order, in place of what `out` held. False, and `out` empty,
// when the packet is not made of whole well-formed stamped records (or holds none): a packet is
// taken whole or not at all.
bool DecodePortPacket(std::span<const std::byte> packet, std::vector<StampedPortMessage>& out);

}  // namespace platform::detail
