// The editor's start-up and its run: the command line, the settings store, the INI location, the
// language library, setup mode or the administrator logon, then the main window.
#pragma once

#include <functional>

namespace editor::app::windows {

class MainWindow;

// Exit code when setup mode ends because its first window was cancelled.
inline constexpr int kSetupCancelledExitCode = 11;

// Runs the editor; the program's exit code.
int TalvirenMain(int argc, char** argv);

// Tests look at the main window once it is shown. Returns the hook it replaces.
using MainWindowHook = std::function<void(MainWindow&)>;
MainWindowHook SetMainWindowHook(MainWindowHook hook);

}  // namespace editor::app::windows
