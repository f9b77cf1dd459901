// The front end's windows: the main window with its welcome picture and Exit button, the page
// stack through which the pages of the sequence step back, the information pages, the first page
// of the source choice and the options dialog.
#pragma once

#include <cstdint>
#include <string_view>

#include "front_end/front_end_settings.h"
#include "platform/win/types.h"

namespace installer::front_end {

inline constexpr char kMainWindowClass[] = "IIMUM";
inline constexpr std::uint16_t ID_FRAME = 2;  // frame, menu, keys and icon
inline constexpr std::uint16_t ID_OPTIONS_DIALOG = 50;
inline constexpr std::uint16_t ID_EXIT_BUTTON = 1;
inline constexpr std::uint16_t CMD_EXIT = 1;
inline constexpr std::uint16_t CMD_START = 10;  // menu item "~Installation starten..."
inline constexpr std::uint16_t CMD_LEAVE = 11;  // menu item "~Verlassen"

// The front end's own messages.
inline constexpr platform::win::MessageId FEM_TRANSFER_DONE = 4096;
inline constexpr platform::win::MessageId FEM_INSTALLER_RESULT = 4099;
inline constexpr platform::win::MessageId FEM_ANIMATE = 4100;
inline constexpr platform::win::MessageId FEM_SHOW_FIRST_PAGE = 4101;
inline constexpr platform::win::MessageId FEM_ANIMATION_END = 4102;
inline constexpr platform::win::MessageId FEM_CREATE_EXIT_BUTTON = 4103;
inline constexpr platform::win::MessageId FEM_SHOW_MESSAGE = 4109;
inline constexpr platform::win::MessageId FEM_INSTALLER_STARTED = 4165;

// The main window's procedure (class "IIMUM").
platform::win::MessageResult IIMUMainWndProc(platform::win::WindowHandle window,
                                             platform::win::MessageId message,
                                             platform::win::Param p1, platform::win::Param p2);

// The main frame's subclass: while the installer runs, activating the front end brings the
// installer's window to the front instead.
void SubclassMainFrame(platform::win::WindowHandle frame);
platform::win::MessageResult FrameSubclassProc(platform::win::WindowHandle frame,
                                               platform::win::MessageId message,
                                               platform::win::Param p1, platform::win::Param p2);

// Selects the item of a host-session list whose letter is the session a source option named; 1
// when one was selected.
int SelectRememberedSession(platform::win::WindowHandle list);

// The page stack: a page that hands over pushes and hides itself; a cancelled one pops the one
// before it (or, with none left, makes the menu's start item available again).
void PushPage(platform::win::WindowHandle page);
void PopPage();
void DestroyPages();

// Keeps a window placed by the settings on the screen.
platform::win::Rect ClampToScreen(platform::win::Rect rect);
// Centres the window over its owner (or the screen), on the screen, on top and shown.
void CenterWindowShow(platform::win::WindowHandle window);

// The colour of a window-system colour index of the settings.
platform::win::Color ColourOfIndex(int index);

// Opens an information page (a description window) owned by `owner`; 0, or 176 when it cannot
// be made.
std::uint16_t CreateInfoPage(platform::win::WindowHandle owner, int page);
// Opens the first page of the source choice.
void ShowFirstPage();
// Opens the options dialog over the client.
void OpenOptionsDialog();

platform::win::MessageResult InfoSubclassProc(platform::win::WindowHandle window,
                                              platform::win::MessageId message,
                                              platform::win::Param p1, platform::win::Param p2);
platform::win::MessageResult InstructSubclassProc(platform::win::WindowHandle window,
                                                  platform::win::MessageId message,
                                                  platform::win::Param p1, platform::win::Param p2);
platform::win::MessageResult OptionsDlgProc(platform::win::WindowHandle dialog,
                                            platform::win::MessageId message,
                                            platform::win::Param p1, platform::win::Param p2);

}  // namespace installer::front_end
