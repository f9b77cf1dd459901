/*
 * Converts dialog units to pixels using the metrics of the system font: 4 horizontal units are one
 * average character width, 8 vertical units one character height. Dialog rectangles count upwards
 * from the bottom edge, Qt downwards from the top, so placing a control also needs the client
 * height.
 */
#include "editor/windows/dialog_units.h"

#include <QFont>
#include <QFontMetrics>

namespace editor::app::windows {
namespace {

QFontMetrics SystemProportionalMetrics() {
  QFont font(QStringLiteral("System Proportional"));
  return QFontMetrics(font);
}

}  // namespace

int DialogUnitsRect::averageCharWidth() {
  return SystemProportionalMetrics().averageCharWidth();
}

int DialogUnitsRect::maxCharHeight() {
  return SystemProportionalMetrics().height();
}

DialogRect DialogUnitsRect::toPixels(const DialogRect& units) {
  const int cx = averageCharWidth();
  const int cy = maxCharHeight();
  return {units.left * cx / 4, units.bottom * cy / 8, units.right * cx / 4, units.top * cy / 8};
}

QSize DialogUnitsRect::sizeToPixels(int width, int height) {
  const DialogRect pixels = toPixels({0, 0, width, height});
  return {pixels.right, pixels.top};
}

QRect DialogUnitsRect::controlGeometry(const DialogRect& units, int clientHeight) {
  const DialogRect pixels = toPixels(units);
  // With characters 8 wide and 16 high, {20, 5, 60, 20} becomes {40, 10, 120, 40} pixels; in a
  // client 150 high that gives x 40, y 110, width 80, height 30.
  return {pixels.left, clientHeight - pixels.top, pixels.right - pixels.left,
          pixels.top - pixels.bottom};
}

}  // namespace editor::app::windows
