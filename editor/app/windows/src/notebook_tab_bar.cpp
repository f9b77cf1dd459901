/*
 * Draws notebook tabs at the side of the pages with upright text and works out sizes for tabs and
 * pages. The order is to add the tabs, call sizeTabs, then fitPages, which needs the tab size.
 */
#include "editor/windows/notebook_tab_bar.h"

#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <algorithm>

namespace editor::app::windows {

MajorTabBar::MajorTabBar(const MajorTabLook& look, QWidget* parent)
    : QTabBar(parent), look_(look) {}

void MajorTabBar::setTabSize(QSize size) {
  tabSize_ = size;
  updateGeometry();
}

QSize MajorTabBar::tabSizeHint(int) const {
  return tabSize_;
}

QSize MajorTabBar::minimumTabSizeHint(int index) const {
  // Without a fixed size, Qt's own minimum applies.
  return look_.fixedSize ? tabSize_ : QTabBar::minimumTabSizeHint(index);
}

void MajorTabBar::paintEvent(QPaintEvent*) {
  const QTabBar::Shape shape =
      look_.side == QTabWidget::East ? QTabBar::RoundedEast : QTabBar::RoundedWest;
  QStylePainter painter(this);
  for (int i = 0; i < count(); ++i) {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    option.shape = shape;
    // Draws the shape alone; the text is drawn separately, because Qt would turn it on a side tab.
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    painter.drawText(tabRect(i).marginsRemoved(look_.textMargins), look_.textAlignment, tabText(i));
  }
}

MajorTabWidget::MajorTabWidget(const MajorTabLook& look, QWidget* parent)
    : QTabWidget(parent), bar_(new MajorTabBar(look, this)) {
  setTabBar(bar_);
  setTabPosition(look.side);
}

void MajorTabWidget::sizeTabs(const QFont& font) {
  const QFontMetrics metrics(font);
  qsizetype longest = 0;
  // The '&' that marks a shortcut takes no room. With an average width of 6, a longest label of 8
  // characters gives (6 + 4) * 8 = 80.
  for (int i = 0; i < count(); ++i)
    longest = std::max(longest, tabText(i).remove(QLatin1Char('&')).size());
  const int em = metrics.height() - metrics.descent() - metrics.leading();
  const int internalLeading = std::max(0, metrics.ascent() - metrics.capHeight());
  const int width = (metrics.averageCharWidth() + 4) * static_cast<int>(longest);
  const int height = 2 * internalLeading + metrics.xHeight() + em;
  bar_->setTabSize(QSize(width, height));
}

void MajorTabWidget::fitPages(QSize largestPage) {
  const QSize tab = bar_->tabSize();
  const int border = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
  // With a frame width of 2 the border is 8: a 300 by 200 page beside five tabs of 80 by 24 needs
  // 388 by 208, as the tabs take only 120.
  setMinimumSize(largestPage.width() + tab.width() + border,
                 std::max(largestPage.height() + border, tab.height() * count()));
}

}  // namespace editor::app::windows
