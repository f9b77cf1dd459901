// The system menu and the default-button pair of a dialog, as every installer dialog sets them up;
// the install front end's dialogs share them.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

namespace installer::window_program::dialog_kit {

// Leaves Move and Close in the dialog's system menu.
void SetupSystemMenu(platform::win::WindowHandle dialog);
// Of a pair of push buttons the "active" one is `button` when `enable`, else `partner`. The
// other loses its default emphasis and its tab stop, the active one gets the tab stop and, with
// `makeDefault`, becomes the default button; the focus follows when the other one had it. Then
// `button` (not the partner) is enabled or disabled.
void SetButtonPairState(platform::win::WindowHandle dialog, std::uint16_t button,
                        std::uint16_t partner, bool enable, bool makeDefault);
// `on` becomes the active, default button of the pair; `off` gives up emphasis and tab stop.
inline void SetButtonPairState(platform::win::WindowHandle dialog, std::uint16_t on,
                               std::uint16_t off) {
  SetButtonPairState(dialog, on, off, true, true);
}

}  // namespace installer::window_program::dialog_kit
