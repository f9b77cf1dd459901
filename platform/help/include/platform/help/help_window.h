// The help window: a Qt window that shows one help panel, or the index of a file's panels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "platform/help/help_file.h"

class QLabel;
class QTextBrowser;

namespace platform::help {

class HelpWindow : public QWidget {
 public:
  // `title` is the instance's title (code-page bytes); `choose` is called with a panel id when
  // the reader picks one from the index.
  HelpWindow(const std::string& title, std::function<void(std::uint16_t)> choose);

  void showPanel(const HelpPanel& panel);
  void showIndex(const HelpFile& file);

  QString heading() const;
  QString text() const;                                     // the shown text as plain text
  std::uint16_t shownPanel() const { return shownPanel_; }  // 0 while the index shows

 private:
  QLabel* heading_ = nullptr;
  QTextBrowser* body_ = nullptr;
  std::uint16_t shownPanel_ = 0;
};

}  // namespace platform::help
