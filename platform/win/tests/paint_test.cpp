// Painting: memory surfaces, a window's paint message, and rendering windows to PNG.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "win_test_environment.h"

namespace platform::win {
namespace {

// The buffer writes straight into `bytes`, so a test can make a real PNG for Bitmap::Decode
// without a file on disk.
std::vector<std::uint8_t> PngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

TEST(PaintTest, MemorySurfaceFillsLinesAndCopiesFromTheBottomLeft) {
  MemorySurface surface(20, 10);
  {
    // The inner scope ends the painter before the pixels are read back below.
    Painter painter(surface);
    ASSERT_TRUE(painter.active());
    EXPECT_EQ(painter.updateRect(), (Rect{0, 0, 20, 10}));
    // The right and top edges are left out: x 0 to 4 and y 0 to 1 turn black, so (4, 1) is the
    // last black pixel while (5, 1) and (4, 2) keep the white the surface starts with.
    painter.fill(Rect{0, 0, 5, 2}, kBlack);             // the bottom-left corner
    painter.line(Point{0, 9}, Point{19, 9}, 0xFF0000);  // the top row
  }
  EXPECT_EQ(surface.pixel(0, 0), kBlack);
  EXPECT_EQ(surface.pixel(4, 1), kBlack);
  EXPECT_EQ(surface.pixel(5, 1), kWhite);
  EXPECT_EQ(surface.pixel(4, 2), kWhite);
  EXPECT_EQ(surface.pixel(10, 9), 0xFF0000u);

  MemorySurface target(20, 10);
  {
    Painter painter(target);
    // The point is where the bottom-left corner of the part lands: 5 by 2 pixels at (10, 5) cover
    // x 10 to 14 and y 5 to 6, which makes (14, 6) black and (15, 6) white.
    painter.copy(surface, Rect{0, 0, 5, 2}, Point{10, 5});
  }
  EXPECT_EQ(target.pixel(10, 5), kBlack);
  EXPECT_EQ(target.pixel(14, 6), kBlack);
  EXPECT_EQ(target.pixel(15, 6), kWhite);
  EXPECT_EQ(target.pixel(0, 0), kWhite);
}

TEST(PaintTest, BitmapsDecodeAndDrawInPartsOrWhole) {
  QImage image(4, 2, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setPixel(0, 1, qRgb(0, 0, 255));  // the bottom-left pixel, in Qt's top-left terms
  std::optional<Bitmap> bitmap = Bitmap::Decode(PngOf(image));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width(), 4);
  EXPECT_EQ(bitmap->height(), 2);
  MemorySurface surface(10, 10);
  {
    Painter painter(surface);
    painter.drawBitmap(*bitmap, Point{3, 3});
  }
  // Blue in the low byte shows that colours are 0xRRGGBB, and its place at the drawing point shows
  // that the bitmap's bottom row is drawn lowest.
  EXPECT_EQ(surface.pixel(3, 3), 0x0000FFu);
  EXPECT_EQ(surface.pixel(4, 3), kWhite);
  const std::uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(Bitmap::Decode(junk));
}

// Fills its left half black on every paint, as the progress bar does.
int gPaints = 0;
// Counts its paints in gPaints, which the test reads to tell whether and when the window was
// painted; other messages get the default treatment.
MessageResult HalfBlackProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  if (message == msg::kPaint) {
    ++gPaints;
    Painter painter(window);
    Size size = painter.size();
    // White has to come first, as the black half is painted over it; a width of 100 gives black
    // for x 0 to 49.
    painter.fill(Rect{0, 0, size.cx, size.cy}, kWhite);
    painter.fill(Rect{0, 0, size.cx / 2, size.cy}, kBlack);
    FontMetrics metrics = painter.fontMetrics();
    EXPECT_GT(metrics.maxBaselineExtent, 0);
    EXPECT_GT(metrics.averageCharWidth, 0);
    return 0;
  }
  return DefaultWindowProc(window, message, p1, p2);
}

// The process id in the folder name keeps test programs running side by side apart. The tests
// create the folder themselves; removing one that was never made is no error.
class PaintWindowTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarvo_win_paint_test_" + std::to_string(getpid()));
};

TEST_F(PaintWindowTest, PaintMessagesDrawTheWindowAndItRendersToPng) {
  ASSERT_EQ(RegisterWindowClass("HalfBlack", HalfBlackProc, 0, 1), Error::None);
  WindowSpec spec;
  spec.className = "HalfBlack";
  // From 10 to 110 and from 10 to 60 makes the 100 by 50 pixels expected of the saved image.
  spec.rect = Rect{10, 10, 110, 60};
  spec.style = 0;  // never shown: rendering works all the same
  WindowHandle window = CreateWindowOfClass(spec);
  ASSERT_NE(window, kNoWindow);
  std::filesystem::create_directories(dir);
  std::filesystem::path png = dir / "half.png";
  ASSERT_EQ(SaveWindowImage(window, png), Error::None);
  // Shows that the picture came from the window procedure, although the window is hidden.
  EXPECT_GT(gPaints, 0);
  QImage saved(QString::fromStdString(png.string()));
  ASSERT_EQ(saved.width(), 100);
  ASSERT_EQ(saved.height(), 50);
  // The mask drops the alpha byte, which QImage::pixel returns along with the colour.
  EXPECT_EQ(saved.pixel(10, 25) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(saved.pixel(90, 25) & 0xFFFFFF, 0xFFFFFFu);

  Painter outside(window);  // outside a paint message nothing is drawn
  EXPECT_FALSE(outside.active());
  // Taken before the window is shown, so the wait below needs a paint that comes after this point
  // and not one from the rendering above.
  int shownPaints = gPaints + 1;
  ASSERT_EQ(SetVisible(window, true), Error::None);
  ASSERT_TRUE(testing::PumpUntil([&] { return gPaints >= shownPaints; }));  // shown and painted
  int before = gPaints;
  // No messages are pumped between here and the check, so the count can grow only during the send
  // itself.
  SendToWindow(window, msg::kPaint, 0, 0);  // sending a paint repaints at once
  EXPECT_GT(gPaints, before);
  BestEffort(DestroyWindowTree(window));
}

TEST_F(PaintWindowTest, ADialogFromATemplateRendersToPng) {
  DialogTemplate dialog;
  dialog.title = "Install";
  dialog.rect = DialogRect{0, 0, 180, 90};
  ControlTemplate text;
  text.kind = ControlClass::Static;
  text.id = 708;
  text.text = "Install this product?";
  text.style = style::kVisible;
  text.rect = DialogRect{10, 60, 150, 10};
  // Starts as a copy of the text control; each field set there is then replaced.
  ControlTemplate ok = text;
  ok.kind = ControlClass::PushButton;
  ok.id = 1;
  ok.text = "~OK";
  ok.style = style::kVisible | style::kTabStop | style::kButtonDefault;
  ok.rect = DialogRect{10, 6, 40, 14};
  dialog.controls = {text, ok};
  WindowHandle window = CreateDialogWindow(kDesktopWindow, dialog, nullptr);
  ASSERT_NE(window, kNoWindow);
  std::filesystem::create_directories(dir);
  ASSERT_EQ(SaveWindowImage(window, dir / "dialog.png"), Error::None);
  QImage saved(QString::fromStdString((dir / "dialog.png").string()));
  EXPECT_EQ(saved.width(), DialogUnitsToPixels(dialog.rect).width());
  // The window is still good here, so the error comes from the folder; after the destroy below the
  // folder is good and the error comes from the handle.
  EXPECT_EQ(SaveWindowImage(window, "/nonexistent-dir/x.png"), Error::AccessDenied);
  BestEffort(DestroyWindowTree(window));
  EXPECT_EQ(SaveWindowImage(window, dir / "gone.png"), Error::InvalidHandle);
}

}  // namespace
}  // namespace platform::win
