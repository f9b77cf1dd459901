// The installer's messages in the window program: their texts by number and the one message box
// through which every question and notice passes, with its error-log lines and the answers it
// gives by itself when the program runs unattended.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/win/types.h"
#include "shared/message_text.h"
#include "window/vkoipii_ids.h"

namespace installer::window {

// Message-box style words the program passes.
inline constexpr std::uint16_t STYLE_HELP_ERROR_CANCEL = 8262;
inline constexpr std::uint16_t STYLE_HELP_ERROR_RETRY_CANCEL = 8258;
inline constexpr std::uint16_t STYLE_HELP_ERROR_OK = 8256;
inline constexpr std::uint16_t STYLE_HELP_QUESTION_YES_NO = 8212;
inline constexpr std::uint16_t STYLE_HELP_WARNING_OK_CANCEL = 8225;
inline constexpr std::uint16_t STYLE_ERROR_CANCEL = 70;
inline constexpr std::uint16_t STYLE_INFORMATION_OK = 48;

// Answers.
inline constexpr std::uint16_t MBID_OK = 1;
inline constexpr std::uint16_t MBID_CANCEL = 2;
inline constexpr std::uint16_t MBID_ABORT = 3;
inline constexpr std::uint16_t MBID_RETRY = 4;
inline constexpr std::uint16_t MBID_IGNORE = 5;
inline constexpr std::uint16_t MBID_YES = 6;
inline constexpr std::uint16_t MBID_NO = 7;
inline constexpr std::uint16_t MBID_HELP = 8;
inline constexpr std::uint16_t MBID_ENTER = 9;

// The text of message `number` with up to four inserts, fitted to a buffer of `bufferLength`
// bytes with its terminator; "VKOIE%3d" when it cannot be had. The message file is looked for in
// the program directory of the program's options first.
std::string LoadMessageText(int number, const shared::MessageInserts& inserts,
                            std::size_t bufferLength = shared::kMessageTextSize);
// The same into the caller's buffer, terminated.
void LoadMessageText(int number, const shared::MessageInserts& inserts, std::span<char> buffer);

// Shows message `number` (or answers it unseen when the program runs unattended), writes it and
// the answer to the error log, hands the end messages and cancels over to the unattended driver
// and keeps the installer block's overall result code. Answers 1 OK to 9 Enter; 0 when the box
// could not be shown.
std::uint16_t ShowInstMessage(platform::win::WindowHandle owner, int number,
                              std::string_view insert1, std::string_view insert2,
                              std::string_view insert3, std::string_view insert4,
                              std::uint16_t style);

// The answer an unattended run gives for the style's buttons: 1 for OK and OK/Cancel, 6 for
// Yes/No and Yes/No/Cancel, 2 for every other button set.
std::uint16_t UnattendedAnswer(std::uint16_t style);

}  // namespace installer::window
