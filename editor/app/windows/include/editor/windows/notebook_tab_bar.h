// The major tabs of the editor's notebooks: all of one size, which the notebook's font decides,
// with their texts written across rather than turned with the tab.
#pragma once

#include <QMargins>
#include <QTabBar>
#include <QTabWidget>

namespace editor::app::windows {

// How one notebook shows its major tabs.
struct MajorTabLook {
  QTabWidget::TabPosition side = QTabWidget::West;  // West or East
  Qt::Alignment textAlignment = Qt::AlignCenter;
  QMargins textMargins;  // between the tab's edge and its text
  // Whether the tabs keep their size where the notebook is too small for them.
  bool fixedSize = false;
};

class MajorTabBar : public QTabBar {
 public:
  MajorTabBar(const MajorTabLook& look, QWidget* parent);
  QSize tabSize() const { return tabSize_; }
  void setTabSize(QSize size);

 protected:
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  MajorTabLook look_;
  QSize tabSize_;
};

class MajorTabWidget : public QTabWidget {
 public:
  MajorTabWidget(const MajorTabLook& look, QWidget* parent);
  MajorTabBar& bar() const { return *bar_; }

  // Sizes the tabs from `font`: as wide as the longest tab text's characters at the average
  // width plus 4 each, as high as twice the internal leading, the lower-case ascent and the em
  // height.
  void sizeTabs(const QFont& font);
  // The pages are laid out in dialog units, which Qt's size hints know nothing of: the notebook
  // is as small as holds the largest page beside the tabs, and all its tabs one above the other.
  void fitPages(QSize largestPage);

 private:
  MajorTabBar* bar_;
};

}  // namespace editor::app::windows
