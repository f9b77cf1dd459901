// The program-wide state that start-up sets and the windows read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor/record_cipher.h"
#include "editor/settings_store.h"

namespace editor::app::windows {

class HelpInstance;

struct ProgramState {
  ProgramState();
  ~ProgramState();

  std::unique_ptr<SettingsStore> settings;
  std::string editorIniPath;  // the editor INI the store opened; empty when none
  CipherKey cipherKey = kDefaultCipherKey;
  bool setupMode = false;
  bool languageLoadFailed = false;
  std::string helpFileName;  // help file of the setup windows
  std::unique_ptr<HelpInstance> setupHelpWindow;
};

ProgramState& Program();
// Back to the state before start-up (tests run the program several times in one process).
void ResetProgram();

// The program's settings store; one that is not open when start-up has not made one yet.
SettingsStore& Settings();
// Replaces the store by one on the editor INI the system profile names, or by one on `iniPath`
// (which the system profile then records). The old store is destroyed before the new one is made.
void ReplaceSettings(std::optional<std::string_view> iniPath = std::nullopt);

}  // namespace editor::app::windows
