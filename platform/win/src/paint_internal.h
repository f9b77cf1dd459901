// The paint in progress: a Painter on a window draws through the QPainter of that window's
// paint event.
#pragma once

#include <QPainter>
#include <QRect>

#include "platform/win/types.h"

namespace platform::win::detail {

struct PaintContext {
  WindowHandle window;
  QPainter* painter;
  QRect update;  // Qt coordinates
  int height;
};

class PaintScope {
 public:
  PaintScope(WindowHandle window, QPainter& painter, const QRect& update, int height);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
};

// The innermost paint of the window, or nullptr.
const PaintContext* CurrentPaint(WindowHandle window);

QColor ToQColor(Color color);

}  // namespace platform::win::detail
