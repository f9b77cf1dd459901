// The front end's main window: the welcome picture, the Exit button, the menu, and the messages
// through which the pages, the worker and the installer's end move the sequence on.
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "front_end/animation.h"
#include "front_end/front_end_messages.h"
#include "front_end/front_end_resources.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "front_end/front_end_worker.h"
#include "front_end/iirc_ids.h"
#include "front_end/transfer_dialog.h"
#include "platform/win/controls.h"
#include "platform/win/menu_template.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/styles.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/message_ids.h"
#include "shared/result_classes.h"
#include "window_program/main_window.h"

namespace installer::front_end {

namespace {

namespace win = platform::win;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

constexpr std::int32_t kFailedExitCode = shared::kResultSevereError;

constexpr std::uint16_t kAnimationTimer = 2;
// The system's shortest timer period: one frame, not a loop without pause.
constexpr std::uint32_t kAnimationPeriodMs = 16;

// The canvas is empty before kCreate and again after kDestroy, so Animate and PaintWelcome both
// test it before drawing.
struct Welcome {
  std::optional<win::MemorySurface> canvas;
  AnimationState animation;
};

Welcome& TheWelcome() {
  static Welcome welcome;
  return welcome;
}

// Serves AnimateBitmaps as its loader; a resource that cannot be loaded gives no bitmap instead of
// an error.
std::optional<win::Bitmap> WelcomeBitmap(std::uint16_t id) {
  platform::res::Image image;
  if (BuiltInResources().loadBitmap(id, image) != platform::res::ResourceError::None)
    return std::nullopt;
  return win::Bitmap::Decode(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(image.png.data()), image.png.size()));
}

// The canvas is as large as the screen, so that a larger window is painted from it too.
bool CreateCanvas() {
  Welcome& welcome = TheWelcome();
  welcome.canvas.emplace(win::QueryScreenMetric(win::ScreenMetric::ScreenWidth),
                         win::QueryScreenMetric(win::ScreenMetric::ScreenHeight));
  // The animation state describes what has been drawn on the canvas, so a new canvas needs a fresh
  // state.
  welcome.animation = AnimationState{};
  return welcome.canvas->width() > 0 && welcome.canvas->height() > 0;
}

// Advances the picture by one step. The step draws on the canvas only; the window gets the pixels
// when the invalidated areas come back through kPaint and PaintWelcome.
void Animate(WindowHandle window, bool restart) {
  Welcome& welcome = TheWelcome();
  if (!welcome.canvas)
    return;
  FrontEndSettings& settings = FrontEnd().settings;
  const AnimationStep step = AnimateBitmaps(
      welcome.animation, *welcome.canvas, win::ClientSizeOf(window), settings.bitmaps,
      ColourOfIndex(settings.backgroundColour), WelcomeBitmap, restart);
  for (const win::Rect& area : step.changed)
    win::WindowMayBeGone(win::InvalidateWindow(window, area));
  // Sent rather than posted, so the end has been handled by the time this returns.
  if (step.ended)
    (void)win::SendToWindow(window, FEM_ANIMATION_END);
}

void PaintWelcome(WindowHandle window) {
  win::Painter painter(window);
  const Welcome& welcome = TheWelcome();
  if (!painter.active() || !welcome.canvas)
    return;
  win::Rect area = painter.updateRect();
  // An empty update area is taken to mean the whole window.
  if (area.empty()) {
    const win::Size size = painter.size();
    area = {0, 0, size.cx, size.cy};
  }
  // Canvas and window share coordinates that start at the lower left, so the area is copied to its
  // own lower left corner.
  painter.copy(*welcome.canvas, area, {area.left, area.bottom});
}

// The settings give left, distance from the top, width and height, while window coordinates count
// from the bottom. With a client height of 400 and settings 10, 20, 80, 30 the bottom is 400 - 20
// - 30 = 350 and the result is {10, 350, 90, 380}. The result depends on the height, so kSize has
// to place the button again.
win::Rect ExitButtonRect(WindowHandle client) {
  const auto& b = FrontEnd().settings.exitButton;
  const int height = win::ClientSizeOf(client).cy;
  const int bottom = height - b[1] - b[3];
  return {b[0], bottom, b[0] + b[2], bottom + b[3]};
}

void SetMenuItemEnabled(std::uint16_t item, bool enabled) {
  win::WindowMayBeGone(win::SetMenuItemAttributes(FrontEnd().frame, item,
                                                  win::menu_attribute::kDisabled,
                                                  enabled ? 0 : win::menu_attribute::kDisabled));
}

// If the attributes cannot be read the item counts as disabled, and OnCommand then ignores the
// request to leave.
bool MenuItemEnabled(std::uint16_t item) {
  const auto attributes = win::MenuItemAttributes(FrontEnd().frame, item);
  return attributes && (*attributes & win::menu_attribute::kDisabled) == 0;
}

// The menu item, the button and the Close entry of the system menu must change together. OnCommand
// reads only the menu item to decide whether leaving is allowed.
void SetExitControlsEnabled(bool enabled) {
  FrontEndState& state = FrontEnd();
  SetMenuItemEnabled(CMD_LEAVE, enabled);
  win::WindowMayBeGone(win::SetEnabled(state.exitButton, enabled));
  win::WindowMayBeGone(win::EnableSystemMenuItem(state.frame, win::SystemMenuItem::Close, enabled));
}

// Ends the front end at once with the failure exit code after a page could not be made.
void FailWithoutWindow(WindowHandle owner) {
  // The answer changes nothing here.
  std::ignore = ShowMessageById(owner, shared::kMessageNoWindow, kStyleCancelError);
  // The code is both stored in the state and handed to the quit message, so both carry the same
  // failure.
  FrontEnd().resultCode = kFailedExitCode;
  win::PostQuit(kFailedExitCode);
}

void ShowFirstPageOrInfo(WindowHandle window) {
  if (!FrontEnd().settings.infoPages[0].display) {
    ShowFirstPage();
    return;
  }
  if (CreateInfoPage(window, 0) != 0)
    FailWithoutWindow(window);
}

void OnTransferDone(WindowHandle window) {
  CloseTransferDialog();
  // The pages stacked before the transfer are destroyed, so a later PopPage cannot lead back to
  // the choice of source.
  DestroyPages();
  if (!FrontEnd().settings.infoPages[1].display) {
    OpenOptionsDialog();
    return;
  }
  if (CreateInfoPage(window, 1) != 0)
    FailWithoutWindow(window);
}

// Success and the two code ranges end the front end; with any other code OnInstallerResult goes
// back one page so that the user can try again.
bool ClosesTheFrontEnd(std::uint16_t code) {
  return shared::IsSuccessCode(code) || shared::InCodeRangeFF00(code) ||
         shared::InCodeRangeFE00(code);
}

void OnInstallerResult(std::uint16_t code) {
  FrontEndState& state = FrontEnd();
  if (ClosesTheFrontEnd(code)) {
    DestroyPages();
    if (state.reinstallNotice.load()) {
      std::ignore =
          ShowFrontEndMessage(state.client, MSG_REINSTALL_AFTER_RESTART, state.settings.product, "",
                              kStyleOkInformation);  // the answer changes nothing here
    }
    // The close is posted, not sent, so the exit controls below are enabled again before the frame
    // handles it.
    win::WindowMayBeGone(win::PostToWindow(state.frame, win::msg::kClose, 0, 0));
  } else {
    PopPage();
  }
  SetExitControlsEnabled(true);
}

void CreateExitButton(WindowHandle window) {
  FrontEndState& state = FrontEnd();
  // The handle is kept because kSize moves the button and SetExitControlsEnabled switches it. An
  // unattended run never posts the message that leads here.
  state.exitButton =
      win::CreateControl(window, window, win::ControlClass::PushButton, ID_EXIT_BUTTON, "Verlassen",
                         win::style::kVisible | win::style::kTabStop, ExitButtonRect(window));
}

MessageResult OnCommand(WindowHandle window, std::uint16_t command) {
  switch (command) {
    case CMD_START:
      // The first page is shown now: an animation that a later size change starts must not show
      // it again (in an unattended run that would start the installer a second time).
      FrontEnd().firstPagePosted = true;
      (void)win::SendToWindow(window, FEM_SHOW_FIRST_PAGE);
      // PopPage enables the item again once there is no page left to go back to.
      SetMenuItemEnabled(CMD_START, false);
      return 0;
    case CMD_EXIT:
    case CMD_LEAVE:
      // While the installer runs its controls are disabled; the key still arrives.
      if (MenuItemEnabled(CMD_LEAVE))
        (void)win::SendToWindow(window, win::msg::kClose);
      return 0;
    default:
      return 0;
  }
}

// There is a single slot for the replaced procedure, so only one frame can be subclassed this way.
win::WindowProc& PreviousFrameProc() {
  static win::WindowProc previous = nullptr;
  return previous;
}

}  // namespace

void SubclassMainFrame(WindowHandle frame) {
  // A message that arrives before the assignment is done finds a null slot, which
  // FrameSubclassProc answers with the default procedure.
  PreviousFrameProc() = win::ReplaceWindowProc(frame, FrameSubclassProc);
}

// While an installer session runs, activating the front end's frame brings the installer's main
// frame forward and gives it the focus. The message is passed on in either case, so the frame
// still does its own activation work.
MessageResult FrameSubclassProc(WindowHandle frame, win::MessageId message, Param p1, Param p2) {
  if (message == win::msg::kActivate && p1 != 0 && FrontEnd().installerSession.load() != 0) {
    const WindowHandle installer = win::FindTopLevelWindow(window_program::ID_MAIN_FRAME);
    if (installer != win::kNoWindow) {
      win::WindowMayBeGone(win::BringToFront(installer));
      win::WindowMayBeGone(win::FocusWindow(installer));
    }
  }
  const win::WindowProc previous = PreviousFrameProc();
  return previous != nullptr ? previous(frame, message, p1, p2)
                             : win::DefaultWindowProc(frame, message, p1, p2);
}

// Builds the option that tells the installer where to appear, as an offset from the frame's lower
// left corner. A frame at left 100 and bottom 50 with position 20, 30 gives "/l=120,80". An
// unattended run gets an empty option.
std::string InstallerPositionOption() {
  const FrontEndState& state = FrontEnd();
  if (Unattended())
    return {};
  const win::Rect frame = win::WindowRect(state.frame);
  return "/l=" + std::to_string(frame.left + state.settings.position[0]) + "," +
         std::to_string(frame.bottom + state.settings.position[1]);
}

// Selects the first entry whose first letter is the remembered session and returns 1, or 0 if
// there is none. Only the entry's letter is raised to a capital, so the remembered letter must
// already be one: 'B' matches an entry beginning with "b".
int SelectRememberedSession(WindowHandle list) {
  const char session = FrontEnd().settings.rememberedSession;
  for (int i = 0; i < win::ListItemCount(list); ++i) {
    const std::optional<std::string> item = win::ListItemText(list, i);
    if (!item || item->empty())
      continue;
    char letter = item->front();
    if (letter >= 'a' && letter <= 'z')
      letter = static_cast<char>(letter - 'a' + 'A');
    if (letter == session) {
      win::WindowMayBeGone(win::SelectListItem(list, i));
      return 1;
    }
  }
  return 0;
}

win::Color ColourOfIndex(int index) {
  constexpr std::array<win::Color, 18> kColours{
      0xFFFFFF,  // -2 white
      0x000000,  // -1 black
      0x000000,  //  0 background: replaced below
      0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00,
      0x000000,  //  7 neutral
      0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000,
      0xCCCCCC,  // 15 pale grey
  };
  // Index 0 stands for the system's window background, and so does any index outside -2 to 15.
  // This also keeps the lookup inside the table.
  if (index == 0 || index < -2 || index > 15)
    return win::SystemColor(win::ColorRole::WindowBackground);
  // The table starts at index -2, so index 1 reads slot 3, which is 0x0000FF.
  return kColours[static_cast<std::size_t>(index + 2)];
}

MessageResult IIMUMainWndProc(WindowHandle window, win::MessageId message, Param p1, Param p2) {
  FrontEndState& state = FrontEnd();
  switch (message) {
    case win::msg::kCreate:
      // Without a usable canvas the answer is 1 and none of the start messages are posted.
      if (!CreateCanvas())
        return 1;
      // An unattended run skips the picture and the Exit button and goes straight to the start
      // command. The messages are posted so that they are handled after the creation is over.
      if (Unattended()) {
        win::WindowMayBeGone(win::PostToWindow(window, win::msg::kCommand, CMD_START, 0));
      } else {
        win::WindowMayBeGone(win::PostToWindow(window, FEM_ANIMATE, 0, 0));
        win::WindowMayBeGone(win::PostToWindow(window, FEM_CREATE_EXIT_BUTTON, 0, 0));
      }
      return 0;
    case win::msg::kSize:
      // Size messages can arrive before the button has been made.
      if (state.exitButton != win::kNoWindow)
        win::WindowMayBeGone(win::PlaceWindow(state.exitButton, ExitButtonRect(window)));
      // The first parameter 1 restarts the animation, because its steps are computed from the
      // client size.
      win::WindowMayBeGone(win::PostToWindow(window, FEM_ANIMATE, 1, 0));
      return 0;
    case win::msg::kPaint:
      PaintWelcome(window);
      return 0;
    case win::msg::kEraseBackground:
      // Nothing needs erasing: PaintWelcome covers the update area from the canvas.
      return 0;
    case win::msg::kMouseMove:
      // The wait pointer is shown only while the installer is starting.
      if (!InstallerStarting())
        return win::DefaultWindowProc(window, message, p1, p2);
      win::SetPointerShape(win::PointerShape::Wait);
      return 1;
    case win::msg::kCommand:
      return OnCommand(window, win::LowHalf(p1));
    case win::msg::kDestroy:
      // Frees the canvas; a timer tick that still arrives finds none and does nothing.
      TheWelcome() = Welcome{};
      return win::DefaultWindowProc(window, message, p1, p2);
    case win::msg::kTimer:
      if (win::LowHalf(p1) == kAnimationTimer)
        Animate(window, false);
      return 0;
    case FEM_ANIMATE:
      Animate(window, p1 != 0);
      // Each tick then runs one further step without a restart, until FEM_ANIMATION_END stops the
      // timer.
      win::WindowMayBeGone(win::StartWindowTimer(window, kAnimationTimer, kAnimationPeriodMs));
      return 0;
    case FEM_ANIMATION_END:
      win::WindowMayBeGone(win::StopWindowTimer(window, kAnimationTimer));
      // The animation ends again after each restart by a size change, but the first page may be
      // shown by it only once.
      if (!state.firstPagePosted) {
        state.firstPagePosted = true;
        win::WindowMayBeGone(win::PostToWindow(window, FEM_SHOW_FIRST_PAGE, 0, 0));
      }
      return 0;
    case FEM_CREATE_EXIT_BUTTON:
      CreateExitButton(window);
      return 0;
    case FEM_SHOW_FIRST_PAGE:
      ShowFirstPageOrInfo(window);
      return 0;
    case FEM_TRANSFER_DONE:
      OnTransferDone(window);
      return 0;
    case FEM_INSTALLER_STARTED:
      SetExitControlsEnabled(false);
      return 0;
    case FEM_INSTALLER_RESULT:
      OnInstallerResult(win::LowHalf(p1));
      return 0;
    case FEM_SHOW_MESSAGE:
      // The user's answer is returned as the message result, so a sender that needs it must send
      // this message, not post it.
      return ShowMessageById(window, win::LowHalf(p1), win::LowHalf(p2));
    default:
      return win::DefaultWindowProc(window, message, p1, p2);
  }
}

}  // namespace installer::front_end
