/*
 * Runs the front end from its command line to its exit code. StartFrontEnd resets the shared state
 * in FrontEnd(), parses the options and hands over to StartUp, which loads the settings, makes the
 * main window and starts the worker. Either of them can end the run early with an exit code;
 * otherwise the message loop runs and EndFrontEnd takes everything down. The steps depend on their
 * order: the options decide the logs and override settings, and the settings give the window its
 * title and size.
 */
#include "front_end/front_end_main.h"

#include <tuple>

#include "foundation/product_prefix.h"
#include "front_end/front_end_messages.h"
#include "front_end/front_end_resources.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "front_end/front_end_worker.h"
#include "front_end/iirc_ids.h"
#include "platform/process.h"
#include "platform/win/menu_template.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/installer_paths.h"
#include "shared/message_ids.h"
#include "shared/result_classes.h"
#include "window/description_window.h"
#include "window/field_frame.h"

namespace installer::front_end {

namespace {

namespace win = platform::win;

constexpr std::int32_t kFailedExitCode = shared::kResultSevereError;

// The log options name their files for the installer too, which may run in another directory:
// their names become full paths while the front end's current directory is still the one they
// were given in.
void MakeLogPathsAbsolute(std::vector<std::string>& arguments) {
  // The first four characters, such as "/l3=", stay and the rest is replaced: in C:\PKG,
  // "/l3=RUN.LOG" becomes "/l3=C:\PKG\RUN.LOG". An option without a name after them is left alone.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    for (const char* option : {"l1", "l2", "l3", "l4", "l5"}) {
      if (shared::MatchOption(option, arguments, i) != 0 && arguments[i].size() > 4) {
        arguments[i] = arguments[i].substr(0, 4) + shared::MakeFullPath(arguments[i].substr(4));
        break;
      }
    }
  }
}

// The directory comes without its final backslash, except for a root: "C:\PKG\VKOIDLDS.EXE" gives
// "C:\PKG", but "A:\VKOIDLDS.EXE" gives "A:\", because "A:" alone would mean the drive's current
// directory. A path without a backslash gives an empty string.
std::string OwnDirectoryOf(const std::string& argument0) {
  std::string path;
  if (platform::Failed(platform::ProgramPath(path)))
    path = shared::MakeFullPath(argument0);
  const std::size_t slash = path.rfind('\\');
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  if (directory.size() > 3)
    directory.pop_back();
  return directory;
}

// Asks about each log the options named but that cannot be written; false when the user would
// rather end the front end.
bool AcceptLogProblems() {
  const FrontEndState& state = FrontEnd();
  if (state.logProblems.errorLogUnusable) {
    // ParseFrontEndOptions may already have set up another error log in place of the unusable one;
    // the user is then told its name instead of hearing that there is no log.
    const std::string_view fallback = ErrorLog();
    const std::uint16_t answer = fallback.empty()
                                     ? ShowFrontEndMessage(win::kDesktopWindow, MSG_LOG_UNUSABLE,
                                                           "l1", "", kStyleOkCancelWarning)
                                     : ShowFrontEndMessage(win::kDesktopWindow, MSG_LOG_REPLACED,
                                                           "l1", fallback, kStyleOkCancelWarning);
    if (answer == static_cast<std::uint16_t>(win::BoxAnswer::Cancel))
      return false;
  }
  if (state.logProblems.historyLogUnusable &&
      ShowFrontEndMessage(win::kDesktopWindow, MSG_LOG_UNUSABLE, "l2", "", kStyleOkCancelWarning) ==
          static_cast<std::uint16_t>(win::BoxAnswer::Cancel))
    return false;
  return true;
}

// A first argument "/1" to "/4" chooses the source; "/4=path" also names its directory.
void TakePreselectedSource() {
  // Must run after LoadFrontEndSettings, which sets settings.sources and would overwrite the
  // choice. The result is a single source, whatever list the settings gave.
  FrontEndState& state = FrontEnd();
  if (state.arguments.size() < 2 || state.arguments[1].size() < 2 || state.arguments[1][0] != '/')
    return;
  const std::string& argument = state.arguments[1];
  switch (argument[1]) {
    case '1':
      state.settings.sources = kSourceKro;
      break;
    case '2':
      state.settings.sources = kSourceJq;
      break;
    case '3':
      state.settings.sources = kSourceZro;
      break;
    case '4':
      state.settings.sources = kSourceDrive;
      if (argument.size() > 2 && argument[2] == '=')
        state.driveSourceDirectory = argument.substr(3);
      break;
    default:
      break;
  }
}

bool CreateMainFrame() {
  FrontEndState& state = FrontEnd();
  win::FrameSpec spec;
  spec.flags = win::frame::kTitleBar | win::frame::kSystemMenu | win::frame::kMenu |
               win::frame::kSizeBorder | win::frame::kMaximizeButton | win::frame::kIcon |
               win::frame::kAccelerators;
  spec.id = ID_FRAME;
  spec.title = state.settings.windowTitle;
  spec.clientClass = kMainWindowClass;
  const platform::res::ResourceLibrary& resources = BuiltInResources();
  win::MenuTemplate menu;
  // A menu, accelerator table or icon that fails to load is left out of the specification; the
  // function fails on a missing frame window and on nothing else.
  if (resources.loadMenu(ID_FRAME, menu) == platform::res::ResourceError::None) {
    for (win::MenuItemTemplate& pulldown : menu.items) {
      for (win::MenuItemTemplate& item : pulldown.submenu) {
        if (item.id == CMD_START) {
          item.text = state.settings.startItemText;
          item.attributes |= win::menu_attribute::kDisabled;
        }
      }
    }
    spec.menu = std::move(menu);
  }
  win::AcceleratorTable keys;
  if (resources.loadAccelerators(ID_FRAME, keys) == platform::res::ResourceError::None)
    spec.accelerators = std::move(keys);
  platform::res::Image icon;
  if (resources.loadIcon(ID_FRAME, icon) == platform::res::ResourceError::None)
    spec.iconImage.assign(icon.png.begin(), icon.png.end());
  spec.rect = win::Rect{0, 0, state.settings.windowSize[0], state.settings.windowSize[1]};
  const win::FrameWindows windows = win::CreateFrameWindow(spec);
  state.frame = windows.frame;
  state.client = windows.client;
  if (windows.frame == win::kNoWindow)
    return false;
  SubclassMainFrame(windows.frame);
  return true;
}

// Start-up up to the main window; the exit code when the front end ends before its message loop.
std::optional<std::int32_t> StartUp() {
  FrontEndState& state = FrontEnd();
  // Comes before the settings are loaded, so the user has accepted the state of the logs before a
  // settings error is written to one.
  if (!AcceptLogProblems())
    return state.resultCode.load();
  const SettingsError error = LoadFrontEndSettings(StringsOf(BuiltInResources()), state.options,
                                                   state.arguments, state.settings);
  if (error.message != 0) {
    ReportSettingsError(error.message, error.settingId);
    return kFailedExitCode;
  }
  TakePreselectedSource();
  if (platform::Failed(win::RegisterWindowClass(kMainWindowClass, IIMUMainWndProc,
                                                win::class_style::kRedrawOnSize, 2)))
    return kFailedExitCode;
  window::RegisterFieldFrameClass(0);
  if (!window::RegisterDescriptionClass(0)) {
    win::SoundAlarm(win::AlarmKind::Error);
    return kFailedExitCode;
  }
  state.pageCount = 0;
  if (!CreateMainFrame()) {
    // The answer changes nothing here.
    std::ignore = ShowMessageById(win::kDesktopWindow, shared::kMessageNoWindow, kStyleCancelError);
    return kFailedExitCode;
  }
  // A missing worker does not return an exit code: the frame is sent a close and start-up still
  // returns nullopt, so the message loop is entered and EndFrontEnd does the cleaning up.
  if (!StartWorkerThread()) {
    // The answer changes nothing here.
    std::ignore = ShowMessageById(state.client, MSG_NO_WORKER_THREAD, kStyleCancelError);
    (void)win::SendToWindow(state.frame, win::msg::kClose);
  }
  if (!Unattended())
    CenterWindowShow(state.frame);
  return std::nullopt;
}

}  // namespace

std::optional<std::int32_t> StartFrontEnd(std::span<const std::string> arguments) {
  FrontEndState& state = FrontEnd();
  state.reset();
  state.arguments.assign(arguments.begin(), arguments.end());
  // Both this and the own directory are needed before parsing: the parser stores log names from
  // these arguments and may place a replacement log by the own directory.
  MakeLogPathsAbsolute(state.arguments);
  state.ownDirectory = OwnDirectoryOf(arguments.empty() ? std::string() : arguments.front());
  if (ParseFrontEndOptions(state.arguments, state.options, state.ownDirectory, state.logProblems) ==
      OptionsOutcome::HelpShown)
    return 0;
  state.prefix = foundation::GetProductPrefix();
  return StartUp();
}

std::int32_t EndFrontEnd() {
  FrontEndState& state = FrontEnd();
  // The worker is stopped before the windows go, and the result code is read after that, so a code
  // it stored late still counts. Clearing the handles keeps ShowFrontEndMessage from posting to a
  // frame that is gone.
  StopWorkerThread();
  DestroyPages();
  win::WindowMayBeGone(win::DestroyWindowTree(state.frame));
  state.frame = state.client = state.exitButton = win::kNoWindow;
  return state.resultCode.load();
}

std::int32_t InstallFrontEndMain(std::span<const std::string> arguments) {
  win::WindowSystem system;
  // Returning here without EndFrontEnd leaves no worker behind, since the early exits come before
  // StartWorkerThread. `system` is declared first so that it outlives the windows on both ways
  // out.
  if (const std::optional<std::int32_t> ended = StartFrontEnd(arguments))
    return *ended;
  std::ignore = win::RunMessageLoop();  // the result code is kept in the front end state
  return EndFrontEnd();
}

}  // namespace installer::front_end
