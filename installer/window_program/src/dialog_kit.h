// What the install dialogs share: texts of the resource library, the dialog's place and system
// menu, the default-button pair, the work directory of a package read, the end of the processing
// program, and the answers to the engine's messages during the read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"
#include "shared/inst_block.h"
#include "window_program/dialog_buttons.h"

namespace installer::window_program::dialog_kit {

// String `id` of the resource library, cut to `limit` bytes; empty when it has none.
std::string LoadText(std::uint16_t id, std::size_t limit = 255);

// The installer block named by a dialog's creation data (0: the program's own).
const shared::InstBlock& BlockOf(platform::win::Param creationData);

// Centres the window over its owner's frame (the screen when it has none), on the screen.
void CenterWindow(platform::win::WindowHandle dialog);
// Enables the three buttons by their flags; the first enabled one (else the third) becomes the
// active, default button with the tab stop, and the focus moves to it from either other one.
void SetButtonTripleState(platform::win::WindowHandle dialog,
                          const std::array<std::uint16_t, 3>& buttons,
                          const std::array<bool, 3>& enabled);
// Makes the button the dialog's only default push button.
void SetDefaultButton(platform::win::WindowHandle dialog, std::uint16_t button);
void EnableControl(platform::win::WindowHandle dialog, std::uint16_t id, bool enabled);

// INI directory + "\$VKOINST": where a package is fetched to.
std::string WorkDirectory(const shared::InstBlock& block);
// Deletes every file of the work directory (read-only ones too) and removes the directory.
void ClearWorkDirectory(const shared::InstBlock& block);

// Ends the processing program; the engine-ready flag is cleared when it has ended.
void EndEngine(const shared::InstBlock& block);

// Shows the engine's question of the request block and hands it the answer.
void AnswerEngineQuestion(platform::win::WindowHandle owner, const shared::InstBlock& block);
// Shows the first error the engine found in the package.
void ShowPackageError(platform::win::WindowHandle owner, const shared::InstBlock& block);

// The help manager's notices: a panel is answered; an error is shown (164).
bool IsHelpNotice(platform::win::MessageId message);
platform::win::MessageResult HelpNotice(platform::win::WindowHandle dialog,
                                        platform::win::MessageId message, platform::win::Param p1);

// The installer variable, cut to `limit` bytes with its terminator.
std::string Variable(std::string_view name, std::size_t limit);
// "TRUE" without regard to case.
bool IsTrueText(std::string_view text);

// Results of SelectListItem, as bits.
inline constexpr unsigned kListTextNotFound = 1;
inline constexpr unsigned kListSelectFailed = 2;
// Selects the first item equal to the text (case ignored), else the item at `fallback` when it is
// 0 or more.
unsigned SelectListItem(platform::win::WindowHandle list, std::string_view text, int fallback);
// The selected item's text cut to `size` bytes with its terminator; empty when none is selected.
std::string QueryListSelectionText(platform::win::WindowHandle list, std::size_t size);
// The items' texts, at most 2 characters each ("X:"), in list order.
std::vector<std::string> BuildDriveArray(platform::win::WindowHandle list);
// Whether the text starts with an upper-case letter whose drive exists.
bool IsDrivePresent(std::string_view text);

}  // namespace installer::window_program::dialog_kit
