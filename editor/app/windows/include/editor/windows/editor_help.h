// Help of the editor's windows: a help instance per frame, driven by help table 2000 (window id to
// extended-help panel and control panels) and one help file.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "editor/windows/editor_ids.h"
#include "platform/help/help_manager.h"
#include "platform/res/resource_types.h"

namespace editor::app::windows {

class HelpUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HelpInstance {
 public:
  // Finds the help file (by Tarvo path, or by name in the program's directory or the editor INI's
  // directory) and help table `tableId` of the current resources, and opens them with the help
  // manager. Throws HelpUnavailable when either is missing or the file cannot be read.
  HelpInstance(QWidget* frame, ResourceId tableId, std::string helpFile, std::string title);
  ~HelpInstance();
  HelpInstance(const HelpInstance&) = delete;
  HelpInstance& operator=(const HelpInstance&) = delete;

  const std::string& helpFile() const { return helpFile_; }
  const std::string& title() const { return title_; }
  QWidget* frame() const { return frame_; }

  void setKeysHelpPanel(std::uint16_t panel) { keysHelpPanel_ = panel; }
  // The help manager's instance (its help window shows the panels).
  platform::help::HelpInstance& manager() const { return *manager_; }
  // The panel a help request from `control` (by id) inside window `windowId` shows: the
  // control's panel, else the window's extended panel; 0 for none.
  std::uint16_t panelFor(ResourceId windowId, ResourceId controlId) const;
  void showPanel(std::uint16_t panel);
  void showHelpForHelp();
  void showIndex();
  // The extended help of the window the frame shows.
  void showExtendedHelp(ResourceId windowId) { showPanel(panelFor(windowId, control_id::kNoId)); }
  void showKeysHelp();

  // Where shown panels go (tests look; the program shows them in the help viewer).
  using Viewer = std::function<void(const HelpInstance&, std::uint16_t panel)>;
  static Viewer SetViewer(Viewer viewer);

  // The help instance that serves a widget: that of its frame or of the nearest owner.
  static HelpInstance* ForWidget(QWidget* widget);
  // A help request from a control (a Help button raises one for the focused control).
  static void RequestHelp(QWidget* from);

 private:
  QPointer<QWidget> frame_;
  platform::res::HelpTable table_;
  std::string helpFile_;
  std::string title_;
  std::uint16_t keysHelpPanel_ = 0;
  std::unique_ptr<platform::help::HelpInstance> manager_;
};

// Panel given for keys help in the main window and the setup windows of setup mode.
class MainHelpHandler {
 public:
  static void attach(HelpInstance& help) { help.setKeysHelpPanel(help_panel::kKeysHelp); }
};

// Gives a setup window's frame its help (setup mode): help file `helpFileName` (the "Language"
// setting + ".HLP" or "TALVIREN.HLP" when none was named), title "TALVIREN SETUP".
void attachSetupHelp(QWidget& frame);

}  // namespace editor::app::windows
