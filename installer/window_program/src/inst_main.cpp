/*
 * Takes the installer's window program from its arguments to its exit code. InstMain runs StartUp,
 * then the message loop if StartUp asks for it, and CleanUp in either case. StartUp claims the
 * shared installer block, loads the resources, makes the windows, parses the command line and runs
 * a response file if one is named. The steps share the state behind Program() and the installer
 * block, and many of them read what an earlier one stored there, so their order matters. The
 * block's result code becomes the exit code through ProgramExitCode.
 */
#include "window_program/inst_main.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "foundation/product_prefix.h"
#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/byte_io.h"
#include "platform/ini_profile.h"
#include "platform/nls.h"
#include "platform/process.h"
#include "platform/win/dialog.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "shared/installer_paths.h"
#include "shared/message_ids.h"
#include "shared/result_classes.h"
#include "shared/termlink.h"
#include "window/field_frame.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window/kit_context.h"
#include "window_program/command_line.h"
#include "window_program/main_window.h"
#include "window_program/program_state.h"
#include "window_program/progress_dialogs.h"
#include "window_program/unattended.h"
#include "window_program/window_position.h"

namespace installer::window_program {

namespace {

namespace win = platform::win;
using platform::BestEffort;
using OL = shared::CommandLineOptionsLayout;

using window::ID_MAIN_FRAME;
constexpr int kFrameWidth = 440;
constexpr int kFrameHeight = 250;
constexpr std::size_t kVariableBlockSize = 1000000;

// Messages and styles of the start-up.
constexpr std::uint16_t STYLE_RETRY_CANCEL_ERROR = 66;

using window::STR_DEFERRED_NOTICE;  // 854 to 857
using window::STR_DOT;
using window::STR_HELP_TITLE;
using window::STR_LOADING_FILES;
using window::STR_MESSAGE_CAPTION;

constexpr std::string_view kInstallVersion = "010100";
// Recognised only as the last argument and in exactly this spelling. StartUp removes it before the
// command line is parsed.
constexpr char kFrontEndArgument[] = "DLDSFIXSWLIST";

// A string that cannot be loaded gives an empty text, so callers need no error path. The limit
// counts bytes: with a limit of 2, a longer text keeps its first two.
std::string ResourceString(std::uint16_t id, std::size_t limit = 256) {
  std::string text;
  if (Program().resources.loadString(id, text) != platform::res::ResourceError::None)
    text.clear();
  if (text.size() > limit)
    text.resize(limit);
  return text;
}

std::uint16_t Show(win::WindowHandle owner, int message, std::uint16_t style,
                   std::string_view insert1 = "", std::string_view insert2 = "",
                   std::string_view insert3 = "") {
  return window::ShowInstMessage(owner, message, insert1, insert2, insert3, "", style);
}

std::string OwnDirectory(std::string_view argument0) {
  std::string path;
  if (platform::Failed(platform::ProgramPath(path)))
    path = shared::MakeFullPath(argument0);
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Another instance holds the installer block: its frame comes to the front and this one ends.
std::uint16_t RaiseOtherInstance() {
  // The search uses the id that CreateMainWindow gives its own frame. The other instance may hold
  // the block before it has made that frame, so finding none is no error.
  const win::WindowHandle other = win::FindTopLevelWindow(ID_MAIN_FRAME);
  if (other != win::kNoWindow)
    win::WindowMayBeGone(win::BringToFront(other));
  return kStartUpFailed;
}

// Needs the prefix and the program's own directory in the state, since the library's name and
// place are built from them.
bool LoadResources() {
  ProgramState& p = Program();
  const std::string name = p.prefix + "IPII.DLL";
  return !platform::Failed(p.resources.load(FindProgramLibrary(name)));
}

// Creates a shared block, asking whether to retry while it cannot be made.
bool AllocateBlock(platform::SharedMemory& memory, std::string_view name, std::size_t size) {
  while (platform::Failed(memory.create(name, size))) {
    // Any answer other than Retry gives up, and StartUp then ends. The message box belongs to the
    // desktop, so it does not depend on a main window.
    if (Show(win::kDesktopWindow, shared::kMessageNoMemory, STYLE_RETRY_CANCEL_ERROR) !=
        window::MBID_RETRY)
      return false;
  }
  return true;
}

bool OpenVariableBlock() {
  ProgramState& p = Program();
  const std::string name = foundation::VariableStoreName();
  // An existing store is opened first, so that variables already set in it are kept. Only when
  // there is none to open is a new one made.
  if (!platform::Failed(p.variableMemory.open(name)))
    return true;
  // A fresh block is all zeros: the empty variable store.
  return AllocateBlock(p.variableMemory, name, kVariableBlockSize);
}

// Runs after CreateMainWindow, because the frame's handle is stored in the block, and before the
// command line is parsed, so that a result code set by the parser is not wiped out again.
void WriteInitialValues() {
  ProgramState& p = Program();
  const shared::InstBlock& b = p.block;
  b.record().setU32(8, shared::kComponentBlockTag);
  b.record().setI32(12, 0);
  b.record().setI32(5870, 1);
  b.record().setI32(5874, 1);
  b.setEngineReady(0);
  b.setLastCatalogIndex(-1);
  b.setSelectedIndex(-1);
  b.setLastInstalledIndex(-1);
  b.setView(VIEW_CURRENT_CATALOG);
  b.setOrder(ORDER_CATALOG);
  for (std::size_t flag :
       {shared::CatalogEntryLayout::kInstallable, shared::CatalogEntryLayout::kInstalled,
        shared::CatalogEntryLayout::kRestorable, shared::CatalogEntryLayout::kUpdated}) {
    b.catalogEntry(0).record().setI32(flag, 0);
  }
  b.setMainFrame(p.frame);
  b.setResultCode(0);
  b.setStartedFlag(0);
  p.catalogDateText.clear();
}

// Works on its own copy of the text and converts it in place, so the length stays the same.
std::string UpperCased(std::string text) {
  platform::nls::UpperCase(std::span<char>(text.data(), text.size()));
  return text;
}

// The paths are stored whether or not the libraries exist, since FindProgramLibrary answers a path
// in either case. It needs the prefix and the own directory to be set.
void SetLibraryPaths() {
  ProgramState& p = Program();
  p.block.setExitLibraryPath(UpperCased(FindProgramLibrary(shared::ExitLibraryName(p.prefix))));
  p.block.setHookLibraryPath(UpperCased(FindProgramLibrary(p.prefix + "IHOOK.DLL")));
}

void ReleaseExitLibrary() {
  shared::ReleaseExitLibrary(Program().exitLibrary);
}

void ShowStartupWait() {
  ProgramState& p = Program();
  win::DialogTemplate dialog;
  if (p.resources.loadDialog(DLG_PLEASE_WAIT, dialog) != platform::res::ResourceError::None)
    return;
  // The dialog is given a pointer to these and stays open after this function returns, so they
  // cannot be ordinary locals.
  static PleaseWaitParams params;
  params = PleaseWaitParams{};
  params.owner = win::kDesktopWindow;
  params.text = ResourceString(STR_LOADING_FILES, 61);
  params.chunk = ResourceString(STR_DOT, 2);
  p.startupWait = win::CreateDialogWindow(win::kDesktopWindow, dialog, StartupWaitDlgProc,
                                          reinterpret_cast<win::Param>(&params));
  if (p.startupWait == win::kNoWindow)
    return;
  const auto flags = platform::LoadLittleEndian<std::uint16_t>(p.options, OL::kFlags);
  if ((flags & OL::kFlagNonInteractive) != 0) {
    // The template shows the dialog as it is made; a run without a user keeps it out of sight.
    win::WindowMayBeGone(win::SetVisible(p.startupWait, false));
    return;
  }
  if ((flags & OL::kFlagWindowPosition) != 0) {
    // The position moves the dialog but keeps its size, so the right and bottom edges are worked
    // out from the rectangle it has now.
    const RequestedPosition at = RequestedWindowPosition(p.options);
    const win::Rect r = win::WindowRect(p.startupWait);
    win::WindowMayBeGone(
        win::PlaceWindow(p.startupWait, {at.x, at.y, at.x + r.width(), at.y + r.height()}));
  } else {
    const win::Rect r = win::WindowRect(p.startupWait);
    // Centres the dialog: on a screen 1024 wide, a dialog of 300 starts at (1024 - 300) / 2 = 362.
    const int x = (win::QueryScreenMetric(win::ScreenMetric::ScreenWidth) - r.width()) / 2;
    const int y = (win::QueryScreenMetric(win::ScreenMetric::ScreenHeight) - r.height()) / 2;
    win::WindowMayBeGone(win::PlaceWindow(p.startupWait, {x, y, x + r.width(), y + r.height()}));
  }
  win::WindowMayBeGone(win::BringToFront(p.startupWait));
}

// Leaves the decision to the unattended driver: a non-zero answer means that the main window is to
// be seen. StartUp asks twice, before the response file runs and again after it.
bool WindowIsShown() {
  const ProgramState& p = Program();
  return DriveUnattended(p.frame, UnattendedStep::DecideInteractive, p.options, 0) != 0;
}

// Runs the response file the command line names. True when the program is to end after the
// clean-up instead of running its message loop.
bool RunResponse() {
  ProgramState& p = Program();
  const std::string file(foundation::FixedRecord(p.options).text(OL::kResponseFile));
  if (file.empty())
    return false;
  // A user exit reaches the program's window system through its main frame.
  std::ignore = foundation::SetVariable("VKOIHAB", std::to_string(p.frame));
  ResponseFileStop stop;
  const std::uint16_t result = RunResponseFile(file, p.options, stop);
  std::ignore = foundation::SetVariable("VKOIHAB", "");  // a variable not set is read as before
  // Brings the block's copy of the options into line with what the response run left in p.options.
  std::memcpy(p.block.commandLineOptions().data(), p.options.data(), p.options.size());
  // Done before the result is looked at, so the library is let go after a good run as well as a
  // failed one.
  ReleaseExitLibrary();
  if (result == 0)
    return false;
  switch (result) {
    case shared::kMessageExitStopped:
    case shared::kMessageExitFailedHard:
      Show(p.frame, result, window::STYLE_HELP_ERROR_OK);
      return true;
    case shared::kMessageNotFound:
      Show(p.frame, result, window::STYLE_ERROR_CANCEL, "", stop.programName);
      return true;
    // The user sees the low 16 bits of the result code in hexadecimal: 0x00010008 is shown as
    // 0x0008. If these bits are zero, the program goes on to its message loop after the message.
    case shared::kMessageExitFailed: {
      char code[16];
      std::snprintf(code, sizeof code, "0x%04X",
                    static_cast<unsigned>(p.block.resultCode()) & 0xFFFFu);
      Show(p.frame, result, window::STYLE_HELP_ERROR_CANCEL, code, stop.programName);
      return (p.block.resultCode() & 0xFFFF) != 0;
    }
    default:
      Show(p.frame, result, window::STYLE_HELP_ERROR_CANCEL, p.block.exitLibraryPath(),
           stop.fileName, std::to_string(stop.line));
      // StartUp takes its exit code from the block, so these failures have to be noted there. The
      // cases above leave the code as it stands.
      p.block.setResultCode(kStartUpFailed);
      return true;
  }
}

// Must run before ReadDefaults, which opens the profile under the path stored here.
void SetIniLocation() {
  ProgramState& p = Program();
  std::string directory;
  std::ignore = shared::GetInstallDirectory(directory);  // always answers a directory
  p.block.setIniDirectory(directory);
  p.block.setIniPath(directory + "\\VKOIS.INI");
  // A variable not set is read as before.
  std::ignore = foundation::SetVariable("VKOINIFILENAME", p.block.iniPath());
}

// The text of a string value as the profile store keeps it, up to its terminator.
std::string IniText(const std::optional<std::string>& value, std::string_view fallback,
                    std::size_t width) {
  // The width counts the terminator, so a width of 3 keeps two characters and "ABC" becomes "AB".
  // The fallback stands in only for a missing value; one that is present but empty stays empty.
  std::string text = value ? value->substr(0, value->find('\0')) : std::string(fallback);
  if (text.size() >= width)
    text.resize(width - 1);
  return text;
}

void ReadDefaults() {
  ProgramState& p = Program();
  const foundation::FixedRecord r = p.block.record();
  // The defaults go in first, so that the early return below, or a host type that is missing or
  // too short, leaves usable values in the block.
  r.setText(language::PackageContextLayout::kHostSession, "A");
  r.setI16(5878, 2);
  platform::IniProfile ini;
  if (platform::Failed(ini.open(p.block.iniPath())))
    return;  // the defaults stand
  if (!ini.read(shared::kDefaultsApp, shared::defaults_key::kInstallVersion))
    std::ignore = ini.write(shared::kDefaultsApp, shared::defaults_key::kInstallVersion,
                            kInstallVersion);  // noted again next start
  r.setText(language::PackageContextLayout::kHostSession,
            IniText(ini.read(shared::kDefaultsApp, shared::defaults_key::kHostSession), "A", 3));
  if (const auto type = ini.read(shared::kDefaultsApp, shared::defaults_key::kHostType);
      type && type->size() >= 2) {
    // The value is binary, not digits: its first two bytes are read with the low byte first, so 02
    // 00 gives 2.
    r.setI16(5878, platform::LoadLittleEndian<std::int16_t>(std::string_view(*type), 0));
  }
  r.setText(language::PackageContextLayout::kCatalogPath,
            IniText(ini.read(shared::kDefaultsApp, shared::defaults_key::kCatalogPath), "", 257));
  std::ignore = ini.close();  // read only, apart from a version the next start writes again
}

// Makes one event and publishes its handle in the given slot of the block, asking whether to retry
// after a failure. It returns false only when the user gives up, and the slot is then zero.
bool CreateEvent(platform::EventSemaphore& event, std::string_view name, std::size_t slot) {
  ProgramState& p = Program();
  for (;;) {
    p.block.record().setU32(slot, 0);
    if (!platform::Failed(event.create(name)) && !platform::Failed(event.reset())) {
      p.block.record().setU32(slot, event.handle());
      return true;
    }
    // The event may have been created and only its reset have failed, so it is closed before the
    // next try or the return.
    BestEffort(event.close());
    if (Show(p.client, shared::kMessageNoEvent, window::STYLE_HELP_ERROR_RETRY_CANCEL) !=
        window::MBID_RETRY)
      return false;
  }
}

// Gives the window kit what it needs from the program state, so the frame, the block and the
// resources must exist by now. CreateMainWindow has already set the frame and StartUp the
// resources, for messages shown before this point.
void ConnectKit() {
  ProgramState& p = Program();
  window::KitContext& kit = window::WindowKit();
  kit.options = p.options;
  kit.block = p.block;
  kit.resources = &p.resources;
  kit.mainFrame = p.frame;
  // The function captures nothing and fetches the state when it is called, so it holds no
  // reference to this call's locals.
  kit.unattendedEndStep = [](win::WindowHandle owner, int message) {
    std::ignore = DriveUnattended(owner, UnattendedStep::MessageAnswered, Program().options,
                                  message);  // the driver ends the run by itself
  };
}

void SetUpProcessors() {
  ProgramState& p = Program();
  p.processors.block = p.block;
  std::string directory = p.ownDirectory;
  if (directory.size() > 3 && directory.back() == '\\')
    directory.pop_back();
  p.processors.programDirectory = directory;
  p.processors.showMessage = [](std::int32_t message, std::string_view insert1,
                                std::string_view insert2, std::uint16_t style) {
    Show(Program().frame, message, style, insert1, insert2);
  };
}

}  // namespace

// A code of the FD00 group is cut to its low byte, any other to its low 16 bits. Outside the
// group, 0x00010005 therefore ends the program with 5.
std::uint16_t ProgramExitCode(std::uint32_t overallResult) {
  if (shared::IsCodeGroupFD00(overallResult))
    return static_cast<std::uint16_t>(overallResult & 0xFF);
  return static_cast<std::uint16_t>(overallResult);
}

// Looks in the program's own directory first and then in the one named by VKOITMPDIR. If neither
// has the file, the path in the own directory is returned all the same, so a result does not prove
// that the file exists; the caller learns that when it loads it.
std::string FindProgramLibrary(std::string_view name) {
  const std::string own = Program().ownDirectory + std::string(name);
  if (foundation::FileExists(own) != 0)
    return own;
  std::string temporary;
  std::ignore = foundation::GetVariable("VKOITMPDIR", temporary);  // unset: no second place
  if (!temporary.empty()) {
    if (temporary.back() != '\\')
      temporary.push_back('\\');
    const std::string other = temporary + std::string(name);
    if (foundation::FileExists(other) != 0)
      return other;
  }
  return own;
}

// Registers the window classes, makes the frame and its client, starts help and makes the menu
// parking window. It returns 1 on success and 0 on failure. The resources must be loaded before
// the call. Windows made before a failure are left in the program state, where CleanUp finds and
// destroys them.
int CreateMainWindow() {
  ProgramState& p = Program();
  window::RegisterFieldFrameClass(0);
  if (platform::Failed(win::RegisterWindowClass(kMainWindowClass, InstWndProc,
                                                win::class_style::kRedrawOnSize |
                                                    win::class_style::kSyncPaint |
                                                    win::class_style::kSaveBits,
                                                1)) ||
      !window::RegisterDescriptionClass(0)) {
    return 0;
  }
  // Set before the frame is created, because the window procedure can already receive messages
  // during the creation.
  p.busy = true;
  p.waitPointer = true;

  win::FrameSpec spec;
  spec.flags = win::frame::kTitleBar | win::frame::kSystemMenu | win::frame::kMenu |
               win::frame::kSizeBorder | win::frame::kMinimizeButton | win::frame::kMaximizeButton |
               win::frame::kIcon | win::frame::kAccelerators;
  spec.id = ID_MAIN_FRAME;
  spec.clientClass = kMainWindowClass;
  // The menu, the accelerators and the icon are each optional: one that cannot be loaded is left
  // out of the frame.
  win::MenuTemplate menu;
  if (p.resources.loadMenu(ID_MAIN_FRAME, menu) == platform::res::ResourceError::None)
    spec.menu = std::move(menu);
  win::AcceleratorTable keys;
  if (p.resources.loadAccelerators(ID_MAIN_FRAME, keys) == platform::res::ResourceError::None)
    spec.accelerators = std::move(keys);
  platform::res::Image icon;
  if (p.resources.loadIcon(ID_MAIN_FRAME, icon) == platform::res::ResourceError::None)
    spec.iconImage.assign(icon.png.begin(), icon.png.end());
  spec.rect = win::Rect{0, 0, kFrameWidth, kFrameHeight};
  const win::FrameWindows windows = win::CreateFrameWindow(spec);
  if (windows.frame == win::kNoWindow)
    return 0;
  p.frame = windows.frame;
  p.client = windows.client;
  window::WindowKit().mainFrame = p.frame;

  const std::string helpFile = p.prefix + "IHPLB.HLP";
  const std::string ownHelp = p.ownDirectory + helpFile;
  // If the help file is not beside the program, its bare name is passed on and finding it is left
  // to the help manager. A start without help shows a message but goes on.
  const std::string library = foundation::FileExists(ownHelp) != 0 ? ownHelp : helpFile;
  if (window::CreateHelpInstance(library, ResourceString(STR_HELP_TITLE)) == 0)
    Show(win::kDesktopWindow, shared::kMessageNoHelp, window::STYLE_ERROR_CANCEL);

  if (platform::Failed(win::RegisterWindowClass(kMenuParkingClass, MenuParkingWindowProc, 0, 0)))
    return 0;
  win::WindowSpec parking;
  // The parking window hangs below the object window, so it never appears on the screen.
  parking.parent = win::kObjectWindowParent;
  parking.className = kMenuParkingClass;
  parking.style = 0;
  p.menuParking = win::CreateWindowOfClass(parking);
  if (p.menuParking == win::kNoWindow)
    return 0;
  // Sent only when the frame, the client and the parking window all exist and are in the program
  // state.
  win::SendToWindow(p.client, INSTM_MENU_STATE, 0, 0);
  return 1;
}

// Prepares everything for the message loop. An outcome with runLoop false carries the exit code
// itself. A failed step does not undo the earlier ones: InstMain calls CleanUp after every
// outcome, and CleanUp copes with a start that got only part of the way.
StartUpOutcome StartUp(std::span<const std::string> arguments) {
  ProgramState& p = Program();
  p.processors.children.Clear();
  p.prefix = foundation::GetProductPrefix();

  // One instance per machine and user: whoever creates the installer block first runs.
  if (platform::Failed(p.instBlockMemory.create(shared::InstBlockName(p.prefix),
                                                shared::InstBlockLayout::kSize))) {
    // Creation can also fail for other reasons than a second instance. Only if a block of this
    // name exists is another frame looked for; otherwise the alarm sounds and the start fails.
    if (platform::SharedMemory::Exists(shared::InstBlockName(p.prefix)))
      return {false, RaiseOtherInstance()};
    win::SoundAlarm(win::AlarmKind::Error);
    return {false, kStartUpFailed};
  }
  // The block is a view of the shared memory and not a copy, so it must not be used after that
  // memory is released.
  p.block = shared::InstBlock({p.instBlockMemory.data(), p.instBlockMemory.size()});

  win::SetPointerShape(win::PointerShape::Wait);
  std::ignore = foundation::InitDbcs();  // a code page without lead bytes is the usual case
  p.ownDirectory = OwnDirectory(arguments.empty() ? std::string_view() : arguments.front());
  if (!LoadResources()) {
    Show(win::kDesktopWindow, shared::kMessageLibraryNotFound, window::STYLE_ERROR_CANCEL,
         p.prefix + "IPII.DLL");
    return {false, kStartUpFailed};
  }
  // The kit gets the resources ahead of ConnectKit, because CreateMainWindow can already show a
  // message through it.
  window::WindowKit().resources = &p.resources;
  if (CreateMainWindow() == 0) {
    Show(win::kDesktopWindow, shared::kMessageNoWindow, window::STYLE_ERROR_CANCEL);
    return {false, kStartUpFailed};
  }
  if (!OpenVariableBlock())
    return {false, kStartUpFailed};
  win::WindowMayBeGone(win::SetTextOf(p.frame, ResourceString(STR_MESSAGE_CAPTION)));

  if (!AllocateBlock(p.componentBlockMemory, shared::ComponentBlockName(p.prefix),
                     shared::ComponentBlockLayout::kSize)) {
    return {false, kStartUpFailed};
  }
  p.components =
      shared::ComponentBlock({p.componentBlockMemory.data(), p.componentBlockMemory.size()});
  WriteInitialValues();
  SetLibraryPaths();
  SetUpProcessors();
  ConnectKit();

  // Drops the program's own name. An empty argument list has no name to drop, and the check keeps
  // the iterator from passing its end.
  std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  if (!rest.empty() && rest.back() == kFrontEndArgument) {
    rest.pop_back();
    p.startedByFrontEnd = true;
  }
  // The parser reports the reason through the block's result code, which WriteInitialValues set to
  // 0 before.
  if (ParseCommandLine(p.frame, rest, p.options) != 0) {
    ReleaseExitLibrary();
    return {false, ProgramExitCode(static_cast<std::uint32_t>(p.block.resultCode()))};
  }
  std::memcpy(p.block.commandLineOptions().data(), p.options.data(), p.options.size());
  // The wait dialog stands in for the main window when that is not to be shown. In a run without a
  // user it is created too, but hidden.
  if (!WindowIsShown())
    ShowStartupWait();

  // An answer of true does not end the start-up here: the notices, the profile, the defaults and
  // the events are still set up, and the answer is acted on after them.
  const bool endAfterResponse = RunResponse();
  p.block.setStartedFlag(1);
  for (std::size_t n = 0; n < shared::InstBlockLayout::kDeferredNoticeCount; ++n)
    p.block.setDeferredNotice(n,
                              ResourceString(static_cast<std::uint16_t>(STR_DEFERRED_NOTICE + n)));
  SetIniLocation();
  ReadDefaults();
  // A drive source needs no emulator; the host catalog command loads it when it is asked for.
  if (p.block.record().i16(language::PackageContextLayout::kSourceType) !=
      static_cast<std::int16_t>(foundation::SourceType::Drive))
    p.hostInterfaceLoaded = shared::LoadTermlink() == 0;
  if (!CreateEvent(p.startEvent, shared::StartEventName(p.prefix),
                   shared::InstBlockLayout::kStartEvent) ||
      !CreateEvent(p.answerEvent, shared::AnswerEventName(p.prefix),
                   shared::InstBlockLayout::kAnswerEvent)) {
    ReleaseExitLibrary();
    return {false, kStartUpFailed};
  }
  if (endAfterResponse)
    return {false, ProgramExitCode(static_cast<std::uint32_t>(p.block.resultCode()))};

  const RequestedPosition requested = RequestedWindowPosition(p.options);
  LoadWindowPosition(p.frame, requested.x, requested.y);
  // Asked again instead of reusing the first answer, since the response file has run in the
  // meantime and may have changed the options.
  const bool shown = WindowIsShown();
  // A variable not set is read as before.
  std::ignore = foundation::SetVariable("VKOISTOPPED", "FALSE");
  win::SetPointerShape(win::PointerShape::Arrow);
  if (shown)
    win::WindowMayBeGone(win::BringToFront(p.frame));
  win::SendToWindow(p.client, INSTM_START, 0, 0);
  return {true, 0};
}

// Releases what StartUp made, in an order that matters: the exit code is read and the listed
// children are killed while the installer block is still mapped, and the state is reset last. It
// must also work after a start that failed early, so windows that were never made are skipped.
std::uint16_t CleanUp() {
  ProgramState& p = Program();
  ReleaseExitLibrary();
  window::DestroyHelp();
  BestEffort(p.startEvent.close());
  BestEffort(p.answerEvent.close());
  if (p.frame != win::kNoWindow)
    BestEffort(win::DestroyWindowTree(p.frame));
  if (p.menuParking != win::kNoWindow)
    BestEffort(win::DestroyWindowTree(p.menuParking));
  // If the start ended before the block was created, there is no result code to read and 0 stands
  // in. InstMain does not use it then, because it returns the exit code of StartUp.
  const std::uint16_t exitCode =
      p.block.valid() ? ProgramExitCode(static_cast<std::uint32_t>(p.block.resultCode())) : 0;
  shared::KillListedChildren(p.processors);
  // The kit refers to the block and to the program's resources, so it is emptied before these go
  // away.
  window::WindowKit() = window::KitContext{};
  BestEffort(p.componentBlockMemory.release());
  BestEffort(p.instBlockMemory.release());
  // Resetting the whole state lets go of what the steps above did not name and leaves no handle of
  // this run behind.
  p = ProgramState{};
  return exitCode;
}

std::uint16_t InstMain(std::span<const std::string> arguments) {
  // Declared first so that it is destroyed last: the windows made by StartUp and taken down by
  // CleanUp need it throughout.
  win::WindowSystem system;
  const StartUpOutcome outcome = StartUp(arguments);
  if (outcome.runLoop)
    std::ignore = win::RunMessageLoop();  // the result lives in the installer block
  const std::uint16_t cleanUp = CleanUp();
  // After a message loop the result code may have changed, so the value CleanUp read at the end
  // counts. Without a loop the code StartUp chose stands, as some failures never reach the block.
  return outcome.runLoop ? cleanUp : outcome.exitCode;
}

}  // namespace installer::window_program
