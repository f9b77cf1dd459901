// The messages that the window layer itself sends and posts, with the layout of their parameters.
// Layer messages use ids 0x0001 to 0x00FF; every id from 0x0100 on is free for the programs' own
// messages. The help manager's notices use 0x00E0 to 0x00EF.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

namespace platform::win {

namespace msg {

// Creation of a window. p1: the creation data (for a control of a dialog template the address
// of its control data bytes, 0 when it has none; valid during kCreate only); p2: address of a
// CreateInfo (window.h).
// A non-zero answer makes the creation fail (the window is then destroyed without kDestroy).
constexpr MessageId kCreate = 0x0001;
// The window is being destroyed; its children still exist.
constexpr MessageId kDestroy = 0x0002;
// A dialog is about to be shown. p1: the control that gets the focus unless the procedure sets it
// itself; p2: the creation data of the dialog. A non-zero answer means "I set the focus".
constexpr MessageId kInitDialog = 0x0003;
// The user asks to close the window (title bar, system menu, Esc in a dialog). Defaults: a frame
// passes it to its client; a dialog posts itself command 2 (Cancel); a client window sends itself
// kSaveApplication when it is the client of a main window and posts kQuit.
constexpr MessageId kClose = 0x0004;
// Ends RunMessageLoop. p1: the exit code.
constexpr MessageId kQuit = 0x0005;
// A push button, menu item or accelerator. p1: low half the command id; p2: low half a
// CommandSource, high half 0 (a program that posts its own commands may carry a value there).
// Default of a dialog: finish it with the command id as the result. Default of a frame: pass it to
// the client. Push buttons, menus and accelerators post it.
constexpr MessageId kCommand = 0x0006;
// A control's notice to its owner, sent. p1: low half the control id, high half the notice code
// (namespace notice below); p2: the control's handle.
constexpr MessageId kControl = 0x0007;
// A help button, a help menu item, or F1. p1: low half the id of the button, item or focused
// control; p2 as for kCommand. Default of a frame: pass it to the client.
constexpr MessageId kHelp = 0x0008;
// The window must be painted; paint with a Painter (paint.h) on the window. Sending kPaint
// repaints the window at once.
constexpr MessageId kPaint = 0x0009;
// Sent before kPaint to windows of registered classes. A non-zero answer has the layer fill the
// update area with the window background colour.
constexpr MessageId kEraseBackground = 0x000A;
// Size changed. p1: old width and height (low, high); p2: new width and height. A hidden window
// hears of its size when it is shown. Children keep their distance from the bottom edge.
constexpr MessageId kSize = 0x000B;
// Shown (p1 1) or hidden (p1 0).
constexpr MessageId kShow = 0x000C;
// Top-level window activated (p1 1) or deactivated (p1 0).
constexpr MessageId kActivate = 0x000D;
// Focus gained (p2 1) or lost (p2 0). p1: the window on the other side of the change, or 0.
constexpr MessageId kSetFocus = 0x000E;
// A timer ran out. p1: the timer id.
constexpr MessageId kTimer = 0x000F;
// A key. p1: low half KeyFlags, high half the repeat count; p2: low half the character (a byte of
// the code page, 0 when none), high half a VirtualKey (0 when none).
constexpr MessageId kChar = 0x0010;
// Mouse. p1: low half x, high half y (signed, window coordinates); p2: high half KeyFlags of
// Shift, Ctrl and Alt. A non-zero answer to kMouseMove means "I set the pointer".
constexpr MessageId kMouseMove = 0x0011;
constexpr MessageId kButton1Down = 0x0012;
constexpr MessageId kButton1Up = 0x0013;
constexpr MessageId kButton1DoubleClick = 0x0014;
constexpr MessageId kButton2Down = 0x0015;
constexpr MessageId kButton2Up = 0x0016;
// A scroll bar moved. p1: low half the scroll bar's id; p2: low half the position (signed),
// high half a ScrollCommand. Sent to the scroll bar's owner.
constexpr MessageId kVerticalScroll = 0x0017;
constexpr MessageId kHorizontalScroll = 0x0018;
// A pulldown of the menu bar is about to open. p1: low half the pulldown's id.
constexpr MessageId kInitMenu = 0x0019;
// The program is being ended from outside (its main window closed by the user or the session):
// save what must survive. Sent to the client of the main window.
constexpr MessageId kSaveApplication = 0x001A;

// Help manager notices (sent by the help manager to the window that asked for help).
constexpr MessageId kHelpFirst = 0x00E0;
constexpr MessageId kHelpLast = 0x00EF;

}  // namespace msg

// Where a kCommand or kHelp came from (low half of p2).
enum class CommandSource : std::uint16_t { Other = 0, PushButton = 1, Menu = 2, Accelerator = 3 };

// Notice codes of kControl, by kind of control.
namespace notice {
// Check boxes, three-state boxes and radio buttons.
constexpr std::uint16_t kButtonClicked = 1;
constexpr std::uint16_t kButtonDoubleClicked = 2;
// Entry fields and multi-line edits.
constexpr std::uint16_t kEntrySetFocus = 1;
constexpr std::uint16_t kEntryKillFocus = 2;
constexpr std::uint16_t kEntryChanged = 4;
// List boxes.
constexpr std::uint16_t kListSelected = 1;  // the selection changed
constexpr std::uint16_t kListEnter = 2;     // double click or Enter on an item
constexpr std::uint16_t kListSetFocus = 3;
constexpr std::uint16_t kListKillFocus = 4;
// Drop-down lists and combination boxes.
constexpr std::uint16_t kComboEntryChanged = 1;  // the text of the entry part changed (typing)
constexpr std::uint16_t kComboSelected = 4;      // an item of the list part was selected
constexpr std::uint16_t kComboShowList = 6;      // the list part opens
constexpr std::uint16_t kComboEnter = 7;         // Enter in the entry part
// Spin buttons.
constexpr std::uint16_t kSpinUp = 1;
constexpr std::uint16_t kSpinDown = 2;
constexpr std::uint16_t kSpinChanged = 3;
// The details container.
constexpr std::uint16_t kContainerSelected = 1;
constexpr std::uint16_t kContainerEnter = 2;
}  // namespace notice

// Scroll commands (high half of p2 of the scroll messages).
enum class ScrollCommand : std::uint16_t {
  LineUp = 1,  // also line left
  LineDown = 2,
  PageUp = 3,
  PageDown = 4,
  SliderTrack = 5,     // the slider is being dragged; the position follows it
  SliderPosition = 6,  // the slider was let go at the position
  EndScroll = 7,
};

// Key flags (low half of p1 of kChar; high half of p2 of the mouse messages).
namespace key {
constexpr std::uint16_t kChar = 0x0001;     // the character half is valid
constexpr std::uint16_t kVirtual = 0x0002;  // the virtual-key half is valid
constexpr std::uint16_t kKeyUp = 0x0004;
constexpr std::uint16_t kRepeat = 0x0008;
constexpr std::uint16_t kShift = 0x0010;
constexpr std::uint16_t kCtrl = 0x0020;
constexpr std::uint16_t kAlt = 0x0040;
}  // namespace key

enum class VirtualKey : std::uint16_t {
  None = 0,
  Backspace,
  Tab,
  BackTab,  // Shift+Tab
  NewLine,  // the main Enter key
  Enter,    // the Enter key of the numeric pad
  Esc,
  Space,
  PageUp,
  PageDown,
  End,
  Home,
  Left,
  Up,
  Right,
  Down,
  Insert,
  Delete,
  Shift,
  Ctrl,
  Alt,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

}  // namespace platform::win
