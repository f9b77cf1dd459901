// The entry-field frame in a dialog built from a template: it finds its field, draws the line
// under it or the box around it, draws only its background edges while disabled, and takes the
// field with it when it is disabled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "window/field_frame.h"

namespace installer::window {
namespace {

namespace win = platform::win;

constexpr std::uint16_t kField = 515;
constexpr std::uint16_t kFrame = 518;

win::DialogTemplate DirectoriesLikeDialog() {
  win::DialogTemplate dialog;
  dialog.id = 4010;
  dialog.title = "Frames";
  dialog.style = win::style::kVisible;
  dialog.rect = {40, 40, 200, 60};
  win::ControlTemplate field;
  field.kind = win::ControlClass::EntryField;
  field.id = kField;
  field.style = win::style::kVisible | win::style::kTabStop;
  field.rect = {20, 30, 150, 8};
  win::ControlTemplate frame;
  frame.kind = win::ControlClass::User;
  frame.className = kFieldFrameClass;
  frame.id = kFrame;
  frame.style = win::style::kVisible | FIELD_FRAME_UNDERLINE;
  frame.rect = {18, 29, 154, 9};
  frame.controlData = {kField & 0xFF, kField >> 8};
  dialog.controls = {field, frame};
  return dialog;
}

win::MessageResult DialogProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                              win::Param p2) {
  return win::DefaultDialogProc(window, message, p1, p2);
}

// The frame as it is drawn now, as a surface whose pixels can be read (origin bottom left).
win::MemorySurface Picture(win::WindowHandle window) {
  const std::filesystem::path png =
      std::filesystem::temp_directory_path() / ("field_frame_" + std::to_string(window) + ".png");
  EXPECT_EQ(win::SaveWindowImage(window, png), platform::Error::None);
  std::ifstream in(png, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::filesystem::remove(png);
  const auto bitmap = win::Bitmap::Decode(bytes);
  EXPECT_TRUE(bitmap.has_value());
  win::MemorySurface surface(bitmap ? bitmap->width() : 1, bitmap ? bitmap->height() : 1);
  if (bitmap) {
    win::Painter painter(surface);
    painter.drawBitmap(*bitmap, {0, 0});
  }
  return surface;
}

TEST(FieldFrame, FramesItsFieldAndFollowsItsState) {
  win::WindowSystem system;
  RegisterFieldFrameClass(0);
  const win::WindowHandle dialog =
      win::CreateDialogWindow(win::kNoWindow, DirectoriesLikeDialog(), DialogProc);
  ASSERT_NE(dialog, win::kNoWindow);
  const win::WindowHandle field = win::ControlOf(dialog, kField);
  const win::WindowHandle frame = win::ControlOf(dialog, kFrame);
  ASSERT_NE(frame, win::kNoWindow);
  EXPECT_EQ(win::ClassNameOf(frame), kFieldFrameClass);
  EXPECT_TRUE(win::IsVisible(frame));

  const auto* data = reinterpret_cast<const FieldFrameData*>(win::ReadWindowWord(frame, 0));
  ASSERT_NE(data, nullptr);
  const win::Rect fieldRect = win::WindowRect(field);
  const win::Rect frameRect = win::WindowRect(frame);
  EXPECT_EQ(data->field, field);
  EXPECT_EQ(data->fieldLeft, fieldRect.left - frameRect.left);
  EXPECT_EQ(data->fieldRight, fieldRect.right - 1 - frameRect.left);
  EXPECT_EQ(data->left, 0);
  EXPECT_EQ(data->bottom, 0);
  EXPECT_EQ(data->right, frameRect.width() - 1);
  EXPECT_EQ(data->top, frameRect.height() - 1);

  const win::Color text = win::SystemColor(win::ColorRole::WindowText);
  const win::Color background = win::SystemColor(win::ColorRole::DialogBackground);
  const win::Color highlight = win::SystemColor(win::ColorRole::HighlightBackground);
  const int middle = (data->fieldLeft + data->fieldRight) / 2;
  {
    const win::MemorySurface picture = Picture(frame);
    EXPECT_EQ(picture.pixel(middle, 0), text);  // the line under the field
    EXPECT_EQ(picture.pixel(0, data->top), background);
  }

  // Disabled: only the background edges; the field goes with it.
  EnableFieldFrame(frame, false);
  EXPECT_FALSE(win::IsEnabled(field));
  {
    const win::MemorySurface picture = Picture(frame);
    EXPECT_EQ(picture.pixel(middle, 0), background);
  }
  EnableFieldFrame(frame, true);
  EXPECT_TRUE(win::IsEnabled(field));

  // The box style draws left, bottom and right edges and takes the focus to the field.
  EXPECT_TRUE(SetFieldFrameState(dialog, kFrame, FIELD_FRAME_BOX, 1));
  win::ProcessPendingMessages();
  EXPECT_EQ(win::FocusedWindow(), field);
  {
    const win::MemorySurface picture = Picture(frame);
    EXPECT_EQ(picture.pixel(0, data->top), highlight);
    EXPECT_EQ(picture.pixel(data->right, data->top / 2), highlight);
    EXPECT_EQ(picture.pixel(middle, 0), highlight);
  }
  EXPECT_TRUE(SetFieldFrameState(dialog, kFrame, FIELD_FRAME_BOX, 0));
  EXPECT_FALSE(SetFieldFrameState(dialog, 999, FIELD_FRAME_BOX, 1));
  platform::BestEffort(win::DestroyWindowTree(dialog));
}

}  // namespace
}  // namespace installer::window
