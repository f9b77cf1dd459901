// Private: the form in which a posted message travels to a message port. Five little-endian
// 32-bit words (window, message, param1, param2, text length with the top bit set when a text
// follows), then the text.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "platform/message_port.h"

namespace platform::detail {

constexpr std::size_t kPortHeaderBytes = 20;

std::vector<std::byte> EncodePortMessage(WindowHandle window, std::uint32_t message,
                                         std::uint32_t param1, std::uint32_t param2,
                                         const std::string_view* text);
// False for a record that is not a well-formed message.
bool DecodePortMessage(std::span<const std::byte> record, PortMessage& out);

}  // namespace platform::detail
