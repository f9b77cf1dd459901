// The installer's overall result code from a shown message, and the classes of the 16-bit
// result codes that exits, commands and actions return.
#pragma once

#include <cstdint>
#include <string_view>

namespace installer::shared {

// The overall results of the installer's severe failures: a command line it refuses, and an error
// it cannot go on after (the group of most error messages; a start-up that fails ends with it).
inline constexpr std::uint16_t kResultCommandLineRejected = 0x1600;
inline constexpr std::uint16_t kResultSevereError = 0x1604;

// When the text begins with a message id ("VKOIE201:" - a ":" as ninth character, the message
// number in the sixth to eighth), sets the result code by the message's group; otherwise, and
// for numbers of no group, leaves it.
void ReturnCodeOfMessage(std::int32_t& resultCode, std::string_view messageText);

// Result codes are compared as unsigned numbers: values above 0xFFFF belong to no class.
int InCodeRangeFE00(std::uint32_t code);    // 0xFE00 to 0xFE3F
int InCodeRangeFF00(std::uint32_t code);    // 0xFF00 to 0xFFFF
int OutsideCodeRanges(std::uint32_t code);  // in neither range above
int IsCodeGroupFD00(std::uint32_t code);    // 0xFD00, 0xFD04, 0xFD08, 0xFD12
int NotCodeGroupFD00(std::uint32_t code);
int IsSuccessCode(std::uint32_t code);  // 0, 4, 8, 0x12 and 0xFE40 to 0xFE7F
int NotSuccessCode(std::uint32_t code);

}  // namespace installer::shared
