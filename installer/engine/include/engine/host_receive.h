// Receiving a file from a host through the terminal emulator's interface: for JQ and KRO hosts
// (`ReceiveFromHost`) and ZRO hosts (`ReceiveFromZroHost`). 0 or a message number.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/file_fetch.h"

namespace installer::engine {

std::uint16_t ReceiveFromHost(std::string_view localPath, std::string_view hostFile,
                              std::string_view session, std::uint16_t sourceType, FetchKind kind);
std::uint16_t ReceiveFromZroHost(std::string_view localPath, std::string_view hostFile,
                                 std::string_view session, FetchKind kind);

}  // namespace installer::engine
