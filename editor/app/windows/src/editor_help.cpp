/*
 * Connects widgets to the help manager. Each help instance registers itself under its frame; a
 * help request climbs from the widget to the nearest registered frame, looks up the panel for the
 * window and control ids, and shows it. Ids are read from object names, so they must stay numeric.
 * The setup windows get their instance from attachSetupHelp and go on without help if it cannot be
 * created.
 */
#include "editor/windows/editor_help.h"

#include <map>
#include <utility>
#include <vector>

#include "editor/code_page_text.h"
#include "editor/windows/canvas.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/program_state.h"
#include "editor/windows/start_windows.h"
#include "platform/filesystem.h"

namespace editor::app::windows {
namespace {

// Panels of the help manager's own texts: on using help, and the index (as the viewer hook
// reports them).
constexpr std::uint16_t kHelpForHelpPanel = platform::help::kUsingHelpPanel;
// Not passed on as a panel number: showPanel turns it into a call for the index.
constexpr std::uint16_t kHelpIndexPanel = 0xFFFE;
// The editor's windows have no window-system handles; the help manager sees them all as one.
constexpr platform::WindowHandle kHelpWindowHandle = 1;

// Holds plain pointers and owns nothing; the HelpInstance constructor adds an entry and the
// destructor takes it out.
std::map<const QWidget*, HelpInstance*>& Instances() {
  static std::map<const QWidget*, HelpInstance*> instances;
  return instances;
}

HelpInstance::Viewer& CurrentViewer() {
  static HelpInstance::Viewer viewer;
  return viewer;
}

// A directory of that name, or a path that cannot be queried, counts as no file.
bool IsFile(const std::string& tarvoPath) {
  platform::FileInfo info;
  return !platform::Failed(platform::QueryPathInfo(tarvoPath, info)) &&
         (info.attributes & platform::attr::kDirectory) == 0;
}

std::string Joined(std::string directory, std::string_view name) {
  return WithPathSeparator(std::move(directory)) + std::string(name);
}

// A help file named with a drive or a directory is taken as it is; a bare name is looked for in
// the program's directory and then beside the editor INI.
std::string FindHelpFile(const std::string& name) {
  if (FindFirstCharacter(name, "\\/:") != std::string::npos)
    return IsFile(name) ? name : std::string{};
  std::vector<std::string> directories;
  if (std::string own = IniLocationWindow::programDirectory(); !own.empty())
    directories.push_back(own);
  if (std::string admin; Settings().adminPath(admin))
    directories.push_back(admin);
  for (const std::string& directory : directories) {
    const std::string candidate = Joined(directory, name);
    if (IsFile(candidate))
      return candidate;
  }
  return {};
}

// The id of the window a control lies in: its nearest canvas (a frame's client).
ResourceId WindowIdOf(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w->isWindow()) {
      bool ok = false;
      const unsigned id = w->objectName().toUInt(&ok);
      return ok ? static_cast<ResourceId>(id) : 0;
    }
  }
  return 0;
}

// A widget without a numeric name gives kNoId, for which panelFor normally falls back to the
// window's general panel.
ResourceId ControlIdOf(QWidget* widget) {
  bool ok = false;
  const unsigned id = widget->objectName().toUInt(&ok);
  return ok ? static_cast<ResourceId>(id) : control_id::kNoId;
}

}  // namespace

// Throws HelpUnavailable when the table, the file or the manager cannot be had. Registration comes
// last, because no destructor runs after a throwing constructor and an earlier entry would be left
// dangling.
HelpInstance::HelpInstance(QWidget* frame, ResourceId tableId, std::string helpFile,
                           std::string title)
    : frame_(frame), title_(std::move(title)) {
  if (!EditorResources::current().helpTable(tableId, table_))
    throw HelpUnavailable("help table missing");
  helpFile_ = FindHelpFile(helpFile);
  if (helpFile_.empty())
    throw HelpUnavailable("help file not found: " + helpFile);
  platform::help::HelpError error = platform::help::HelpError::None;
  manager_ = platform::help::HelpInstance::Create(table_, title_, helpFile_, error);
  if (!manager_ || error != platform::help::HelpError::None)
    throw HelpUnavailable("help file cannot be read: " + helpFile_);
  // The sink captures this, so the object must stay at its address while the manager can call it.
  // The keys panel is read at each query, so a later change takes effect.
  manager_->setNoticeSink(
      [this](platform::WindowHandle, platform::help::HelpNotice notice, std::uint16_t) {
        return notice == platform::help::HelpNotice::QueryKeysHelp ? std::uint32_t{keysHelpPanel_}
                                                                   : std::uint32_t{0};
      });
  Instances()[frame] = this;
}

HelpInstance::~HelpInstance() {
  // Removal goes by instance, not by frame: if a newer instance has taken over the same frame, its
  // entry stays.
  for (auto it = Instances().begin(); it != Instances().end();) {
    it = it->second == this ? Instances().erase(it) : std::next(it);
  }
}

HelpInstance::Viewer HelpInstance::SetViewer(Viewer viewer) {
  return std::exchange(CurrentViewer(), std::move(viewer));
}

// The first entry for the window decides: a listed control gets its own panel, any other control
// the window's extended panel. The result 0 means the window has no entry, and showPanel ignores
// it.
std::uint16_t HelpInstance::panelFor(ResourceId windowId, ResourceId controlId) const {
  for (const platform::res::HelpTableEntry& entry : table_.entries) {
    if (entry.window != windowId)
      continue;
    for (const platform::res::HelpControlPanel& control : entry.controls) {
      if (control.control == controlId)
        return control.panel;
    }
    return entry.extendedPanel;
  }
  return 0;
}

void HelpInstance::showPanel(std::uint16_t panel) {
  if (panel == 0)
    return;
  // The viewer is an observer called before the manager; it does not replace the manager's
  // display.
  if (CurrentViewer())
    CurrentViewer()(*this, panel);
  if (panel == kHelpForHelpPanel)
    manager_->showUsingHelp(kHelpWindowHandle);
  else if (panel == kHelpIndexPanel)
    manager_->showIndex(kHelpWindowHandle);
  else
    manager_->showPanel(kHelpWindowHandle, panel);
}

void HelpInstance::showHelpForHelp() {
  showPanel(kHelpForHelpPanel);
}

void HelpInstance::showKeysHelp() {
  showPanel(keysHelpPanel_);
}

void HelpInstance::showIndex() {
  showPanel(kHelpIndexPanel);
}

HelpInstance* HelpInstance::ForWidget(QWidget* widget) {
  // Parents are followed across window borders, so a dialog without its own instance uses the help
  // of the window that owns it.
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const auto found = Instances().find(w);
    if (found != Instances().end())
      return found->second;
  }
  return nullptr;
}

void HelpInstance::RequestHelp(QWidget* from) {
  HelpInstance* help = ForWidget(from);
  if (help == nullptr)
    return;
  help->showPanel(help->panelFor(WindowIdOf(from), ControlIdOf(from)));
}

void attachSetupHelp(QWidget& frame) {
  ProgramState& program = Program();
  // The old instance goes first, so its registration ends before a new one is made, and the
  // pointer stays empty if creation fails.
  program.setupHelpWindow.reset();
  // A name given with -H is already set and wins. Otherwise the name is derived once, from the
  // language setting or the default, and kept for later frames.
  if (program.helpFileName.empty()) {
    std::string language;
    program.helpFileName =
        Settings().language(language) ? language + ".HLP" : std::string("TALVIREN.HLP");
  }
  try {
    program.setupHelpWindow = std::make_unique<HelpInstance>(
        &frame, window_id::kHelpTable, program.helpFileName, "TALVIREN SETUP");
    MainHelpHandler::attach(*program.setupHelpWindow);
  } catch (const HelpUnavailable&) {
    // The setup windows work without help.
  }
}

}  // namespace editor::app::windows
