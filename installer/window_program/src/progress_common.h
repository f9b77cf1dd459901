// What the progress dialogs share besides ProgressDlgProc: fields as texts and numbers, strings of
// the resource library, the engine's end and answers, and the end notice.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/win/types.h"
#include "window/vkoipii_ids.h"

namespace installer::window_program::progress {

// Ids of the dialogs' fields and buttons.
using window::DID_CANCEL;
using window::DID_OK;
using window::progress_dialog::ID_BAR_FRAME;
using window::progress_dialog::ID_BAR_LENGTH;
using window::progress_dialog::ID_BAR_POSITION;
using window::progress_dialog::ID_BAR_STEP;
using window::progress_dialog::ID_COMPONENT;
using window::progress_dialog::ID_COMPONENT_LABEL;
using window::progress_dialog::ID_ELAPSED;
using window::progress_dialog::ID_FIELD_604;
using window::progress_dialog::ID_HELP_BUTTON;
using window::progress_dialog::ID_PERCENT_END;
using window::progress_dialog::ID_PRODUCT;
using window::progress_dialog::ID_SOURCE;
using window::progress_dialog::ID_SOURCE_LABEL;
using window::progress_dialog::ID_START_TIME;
using window::progress_dialog::ID_STATUS;
using window::progress_dialog::ID_STATUS_LABEL;
using window::progress_dialog::ID_STEP_TEXT;
using window::progress_dialog::ID_STOP;
using window::progress_dialog::ID_TARGET;
using window::progress_dialog::ID_TARGET_LABEL;

inline constexpr std::uint16_t kElapsedTimer = 1;
inline constexpr std::uint16_t kBarOverflowNotice = 0x162;
inline constexpr std::uint16_t STYLE_ERROR_OK = 64;

// Strings of the resource library.
using window::STR_BASE;
using window::STR_DELETING_FILES;
using window::STR_ERROR_OCCURRED;
using window::STR_NOTICE_ADD;
using window::STR_NOTICE_OTHER;
using window::STR_NOTICE_SYS;
using window::STR_RESTORING_FILES;
using window::STR_SOURCE;
using window::STR_TARGET;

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
