// The help manager's notices to the main window and the description window, which have no help
// of their own to hand them to.
#pragma once

#include <optional>

#include "platform/win/types.h"

namespace installer::window_program {

// The answer to a help notice the help manager handled: its panel, else 0 after the help error
// (164) is shown over the desktop. Nothing for any other message, which the window's procedure
// passes on.
std::optional<platform::win::MessageResult> AnswerHelpNotice(platform::win::MessageId message,
                                                             platform::win::Param p1);

}  // namespace installer::window_program
