// What the progress dialogs share besides ProgressDlgProc: fields as texts and numbers, strings of
// the resource library, the engine's end and answers, and the end notice.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace installer::window_program::progress {

// Message ids of the dialogs' fields and buttons.
inline constexpr std::uint16_t ID_HELP_BUTTON = 16;
inline constexpr std::uint16_t ID_STOP = 602;
inline constexpr std::uint16_t ID_FIELD_604 = 604;
inline constexpr std::uint16_t ID_STEP_TEXT = 606;
inline constexpr std::uint16_t ID_BAR_FRAME = 607;
inline constexpr std::uint16_t ID_ELAPSED = 609;
inline constexpr std::uint16_t ID_START_TIME = 610;
inline constexpr std::uint16_t ID_BAR_LENGTH = 611;
inline constexpr std::uint16_t ID_BAR_STEP = 612;
inline constexpr std::uint16_t ID_BAR_POSITION = 613;
inline constexpr std::uint16_t ID_SOURCE = 903;
inline constexpr std::uint16_t ID_TARGET = 904;
inline constexpr std::uint16_t ID_PERCENT_END = 906;
inline constexpr std::uint16_t ID_STATUS = 907;
inline constexpr std::uint16_t ID_PRODUCT = 909;
inline constexpr std::uint16_t ID_COMPONENT_LABEL = 910;
inline constexpr std::uint16_t ID_COMPONENT = 911;
inline constexpr std::uint16_t ID_STATUS_LABEL = 913;
inline constexpr std::uint16_t ID_SOURCE_LABEL = 914;
inline constexpr std::uint16_t ID_TARGET_LABEL = 915;

inline constexpr std::uint16_t kElapsedTimer = 1;
inline constexpr std::uint16_t kBarOverflowNotice = 0x162;
inline constexpr std::uint16_t STYLE_ERROR_OK = 64;

// Strings of the resource library.
inline constexpr std::uint16_t STR_ERROR_OCCURRED = 321;
inline constexpr std::uint16_t STR_DELETING_FILES = 328;
inline constexpr std::uint16_t STR_RESTORING_FILES = 339;
inline constexpr std::uint16_t STR_BASE = 829;
inline constexpr std::uint16_t STR_SOURCE = 858;
inline constexpr std::uint16_t STR_TARGET = 859;
inline constexpr std::uint16_t STR_NOTICE_SYS = 860;
inline constexpr std::uint16_t STR_NOTICE_ADD = 861;
inline constexpr std::uint16_t STR_NOTICE_OTHER = 862;

std::string Field(platform::win::WindowHandle dialog, std::uint16_t id);
void SetField(platform::win::WindowHandle dialog, std::uint16_t id, std::string_view text);
std::int64_t NumberField(platform::win::WindowHandle dialog, std::uint16_t id);
void ShowControl(platform::win::WindowHandle dialog, std::uint16_t id, bool show);
void EnableControl(platform::win::WindowHandle dialog, std::uint16_t id, bool enable);
void DestroyControl(platform::win::WindowHandle dialog, std::uint16_t id);

// The string of the program's resource library, cut to `maxLength` characters; empty when the
// library has none.
std::string LoadString(std::uint16_t id, std::size_t maxLength = 255);

// The program's own command-line options.
std::span<const std::byte> Options();
bool NonInteractive();

// A variable's value, at most `maxLength` characters.
std::string Variable(std::string_view name, std::size_t maxLength);
bool VariableIsTrue(std::string_view name);

// Ends the current engine; the engine-ready flag is cleared once it is gone.
void EndEngine();
// Stores the answer in the request block, then posts the answer event.
void AnswerEngine(std::uint16_t answer);
// Shows the engine's question of the request block; the answer.
std::uint16_t ShowRequest(platform::win::WindowHandle dialog);

// Places the dialog at the centre of its owner (of the screen without one).
void CentreOnOwner(platform::win::WindowHandle dialog);
// Keeps only Move and Close in the system menu.
void TrimSystemMenu(platform::win::WindowHandle dialog);

// The CONFIG.SYS notice for the end message by VKOIRUSH; it is also published as VKOICONFIGMSG.
std::string EndNotice();

// The selected product's name, from the product table, else the block's product name.
std::string SelectedProductName();

// The status text of the string (at most 80 characters) passed to ProgressDlgProc as 5113.
void SetStatusString(platform::win::WindowHandle dialog, std::uint16_t stringId);

// The window kit's handling of the help manager's notices: true when `message` was one (with its
// answer in `result`); a help error has been shown as message 164.
bool HandleHelp(platform::win::WindowHandle dialog, platform::win::MessageId message,
                platform::win::Param p1, platform::win::MessageResult& result);

// The engine's 320, 328 and 5113 carry copies of texts or string ids; these pass them on to
// ProgressDlgProc as texts.
void PassFileNames(platform::win::WindowHandle dialog, platform::win::Param p1,
                   platform::win::Param p2);
void PassEngineText(platform::win::WindowHandle dialog, platform::win::MessageId message,
                    platform::win::Param p1);

}  // namespace installer::window_program::progress
