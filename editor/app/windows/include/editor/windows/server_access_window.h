// The account with which the access-control product logs on to a network server before a user
// logs on: the server type, login name, password and domain. In setup mode it is the first window.
#pragma once

#include "editor/windows/setup_canvas.h"

namespace editor::app::windows {

class ServerAccessWindow : public SetupCanvas {
 public:
  explicit ServerAccessWindow(QWidget* frame);
  static void Register();

 private:
  void serverChosen(ResourceId button);
  void showStored();
  void enableFields(bool on);
  void ok() override;
};

}  // namespace editor::app::windows
