// Message boxes from a style word: the buttons in the low 4 bits, an icon, a default button and
// a Help button, answered with a code per button.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace platform::win {

namespace box {
// Button sets (low 4 bits).
constexpr std::uint16_t kOk = 0;
constexpr std::uint16_t kOkCancel = 1;
constexpr std::uint16_t kRetryCancel = 2;
constexpr std::uint16_t kAbortRetryIgnore = 3;
constexpr std::uint16_t kYesNo = 4;
constexpr std::uint16_t kYesNoCancel = 5;
constexpr std::uint16_t kCancel = 6;
constexpr std::uint16_t kEnter = 7;
constexpr std::uint16_t kEnterCancel = 8;
constexpr std::uint16_t kButtonMask = 0x000F;
// Icons.
constexpr std::uint16_t kQuestionIcon = 0x0010;
constexpr std::uint16_t kWarningIcon = 0x0020;
constexpr std::uint16_t kInformationIcon = 0x0030;
constexpr std::uint16_t kErrorIcon = 0x0040;
constexpr std::uint16_t kIconMask = 0x00F0;
// Default button (the first one when neither is given).
constexpr std::uint16_t kDefaultSecond = 0x0100;
constexpr std::uint16_t kDefaultThird = 0x0200;
constexpr std::uint16_t kSystemModal = 0x1000;
constexpr std::uint16_t kHelpButton = 0x2000;
constexpr std::uint16_t kMovable = 0x4000;
}  // namespace box

enum class BoxAnswer : std::uint16_t {
  Error = 0,  // the box could not be shown
  Ok = 1,
  Cancel = 2,
  Abort = 3,
  Retry = 4,
  Ignore = 5,
  Yes = 6,
  No = 7,
  Help = 8,
  Enter = 9,
};

// The answers of the style's buttons, in order (Help not included).
std::vector<BoxAnswer> BoxButtons(std::uint16_t style);
// The answer of the style's default button.
BoxAnswer DefaultBoxAnswer(std::uint16_t style);

struct BoxRequest {
  WindowHandle owner = kNoWindow;
  std::string text;     // code-page bytes
  std::string caption;  // code-page bytes
  std::uint16_t windowId = 0;
  std::uint16_t style = 0;
};

// Shows the box, owned by `owner` (disabled meanwhile), and waits for a button. The Help button
// sends kHelp (p1: the box's window id) to the owner and keeps the box open. Without a screen
// (offscreen platform) and without a responder the default button answers at once.
BoxAnswer RunMessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                        std::uint16_t windowId, std::uint16_t style);

// Replaces the person at the screen: while set, every box is answered by the function instead of
// being shown (tests, scripted runs). Returns the previous responder; an empty function removes
// it.
using BoxResponder = std::function<BoxAnswer(const BoxRequest&)>;
BoxResponder SetBoxResponder(BoxResponder responder);

}  // namespace platform::win
