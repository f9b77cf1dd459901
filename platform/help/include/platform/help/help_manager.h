// The help manager: help instances that know a help table (window id -> panels, from a resource
// library or built in code) and a help file (help_file.h), and show panels in a help window.
//
// A program creates one instance and associates it with its windows. When help is asked for in a
// window, the instance looks the window up in its table: the panel of the control that had the
// focus, else the window's extended-help panel. What the instance cannot do it reports to the
// window that asked, through the program's notice sink: an error (with one of the HelpError
// codes), a window without extended help, or the question which panel holds the keys help.
// Windows are named by their handles and ids only: the sink is where the program's window layer
// comes in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/help/help_file.h"
#include "platform/res/resource_types.h"
#include "platform/window_handle.h"

namespace platform::help {

// Error codes of the help manager, as its error notices carry them.
enum class HelpError : std::uint16_t {
  None = 0,
  FileNotFound = 0x0101,   // the help file does not exist or cannot be read
  FileDamaged = 0x0102,    // the help file breaks the format
  PanelNotFound = 0x0103,  // the help file holds no such panel
  NoWindow = 0x0104,       // the help window cannot be shown
};

enum class HelpNotice : std::uint16_t {
  Error = 1,           // code: a HelpError; the answer is ignored
  NoExtendedHelp = 2,  // the window has no extended-help panel; the answer is ignored
  QueryKeysHelp = 3,   // the answer is the panel of the keys help (0: none)
};

// Delivers a notice to the window that asked for help; answers the window's reply.
using HelpNoticeSink =
    std::function<std::uint32_t(WindowHandle window, HelpNotice notice, std::uint16_t code)>;

// Panels that every help window offers besides those of the file.
inline constexpr std::uint16_t kUsingHelpPanel = 0xFFFF;

class HelpWindow;

class HelpInstance {
 public:
  // Creates an instance that reads `helpFile` (a Tarvo path, or a name alone looked for in the
  // running program's own directory). The instance exists whatever `error` says: a missing or
  // damaged file is reported here and again at every request for a panel, as the error notice.
  static std::unique_ptr<HelpInstance> Create(res::HelpTable table, std::string title,
                                              std::string helpFile, HelpError& error);
  ~HelpInstance();
  HelpInstance(const HelpInstance&) = delete;
  HelpInstance& operator=(const HelpInstance&) = delete;

  void setNoticeSink(HelpNoticeSink sink);

  // Which windows this instance serves. A window has at most one instance; associating another
  // replaces it. Destroying the instance removes its associations.
  void associate(WindowHandle window);
  static void Dissociate(WindowHandle window);
  static HelpInstance* InstanceOf(WindowHandle window);

  // Help asked for in `window` (whose id is `windowId`) while control `controlId` had the focus
  // (0 for none): the control's panel, else the window's extended help.
  HelpError requestHelp(WindowHandle window, std::uint16_t windowId, std::uint16_t controlId);
  // The window's extended help (the general-help item).
  HelpError showGeneralHelp(WindowHandle window, std::uint16_t windowId);
  // The keys help: the window names its panel when asked.
  HelpError showKeysHelp(WindowHandle window);
  // The list of every panel of the file; choosing one shows it.
  HelpError showIndex(WindowHandle window);
  // How the help window is used.
  HelpError showUsingHelp(WindowHandle window);
  // One panel by id; errors are reported to `window` as notices.
  HelpError showPanel(WindowHandle window, std::uint16_t panel);

  const std::string& title() const { return title_; }
  const std::string& helpFile() const { return helpFile_; }
  HelpError fileError() const { return fileError_; }
  // The help window, once a panel was shown (tests and the render tool look at it).
  HelpWindow* window() const { return window_.get(); }

 private:
  HelpInstance() = default;
  HelpError report(WindowHandle window, HelpError error);
  HelpError ensureWindow(WindowHandle window);

  res::HelpTable table_;
  std::string title_;
  std::string helpFile_;
  HelpFile file_;
  HelpError fileError_ = HelpError::None;
  HelpNoticeSink sink_;
  std::unique_ptr<HelpWindow> window_;
};

}  // namespace platform::help
