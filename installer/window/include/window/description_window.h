// The description window: a frame (window id 332) whose client of class "MLEWnd" shows a text
// file or a text in a read-only multi-line edit control (id 1000), with up to three buttons
// (1021, 1022 closes, 1023 help) along its bottom and an optional heading painted until the text
// is shown. The caller's subclass procedure sees every message of the window first; the previous
// procedure is kept in the window's user word.
//
// Only one description window exists at a time: its state is kept once per program, and
// OpenDescriptionWindow refuses (answers 1) while one is open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/types.h"
#include "window/vkoipii_ids.h"

namespace installer::window {

inline constexpr char kDescriptionClass[] = "MLEWnd";
// The window's ids, ID_DESCRIPTION_FRAME, _TEXT, _FIRST, _CLOSE and _HELP, are named with those
// of the resource library (window/vkoipii_ids.h), whose help table gives them their panels.

// Messages of the description window.
// mp1: address of the terminated name of a file to read and show.
inline constexpr platform::win::MessageId INSTM_DESCR_READ_FILE = 5122;
// mp1: address of the terminated text to show.
inline constexpr platform::win::MessageId INSTM_DESCR_SHOW_TEXT = 5123;
// Sent by the window to itself; the subclass procedure shows the message (mp1 number, mp2 style)
// and answers with the answer.
inline constexpr platform::win::MessageId INSTM_DESCR_MESSAGE = 5125;

// What the window shows (DescriptionWindowParams::kind).
inline constexpr std::int16_t DESCR_KIND_FILE = 1;
inline constexpr std::int16_t DESCR_KIND_TEXT = 2;

// Filled by the caller, which keeps it alive for the life of the window.
struct DescriptionWindowParams {
  std::uint32_t anchorBlock = 0;
  std::uint32_t helpInstance = 0;  // 0: none (then no Help button)
  char firstButtonText[80] = {};   // button 1021; empty: none
  char closeButtonText[80] = {};   // button 1022; empty: none
  char helpButtonText[80] = {};    // button 1023, only with a help instance
  char heading[80] = {};           // painted at the top until the text is shown; empty: none
  std::int16_t kind = 0;           // DESCR_KIND_FILE, DESCR_KIND_TEXT, else supplied later
  char hostSession[3] = {};        // for a file the subclass procedure fetches
  std::int16_t hostType = 0;       // 1 JQ, 2 KRO, 3 ZRO, 4 drive
  char title[256] = {};
  std::int32_t x = 0, y = 0, cx = 0, cy = 0;              // pixels; x = y = 0 centres on the owner
  platform::win::WindowProc subclassProcedure = nullptr;  // required
  std::int32_t modal = 0;      // non-zero: OpenDescriptionWindow runs it and destroys it
  std::int32_t keepFile = 0;   // 0: a file read for kind 1 or by 5122 is deleted after reading
  char fileName[256] = {};     // for kind 1
  const char* text = nullptr;  // for kind 2 (terminated)
  char sourceLocation[256] = {};
};

// Registers "MLEWnd"; false when it cannot be registered.
bool RegisterDescriptionClass(std::uint32_t anchorBlock);

// 0 done (a modal window has been closed again); 1 the window could not be created or another
// description window is open (callers then show message 176, style 8262).
int OpenDescriptionWindow(platform::win::WindowHandle owner, DescriptionWindowParams& params);

// The window procedures of the description window and of its edit control.
platform::win::MessageResult DescrWndProc(platform::win::WindowHandle window,
                                          platform::win::MessageId message, platform::win::Param p1,
                                          platform::win::Param p2);
platform::win::MessageResult MLESubclassProc(platform::win::WindowHandle window,
                                             platform::win::MessageId message,
                                             platform::win::Param p1, platform::win::Param p2);

// The text shown for the bytes of a description file: all of them, less one final end-of-file
// mark (Ctrl-Z) and then one final line end (CR LF, LF or CR).
std::string DescriptionTextOf(std::string_view fileBytes);

}  // namespace installer::window
