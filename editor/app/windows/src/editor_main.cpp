/*
 * Runs the program from command line to exit code. After the state, resources and settings are
 * prepared, an editor INI file must be found, the language is loaded and, where an administrator
 * exists, access must be granted; then either the setup windows or the main window runs. Giving up
 * at the INI or logon step ends the program with code 0. The modal windows report through integer
 * results, 1 for accepted and 2 for cancelled or back.
 */
#include "editor/windows/editor_main.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/windows/access_manager_link.h"
#include "editor/windows/editor_help.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/exception_reporter.h"
#include "editor/windows/main_window.h"
#include "editor/windows/modal_frame.h"
#include "editor/windows/program_state.h"
#include "editor/windows/setup_windows.h"
#include "editor/windows/start_windows.h"
#include "editor/windows/user_container.h"
#include "platform/nls.h"

namespace editor::app::windows {
namespace {

constexpr int kLogonAttempts = 4;

constexpr const char* kHelp = R"(usage: TALVIREN.EXE [-E [EDITORINI]] [-H HELPFILE] [-L:G]
  -E [EDITORINI]  setup mode, with the editor INI file EDITORINI
  -H HELPFILE     the help file of setup mode
  -L:G            with -E: German texts, kept in the editor INI file
Options start with - or / and may be written in either case.
)";

bool HelpRequested(int argc, char** argv) {
  return std::any_of(argv + 1, argv + argc, [](std::string_view a) { return a == "--help"; });
}

MainWindowHook& CurrentMainWindowHook() {
  static MainWindowHook hook;
  return hook;
}

bool IsOption(std::string_view argument) {
  return !argument.empty() && (argument.front() == '-' || argument.front() == '/');
}

// Works from left to right and acts at once, so the order of options counts. Only the character
// after the sign selects the option; unknown ones and bare arguments are passed over.
void ReadOptions(int argc, char** argv) {
  ProgramState& program = Program();
  const auto takeNext = [&](int& i) -> std::optional<std::string> {
    // An argument that looks like an option is left for the main loop: in "-E -H X.HLP", -E gets
    // no path and -H still takes X.HLP. For the same reason a path starting with / is not accepted
    // here.
    if (i + 1 >= argc || IsOption(argv[i + 1]))
      return std::nullopt;
    return platform::nls::FromUtf8(argv[++i]);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (!IsOption(argument) || argument.size() < 2)
      continue;
    switch (std::toupper(static_cast<unsigned char>(argument[1]))) {
      case 'E':
        program.setupMode = true;
        if (const auto path = takeNext(i))
          ReplaceSettings(*path);
        break;
      case 'H':
        if (auto helpFile = takeNext(i))
          program.helpFileName = std::move(*helpFile);
        break;
      case 'L':
        // The language goes into the editor INI open now: -E with a path comes first.
        if (argument.size() >= 4 && (argument[2] == ':' || argument[2] == '=') &&
            std::toupper(static_cast<unsigned char>(argument[3])) == 'G' && program.setupMode)
          Settings().setLanguage(kGermanLanguage);
        break;
      default:
        break;
    }
  }
}

// False when the administrator gave up (Cancel, or the fourth failure).
bool AdministratorLogon() {
  for (int failures = 0;;) {
    // Each attempt gets a new frame and window, so nothing typed carries over. The frame is the
    // window's parent and deletes it.
    ModalFrame frame(window_id::kAdminLogonFrame, nullptr);
    frame.setClient(new AdminLogonWindow(&frame));
    const int result = frame.run();
    if (result == 1)
      return true;
    // Cancel ends the loop without counting. Any other result is a failure: the first three lead
    // to another attempt, the fourth ends the loop.
    if (result == 2 || ++failures == kLogonAttempts)
      return false;
  }
}

// When some user is an administrator, the editor opens only after an administrator logon,
// unless the access manager already grants access.
bool AdministratorAdmitted() {
  std::uint32_t administratorExists = 0;
  if (!Settings().testFlag(kFlagAdministratorExists, administratorExists) ||
      administratorExists == 0)
    return true;
  AccessManagerLink link;
  link.attach();
  // The link must be attached before the question, as a closed link grants nothing. The logon
  // windows open only if the manager does not grant access, and the link stays attached while they
  // are shown.
  const bool admitted = link.managerGrantsAccess() || AdministratorLogon();
  link.detach();
  return admitted;
}

// False when the administrator cancelled the INI location window.
bool EnsureEditorIni() {
  std::string file;
  // Accepting the window is not enough: the settings are asked again, and the window returns until
  // they find the file.
  while (!Settings().queryIniFile(file)) {
    ModalFrame frame(window_id::kSetupFilesFrame, nullptr);
    frame.setClient(new IniLocationWindow(&frame));
    if (frame.run() != 1)
      return false;
  }
  return true;
}

void LoadLanguage() {
  try {
    std::string language;
    if (!Settings().language(language) || language == kBuiltInLanguage)
      return;
    // A failed load is only recorded. The program starts anyway, with the built-in texts.
    if (!EditorResources::current().useLanguage(language))
      Program().languageLoadFailed = true;
  } catch (const std::exception&) {
    Program().languageLoadFailed = true;
  }
}

int RunSetupMode() {
  const auto withSetupHelp = [](ModalFrame& frame) { attachSetupHelp(frame); };
  // Result 2 from the server access window ends setup as cancelled; any result but 2 from the
  // setup files window ends it with 0. Help is attached anew for each frame.
  for (;;) {
    if (RunSetupWindow(window_id::kServerAccessFrame, nullptr, withSetupHelp) == 2)
      return kSetupCancelledExitCode;
    // Back in the setup files window returns to the server access window.
    if (RunSetupWindow(window_id::kSetupFilesFrame, nullptr, withSetupHelp) != 2)
      return 0;
  }
}

int RunMainWindow(QApplication& application) {
  // The window deletes itself when closed, which a QPointer notices by becoming null.
  QPointer<MainWindow> window;
  try {
    window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->discardTarget().show();
    window->activateWindow();
    window->setFocus();
    if (CurrentMainWindowHook()) {
      MainWindowHook hook = CurrentMainWindowHook();
      // Delayed until the event loop runs, so the hook meets a window already on screen. The hook
      // is copied, since a later SetMainWindowHook may replace the stored one.
      QTimer::singleShot(0, window, [hook, window] {
        if (window)
          hook(*window);
      });
    }
    application.exec();
  } catch (const std::exception&) {
    // Ends the program quietly.
  }
  // Deletes a window still alive after an exception or a quit; after a normal close the pointer is
  // null and nothing happens.
  delete window.data();
  return 0;
}

}  // namespace

MainWindowHook SetMainWindowHook(MainWindowHook hook) {
  return std::exchange(CurrentMainWindowHook(), std::move(hook));
}

int TalvirenMain(int argc, char** argv) {
  // Answered before the application object exists: help needs no display and opens no window.
  if (HelpRequested(argc, argv)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  std::unique_ptr<EditorApplication> ownApplication;
  // A caller that already has a QApplication keeps it, and it is not destroyed here.
  if (QApplication::instance() == nullptr)
    ownApplication = std::make_unique<EditorApplication>(argc, argv);
  auto* application = static_cast<QApplication*>(QApplication::instance());

  // The state is reset first because the next steps write to it.
  ResetProgram();
  RegisterProgramWindows();
  EditorResources::current().useBuiltIn();
  ReplaceSettings();
  // Read before the options: a path after -E replaces the settings, but the cipher key still comes
  // from the ones opened here.
  Program().settings->cipherKey(Program().cipherKey);
  ReadOptions(argc, argv);

  int exitCode = 0;
  if (EnsureEditorIni()) {
    // Needs the settings found above and precedes the logon, so that the logon windows already
    // show the chosen language.
    LoadLanguage();
    if (AdministratorAdmitted())
      exitCode = Program().setupMode ? RunSetupMode() : RunMainWindow(*application);
  }
  // Help and settings are released here, while the application object still exists; an own
  // application is destroyed on return.
  Program().setupHelpWindow.reset();
  Program().settings.reset();
  return exitCode;
}

}  // namespace editor::app::windows
