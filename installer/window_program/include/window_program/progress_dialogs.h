// The progress dialogs that follow the processing program: install and update (403), restore and
// delete (418), deleting backup versions (420), the engine's Yes/No/Yes-to-all question (423),
// and the end of an action with its end message.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"
#include "shared/inst_block.h"
#include "window/vkoipii_ids.h"

namespace installer::window_program {

// Creation record of dialogs 403 and 418 (handed within the program, so a plain record; the
// texts keep the widths of their fields).
struct ProgressDialogParams {
  std::uint32_t helpInstance = 0;   // 0: none
  std::string title;                // strings 795 to 798
  std::string productText;          // field 909, at most 60 characters
  std::string componentText = " ";  // field 911
  std::string secondText = " ";
  std::string timeSeparator;                 // string 900
  std::string historyLog;                    // empty: no logging
  const shared::InstBlock* block = nullptr;  // dialog 418 only
};

// Creation record of dialog 420.
struct PleaseWaitParams {
  std::uint32_t helpInstance = 0;
  platform::win::WindowHandle owner = platform::win::kNoWindow;
  std::string title;
  std::string text;          // field 981, at most 60 characters
  std::string chunk;         // what the scrolling text appends, at most 2 characters
  bool keepButtons = false;  // Help and Cancel stay
  const shared::InstBlock* block = nullptr;
};

// Dialog templates of the resource library.
using window::DLG_ACTION_PROGRESS;
using window::DLG_ASK_YES_NO_ALL;
using window::DLG_INSTALL_PROGRESS;
using window::DLG_PLEASE_WAIT;

// Messages the progress dialogs accept (besides the engine protocol's).
inline constexpr platform::win::MessageId PRG_FILE_NAMES = 320;
inline constexpr platform::win::MessageId PRG_STEP = 321;
inline constexpr platform::win::MessageId PRG_STEP_TEXT = 322;
inline constexpr platform::win::MessageId PRG_RESTART_TIME = 323;
inline constexpr platform::win::MessageId PRG_TITLE = 324;
inline constexpr platform::win::MessageId PRG_ELAPSED_TEXT = 325;
inline constexpr platform::win::MessageId PRG_SHOW_FIELDS = 326;
inline constexpr platform::win::MessageId PRG_ENABLE_STOP = 327;
inline constexpr platform::win::MessageId PRG_COMPONENT = 328;
inline constexpr platform::win::MessageId PRG_RESET = 355;
inline constexpr platform::win::MessageId PRG_QUESTION = 356;

platform::win::MessageResult ProgressDlgProc(platform::win::WindowHandle dialog,
                                             platform::win::MessageId message,
                                             platform::win::Param p1, platform::win::Param p2);
platform::win::MessageResult InstDownload(platform::win::WindowHandle dialog,
                                          platform::win::MessageId message, platform::win::Param p1,
                                          platform::win::Param p2);
platform::win::MessageResult ActionProgressDlgProc(platform::win::WindowHandle dialog,
                                                   platform::win::MessageId message,
                                                   platform::win::Param p1,
                                                   platform::win::Param p2);
platform::win::MessageResult PleaseWaitDlgProc(platform::win::WindowHandle dialog,
                                               platform::win::MessageId message,
                                               platform::win::Param p1, platform::win::Param p2);
platform::win::MessageResult PleaseWaitBaseProc(platform::win::WindowHandle dialog,
                                                platform::win::MessageId message,
                                                platform::win::Param p1, platform::win::Param p2);
platform::win::MessageResult AskYesNoAllDlgProc(platform::win::WindowHandle dialog,
                                                platform::win::MessageId message,
                                                platform::win::Param p1, platform::win::Param p2);

// Disables (1) or enables (0) the Close item of the window's system menu.
void SetCloseItemDisabled(platform::win::WindowHandle window, int flag);
// Writes the time of day in seconds into field 610.
void ShowStartTime(platform::win::WindowHandle window);
// Fills fields 700 to 703 (mode 8, restore) or 1000 to 1003 with the application name, program
// number, version and feature of the selected product's INI record.
void ShowProductKeys(platform::win::WindowHandle window, std::int32_t mode);
// The window procedure with which dialog 420 subclasses its scrolling text.
platform::win::MessageResult ScrollTextWndProc(platform::win::WindowHandle window,
                                               platform::win::MessageId message,
                                               platform::win::Param p1, platform::win::Param p2);

// Messages of the scrolling text: start (posted with the chunk as its text) and stop.
inline constexpr platform::win::MessageId PRG_SCROLL_START = 2501;
inline constexpr platform::win::MessageId PRG_SCROLL_STOP = 2502;

// 0 to go on with the install or update, 160 when the user refuses an update whose service
// level every component already has.
std::uint16_t CheckBeforeInstall(platform::win::WindowHandle owner, const shared::InstBlock& block,
                                 std::int32_t mode);

}  // namespace installer::window_program
