#pragma once

#include <QIcon>

#include "editor/windows/canvas.h"

namespace editor::app::windows {

class AboutWindow : public Canvas {
 public:
  explicit AboutWindow(QWidget* frame);
  bool command(ResourceId commandId) override;
};

// The icon of a user and of the program (icon resource 1007).
QIcon EditorIcon();

}  // namespace editor::app::windows
