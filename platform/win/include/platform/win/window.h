// Windows: classes registered by name, creation and destruction, procedures and subclassing,
// window words, relations, text, position, visibility, focus, timers, pointers, menus, the system
// menu, screen metrics and alarms.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/win/dialog_template.h"
#include "platform/win/menu_template.h"
#include "platform/win/messages.h"
#include "platform/win/styles.h"
#include "platform/win/types.h"

namespace platform::win {

// ---- classes -------------------------------------------------------------------------------

namespace class_style {
constexpr std::uint32_t kRedrawOnSize = 0x0001;  // a size change repaints the whole window
constexpr std::uint32_t kSyncPaint = 0x0002;
constexpr std::uint32_t kSaveBits = 0x0004;
constexpr std::uint32_t kMoveNotify = 0x0008;
}  // namespace class_style

// Registers (or re-registers) a window class: windows made of it get `procedure` and
// `windowWords` zeroed words. Error::InvalidParameter for an empty name or no procedure.
Error RegisterWindowClass(std::string_view name, WindowProc procedure, std::uint32_t classStyle,
                          int windowWords);
bool IsWindowClassRegistered(std::string_view name);

// ---- creation ------------------------------------------------------------------------------

// What kCreate's p2 points to.
struct CreateInfo {
  WindowHandle parent = kNoWindow;
  WindowHandle owner = kNoWindow;
  std::uint16_t id = 0;
  std::uint32_t style = 0;
  Rect rect;  // pixels, in the parent
  std::string_view className;
  std::string_view text;
};

// A window of a registered class (or a control class, below) as a child of `parent`
// (kDesktopWindow: a top-level window; kObjectWindowParent: an object window that only receives
// messages). `rect` in pixels in the parent. `creationData` goes to kCreate as p1. kNoWindow when
// the class is unknown or kCreate answered non-zero.
struct WindowSpec {
  WindowHandle parent = kDesktopWindow;
  WindowHandle owner = kNoWindow;
  std::string className;
  std::string text;
  std::uint32_t style = style::kVisible;
  Rect rect;
  std::uint16_t id = 0;
  Param creationData = 0;
};
WindowHandle CreateWindowOfClass(const WindowSpec& spec);

// A control of one of the layer's own kinds, made at run time (pixels, in the parent). The owner
// receives its notices; it is `owner` or, when kNoWindow, the parent.
WindowHandle CreateControl(WindowHandle parent, WindowHandle owner, ControlClass kind,
                           std::uint16_t id, std::string_view text, std::uint32_t style,
                           const Rect& rect);

// A top-level frame window with a client window of a registered class.
struct FrameSpec {
  std::uint32_t flags = frame::kTitleBar | frame::kSystemMenu | frame::kSizeBorder;
  std::uint32_t style = 0;  // style::kVisible to show it at once
  std::string title;
  std::uint16_t id = 0;  // the frame's window id (a resource id)
  WindowHandle owner = kNoWindow;
  std::string clientClass;  // empty: a frame without a client
  Param clientCreationData = 0;
  std::optional<MenuTemplate> menu;              // with frame::kMenu
  std::optional<AcceleratorTable> accelerators;  // with frame::kAccelerators
  std::vector<std::uint8_t> iconImage;           // with frame::kIcon: encoded image bytes
  std::optional<Rect> rect;                      // pixels on the screen; none: the layer's choice
};
struct FrameWindows {
  WindowHandle frame = kNoWindow;
  WindowHandle client = kNoWindow;
};
// Both kNoWindow when the frame or its client cannot be made.
FrameWindows CreateFrameWindow(const FrameSpec& spec);

// Destroys the window and its descendants: kDestroy goes to the window first, then to its
// children. Owned top-level windows are destroyed with their owner. Safe from inside the
// window's own procedure. InvalidHandle when it does not exist.
Error DestroyWindowTree(WindowHandle window);
bool IsLiveWindow(WindowHandle window);

// Drops the result of a call whose only failure is that the window is gone (its user or its
// owner closed it meanwhile): then there is nothing left to show, move, focus or tell.
constexpr void WindowMayBeGone(Error) {}

// ---- procedures and words ------------------------------------------------------------------

// Replaces the window's procedure and returns the previous one, which the new procedure calls for
// the messages it leaves alone (subclassing). nullptr for an unknown window.
WindowProc ReplaceWindowProc(WindowHandle window, WindowProc procedure);
WindowProc WindowProcOf(WindowHandle window);

// The default processing of every kind of window: the procedure at the end of every chain calls
// it for what it does not handle itself. For frames it gives commands, help and closing to the
// client; for controls it lets the control do what controls do.
MessageResult DefaultWindowProc(WindowHandle window, MessageId message, Param p1, Param p2);

// Window words: the class's words of a registered-class window, and one user word (index 0) that
// every window has, including controls. 0 for an unknown window or word.
Param ReadWindowWord(WindowHandle window, int index);
Error WriteWindowWord(WindowHandle window, int index, Param value);

// ---- relations -----------------------------------------------------------------------------

WindowHandle ParentOf(WindowHandle window);  // kDesktopWindow for top-level windows
WindowHandle OwnerOf(WindowHandle window);
Error SetOwner(WindowHandle window, WindowHandle owner);
std::uint16_t WindowIdOf(WindowHandle window);
std::string ClassNameOf(WindowHandle window);
// The first child (depth first, in creation order) with the id; kNoWindow when none.
WindowHandle ChildById(WindowHandle parent, std::uint16_t id);
// The children of a window in creation order.
std::vector<WindowHandle> ChildrenOf(WindowHandle parent);
// The client of a frame window; kNoWindow when none.
WindowHandle ClientOf(WindowHandle frame);
// The frame of a client, or the window itself when it is a top-level window.
WindowHandle TopLevelOf(WindowHandle window);

// ---- text, state and geometry --------------------------------------------------------------

// A window's text: the title of a frame or dialog, the text of a control. Bytes in the machine's
// code page, tildes of mnemonics kept as given.
Error SetTextOf(WindowHandle window, std::string_view text);
std::string TextOf(WindowHandle window);

Error SetVisible(WindowHandle window, bool visible);
bool IsVisible(WindowHandle window);  // its own visible flag
Error SetEnabled(WindowHandle window, bool enabled);
bool IsEnabled(WindowHandle window);
Error FocusWindow(WindowHandle window);
WindowHandle FocusedWindow();
std::uint32_t StyleOf(WindowHandle window);
// Whether the Tab key stops at the window (its style::kTabStop); a click still focuses it.
Error SetTabStop(WindowHandle window, bool on);

// Position and size in pixels in the parent (the screen for top-level windows; for a frame the
// outer rectangle).
Rect WindowRect(WindowHandle window);
Error PlaceWindow(WindowHandle window, const Rect& rect);
Size ClientSizeOf(WindowHandle window);

enum class WindowShowState : std::uint8_t { Normal, Minimized, Maximized };
Error SetShowState(WindowHandle window, WindowShowState state);
WindowShowState ShowStateOf(WindowHandle window);
// Where the window goes back to when it is restored (its own rectangle while in normal state).
Rect RestoreRectOf(WindowHandle window);
Error SetRestoreRect(WindowHandle window, const Rect& rect);
// Brings the window's top-level window to the front: restored when minimized, shown and activated.
// A window of another process is asked through its message port. InvalidHandle when it does not
// exist.
Error BringToFront(WindowHandle window);
// A top-level window (frame, dialog) with the window id, of this program or, when this program has
// none, of any other program of the machine; kNoWindow when there is none.
WindowHandle FindTopLevelWindow(std::uint16_t id);

// Marks the window (or part of it) to be repainted; kPaint follows from the message loop.
Error InvalidateWindow(WindowHandle window, std::optional<Rect> part = std::nullopt);

// ---- timers --------------------------------------------------------------------------------

// Starts or restarts timer `id` of the window: kTimer every `periodMs` milliseconds (0: as often
// as the system allows, about every 16 ms). Stopped when the window is destroyed.
Error StartWindowTimer(WindowHandle window, std::uint16_t id, std::uint32_t periodMs);
Error StopWindowTimer(WindowHandle window, std::uint16_t id);

// ---- pointer -------------------------------------------------------------------------------

enum class PointerShape : std::uint8_t { Arrow, Wait, Text };
// Sets the mouse pointer for the whole program until the next change (Arrow gives the windows
// their own pointers back).
void SetPointerShape(PointerShape shape);
PointerShape CurrentPointerShape();

// ---- menus ---------------------------------------------------------------------------------

// The menu of a frame (the items of its menu bar, searched through submenus).
Error SetMenuItemAttributes(WindowHandle frame, std::uint16_t itemId, std::uint16_t mask,
                            std::uint16_t values);
// nullopt when the frame has no menu or no such item.
std::optional<std::uint16_t> MenuItemAttributes(WindowHandle frame, std::uint16_t itemId);
bool HasMenu(WindowHandle window);
// Moves the menu bar from one window to another (an object window keeps it out of sight; a frame
// shows it). InvalidParameter when `from` has no menu or `to` already has one.
Error MoveMenu(WindowHandle from, WindowHandle to);

enum class SystemMenuItem : std::uint8_t { Restore, Move, Size, Minimize, Maximize, Hide, Close };
// The system menu of a frame or dialog: items can be removed or disabled. Closing the window by
// the title bar only works while Close is present and enabled; Size, Minimize and Maximize only
// while present and enabled.
Error RemoveSystemMenuItem(WindowHandle window, SystemMenuItem item);
Error EnableSystemMenuItem(WindowHandle window, SystemMenuItem item, bool enabled);
bool HasSystemMenuItem(WindowHandle window, SystemMenuItem item);
bool IsSystemMenuItemEnabled(WindowHandle window, SystemMenuItem item);

// ---- screen and sound ----------------------------------------------------------------------

enum class ScreenMetric : std::uint8_t {
  ScreenWidth,
  ScreenHeight,
  TitleBarHeight,
  MenuBarHeight,
  BorderWidth,      // a thin border
  SizeBorderWidth,  // a sizing border
  DialogBorderWidth,
  ScrollBarWidth,
  ColorBitsPerPixel,
};
int QueryScreenMetric(ScreenMetric metric);

enum class AlarmKind : std::uint8_t { Note, Warning, Error };
void SoundAlarm(AlarmKind kind);
void PlayTone(std::uint32_t frequencyHz, std::uint32_t durationMs);

// What the program sounded: an alarm (frequency 0) or a tone.
struct Sound {
  AlarmKind alarm = AlarmKind::Note;
  std::uint32_t frequencyHz = 0;
  std::uint32_t durationMs = 0;
};
// Hears every alarm and tone in place of the person at the screen (tests, scripted runs); the
// sound is still made. Returns the previous listener; an empty function removes it.
using SoundListener = std::function<void(const Sound&)>;
SoundListener SetSoundListener(SoundListener listener);

// ---- pictures ------------------------------------------------------------------------------

// Renders the window with its children as it looks now (also when hidden) into a PNG file.
Error SaveWindowImage(WindowHandle window, const std::filesystem::path& pngFile);

}  // namespace platform::win
