// The list of access profiles of the administrative directory, and New, Change and Delete on the
// profile whose name is typed or picked.
#pragma once

#include <string>

#include "editor/windows/canvas.h"

namespace editor::app::windows {

class ProfileListWindow : public Canvas {
 public:
  explicit ProfileListWindow(QWidget* frame);

  bool command(ResourceId commandId) override;
  // Rebuilds the list from the directory; without a directory the list keeps what it holds.
  void fillList();

  // A name that makes exactly one file in the directory: not empty, no directory part, no
  // wildcard.
  static bool ValidProfileName(std::string_view name);

 private:
  void nameEdited();
  void listSelected();
  void enableActions(bool canCreate, bool canChange);
  // The path of the typed name's file; false when there is no directory or the name is refused
  // (which the administrator is told).
  bool profilePath(std::string& path);
  void editProfile(bool create);
  void deleteProfile();
  bool usersNameProfile(std::string_view fileName) const;

  QLineEdit* name_;
  QListWidget* list_;
};

}  // namespace editor::app::windows
