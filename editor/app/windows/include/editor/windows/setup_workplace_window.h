// The workplaces the product offers, each a name with the desktop RC file that builds it. The
// window edits a working copy; OK replaces the stored list as a whole.
#pragma once

#include "editor/windows/canvas.h"

class QListWidgetItem;

namespace editor::app::windows {

class SetupWorkplaceWindow : public Canvas {
 public:
  explicit SetupWorkplaceWindow(QWidget* frame);
  bool command(ResourceId commandId) override;
  static void Register();

 private:
  QListWidgetItem* find(const QString& name) const;  // whole name, any letter case
  void add();
  void clearEntries();
  void selected();
  void nameEdited();
  void ok();
};

}  // namespace editor::app::windows
