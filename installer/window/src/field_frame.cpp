/*
 * Draws a three-sided box around another control of the same dialog, or a line under it. Creation
 * allocates a FieldFrameData, works out the coordinates once and stores the pointer in window word
 * 0; painting and the functions that change the state read it there, and destruction frees it. The
 * origin is at the bottom left with y rising, so `bottom` is 0 and `top` is the height less one.
 */
#include "window/field_frame.h"

#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <tuple>

#include "platform/byte_io.h"
#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace installer::window {

namespace {

namespace win = platform::win;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

constexpr std::uint32_t kFrameStyleBits = FIELD_FRAME_BOX | FIELD_FRAME_UNDERLINE;

// Null once OnDestroy has cleared the word, so callers test the result before using it.
FieldFrameData* DataOf(WindowHandle frame) {
  return reinterpret_cast<FieldFrameData*>(win::ReadWindowWord(frame, 0));
}

std::int16_t Short(int value) {
  return static_cast<std::int16_t>(value);
}

// The id of the framed field: the first two bytes of the control data, little-endian.
std::uint16_t FramedFieldId(Param controlData) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(controlData);
  // No control data counts as id 0, which OnCreate takes to mean that no field is framed.
  if (bytes == nullptr)
    return 0;
  return platform::LoadLittleEndian<std::uint16_t>(std::span(bytes, 2), 0);
}

MessageResult OnCreate(WindowHandle frame, Param p1, Param p2) {
  std::unique_ptr<FieldFrameData> data(new (std::nothrow) FieldFrameData);
  if (data == nullptr)
    return 1;
  const auto* info = reinterpret_cast<const win::CreateInfo*>(p2);
  const WindowHandle parent = info != nullptr ? info->parent : win::ParentOf(frame);
  const win::Rect frameRect = info != nullptr ? info->rect : win::WindowRect(frame);
  data->style = (info != nullptr ? info->style : win::StyleOf(frame)) & kFrameStyleBits;
  data->left = 0;
  data->bottom = 0;
  // Edges are inclusive: a frame 100 wide and 20 high gets right 99 and top 19.
  data->right = Short(frameRect.width() - 1);
  data->top = Short(frameRect.height() - 1);
  const std::uint16_t fieldId = FramedFieldId(p1);
  // Looked up only here, so the field has to exist before its frame is created.
  data->field = fieldId != 0 ? win::ChildById(parent, fieldId) : win::kNoWindow;
  if (data->field != win::kNoWindow) {
    const win::Rect field = win::WindowRect(data->field);
    // Relative to the frame's left edge, last column included: a frame at 50 with a field from 60
    // to 160 gives 10 and 109.
    data->fieldLeft = Short(field.left - frameRect.left);
    data->fieldRight = Short(field.right - 1 - frameRect.left);
  }
  // The class gives every frame this word.
  std::ignore = win::WriteWindowWord(frame, 0, reinterpret_cast<Param>(data.release()));
  // Shown only after the word is set, so that the first paint finds the data.
  win::WindowMayBeGone(win::SetVisible(frame, true));
  return 0;
}

void OnDestroy(WindowHandle frame) {
  std::unique_ptr<FieldFrameData> data(DataOf(frame));
  // Cleared before the data is freed on return, so a later message finds null instead of a
  // dangling pointer.
  std::ignore = win::WriteWindowWord(frame, 0, 0);  // the class gives every frame this word
}

MessageResult OnPaint(WindowHandle frame) {
  const FieldFrameData* data = DataOf(frame);
  win::Painter painter(frame);
  if (data == nullptr)
    return 0;
  const win::Color background = win::SystemColor(win::ColorRole::DialogBackground);
  // The three edges are wiped first, which removes a line left from an earlier state; a disabled
  // frame stays that way.
  painter.fill({data->left, data->bottom, data->left + 1, data->top + 1}, background);
  painter.fill({data->left, data->bottom, data->right + 1, data->bottom + 1}, background);
  painter.fill({data->right, data->bottom, data->right + 1, data->top + 1}, background);
  if (!win::IsEnabled(frame))
    return 0;
  // The box has no top line and wins when both style bits are set.
  if ((data->style & FIELD_FRAME_BOX) != 0) {
    const win::Color line = win::SystemColor(win::ColorRole::HighlightBackground);
    painter.line({data->left, data->top}, {data->left, data->bottom}, line);
    painter.line({data->left, data->bottom}, {data->right, data->bottom}, line);
    painter.line({data->right, data->bottom}, {data->right, data->top}, line);
  } else if ((data->style & FIELD_FRAME_UNDERLINE) != 0) {
    painter.line({data->fieldLeft, data->bottom}, {data->fieldRight, data->bottom},
                 win::SystemColor(win::ColorRole::WindowText));
  }
  return 0;
}

}  // namespace

void RegisterFieldFrameClass(std::uint32_t /*anchorBlock*/) {
  std::ignore =
      win::RegisterWindowClass(kFieldFrameClass, FieldFrameWndProc,
                               win::class_style::kRedrawOnSize | win::class_style::kMoveNotify,
                               1);  // the name and procedure are fixed and valid
}

MessageResult FieldFrameWndProc(WindowHandle window, win::MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kCreate:
      return OnCreate(window, p1, p2);
    case win::msg::kDestroy:
      OnDestroy(window);
      return 0;
    case win::msg::kPaint:
      return OnPaint(window);
    case win::msg::kEraseBackground:
      return 1;
    default:
      return win::DefaultWindowProc(window, message, p1, p2);
  }
}

void EnableFieldFrame(WindowHandle frame, bool enabled) {
  // The field follows its frame. The repaint below is needed because OnPaint draws lines only for
  // an enabled frame.
  win::WindowMayBeGone(win::SetEnabled(frame, enabled));
  if (const FieldFrameData* data = DataOf(frame); data != nullptr && data->field != win::kNoWindow)
    win::WindowMayBeGone(win::SetEnabled(data->field, enabled));
  win::WindowMayBeGone(win::InvalidateWindow(frame));
}

bool SetFieldFrameState(WindowHandle dialog, std::uint16_t frameId, std::uint32_t bits, int set) {
  const WindowHandle frame = win::ControlOf(dialog, frameId);
  FieldFrameData* data = frame != win::kNoWindow ? DataOf(frame) : nullptr;
  if (data == nullptr)
    return false;
  bits &= kFrameStyleBits;
  // Nonzero `set` adds the bits and zero clears them: clearing the box from box and underline
  // leaves the underline.
  data->style = set != 0 ? (data->style | bits) : (data->style & ~bits);
  win::WindowMayBeGone(win::InvalidateWindow(frame));
  // Turning the box on also moves the focus to the field, and the result then tells whether that
  // worked.
  if (set != 0 && (bits & FIELD_FRAME_BOX) != 0)
    return !platform::Failed(win::FocusWindow(data->field));
  return true;
}

}  // namespace installer::window
