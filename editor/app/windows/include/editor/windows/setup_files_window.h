// The five paths of the installation: the administrative path (editor INI and access-profile
// files), the desktop path, the local and the server storage path, and the icon source path.
// Setup mode shows it after the server access window (its second button then goes back), the
// main window from its Setup menu.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "editor/windows/setup_canvas.h"

namespace editor::app::windows {

// Creates the directory and every missing parent; true when an object of that name exists
// afterwards. Only drive paths ("X:...") are created.
bool CreateDirectoryPath(std::string_view path);

class SetupFilesWindow : public SetupCanvas {
 public:
  // Results of the frame beyond OK (1) and Cancel or Back (2).
  static constexpr int kAdminPathMoved = 6;
  static constexpr int kAdminPathKept = 7;

  explicit SetupFilesWindow(QWidget* frame);

  // Called before the editor INI is copied to a new administrative path, so that the copy holds
  // what the opener has not saved yet.
  void setBeforeCopy(std::function<void()> beforeCopy) { beforeCopy_ = std::move(beforeCopy); }

  static void Register();

 private:
  void fill();
  std::string entryText(ResourceId controlId) const;
  void ok() override;
  void carryAdminFiles(const std::string& from, const std::string& to);

  std::function<void()> beforeCopy_;
};

}  // namespace editor::app::windows
