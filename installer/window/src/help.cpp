/*
 * Holds the program's single help instance and passes its notices on to windows. Callers get the
 * constant handle 1, or 0 for none, instead of a pointer, and association does nothing until
 * CreateHelpInstance has stored an instance. Notices reach the asking window as HM_ messages,
 * which HandleHelpMessage turns into a panel id or a message text.
 */
#include "window/help.h"

#include <cstdio>
#include <memory>

#include "platform/help/help_manager.h"
#include "platform/res/resource_library.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "window/kit_context.h"

namespace installer::window {

namespace {

namespace win = platform::win;
using platform::help::HelpError;
using platform::help::HelpNotice;

constexpr std::uint32_t kHelpHandle = 1;  // the one instance the program has
constexpr char kNoExtendedHelpText[] = "232";

struct HelpState {
  std::unique_ptr<platform::help::HelpInstance> instance;   // kept for the program
  std::unique_ptr<platform::help::HelpInstance> forgotten;  // made, but not the program's
};

HelpState& State() {
  static HelpState state;
  return state;
}

win::MessageId NoticeMessage(HelpNotice notice) {
  switch (notice) {
    case HelpNotice::Error:
      return HM_ERROR;
    case HelpNotice::NoExtendedHelp:
      return HM_EXT_HELP_UNDEFINED;
    case HelpNotice::QueryKeysHelp:
      return HM_QUERY_KEYS_HELP;
  }
  return HM_ERROR;
}

// The help manager's notices go to the window that asked, as messages of its own.
std::uint32_t DeliverNotice(win::WindowHandle window, HelpNotice notice, std::uint16_t code) {
  // Sent and not posted, so the window's answer goes back to the help manager. The code travels in
  // p1, where HandleHelpMessage reads it.
  return static_cast<std::uint32_t>(win::SendToWindow(window, NoticeMessage(notice), code, 0));
}

// The program's help table, as its resource library holds it.
platform::res::HelpTable ProgramHelpTable() {
  platform::res::HelpTable table;
  const platform::res::ResourceLibrary* resources = WindowKit().resources;
  // A failed load is not reported: the instance is then made with whatever `table` holds. Without
  // a library the table is empty.
  if (resources != nullptr)
    (void)resources->loadHelpTable(ID_HELP_TABLE, table);
  return table;
}

void PutText(std::span<char> out, const char* text) {
  if (out.empty())
    return;
  std::snprintf(out.data(), out.size(), "%s", text);
}

}  // namespace

std::uint32_t CreateHelpInstance(std::string_view library, std::string_view windowTitle) {
  HelpState& state = State();
  HelpError error = HelpError::None;
  auto instance = platform::help::HelpInstance::Create(ProgramHelpTable(), std::string(windowTitle),
                                                       std::string(library), error);
  if (instance == nullptr)
    return 0;
  instance->setNoticeSink(DeliverNotice);
  // An instance can come together with an error: it is still kept and 1 returned, only without an
  // association. With no error but no live main frame it is parked in `forgotten`, and the caller
  // gets 0.
  if (error == HelpError::None) {
    const win::WindowHandle mainFrame = WindowKit().mainFrame;
    if (mainFrame == win::kNoWindow || !win::IsLiveWindow(mainFrame)) {
      state.forgotten = std::move(instance);
      return 0;
    }
    instance->associate(mainFrame);
  }
  // A second successful call frees the instance held before.
  state.instance = std::move(instance);
  return kHelpHandle;
}

std::uint32_t HelpInstance() {
  return State().instance != nullptr ? kHelpHandle : 0;
}

void AssociateHelpInstance(win::WindowHandle window) {
  if (State().instance != nullptr && window != win::kNoWindow)
    State().instance->associate(window);
}

void DissociateHelpInstance(win::WindowHandle window) {
  platform::help::HelpInstance::Dissociate(window);
}

void DestroyHelp() {
  State().instance.reset();
  State().forgotten.reset();
}

bool HandleHelpMessage(win::MessageId message, win::Param p1, std::uint16_t& panel,
                       std::span<char> text) {
  // Set before the switch, so a message not handled here also leaves panel 0 and text "0".
  panel = 0;
  PutText(text, "0");
  switch (message) {
    case HM_QUERY_KEYS_HELP:
      panel = kKeysHelpPanel;
      return true;
    case HM_EXT_HELP_UNDEFINED:
      PutText(text, kNoExtendedHelpText);
      return true;
    case HM_ERROR: {
      // Sixteen bits need at most four hex digits and the ending zero: 0x2001 becomes "2001".
      char code[8];
      std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(win::LowHalf(p1)));
      PutText(text, code);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace installer::window
