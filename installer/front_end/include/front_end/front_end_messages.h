// The one message function of the front end: every message is shown through it, written to the
// error log and, in an unattended run, answered without a box; that answer also ends the front
// end with the message's result code.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win/types.h"

namespace installer::front_end {

// Message-box styles the front end uses.
inline constexpr std::uint16_t kStyleRetryCancelError = 66;  // 0x42
inline constexpr std::uint16_t kStyleCancelError = 70;       // 0x46
inline constexpr std::uint16_t kStyleOkCancelWarning = 0x21;
inline constexpr std::uint16_t kStyleOkInformation = 0x30;
inline constexpr std::uint16_t kStyleYesNoInformation = 52;  // 0x34

// Shows string `stringId` of the front end's own table with %1 and %2 replaced; the answer
// (1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No, ...).
std::uint16_t ShowFrontEndMessage(platform::win::WindowHandle owner, std::uint16_t stringId,
                                  std::string_view insert1, std::string_view insert2,
                                  std::uint16_t style);

inline std::uint16_t ShowMessageById(platform::win::WindowHandle owner, std::uint16_t stringId,
                                     std::uint16_t style) {
  return ShowFrontEndMessage(owner, stringId, "", "", style);
}

// The answer an unattended run gives to a box of `style`.
std::uint16_t UnattendedAnswer(std::uint16_t style);

// Reports the first settings error by the setting's key name (messages 194, 195, 163).
void ReportSettingsError(std::uint16_t message, std::uint16_t settingId);

}  // namespace installer::front_end
