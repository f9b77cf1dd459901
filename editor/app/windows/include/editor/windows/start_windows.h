// The two small windows only start-up uses: where the editor INI is, and the administrator logon.
#pragma once

#include <string>

#include "editor/windows/canvas.h"

namespace editor::app::windows {

class IniLocationWindow : public Canvas {
 public:
  explicit IniLocationWindow(QWidget* frame);
  bool command(ResourceId commandId) override;

  // The running program's directory without a final backslash; empty when the program lies
  // outside the machine's drives.
  static std::string programDirectory();
};

class AdminLogonWindow : public Canvas {
 public:
  // Result with which a failed logon dismisses the frame.
  static constexpr int kLogonFailed = 3;

  explicit AdminLogonWindow(QWidget* frame);
  bool command(ResourceId commandId) override;
  bool checkLogon();
};

}  // namespace editor::app::windows
