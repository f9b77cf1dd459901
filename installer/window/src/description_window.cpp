/*
 * Shows a file or a given text in a framed window with a read-only edit control above a row of
 * buttons. OpenDescriptionWindow creates the frame, and OnCreate then fills the shared state,
 * makes the buttons, puts the caller's subclass procedure in front of DescrWndProc and posts the
 * message that loads the content. A file passes through OnReadFile, which trims it and posts it on
 * to OnShowText; a ready text goes to OnShowText directly. The edit control comes into being with
 * the first text, and until then OnPaint may draw a heading. All functions work on one static
 * state, which is valid from OnCreate until the client is destroyed.
 */
#include "window/description_window.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/message_ids.h"
#include "window/help.h"
#include "window/inst_message.h"

namespace installer::window {

namespace {

namespace win = platform::win;
using win::MessageResult;
using win::Param;
using win::VirtualKey;
using win::WindowHandle;

// Buttons stand in a row from the left, measured from the bottom-left corner of the client. With
// these numbers the first spans x 5 to 115, the second 124 to 234 and the third 243 to 353, all
// from y 5 to 30.
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 25;
constexpr int kButtonY = 5;
constexpr int kButtonX = 5;
constexpr int kButtonStep = 119;
constexpr int kHeadingX = 2;
constexpr int kHeadingGap = 2;

// The window's own message: lay out again after a change of size.
constexpr win::MessageId kRelayout = 0x7F01;

constexpr std::array<std::uint16_t, 3> kButtons = {ID_DESCRIPTION_FIRST, ID_DESCRIPTION_CLOSE,
                                                   ID_DESCRIPTION_HELP};

// The one description window of the program.
struct DescriptionState {
  // Borrowed from the caller and read until the window is gone; null while no description window
  // exists.
  DescriptionWindowParams* params = nullptr;
  WindowHandle frame = win::kNoWindow;
  // May outlive its window as a number, so DescriptionWindowOpen also asks whether it is still
  // live.
  WindowHandle client = win::kNoWindow;
  // True while OnCreate runs. It marks the window as open and lets OnCreate recognise its own
  // creation message coming back through the subclass procedure.
  bool creating = false;
  // Set when the parameters hold a heading and cleared for good by the first text shown.
  bool headingOn = false;
  // Measured once in OnCreate; OnPaint uses it to place the heading below the top edge.
  int fontExtent = 0;
  // Keeps the characters alive between the posting of INSTM_DESCR_SHOW_TEXT and its handling,
  // because the message carries just an address into this string.
  std::string readText;  // the text the window read from a file, until the edit control has it
};

DescriptionState& State() {
  static DescriptionState state;
  return state;
}

// A window counts as open from the start of its creation until its client is no longer live, so a
// leftover handle does not block the next one.
bool DescriptionWindowOpen() {
  const DescriptionState& s = State();
  return s.creating || (s.client != win::kNoWindow && win::IsLiveWindow(s.client));
}

WindowHandle Child(WindowHandle window, std::uint16_t id) {
  return win::ChildById(window, id);
}

// ---- creation ------------------------------------------------------------------------------

// The buttons leave their keys to the window, which moves between them and the edit control;
// what the window does not take goes on to the button itself.
MessageResult ButtonKeyProc(WindowHandle button, win::MessageId message, Param p1, Param p2) {
  // Word 0 of each button holds the procedure that was in place before this one; CreateButtons
  // stores it there.
  const auto previous = reinterpret_cast<win::WindowProc>(win::ReadWindowWord(button, 0));
  if (message == win::msg::kChar) {
    const WindowHandle window = win::ParentOf(button);
    // The key may close the window, Esc for example, and take this button with it. The live check
    // keeps the previous procedure from being called for a button that no longer exists.
    if (win::SendToWindow(window, message, p1, p2) != 0 || !win::IsLiveWindow(button))
      return 1;
  }
  return previous != nullptr ? previous(button, message, p1, p2)
                             : win::DefaultWindowProc(button, message, p1, p2);
}

// Creates buttons 1021, 1022 and 1023 as the parameters ask; false when one cannot be made.
bool CreateButtons(WindowHandle window, const DescriptionWindowParams& params, bool withHelp) {
  struct ButtonSpec {
    std::uint16_t id;
    const char* text;
    std::uint32_t style;
  };
  // At most one button is created with the default style: 1021 when it has a text, otherwise 1022.
  // FirstButton makes the same choice, so the emphasised button is the one that Enter in the edit
  // control triggers.
  const bool hasFirst = params.firstButtonText[0] != '\0';
  const std::array<ButtonSpec, 3> specs = {
      ButtonSpec{ID_DESCRIPTION_FIRST, params.firstButtonText,
                 win::style::kTabStop | win::style::kGroup | win::style::kButtonDefault},
      ButtonSpec{
          ID_DESCRIPTION_CLOSE, params.closeButtonText,
          win::style::kTabStop | win::style::kGroup | (hasFirst ? 0u : win::style::kButtonDefault)},
      ButtonSpec{ID_DESCRIPTION_HELP, withHelp ? params.helpButtonText : "",
                 win::style::kButtonHelp | win::style::kButtonNoPointerFocus},
  };
  int x = kButtonX;
  for (const ButtonSpec& spec : specs) {
    // A button without text is left out and x does not advance, so the rest close up: with no
    // 1021, button 1022 starts at x 5 and 1023 at x 124.
    if (spec.text[0] == '\0')
      continue;
    const win::Rect rect{x, kButtonY, x + kButtonWidth, kButtonY + kButtonHeight};
    const WindowHandle button =
        win::CreateControl(window, window, win::ControlClass::PushButton, spec.id, spec.text,
                           spec.style | win::style::kVisible, rect);
    if (button == win::kNoWindow)
      return false;
    if ((spec.style & win::style::kButtonDefault) != 0)
      win::WindowMayBeGone(win::SetDefaultEmphasis(button, true));
    // The replaced procedure must go into word 0, since ButtonKeyProc hands on through it whatever
    // the window does not take.
    const win::WindowProc previous = win::ReplaceWindowProc(button, ButtonKeyProc);
    win::WindowMayBeGone(win::WriteWindowWord(button, 0, reinterpret_cast<Param>(previous)));
    x += kButtonStep;
  }
  return true;
}

MessageResult OnCreate(WindowHandle window, Param p1, Param p2) {
  DescriptionState& s = State();
  // The state is already filled at this point, so the nested pass must leave before anything is
  // built a second time.
  if (s.creating)  // the subclass procedure passing the creation on
    return 0;
  auto* params = reinterpret_cast<DescriptionWindowParams*>(p1);
  // A non-zero answer refuses the creation. The test for an open window stands before the state is
  // overwritten, so a second window cannot damage the state of the first.
  if (params == nullptr || params->subclassProcedure == nullptr || DescriptionWindowOpen())
    return 1;
  const auto* info = reinterpret_cast<const win::CreateInfo*>(p2);
  // The frame is taken from the creation data when there is any, because the call that makes the
  // frame has not yet returned its handle to OpenDescriptionWindow.
  const WindowHandle frame = info != nullptr ? info->parent : win::ParentOf(window);

  s = DescriptionState{};
  s.params = params;
  s.frame = frame;
  s.client = window;
  s.creating = true;
  for (auto item :
       {win::SystemMenuItem::Restore, win::SystemMenuItem::Minimize, win::SystemMenuItem::Hide}) {
    win::WindowMayBeGone(win::RemoveSystemMenuItem(frame, item));
  }
  s.headingOn = params->heading[0] != '\0';
  const bool withHelp = params->helpInstance != 0;
  if (withHelp)
    AssociateHelpInstance(frame);
  if (!CreateButtons(window, *params, withHelp)) {
    s = DescriptionState{};
    return 1;
  }
  // The content is posted, not sent, so it is handled after creation has finished and by way of
  // the subclass procedure installed below. For any other kind nothing is posted, and the window
  // waits for message 5122 or 5123.
  if (params->kind == DESCR_KIND_FILE) {
    win::WindowMayBeGone(win::PostToWindow(window, INSTM_DESCR_READ_FILE,
                                           reinterpret_cast<Param>(params->fileName), 0));
  } else if (params->kind == DESCR_KIND_TEXT) {
    win::WindowMayBeGone(
        win::PostToWindow(window, INSTM_DESCR_SHOW_TEXT, reinterpret_cast<Param>(params->text), 0));
  }
  s.fontExtent = win::FontMetricsOf(window).maxBaselineExtent;

  // The creation message reached DescrWndProc before the subclass procedure was in place, so it is
  // handed over by hand here. The previous procedure has to be in word 0 before that call, as the
  // subclass procedure passes messages on to it.
  const win::WindowProc previous = win::ReplaceWindowProc(window, params->subclassProcedure);
  win::WindowMayBeGone(win::WriteWindowWord(window, 0, reinterpret_cast<Param>(previous)));
  win::WindowMayBeGone(win::FocusWindow(Child(window, ID_DESCRIPTION_FIRST)));
  const MessageResult answer = params->subclassProcedure(window, win::msg::kCreate, p1, p2);
  s.creating = false;
  // The subclass procedure can refuse the window too; clearing the state then leaves the way free
  // for another attempt.
  if (answer != 0)
    s = DescriptionState{};
  return answer;
}

// ---- layout and painting -------------------------------------------------------------------

// The height of the strip of buttons along the bottom: the edit control and the heading's line
// lie above it. The buttons never move, so their place is known without asking (during a change
// of size they may not have followed the window's bottom edge yet).
int ButtonStripHeight(WindowHandle window) {
  if (Child(window, ID_DESCRIPTION_CLOSE) == win::kNoWindow)
    return 0;
  // 2 * 5 + 25 gives a strip of 35 pixels, with equal margins above and below the buttons.
  return 2 * kButtonY + kButtonHeight;
}

void LayoutDescriptionWindow(WindowHandle window) {
  const WindowHandle edit = Child(window, ID_DESCRIPTION_TEXT);
  if (edit == win::kNoWindow)
    return;
  const win::Size size = win::ClientSizeOf(window);
  const int bottom = ButtonStripHeight(window);
  // y grows upwards, so the edit control reaches from the strip to the top edge: in a client 400
  // high it spans y 35 to 400. In a client lower than the strip, say 20, std::max makes it 35 to
  // 35, an empty height instead of a negative one.
  win::WindowMayBeGone(
      win::PlaceWindow(edit, win::Rect{0, bottom, size.cx, std::max(bottom, size.cy)}));
  win::WindowMayBeGone(win::InvalidateWindow(window));
}

MessageResult OnPaint(WindowHandle window, Param p1, Param p2) {
  const DescriptionState& s = State();
  if (!s.headingOn || s.params == nullptr)
    return win::DefaultWindowProc(window, win::msg::kPaint, p1, p2);
  win::Painter painter(window);
  const win::Size size = painter.size();
  const win::Color text = win::SystemColor(win::ColorRole::WindowText);
  // The heading's y is counted from the bottom: a client 300 high with a font extent of 16 puts it
  // at 300 - 16 - 2 = 282.
  painter.text({kHeadingX, size.cy - s.fontExtent - kHeadingGap}, s.params->heading, text);
  const int lineY = ButtonStripHeight(window);
  painter.line({0, lineY}, {size.cx - 1, lineY}, text);
  return 0;
}

// ---- closing -------------------------------------------------------------------------------

MessageResult OnClose(WindowHandle window) {
  DescriptionState& s = State();
  s.readText = std::string();
  const WindowHandle frame = s.frame != win::kNoWindow ? s.frame : win::TopLevelOf(window);
  // A modal window only has its loop ended here; OpenDescriptionWindow destroys the frame once
  // RunModalLoop returns. A window without a loop is destroyed at once, and DescrWndProc clears
  // the state on kDestroy.
  if (s.params != nullptr && s.params->modal != 0)
    win::WindowMayBeGone(win::FinishDialog(frame, 0));
  else
    win::WindowMayBeGone(win::DestroyWindowTree(frame));
  return 1;
}

// ---- keys ----------------------------------------------------------------------------------

bool IsButton(WindowHandle window, WindowHandle candidate) {
  for (std::uint16_t id : kButtons) {
    // A missing button and a missing focus are both kNoWindow; without the first test they would
    // compare equal and count as a button.
    if (candidate != win::kNoWindow && Child(window, id) == candidate)
      return true;
  }
  return false;
}

// 1021, or 1022 when there is no 1021.
WindowHandle FirstButton(WindowHandle window) {
  const WindowHandle first = Child(window, ID_DESCRIPTION_FIRST);
  return first != win::kNoWindow ? first : Child(window, ID_DESCRIPTION_CLOSE);
}

void MoveEmphasis(WindowHandle from, WindowHandle to) {
  // The target is missing when there is no other button to go to; focus and emphasis then stay
  // where they are.
  if (to == win::kNoWindow || to == from)
    return;
  win::WindowMayBeGone(win::SetDefaultEmphasis(from, false));
  win::WindowMayBeGone(win::SetDefaultEmphasis(to, true));
  win::WindowMayBeGone(win::FocusWindow(to));
}

// The button an arrow key moves to from the focused one.
WindowHandle NeighbourButton(WindowHandle window, std::uint16_t focusedId) {
  // Takes the fallback when the preferred button was not created. If neither exists the answer is
  // kNoWindow, which MoveEmphasis ignores.
  auto either = [window](std::uint16_t preferred, std::uint16_t otherwise) {
    const WindowHandle button = Child(window, preferred);
    return button != win::kNoWindow ? button : Child(window, otherwise);
  };
  switch (focusedId) {
    case ID_DESCRIPTION_CLOSE:
      return either(ID_DESCRIPTION_HELP, ID_DESCRIPTION_FIRST);
    case ID_DESCRIPTION_FIRST:
      return either(ID_DESCRIPTION_CLOSE, ID_DESCRIPTION_HELP);
    case ID_DESCRIPTION_HELP:
      return either(ID_DESCRIPTION_CLOSE, ID_DESCRIPTION_FIRST);
    default:
      return win::kNoWindow;
  }
}

MessageResult OnKey(WindowHandle window, Param p1, Param p2) {
  const std::uint16_t flags = win::LowHalf(p1);
  // The low half of p1 holds the key flags. Key releases and plain characters go to the default
  // handling, so one press acts once.
  if ((flags & win::key::kVirtual) == 0 || (flags & win::key::kKeyUp) != 0)
    return win::DefaultWindowProc(window, win::msg::kChar, p1, p2);
  const WindowHandle focused = win::FocusedWindow();
  const bool onButton = IsButton(window, focused);
  const WindowHandle edit = Child(window, ID_DESCRIPTION_TEXT);
  switch (static_cast<VirtualKey>(win::HighHalf(p2))) {
    case VirtualKey::Tab:
    case VirtualKey::BackTab:
      // Before the first text there is no edit control, and Tab falls through to the default
      // handling.
      if (onButton && edit != win::kNoWindow) {
        const WindowHandle first = FirstButton(window);
        // The emphasis goes back to the first button on leaving the row, because Enter in the edit
        // control acts on that button whichever one had the focus before.
        win::WindowMayBeGone(win::SetDefaultEmphasis(first, true));
        if (focused != first)
          win::WindowMayBeGone(win::SetDefaultEmphasis(focused, false));
        win::WindowMayBeGone(win::FocusWindow(edit));
        return 1;
      }
      break;
    case VirtualKey::NewLine:
    case VirtualKey::Enter:
      // Enter presses the focused button by sending its id as a command, which the subclass
      // procedure sees first.
      if (onButton) {
        (void)win::SendToWindow(window, win::msg::kCommand, win::WindowIdOf(focused),
                                static_cast<Param>(win::CommandSource::PushButton));
        return 1;
      }
      break;
    case VirtualKey::Esc:
      (void)win::SendToWindow(window, win::msg::kClose);
      break;
    case VirtualKey::Left:
    case VirtualKey::Up:
    case VirtualKey::Right:
    case VirtualKey::Down:
      if (onButton) {
        MoveEmphasis(focused, NeighbourButton(window, win::WindowIdOf(focused)));
        return 1;
      }
      break;
    default:
      break;
  }
  return win::DefaultWindowProc(window, win::msg::kChar, p1, p2);
}

// ---- showing a file or a text --------------------------------------------------------------

enum class ReadOutcome { Read, GiveUp, NoMemory };

ReadOutcome ReadDescriptionFile(WindowHandle window, const char* name, std::string& bytes) {
  platform::File file;
  // The open is tried again for as long as the message is answered with Retry. Any other answer
  // gives up, and the caller then leaves the file undeleted and the window as it was.
  while (platform::Failed(file.open(name, platform::Access::Read, platform::Share::DenyWrite,
                                    platform::Disposition::OpenExisting))) {
    const MessageResult answer = win::SendToWindow(
        window, INSTM_DESCR_MESSAGE, shared::kMessageCannotOpen, STYLE_HELP_ERROR_RETRY_CANCEL);
    if (answer != MBID_RETRY)
      return ReadOutcome::GiveUp;
  }
  // The whole file, however long: its size is only a first guess at the buffer.
  try {
    std::uint64_t size = 0;
    if (!platform::Failed(file.size(size)))
      bytes.reserve(static_cast<std::size_t>(size));
    std::array<char, 16384> chunk{};
    std::size_t done = 0;
    // Appends up to 16384 bytes at a time until a read delivers none, so a file longer than the
    // reported size is still taken in full.
    while (!platform::Failed(file.read(std::span<char>(chunk), done)) && done != 0)
      bytes.append(chunk.data(), done);
  } catch (const std::bad_alloc&) {
    bytes = std::string();
    return ReadOutcome::NoMemory;
  }
  return ReadOutcome::Read;
}

MessageResult OnReadFile(WindowHandle window, Param p1) {
  const char* name = reinterpret_cast<const char*>(p1);
  if (name == nullptr)
    return 0;
  const std::string fileName = name;  // the sender's buffer may change while a message shows
  std::string bytes;
  switch (ReadDescriptionFile(window, fileName.c_str(), bytes)) {
    case ReadOutcome::GiveUp:
      return 0;
    case ReadOutcome::NoMemory:
      (void)win::SendToWindow(window, INSTM_DESCR_MESSAGE, shared::kMessageNoWindow,
                              STYLE_HELP_ERROR_CANCEL);
      return 0;
    case ReadOutcome::Read:
      break;
  }
  DescriptionState& s = State();
  // By now the bytes are in memory and the file object, local to ReadDescriptionFile, has been
  // destroyed, so the file can be deleted.
  if (s.params != nullptr && s.params->keepFile == 0)
    win::WindowMayBeGone(platform::DeleteFile(fileName));
  // The text must be in the state before its address is posted, and it must stay unchanged there:
  // OnShowText compares addresses to recognise it.
  s.readText = DescriptionTextOf(bytes);
  win::WindowMayBeGone(win::PostToWindow(window, INSTM_DESCR_SHOW_TEXT,
                                         reinterpret_cast<Param>(s.readText.c_str()), 0));
  return 0;
}

MessageResult OnShowText(WindowHandle window, Param p1) {
  DescriptionState& s = State();
  const char* address = reinterpret_cast<const char*>(p1);
  // A text the window read itself may hold NUL bytes; a caller's text ends at its terminator.
  const std::string_view text = address == nullptr              ? std::string_view()
                                : address == s.readText.c_str() ? std::string_view(s.readText)
                                                                : std::string_view(address);
  // From here on OnPaint leaves painting to the default handling, as the edit control takes the
  // heading's place.
  s.headingOn = false;
  WindowHandle edit = Child(window, ID_DESCRIPTION_TEXT);
  if (edit != win::kNoWindow) {
    win::WindowMayBeGone(win::SetTextOf(edit, text));  // a further text replaces the one shown
  } else {
    constexpr std::uint32_t kEditStyle = win::style::kEditReadOnly | win::style::kEditWordWrap |
                                         win::style::kEditBorder | win::style::kEditVerticalScroll |
                                         win::style::kVisible | win::style::kTabStop |
                                         win::style::kGroup;
    // The first size covers the whole client; the layout call below then lifts the bottom edge
    // above the buttons.
    const win::Size size = win::ClientSizeOf(window);
    edit = win::CreateControl(window, window, win::ControlClass::MultiLineEdit, ID_DESCRIPTION_TEXT,
                              text, kEditStyle, win::Rect{0, 0, size.cx, size.cy});
    if (edit == win::kNoWindow) {
      (void)win::SendToWindow(window, INSTM_DESCR_MESSAGE, shared::kMessageNoWindow,
                              STYLE_HELP_ERROR_CANCEL);
      return 0;
    }
    // MLESubclassProc finds the edit control's own procedure in word 0 and passes scrolling keys
    // and most other messages to it.
    const win::WindowProc previous = win::ReplaceWindowProc(edit, MLESubclassProc);
    win::WindowMayBeGone(win::WriteWindowWord(edit, 0, reinterpret_cast<Param>(previous)));
  }
  win::WindowMayBeGone(win::FocusWindow(edit));
  LayoutDescriptionWindow(window);
  // The copy is dropped once the edit control has been given the text. A caller's text is not
  // touched.
  if (address == s.readText.c_str())
    s.readText = std::string();
  return 0;
}

// ---- centring ------------------------------------------------------------------------------

win::Rect CentredOn(WindowHandle owner, int cx, int cy) {
  win::Rect area{0, 0, win::QueryScreenMetric(win::ScreenMetric::ScreenWidth),
                 win::QueryScreenMetric(win::ScreenMetric::ScreenHeight)};
  // Centres on the owner's top-level window, or on the screen when there is no live owner or it is
  // the desktop.
  if (owner != win::kNoWindow && owner != win::kDesktopWindow && win::IsLiveWindow(owner))
    area = win::WindowRect(win::TopLevelOf(owner));
  // On a 1024 by 768 screen a window of 600 by 400 gets left 212 and bottom 184. A window larger
  // than its owner extends beyond it on both sides, and the result is not fitted to the screen.
  const int left = area.left + (area.width() - cx) / 2;
  const int bottom = area.bottom + (area.height() - cy) / 2;
  return win::Rect{left, bottom, left + cx, bottom + cy};
}

}  // namespace

std::string DescriptionTextOf(std::string_view bytes) {
  constexpr char kEndOfFile = '\x1A';
  // The order matters: the mark is looked for at the very end, then one line end before it. "A",
  // CR, LF, Ctrl-Z becomes "A", while "A", CR, LF, CR, LF keeps its first line end. CR LF is
  // tested before the single characters so that the pair goes as one.
  if (!bytes.empty() && bytes.back() == kEndOfFile)
    bytes.remove_suffix(1);
  if (bytes.ends_with("\r\n"))
    bytes.remove_suffix(2);
  else if (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
    bytes.remove_suffix(1);
  return std::string(bytes);
}

bool RegisterDescriptionClass(std::uint32_t /*anchorBlock*/) {
  return !platform::Failed(win::RegisterWindowClass(
      kDescriptionClass, DescrWndProc,
      win::class_style::kSaveBits | win::class_style::kSyncPaint | win::class_style::kRedrawOnSize,
      1));
}

int OpenDescriptionWindow(WindowHandle owner, DescriptionWindowParams& params) {
  // Checked before a frame is made, so a refused call leaves the open window and its state
  // untouched.
  if (DescriptionWindowOpen() || params.subclassProcedure == nullptr)
    return 1;
  win::FrameSpec spec;
  spec.flags = win::frame::kTitleBar | win::frame::kSystemMenu | win::frame::kSizeBorder |
               win::frame::kMaximizeButton;
  spec.title = params.title;
  spec.id = ID_DESCRIPTION_FRAME;
  spec.owner = owner == win::kDesktopWindow ? win::kNoWindow : owner;
  spec.clientClass = kDescriptionClass;
  // Arrives as p1 of the client's creation message, where OnCreate keeps the pointer. For a window
  // that is not modal the parameters must therefore outlive this call.
  spec.clientCreationData = reinterpret_cast<Param>(&params);
  // The frame is made in its place, so its client starts at its final size.
  spec.rect = (params.x == 0 && params.y == 0)
                  ? CentredOn(owner, params.cx, params.cy)
                  : win::Rect{params.x, params.y, params.x + params.cx, params.y + params.cy};
  const win::FrameWindows windows = win::CreateFrameWindow(spec);
  // This is also where a refusal by OnCreate or by the subclass procedure ends up, as answer 1.
  if (windows.frame == win::kNoWindow || windows.client == win::kNoWindow)
    return 1;
  State().frame = windows.frame;
  win::WindowMayBeGone(win::SetVisible(windows.frame, true));
  win::WindowMayBeGone(win::BringToFront(windows.frame));
  const WindowHandle first = Child(windows.client, ID_DESCRIPTION_FIRST);
  if (first != win::kNoWindow)
    win::WindowMayBeGone(win::FocusWindow(first));

  // The modal loop runs until OnClose finishes it. Without modal the function returns 0 while the
  // window is still open.
  if (params.modal != 0) {
    (void)win::RunModalLoop(windows.frame);
    win::WindowMayBeGone(win::DestroyWindowTree(windows.frame));
  }
  return 0;
}

MessageResult DescrWndProc(WindowHandle window, win::MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kCreate:
      return OnCreate(window, p1, p2);
    case win::msg::kSize:
      LayoutDescriptionWindow(window);
      // The layer moves the children along with the bottom edge after kSize; lay out once more
      // when the change of size is complete.
      win::WindowMayBeGone(win::PostToWindow(window, kRelayout, 0, 0));
      return 0;
    case kRelayout:
      LayoutDescriptionWindow(window);
      return 0;
    case win::msg::kCommand:
      // The close is posted so that the command, often sent from within a button's key handling,
      // can return before the window goes. Commands of other buttons get the default handling
      // here, which leaves them to the subclass procedure.
      if (win::LowHalf(p1) == ID_DESCRIPTION_CLOSE)
        win::WindowMayBeGone(win::PostToWindow(window, win::msg::kClose, 0, 0));
      return win::DefaultWindowProc(window, message, p1, p2);
    case win::msg::kPaint:
      return OnPaint(window, p1, p2);
    case win::msg::kClose:
      return OnClose(window);
    case win::msg::kEraseBackground:
      return 1;
    case win::msg::kChar:
      return OnKey(window, p1, p2);
    case win::msg::kDestroy:
      // The comparison keeps a client that was refused, and so does not own the state, from
      // clearing the state of the open window.
      if (State().client == window)
        State() = DescriptionState{};
      return win::DefaultWindowProc(window, message, p1, p2);
    case INSTM_DESCR_READ_FILE:
      return OnReadFile(window, p1);
    case INSTM_DESCR_SHOW_TEXT:
      return OnShowText(window, p1);
    default:
      return win::DefaultWindowProc(window, message, p1, p2);
  }
}

MessageResult MLESubclassProc(WindowHandle edit, win::MessageId message, Param p1, Param p2) {
  const auto previous = reinterpret_cast<win::WindowProc>(win::ReadWindowWord(edit, 0));
  auto passOn = [&]() -> MessageResult {
    return previous != nullptr ? previous(edit, message, p1, p2)
                               : win::DefaultWindowProc(edit, message, p1, p2);
  };
  const WindowHandle window = win::ParentOf(edit);
  switch (message) {
    // Pointer movement, clicks and double clicks stop here, so the mouse does not reach the edit
    // control's own handling; a press of button 1 merely gives it the focus.
    case win::msg::kMouseMove:
      win::SetPointerShape(win::PointerShape::Arrow);
      return 1;
    case win::msg::kButton1Down:
      win::WindowMayBeGone(win::FocusWindow(edit));
      return 1;
    case win::msg::kButton1Up:
    case win::msg::kButton1DoubleClick:
      return 1;
    case win::msg::kChar:
      break;
    default:
      return passOn();
  }
  const std::uint16_t flags = win::LowHalf(p1);
  // Typed characters and key releases are swallowed, unlike in OnKey, which gives them to the
  // default handling.
  if ((flags & win::key::kVirtual) == 0 || (flags & win::key::kKeyUp) != 0)
    return 1;
  switch (static_cast<VirtualKey>(win::HighHalf(p2))) {
    case VirtualKey::Tab:
    case VirtualKey::BackTab:
      win::WindowMayBeGone(win::FocusWindow(FirstButton(window)));
      return 1;
    case VirtualKey::NewLine:
    case VirtualKey::Enter:
      // Enter acts as a press of the first button though the focus is in the text: 1021 if it
      // exists, else 1022, whose command closes the window.
      if (const WindowHandle first = FirstButton(window); first != win::kNoWindow) {
        (void)win::SendToWindow(window, win::msg::kCommand, win::WindowIdOf(first),
                                static_cast<Param>(win::CommandSource::Other));
      }
      return 1;
    case VirtualKey::Esc:
      (void)win::SendToWindow(window, win::msg::kClose);
      return 1;
    case VirtualKey::PageUp:
    case VirtualKey::PageDown:
    case VirtualKey::Up:
    case VirtualKey::Down:
      // These four keys are the ones the edit control still gets, for moving through the text;
      // every key not named in this switch is swallowed.
      return passOn();
    default:
      return 1;
  }
}

}  // namespace installer::window
