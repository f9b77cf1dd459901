/*
 * Draws into windows and off-screen surfaces in coordinates whose origin is at the bottom left,
 * converting them to Qt's top-down rows. During a paint event a PaintScope puts the window's
 * QPainter on a stack, and a Painter made for that window borrows it from there. Without such a
 * scope the Painter is inactive and its drawing calls do nothing. A Painter on a MemorySurface
 * owns its QPainter instead and needs no scope. System colors, font metrics and decoded bitmaps
 * are supplied here too.
 */
#include "platform/win/paint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <vector>

#include "paint_internal.h"
#include "registry.h"
#include "text_codec.h"
#include "widgets.h"

namespace platform::win {
namespace detail {
namespace {

// A stack, because painting one window can start the paint of another before the first has
// finished.
std::vector<PaintContext>& Paints() {
  static std::vector<PaintContext> paints;
  return paints;
}

// Packs the color as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 give 0x123456. Alpha is dropped.
Color FromQColor(const QColor& color) {
  return (static_cast<Color>(color.red()) << 16) | (static_cast<Color>(color.green()) << 8) |
         static_cast<Color>(color.blue());
}

// The values are positional, so their order must follow the fields of FontMetrics.
FontMetrics MetricsOf(const QFont& font) {
  QFontMetrics metrics(font);
  return FontMetrics{metrics.height(), metrics.ascent(), metrics.descent(),
                     metrics.averageCharWidth(), metrics.maxWidth()};
}

}  // namespace

PaintScope::PaintScope(WindowHandle window, QPainter& painter, const QRect& update, int height) {
  Paints().push_back(PaintContext{window, &painter, update, height});
}

// Removes the last entry without checking whose it is, so scopes must end in the reverse order of
// their creation, as local variables do.
PaintScope::~PaintScope() {
  Paints().pop_back();
}

// Searches from the newest entry. The pointer refers into a vector and is good only until the next
// PaintScope begins or ends, which is why Painter copies the fields it needs.
const PaintContext* CurrentPaint(WindowHandle window) {
  for (auto it = Paints().rbegin(); it != Paints().rend(); ++it) {
    if (it->window == window)
      return &*it;
  }
  return nullptr;
}

QColor ToQColor(Color color) {
  return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>(color & 0xFF));
}

}  // namespace detail

using namespace detail;

// Reads the palette on each call, so a changed application palette takes effect at the next query.
Color SystemColor(ColorRole role) {
  QPalette palette = QApplication::palette();
  switch (role) {
    case ColorRole::WindowBackground:
      return FromQColor(palette.color(QPalette::Base));
    case ColorRole::WindowText:
      return FromQColor(palette.color(QPalette::WindowText));
    case ColorRole::DialogBackground:
      return FromQColor(palette.color(QPalette::Window));
    case ColorRole::ButtonFace:
      return FromQColor(palette.color(QPalette::Button));
    case ColorRole::ButtonLight:
      return FromQColor(palette.color(QPalette::Light));
    case ColorRole::ButtonDark:
      return FromQColor(palette.color(QPalette::Dark));
    case ColorRole::EntryFieldBackground:
      return FromQColor(palette.color(QPalette::Base));
    case ColorRole::HighlightBackground:
      return FromQColor(palette.color(QPalette::Highlight));
    case ColorRole::HighlightText:
      return FromQColor(palette.color(QPalette::HighlightedText));
    case ColorRole::DisabledText:
      return FromQColor(palette.color(QPalette::Disabled, QPalette::WindowText));
  }
  // Reached only for a value outside the listed roles.
  return kBlack;
}

FontMetrics FontMetricsOf(WindowHandle window) {
  WindowRecord* record = Find(window);
  return MetricsOf(record != nullptr && record->widget != nullptr ? record->widget->font()
                                                                  : QApplication::font());
}

// Picks the font the same way as FontMetricsOf, so widths and heights agree. The result is the
// advance, where following text would start, not the extent of the inked pixels.
int TextWidthIn(WindowHandle window, std::string_view text) {
  WindowRecord* record = Find(window);
  QFont font = record != nullptr && record->widget != nullptr ? record->widget->font()
                                                              : QApplication::font();
  return QFontMetrics(font).horizontalAdvance(ToQt(text));
}

// ---- bitmaps and surfaces ------------------------------------------------------------------

struct Bitmap::Impl {
  QImage image;
};

// Gives nullopt for empty input or data Qt cannot decode. The image is held as shared const data,
// so copies of a Bitmap refer to the same pixels.
std::optional<Bitmap> Bitmap::Decode(std::span<const std::uint8_t> encoded) {
  QImage image;
  if (encoded.empty() || !image.loadFromData(encoded.data(), static_cast<int>(encoded.size()))) {
    return std::nullopt;
  }
  Bitmap bitmap;
  bitmap.impl_ = std::make_shared<const Impl>(Impl{std::move(image)});
  return bitmap;
}

int Bitmap::width() const {
  return impl_->image.width();
}
int Bitmap::height() const {
  return impl_->image.height();
}

struct MemorySurface::Impl {
  QImage image;
};

// Sizes below 1 are raised to 1, so 0 by 5 becomes 1 by 5: a QImage without area is null and
// cannot be painted on. A new QImage has undefined pixels, hence the white fill.
MemorySurface::MemorySurface(int width, int height)
    : impl_(std::make_unique<Impl>(
          Impl{QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32)})) {
  impl_->image.fill(Qt::white);
}

// The destructor and the moves are defined here because unique_ptr needs the complete Impl to
// delete it. A moved-from surface has no Impl, so its size and pixels must not be asked for.
MemorySurface::~MemorySurface() = default;
MemorySurface::MemorySurface(MemorySurface&&) noexcept = default;
MemorySurface& MemorySurface::operator=(MemorySurface&&) noexcept = default;

int MemorySurface::width() const {
  return impl_->image.width();
}
int MemorySurface::height() const {
  return impl_->image.height();
}

// Row 0 is the bottom one: at height 10, y = 0 reads image row 9. Outside the surface the result
// is black, which a caller cannot tell from a black pixel. The mask removes the alpha byte.
Color MemorySurface::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height())
    return kBlack;
  return static_cast<Color>(impl_->image.pixel(x, height() - 1 - y) & 0xFFFFFF);
}

// ---- painter -------------------------------------------------------------------------------

struct Painter::Impl {
  QPainter* painter = nullptr;  // null: draws nothing
  // Set only when painting on a surface; a window's QPainter belongs to its paint event.
  std::unique_ptr<QPainter> own;
  QRect update;
  int width = 0;
  int height = 0;
  QFont font;
};

// Must be made and used within the window's paint event, since the QPainter is only borrowed.
// Outside one the size stays 0 by 0, and fontMetrics() still answers, from a default QFont.
Painter::Painter(WindowHandle window) : impl_(std::make_unique<Impl>()) {
  const PaintContext* paint = CurrentPaint(window);
  if (paint == nullptr)
    return;
  impl_->painter = paint->painter;
  impl_->update = paint->update;
  impl_->height = paint->height;
  impl_->width = paint->painter->device()->width();
  impl_->font = paint->painter->font();
}

// The surface must outlive this object, because the QPainter created here draws straight into its
// image.
Painter::Painter(MemorySurface& surface) : impl_(std::make_unique<Impl>()) {
  impl_->own = std::make_unique<QPainter>(&surface.impl().image);
  impl_->painter = impl_->own.get();
  impl_->width = surface.width();
  impl_->height = surface.height();
  impl_->update = QRect(0, 0, impl_->width, impl_->height);
  impl_->font = QApplication::font();
  // Gives the QPainter the font that fontMetrics() measures, so drawn text matches its metrics.
  impl_->painter->setFont(impl_->font);
}

Painter::~Painter() = default;

bool Painter::active() const {
  return impl_->painter != nullptr;
}

Rect Painter::updateRect() const {
  return FromQtRect(impl_->update, impl_->height);
}

Size Painter::size() const {
  return Size{impl_->width, impl_->height};
}

FontMetrics Painter::fontMetrics() const {
  return MetricsOf(impl_->font);
}

void Painter::fill(const Rect& rect, Color color) {
  if (impl_->painter == nullptr || rect.empty())
    return;
  impl_->painter->fillRect(ToQtRect(rect, impl_->height), ToQColor(color));
}

// Both end points belong to the line. At height 100, y = 0 becomes row 99 and y = 99 becomes row
// 0; the -1 is there because points name pixels.
void Painter::line(Point from, Point to, Color color) {
  if (impl_->painter == nullptr)
    return;
  QPen pen(ToQColor(color));
  pen.setWidth(1);
  pen.setCapStyle(Qt::SquareCap);
  impl_->painter->setPen(pen);
  impl_->painter->drawLine(QPoint(from.x, impl_->height - 1 - from.y),
                           QPoint(to.x, impl_->height - 1 - to.y));
}

// The point lies on the baseline at the left of the text, not at a corner, so descenders reach
// below it.
void Painter::text(Point baseline, std::string_view text, Color color) {
  if (impl_->painter == nullptr)
    return;
  impl_->painter->setPen(ToQColor(color));
  impl_->painter->drawText(QPoint(baseline.x, impl_->height - 1 - baseline.y), ToQt(text));
}

// The part is given in the bitmap's own bottom-up coordinates and defaults to the whole image. The
// target takes the size of the part, so nothing is scaled: a 30 by 20 part at (5, 7) fills 5, 7 to
// 35, 27.
void Painter::drawBitmap(const Bitmap& bitmap, Point at, std::optional<Rect> part) {
  if (impl_->painter == nullptr)
    return;
  const QImage& image = bitmap.impl().image;
  Rect source = part.value_or(Rect{0, 0, image.width(), image.height()});
  QRect from = ToQtRect(source, image.height());
  Rect target{at.x, at.y, at.x + source.width(), at.y + source.height()};
  impl_->painter->drawImage(ToQtRect(target, impl_->height), image, from);
}

void Painter::copy(const MemorySurface& source, const Rect& sourceRect, Point at) {
  if (impl_->painter == nullptr)
    return;
  const QImage& image = source.impl().image;
  Rect target{at.x, at.y, at.x + sourceRect.width(), at.y + sourceRect.height()};
  // Each rectangle is flipped with the height of its own image or window; swapping the two would
  // shift the copy vertically.
  impl_->painter->drawImage(ToQtRect(target, impl_->height), image,
                            ToQtRect(sourceRect, image.height()));
}

}  // namespace platform::win
