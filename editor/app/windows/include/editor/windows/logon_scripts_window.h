// The logon scripts of the editor INI: their names in a list, with New, Change and Delete on the
// name typed or picked. Scripts are written by the script editor when it saves and removed at
// once on Delete; the window itself writes nothing.
#pragma once

#include <string>

#include "editor/windows/canvas.h"

namespace editor::app::windows {

class LogonScriptsWindow : public Canvas {
 public:
  explicit LogonScriptsWindow(QWidget* frame);

  bool command(ResourceId commandId) override;
  static void Register();

 private:
  void fillList();
  void nameEdited();
  void listSelected();
  void enableActions(bool canCreate, bool canChange);
  // The name of the script the buttons act on: the listed one that the typed name matches, else
  // the typed name.
  std::string scriptName() const;
  // The script editor for that name, shown modally; its result.
  int runEditor();
  void newScript();
  void deleteScript();

  QLineEdit* name_;
  QListWidget* list_;
};

}  // namespace editor::app::windows
