// Every editor window gives its controls' rectangles in dialog units: (left, bottom, right, top)
// with the origin at the bottom left. DialogUnitsRect turns one into pixels with the metrics of
// the font "System Proportional": x values times its average character width / 4, y values times
// its maximum character height / 8, fractions dropped.
#pragma once

#include <QRect>
#include <QSize>

namespace editor::app::windows {

struct DialogRect {
  int left = 0;
  int bottom = 0;
  int right = 0;
  int top = 0;
};

class DialogUnitsRect {
 public:
  // Pixels, still with the origin at the bottom left.
  static DialogRect toPixels(const DialogRect& units);
  static QSize sizeToPixels(int width, int height);
  // The Qt geometry (origin at the top left) of a control inside a client `clientHeight` pixels
  // high.
  static QRect controlGeometry(const DialogRect& units, int clientHeight);

  static int averageCharWidth();
  static int maxCharHeight();
};

}  // namespace editor::app::windows
