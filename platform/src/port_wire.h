// Private: the form in which a posted message travels to a message port. Five little-endian
// 32-bit words (window, message, param1, param2, text length with the top bit set when a text
// follows), then the text.
//
// On the connection to the port each record is one packet led by its stamp: a little-endian
// 64-bit number taken from the machine's counter just before the packet is sent. A sender keeps
// its connection, so the kernel no longer orders the records of different senders; the receiver
// does, by stamp (see port_inbox.h).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "platform/message_port.h"

namespace platform::detail {

constexpr std::size_t kPortHeaderBytes = 20;
constexpr std::size_t kPortStampBytes = 8;

std::vector<std::byte> EncodePortMessage(WindowHandle window, std::uint32_t message,
                                         std::uint32_t param1, std::uint32_t param2,
                                         const std::string_view* text);
// The same, added at the end of `wire`, which may hold other records before it.
void AppendPortMessage(std::vector<std::byte>& wire, WindowHandle window, std::uint32_t message,
                       std::uint32_t param1, std::uint32_t param2, const std::string_view* text);
// False for a record that is not a well-formed message.
bool DecodePortMessage(std::span<const std::byte> record, PortMessage& out);

}  // namespace platform::detail
