/*
 * Shows help panels on request and keeps track of which help instance serves which window. An
 * instance reads its help file once, at creation, and remembers the outcome; later requests map a
 * window and control to a panel through the help table, then look the panel up in the parsed file.
 * The help window is made at the first request that has something to show and is reused after
 * that. Failures go back as a return value and also, as a notice, to the sink if one is set.
 */
#include "platform/help/help_manager.h"

#include <QApplication>
#include <map>

#include "platform/file.h"
#include "platform/help/help_window.h"
#include "platform/process.h"

namespace platform::help {
namespace {

// One map shared by all instances, built at first use. It does not own the instances: a destroyed
// one takes its own entries out.
std::map<WindowHandle, HelpInstance*>& Associations() {
  static std::map<WindowHandle, HelpInstance*> associations;
  return associations;
}

bool HasDirectory(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

// Reads the help file: a name alone is looked for in the program's own directory.
HelpError ReadHelpFile(const std::string& name, HelpFile& out) {
  std::string path = name;
  if (!HasDirectory(name)) {
    std::string directory;
    if (Failed(ProgramDirectory(directory)))
      return HelpError::FileNotFound;
    path = directory + (directory.ends_with('\\') ? "" : "\\") + name;
  }
  std::string text;
  if (Failed(ReadWholeFile(path, text)))
    return HelpError::FileNotFound;
  HelpFileError error;
  return ParseHelpFile(text, out, error) ? HelpError::None : HelpError::FileDamaged;
}

// The first entry for a window id wins; null means the table does not know the window.
const res::HelpTableEntry* EntryOf(const res::HelpTable& table, std::uint16_t windowId) {
  for (const res::HelpTableEntry& entry : table.entries) {
    if (entry.window == windowId)
      return &entry;
  }
  return nullptr;
}

// The help window's own panel on how to use it.
HelpPanel UsingHelpPanel() {
  return {kUsingHelpPanel,
          "Using help",
          {"This window shows help for the window or the field in which you asked for it.",
           "Press F1 or select Help in any window to see help for it. Select General help "
           "from the Help pulldown for help on the whole window, Keys help for the keys you "
           "can use, and Help index for a list of every help panel.",
           "Close the help window when you are done; your work is not affected."}};
}

}  // namespace

// An instance comes back even when the file is missing or damaged: `error` tells the caller now,
// and the stored copy answers later requests for panels of the file.
std::unique_ptr<HelpInstance> HelpInstance::Create(res::HelpTable table, std::string title,
                                                   std::string helpFile, HelpError& error) {
  std::unique_ptr<HelpInstance> instance(new HelpInstance);
  instance->table_ = std::move(table);
  instance->title_ = std::move(title);
  instance->helpFile_ = std::move(helpFile);
  instance->fileError_ = ReadHelpFile(instance->helpFile_, instance->file_);
  error = instance->fileError_;
  return instance;
}

// Removes whatever still points here, since InstanceOf would otherwise hand out a dangling
// pointer. erase returns the next position, so the loop steps on only when nothing was erased.
HelpInstance::~HelpInstance() {
  auto& associations = Associations();
  for (auto it = associations.begin(); it != associations.end();) {
    if (it->second == this)
      it = associations.erase(it);
    else
      ++it;
  }
}

void HelpInstance::setNoticeSink(HelpNoticeSink sink) {
  sink_ = std::move(sink);
}

// A window has one instance at a time: a second call for the same window replaces the first.
void HelpInstance::associate(WindowHandle window) {
  Associations()[window] = this;
}

void HelpInstance::Dissociate(WindowHandle window) {
  Associations().erase(window);
}

HelpInstance* HelpInstance::InstanceOf(WindowHandle window) {
  const auto found = Associations().find(window);
  return found == Associations().end() ? nullptr : found->second;
}

// Passes the error through unchanged, so a caller can notify the sink and return in one statement.
HelpError HelpInstance::report(WindowHandle window, HelpError error) {
  if (error != HelpError::None && sink_)
    sink_(window, HelpNotice::Error, static_cast<std::uint16_t>(error));
  return error;
}

HelpError HelpInstance::ensureWindow(WindowHandle window) {
  if (window_)
    return HelpError::None;
  // Without an application object there is no screen to show a window on.
  if (QApplication::instance() == nullptr)
    return report(window, HelpError::NoWindow);
  // The callback holds `this`, so the window must not outlive the instance's use of it. A panel
  // chosen inside the help window has no asking window, hence kNoWindow in any notice that
  // follows.
  window_ = std::make_unique<HelpWindow>(
      title_, [this](std::uint16_t panel) { showPanel(kNoWindow, panel); });
  return HelpError::None;
}

HelpError HelpInstance::showPanel(WindowHandle window, std::uint16_t panel) {
  // Tested before the file's error because this panel is built in and can be shown even when the
  // file could not be read.
  if (panel == kUsingHelpPanel)
    return showUsingHelp(window);
  if (fileError_ != HelpError::None)
    return report(window, fileError_);
  const HelpPanel* found = file_.find(panel);
  if (found == nullptr)
    return report(window, HelpError::PanelNotFound);
  // The window is made only once the panel is known to exist, so a failed lookup does not open an
  // empty one. ensureWindow has already reported its own error.
  if (HelpError e = ensureWindow(window); e != HelpError::None)
    return e;
  window_->showPanel(*found);
  return HelpError::None;
}

HelpError HelpInstance::requestHelp(WindowHandle window, std::uint16_t windowId,
                                    std::uint16_t controlId) {
  if (const res::HelpTableEntry* entry = EntryOf(table_, windowId)) {
    for (const res::HelpControlPanel& pair : entry->controls) {
      // Zero means none on both sides: a control id of 0 matches no pair, and a pair with panel 0
      // leaves the request to the window's general help.
      if (controlId != 0 && pair.control == controlId && pair.panel != 0)
        return showPanel(window, pair.panel);
    }
  }
  return showGeneralHelp(window, windowId);
}

HelpError HelpInstance::showGeneralHelp(WindowHandle window, std::uint16_t windowId) {
  const res::HelpTableEntry* entry = EntryOf(table_, windowId);
  if (entry == nullptr || entry->extendedPanel == 0) {
    // Having no general help is not an error: the sink gets a notice and the caller gets None.
    if (sink_)
      sink_(window, HelpNotice::NoExtendedHelp, 0);
    return HelpError::None;
  }
  return showPanel(window, entry->extendedPanel);
}

HelpError HelpInstance::showKeysHelp(WindowHandle window) {
  // The sink's answer names the keys panel. No sink, an answer of 0 or one above 0xFFFF all end as
  // PanelNotFound; the range test must come before the cast, which would turn 65537 into panel 1.
  const std::uint32_t panel = sink_ ? sink_(window, HelpNotice::QueryKeysHelp, 0) : 0;
  if (panel == 0 || panel > 0xFFFF)
    return report(window, HelpError::PanelNotFound);
  return showPanel(window, static_cast<std::uint16_t>(panel));
}

HelpError HelpInstance::showIndex(WindowHandle window) {
  if (fileError_ != HelpError::None)
    return report(window, fileError_);
  if (HelpError e = ensureWindow(window); e != HelpError::None)
    return e;
  window_->showIndex(file_);
  return HelpError::None;
}

HelpError HelpInstance::showUsingHelp(WindowHandle window) {
  if (HelpError e = ensureWindow(window); e != HelpError::None)
    return e;
  window_->showPanel(UsingHelpPanel());
  return HelpError::None;
}

}  // namespace platform::help
