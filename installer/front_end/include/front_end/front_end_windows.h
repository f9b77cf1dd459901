// The front end's windows: the main window with its welcome picture and Exit button, the page
// stack through which the pages of the sequence step back, the information pages, the first page
// of the source choice, the source and host dialogs and the options dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "front_end/front_end_settings.h"
#include "front_end/iirc_ids.h"
#include "platform/win/types.h"

namespace installer::front_end {

inline constexpr char kMainWindowClass[] = "IIMUM";

// The front end's own messages.
inline constexpr platform::win::MessageId FEM_TRANSFER_DONE = 4096;
inline constexpr platform::win::MessageId FEM_INSTALLER_RESULT = 4099;
inline constexpr platform::win::MessageId FEM_ANIMATE = 4100;
inline constexpr platform::win::MessageId FEM_SHOW_FIRST_PAGE = 4101;
inline constexpr platform::win::MessageId FEM_ANIMATION_END = 4102;
inline constexpr platform::win::MessageId FEM_CREATE_EXIT_BUTTON = 4103;
inline constexpr platform::win::MessageId FEM_PLACE_SOURCE_DIALOG = 4104;
inline constexpr platform::win::MessageId FEM_PLACE_JQ_DIALOG = 4106;
inline constexpr platform::win::MessageId FEM_PLACE_HOST_DIALOG = 4107;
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
// "/l=x,y": where the installer's window opens, by where the frame is at the start (the user may
// have moved it); empty in an unattended run, which shows no frame.
std::string InstallerPositionOption();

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
// Opens the source dialog, which offers the sources of the settings' mask.
void OpenSourceDialog();
// Opens the host dialog of a host source (kSourceKro, kSourceZro or kSourceJq) owned by `owner`.
void OpenHostDialog(std::uint32_t source, platform::win::WindowHandle owner);
// The host location a host dialog starts with: the product's own text when it was filled in when
// the front end was made, else the setting (`shipped` empty or nothing but "x").
std::string InitialLocationText(std::string_view shipped, std::string_view setting);

platform::win::MessageResult InfoSubclassProc(platform::win::WindowHandle window,
                                              platform::win::MessageId message,
                                              platform::win::Param p1, platform::win::Param p2);
platform::win::MessageResult InstructSubclassProc(platform::win::WindowHandle window,
                                                  platform::win::MessageId message,
                                                  platform::win::Param p1, platform::win::Param p2);
platform::win::MessageResult SourceProc(platform::win::WindowHandle dialog,
                                        platform::win::MessageId message, platform::win::Param p1,
                                        platform::win::Param p2);
// The KRO and ZRO host dialogs.
platform::win::MessageResult KROZROProc(platform::win::WindowHandle dialog,
                                        platform::win::MessageId message, platform::win::Param p1,
                                        platform::win::Param p2);
platform::win::MessageResult JQProc(platform::win::WindowHandle dialog,
                                    platform::win::MessageId message, platform::win::Param p1,
                                    platform::win::Param p2);
platform::win::MessageResult OptionsDlgProc(platform::win::WindowHandle dialog,
                                            platform::win::MessageId message,
                                            platform::win::Param p1, platform::win::Param p2);

}  // namespace installer::front_end
