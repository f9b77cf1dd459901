/*
 * Keeps the one ProgramState that the windows share and hands out its settings store, making each
 * when it is first asked for. ReplaceSettings swaps the store and recomputes editorIniPath to
 * match it, while ResetProgram starts over with a new state. A reference from Program() or
 * Settings() is therefore good only until the next reset or replacement.
 */
#include "editor/windows/program_state.h"

#include "editor/code_page_text.h"
#include "editor/windows/editor_help.h"
#include "platform/path.h"

namespace editor::app::windows {

ProgramState::ProgramState() = default;
ProgramState::~ProgramState() = default;

namespace {
std::unique_ptr<ProgramState>& State() {
  static std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  return state;
}
}  // namespace

ProgramState& Program() {
  return *State();
}

void ResetProgram() {
  // The help window and the store go while State() still points at the old state; the assignment
  // below destroys that state only after the new one is in place.
  State()->setupHelpWindow.reset();
  State()->settings.reset();
  State() = std::make_unique<ProgramState>();
}

SettingsStore& Settings() {
  ProgramState& program = Program();
  if (!program.settings)
    program.settings = std::make_unique<SettingsStore>();
  return *program.settings;
}

void ReplaceSettings(std::optional<std::string_view> iniPath) {
  ProgramState& program = Program();
  program.settings.reset();
  program.editorIniPath.clear();
  if (iniPath) {
    program.settings = std::make_unique<SettingsStore>(*iniPath);
    std::string file;
    std::string fullPath;
    if (program.settings->queryIniFile(file) &&
        !platform::Failed(platform::FullPath(*iniPath, fullPath)))
      program.editorIniPath = fullPath;
    return;
  }
  program.settings = std::make_unique<SettingsStore>();
  // Without a given path the INI is looked for under the admin path; editorIniPath stays empty if
  // either query fails.
  std::string directory;
  std::string file;
  if (program.settings->adminPath(directory) && program.settings->queryIniFile(file)) {
    program.editorIniPath = WithPathSeparator(std::move(directory)) + file;
  }
}

}  // namespace editor::app::windows
