// The window program's help: one help instance for the whole program with the help table of its
// resource library, and the common handling of the help manager's notices in every dialog and
// window procedure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/win/messages.h"
#include "platform/win/types.h"
#include "shared/message_ids.h"
#include "window/vkoipii_ids.h"

namespace installer::window {

// The help manager's notices as they reach the window that asked for help (p1: the code).
inline constexpr platform::win::MessageId HM_ERROR = 0x00E1;               // p1: the error code
inline constexpr platform::win::MessageId HM_EXT_HELP_UNDEFINED = 0x00E2;  // no extended help
inline constexpr platform::win::MessageId HM_QUERY_KEYS_HELP = 0x00E3;     // answer: the panel

// Messages shown about help.
using shared::kMessageHelpError;
using shared::kMessageNoHelp;

// Creates the help instance with help table ID_HELP_TABLE of the program's resource library (an
// empty one while the program has no library or the library no table), the help file `library`
// and the window title, and answers its handle (0: none). Without error the instance is
// associated with the main frame window, and forgotten when that fails; with an error its handle
// is kept unassociated.
std::uint32_t CreateHelpInstance(std::string_view library, std::string_view windowTitle);
// The instance kept for the program (0: none).
std::uint32_t HelpInstance();
// Associates the instance with a window (a dialog while it is open, the description window) or,
// with kNoWindow, takes the association away from `window`.
void AssociateHelpInstance(platform::win::WindowHandle window);
void DissociateHelpInstance(platform::win::WindowHandle window);
// Destroys the instance when one exists.
void DestroyHelp();

// Handles the help manager's notices: the keys-help query (kKeysHelpPanel), "no extended help"
// (text "232") and its error notice (the error code in hexadecimal). `panel` and `text` are set
// ("0" and 0 first); false for any other message. `text` holds at least 5 bytes.
bool HandleHelpMessage(platform::win::MessageId message, platform::win::Param p1,
                       std::uint16_t& panel, std::span<char> text);

}  // namespace installer::window
