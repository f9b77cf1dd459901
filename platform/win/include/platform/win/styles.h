// Style words of windows and controls. The high 16 bits hold the styles that every window has;
// the low 16 bits mean something per kind of control (or per registered class, for its own use).
#pragma once

#include <cstdint>

namespace platform::win {

namespace style {

// Every window.
constexpr std::uint32_t kVisible = 0x00010000;
constexpr std::uint32_t kDisabled = 0x00020000;
constexpr std::uint32_t kGroup = 0x00040000;  // starts a group of controls (arrow keys stay inside)
constexpr std::uint32_t kTabStop = 0x00080000;  // Tab stops here
constexpr std::uint32_t kCommonMask = 0xFFFF0000;

// Static texts.
constexpr std::uint32_t kTextLeft = 0x0000;
constexpr std::uint32_t kTextCenter = 0x0001;
constexpr std::uint32_t kTextRight = 0x0002;
constexpr std::uint32_t kTextTop = 0x0000;
constexpr std::uint32_t kTextVerticalCenter = 0x0004;
constexpr std::uint32_t kTextBottom = 0x0008;
constexpr std::uint32_t kTextWordBreak = 0x0010;
constexpr std::uint32_t kTextMnemonic = 0x0020;  // a tilde marks the mnemonic letter

// Entry fields.
constexpr std::uint32_t kEntryAutoScroll = 0x0001;
constexpr std::uint32_t kEntryMargin = 0x0002;  // drawn with a border
constexpr std::uint32_t kEntryReadOnly = 0x0004;
constexpr std::uint32_t kEntryUnreadable = 0x0008;  // shows no characters (passwords)
constexpr std::uint32_t kEntryRightAligned = 0x0010;

// Multi-line edits.
constexpr std::uint32_t kEditReadOnly = 0x0001;
constexpr std::uint32_t kEditWordWrap = 0x0002;
constexpr std::uint32_t kEditBorder = 0x0004;
constexpr std::uint32_t kEditVerticalScroll = 0x0008;
constexpr std::uint32_t kEditHorizontalScroll = 0x0010;

// Push buttons.
constexpr std::uint32_t kButtonDefault = 0x0001;
constexpr std::uint32_t kButtonHelp = 0x0002;            // sends kHelp instead of kCommand
constexpr std::uint32_t kButtonNoPointerFocus = 0x0004;  // a click with the mouse leaves the focus

// List boxes.
constexpr std::uint32_t kListMultipleSelection = 0x0001;  // every click toggles an item
constexpr std::uint32_t kListExtendedSelection = 0x0002;  // Shift and Ctrl extend the selection
constexpr std::uint32_t kListHorizontalScroll = 0x0004;
constexpr std::uint32_t kListNoAdjustHeight = 0x0008;

// Scroll bars.
constexpr std::uint32_t kScrollHorizontal = 0x0000;
constexpr std::uint32_t kScrollVertical = 0x0001;

// Spin buttons.
constexpr std::uint32_t kSpinNumeric = 0x0001;
constexpr std::uint32_t kSpinReadOnly = 0x0002;
constexpr std::uint32_t kSpinRightAligned = 0x0004;

// The details container.
constexpr std::uint32_t kContainerSingleSelection = 0x0001;
constexpr std::uint32_t kContainerReadOnly = 0x0002;

}  // namespace style

// Decoration of frame windows and dialogs (FrameSpec::flags, DialogTemplate::frameFlags).
namespace frame {
constexpr std::uint32_t kTitleBar = 0x0001;
constexpr std::uint32_t kSystemMenu = 0x0002;
constexpr std::uint32_t kMenu = 0x0004;  // a menu bar from the frame's menu template
constexpr std::uint32_t kMinimizeButton = 0x0008;
constexpr std::uint32_t kMaximizeButton = 0x0010;
constexpr std::uint32_t kSizeBorder = 0x0020;    // the user may resize
constexpr std::uint32_t kDialogBorder = 0x0040;  // fixed size
constexpr std::uint32_t kBorder = 0x0080;
constexpr std::uint32_t kIcon = 0x0100;           // the frame's icon from FrameSpec::iconImage
constexpr std::uint32_t kAccelerators = 0x0200;   // keys from FrameSpec::accelerators
constexpr std::uint32_t kTaskList = 0x0400;       // listed among the desktop's running programs
constexpr std::uint32_t kShellPosition = 0x0800;  // the desktop chooses the first position
}  // namespace frame

}  // namespace platform::win
