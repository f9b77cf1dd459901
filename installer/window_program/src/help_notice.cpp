/*
 * Sorts a window's message into one of two outcomes: not a help notice, so the caller goes on with
 * it, or answered here, with any failure reported to the user first.
 */
#include "help_notice.h"

#include <array>
#include <cstdint>

#include "platform/win/window.h"
#include "shared/message_ids.h"
#include "window/help.h"
#include "window/inst_message.h"

namespace installer::window_program {

namespace win = platform::win;

std::optional<win::MessageResult> AnswerHelpNotice(win::MessageId message, win::Param p1) {
  if (message < win::msg::kHelpFirst || message > win::msg::kHelpLast)
    return std::nullopt;
  std::uint16_t panel = 0;
  std::array<char, 16> text{};
  if (!window::HandleHelpMessage(message, p1, panel, text))
    return std::nullopt;
  // Panel 0 means that no panel was found, and text then holds the insert for the error message.
  if (panel != 0)
    return panel;
  window::ShowInstMessage(win::kDesktopWindow, shared::kMessageHelpError, text.data(), "", "", "",
                          window::STYLE_ERROR_CANCEL);
  return 0;
}

}  // namespace installer::window_program
