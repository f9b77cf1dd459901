// What a person at the screen does, done by a program: for tests and scripted runs of dialogs.
// Each action goes through the real controls, so the same messages result as from the mouse and
// keyboard. Each returns InvalidHandle for a window that cannot take the action.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error.h"
#include "platform/win/messages.h"
#include "platform/win/types.h"

namespace platform::win {

// Clicks a push button, check box, three-state box or radio button.
Error ClickControl(WindowHandle button);
// Makes the item the (only) selected one of a list box, drop-down list or combination box, as a
// click on it does.
Error ChooseListItem(WindowHandle list, int index);
// Double-clicks an item of a list box.
Error OpenListItem(WindowHandle list, int index);
// Types the text (code-page bytes) at the cursor of an entry field, multi-line edit or the entry
// part of a combination box.
Error TypeText(WindowHandle field, std::string_view text);
// Presses (and lets go of) a key in the window that has it, with key::kShift/kCtrl/kAlt flags.
Error PressKey(WindowHandle window, VirtualKey key, std::uint16_t modifiers = 0);
Error PressCharacter(WindowHandle window, char character, std::uint16_t modifiers = 0);
// Chooses an item of the frame's menu bar (the pulldown gets kInitMenu first).
Error ChooseMenuItem(WindowHandle frame, std::uint16_t itemId);
// Closes the window by its title bar (as the system menu's Close does).
Error CloseByUser(WindowHandle window);

}  // namespace platform::win
