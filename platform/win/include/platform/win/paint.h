// Drawing: on a window while it handles kPaint, or on an off-screen surface at any time. All
// coordinates are pixels with the origin at the bottom left and y growing upwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/win/types.h"

namespace platform::win {

enum class ColorRole : std::uint8_t {
  WindowBackground,
  WindowText,
  DialogBackground,
  ButtonFace,
  ButtonLight,
  ButtonDark,
  EntryFieldBackground,
  HighlightBackground,
  HighlightText,
  DisabledText,
};
Color SystemColor(ColorRole role);

struct FontMetrics {
  int maxBaselineExtent = 0;  // height of a line
  int maxAscender = 0;
  int maxDescender = 0;
  int averageCharWidth = 0;
  int maxCharWidth = 0;
};
// The metrics of the font that the window draws its text with.
FontMetrics FontMetricsOf(WindowHandle window);
// Width in pixels of the text (code-page bytes) in the window's font.
int TextWidthIn(WindowHandle window, std::string_view text);

// A decoded image.
class Bitmap {
 public:
  // From encoded bytes (PNG, BMP, XPM): nullopt when they are not an image.
  static std::optional<Bitmap> Decode(std::span<const std::uint8_t> encoded);
  int width() const;
  int height() const;

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

// An off-screen drawing surface (memory canvas), filled white when made.
class MemorySurface {
 public:
  MemorySurface(int width, int height);
  ~MemorySurface();
  MemorySurface(MemorySurface&&) noexcept;
  MemorySurface& operator=(MemorySurface&&) noexcept;
  MemorySurface(const MemorySurface&) = delete;
  MemorySurface& operator=(const MemorySurface&) = delete;

  int width() const;
  int height() const;
  // The colour of one pixel (tests, and copying by pixel).
  Color pixel(int x, int y) const;

  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class Painter {
 public:
  // Paints the window. Only while the window handles kPaint does it draw (clipped to the area to
  // repaint); at any other time it draws nothing: invalidate or send kPaint instead.
  explicit Painter(WindowHandle window);
  explicit Painter(MemorySurface& surface);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  bool active() const;
  // The area to repaint (the whole surface for a memory surface).
  Rect updateRect() const;
  Size size() const;
  FontMetrics fontMetrics() const;

  void fill(const Rect& rect, Color color);
  // A one-pixel line, both ends included.
  void line(Point from, Point to, Color color);
  // Text (code-page bytes) starting at `baseline` (its left end on the base line).
  void text(Point baseline, std::string_view text, Color color);
  // The bitmap with its bottom-left corner at `at`; `part` selects a part of it (bitmap
  // coordinates, origin bottom left).
  void drawBitmap(const Bitmap& bitmap, Point at, std::optional<Rect> part = std::nullopt);
  // Copies a rectangle of a surface to `at` (bottom-left corner of the copy).
  void copy(const MemorySurface& source, const Rect& sourceRect, Point at);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::win
