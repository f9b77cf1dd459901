// The source dialog, which offers the sources of the settings, and the host dialogs, which ask for
// the host session, the product's place on the host and the target directory of the installer's
// files. All are pages of the sequence: modeless, hidden until placed, pushed when they hand over.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <tuple>

#include "foundation/dbcs.h"
#include "front_end/front_end_messages.h"
#include "front_end/front_end_resources.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "front_end/front_end_worker.h"
#include "front_end/iirc_ids.h"
#include "front_end/target_path.h"
#include "front_end/transfer_dialog.h"
#include "platform/nls.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/drive_queries.h"
#include "shared/installer_paths.h"
#include "shared/message_ids.h"
#include "shared/termlink.h"
#include "window_program/catalog_dialogs.h"
#include "window_program/dialog_buttons.h"

namespace installer::front_end {

namespace {

namespace win = platform::win;
namespace kit = window_program::dialog_kit;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

constexpr std::uint16_t kNetworkAccessDenied = 65;
constexpr double kNeededFreeBytes = 1'500'000;
constexpr std::size_t kFieldLimit = 255;
constexpr std::uint32_t kDataSetLimit = 44;

// The source dialog's buttons in the order in which the first offered one is selected.
struct SourceButton {
  std::uint32_t source;
  std::uint16_t id;
};
constexpr std::array<SourceButton, 4> kSourceButtons{{
    {kSourceKro, ID_SOURCE_KRO},
    {kSourceJq, ID_SOURCE_JQ},
    {kSourceZro, ID_SOURCE_ZRO},
    {kSourceDrive, ID_SOURCE_DRIVE},
}};

// The controls of one kind of host dialog.
struct HostDialog {
  std::uint32_t source;
  std::uint16_t dialogId;
  std::uint16_t sessionList;
  std::uint16_t locationField;
  std::uint16_t targetField;
  win::MessageId placeMessage;
};
constexpr std::array<HostDialog, 3> kHostDialogs{{
    {kSourceKro, ID_KRO_DIALOG, ID_HOST_SESSIONS, ID_HOST_LOCATION, ID_HOST_TARGET,
     FEM_PLACE_HOST_DIALOG},
    {kSourceZro, ID_ZRO_DIALOG, ID_HOST_SESSIONS, ID_HOST_LOCATION, ID_HOST_TARGET,
     FEM_PLACE_HOST_DIALOG},
    {kSourceJq, ID_JQ_DIALOG, ID_JQ_SESSIONS, ID_JQ_MINIDISK, ID_JQ_TARGET, FEM_PLACE_JQ_DIALOG},
}};

const HostDialog* HostDialogOf(WindowHandle dialog) {
  const std::uint16_t id = win::WindowIdOf(dialog);
  for (const HostDialog& host : kHostDialogs) {
    if (host.dialogId == id)
      return &host;
  }
  return nullptr;
}

std::string OwnString(std::uint16_t id) {
  std::string text;
  if (BuiltInResources().loadString(id, text) != platform::res::ResourceError::None)
    text.clear();
  return text;
}

WindowHandle CreatePage(std::uint16_t id, WindowHandle owner, win::WindowProc procedure) {
  win::DialogTemplate dialog;
  if (BuiltInResources().loadDialog(id, dialog) != platform::res::ResourceError::None)
    return win::kNoWindow;
  return win::CreateDialogWindow(owner, dialog, procedure);
}

// The dialog's top-left corner lies `offset` right of and below the top-left corner of the main
// window's client area.
void PlaceBelowClientCorner(WindowHandle dialog, const std::array<int, 2>& offset) {
  const FrontEndState& state = FrontEnd();
  const win::Rect frame = win::WindowRect(state.frame);
  const win::Rect client = win::WindowRect(state.client);
  const win::Rect r = win::WindowRect(dialog);
  const int left = frame.left + client.left + offset[0];
  const int top = frame.bottom + client.top - offset[1];
  win::WindowMayBeGone(
      win::PlaceWindow(dialog, ClampToScreen({left, top - r.height(), left + r.width(), top})));
}

void ShowPage(WindowHandle dialog) {
  win::WindowMayBeGone(win::SetVisible(dialog, true));
  win::WindowMayBeGone(win::BringToFront(dialog));
}

void ClosePage(WindowHandle dialog) {
  PopPage();
  win::WindowMayBeGone(win::DestroyWindowTree(dialog));
}

void HandOver(WindowHandle dialog) {
  win::WindowMayBeGone(win::SetVisible(dialog, false));
  PushPage(dialog);
}

// --- The source dialog ---

void InitSourceDialog(WindowHandle dialog) {
  kit::SetupSystemMenu(dialog);
  const std::uint32_t mask = FrontEnd().settings.sources;
  bool selected = false;
  for (const SourceButton& button : kSourceButtons) {
    const WindowHandle control = win::ControlOf(dialog, button.id);
    if ((mask & button.source) == 0) {
      win::WindowMayBeGone(win::SetEnabled(control, false));
    } else if (!selected) {
      win::WindowMayBeGone(win::SetCheckState(control, 1));
      selected = true;
    }
  }
  win::WindowMayBeGone(win::PostToWindow(dialog, FEM_PLACE_SOURCE_DIALOG, 0, 0));
}

std::uint16_t SelectedSourceButton(WindowHandle dialog) {
  for (const SourceButton& button : kSourceButtons) {
    if (win::CheckStateOf(win::ControlOf(dialog, button.id)) != 0)
      return button.id;
  }
  return 0;
}

void PlaceSourceDialog(WindowHandle dialog) {
  PlaceBelowClientCorner(dialog, FrontEnd().settings.sourceDialogPos);
  if (const std::uint16_t id = SelectedSourceButton(dialog); id != 0)
    win::WindowMayBeGone(win::FocusWindow(win::ControlOf(dialog, id)));
  ShowPage(dialog);
}

void OnSourceChosen(WindowHandle dialog) {
  FrontEndState& state = FrontEnd();
  const std::uint16_t id = SelectedSourceButton(dialog);
  const auto button = std::find_if(kSourceButtons.begin(), kSourceButtons.end(),
                                   [id](const SourceButton& b) { return b.id == id; });
  if (button == kSourceButtons.end())
    return;
  state.chosenSource = button->source;
  if (button->source == kSourceDrive) {
    OpenOptionsDialog();
    RequestSetupAndWait(kSourceDrive);
  } else {
    OpenHostDialog(button->source, dialog);
  }
  HandOver(dialog);
}

// --- The host dialogs ---

// A host dialog that cannot go on closes once its creator has stacked itself.
void CloseLater(WindowHandle dialog) {
  win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, ID_CANCEL, 0));
}

bool FillSessions(WindowHandle dialog, const HostDialog& host) {
  if (shared::LoadTermlink() != 0) {
    // The answer changes nothing here.
    std::ignore = ShowMessageById(dialog, MSG_NO_HOST_INTERFACE, kStyleCancelError);
    return false;
  }
  const WindowHandle list = win::ControlOf(dialog, host.sessionList);
  std::ignore = window_program::FillHostSessionList(list);  // an empty list is reported below
  if (win::ListItemCount(list) == 0) {
    // The answer changes nothing here.
    std::ignore = ShowMessageById(dialog, MSG_NO_HOST_SESSION, kStyleCancelError);
    return false;
  }
  if (FrontEnd().settings.rememberedSession == 0) {
    win::WindowMayBeGone(win::SelectListItem(list, 0));
  } else if (SelectRememberedSession(list) == 0) {
    // The answer changes nothing here.
    std::ignore = ShowMessageById(dialog, MSG_UNKNOWN_SESSION, kStyleCancelError);
    return !Unattended();
  }
  return true;
}

void SetField(WindowHandle dialog, std::uint16_t id, std::uint32_t limit, std::string_view text) {
  const WindowHandle field = win::ControlOf(dialog, id);
  win::WindowMayBeGone(win::SetTextLimit(field, limit));
  win::WindowMayBeGone(win::SetTextOf(field, text.substr(0, limit)));
}

void FillFields(WindowHandle dialog, const HostDialog& host) {
  const FrontEndSettings& settings = FrontEnd().settings;
  SetField(dialog, host.targetField, kFieldLimit, settings.destination);
  switch (host.source) {
    case kSourceKro:
      SetField(dialog, host.locationField, kDataSetLimit,
               InitialLocationText(OwnString(STR_KRO_LOCATION), settings.kroSourceDsn));
      break;
    case kSourceZro:
      SetField(dialog, host.locationField, kFieldLimit,
               InitialLocationText(OwnString(STR_ZRO_LOCATION), settings.zroSourceName));
      break;
    default:
      SetField(dialog, host.locationField, 1, settings.jqSourceMinidisk);
      break;
  }
}

void InitHostDialog(WindowHandle dialog) {
  const HostDialog* host = HostDialogOf(dialog);
  if (host == nullptr || !FillSessions(dialog, *host)) {
    CloseLater(dialog);
    return;
  }
  kit::SetupSystemMenu(dialog);
  FillFields(dialog, *host);
  win::WindowMayBeGone(win::PostToWindow(dialog, host->placeMessage, 0, 0));
}

void PlaceHostDialog(WindowHandle dialog, const HostDialog& host) {
  const FrontEndSettings& settings = FrontEnd().settings;
  switch (host.source) {
    case kSourceKro:
      PlaceBelowClientCorner(dialog, settings.kroDialogPos);
      break;
    case kSourceZro:
      PlaceBelowClientCorner(dialog, settings.zroDialogPos);
      break;
    default:
      PlaceBelowClientCorner(dialog, settings.jqDialogPos);
      break;
  }
  if (Unattended())
    win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, ID_OK, 0));
  else
    ShowPage(dialog);
}

void OnFieldChanged(WindowHandle dialog, const HostDialog& host) {
  const bool complete = !win::TextOf(win::ControlOf(dialog, host.locationField)).empty() &&
                        !win::TextOf(win::ControlOf(dialog, host.targetField)).empty();
  kit::SetButtonPairState(dialog, ID_OK, ID_CANCEL, complete, true);
}

// A field's text, cut to `limit`, without blanks at either end, upper-cased by the country's rules.
std::string FieldText(WindowHandle dialog, std::uint16_t id, std::size_t limit) {
  std::string text = win::TextOf(win::ControlOf(dialog, id));
  if (text.size() > limit)
    text.resize(limit);
  foundation::TrimRight(text);
  foundation::TrimLeft(text);
  platform::nls::UpperCase(std::span<char>(text.data(), text.size()));
  return text;
}

void ReadHostChoice(WindowHandle dialog, const HostDialog& host) {
  FrontEndState& state = FrontEnd();
  const WindowHandle list = win::ControlOf(dialog, host.sessionList);
  state.hostSession = win::ListItemText(list, win::NextSelectedItem(list)).value_or("");
  if (host.source == kSourceJq) {
    state.jqMinidisk = FieldText(dialog, host.locationField, 1);
    // A JQ host takes no location option: one left from an earlier KRO or ZRO choice would reach
    // the installer.
    state.hostDataSet.clear();
    state.hostSourceOption.clear();
  } else {
    state.hostDataSet = FieldText(dialog, host.locationField, kFieldLimit);
    if (!state.hostDataSet.empty() && state.hostDataSet.back() == '.')
      state.hostDataSet.pop_back();
    state.hostSourceOption = "/S:" + state.hostDataSet;
  }
  state.targetDirectory = FieldText(dialog, host.targetField, kFieldLimit);
  state.hostTargetOption = "/T:" + state.targetDirectory;
  // The option may be quoted on the installer's command line, where a final backslash would
  // escape the closing quote: a root's is doubled.
  if (!state.targetDirectory.empty() && state.targetDirectory.back() == '\\')
    state.hostTargetOption += '\\';
}

// The message that refuses the target, or 0. The form and the drive are checked before anything
// is created: a refused target leaves no directories behind on a diskette.
std::uint16_t TargetRefusal(const std::string& target) {
  if (ValidateTargetPath(target) != 0)
    return MSG_BAD_TARGET;
  const char drive = target.front();
  const int kind = shared::QueryDriveKind(drive, true, true);
  if (kind != shared::kDriveLocalFixed && kind != shared::kDriveRemote)
    return MSG_NOT_A_FIXED_DRIVE;
  if (const std::uint16_t rc = shared::CreatePath(target); rc != 0)
    return rc == kNetworkAccessDenied ? MSG_NOT_A_FIXED_DRIVE : MSG_BAD_TARGET;
  // A drive whose free space cannot be read is given the benefit of the doubt: the transfer
  // reports a full disk by itself.
  double freeBytes = 0;
  if (shared::QueryFreeSpace(drive - 'A' + 1, freeBytes) != 0 && freeBytes < kNeededFreeBytes)
    return MSG_TOO_LITTLE_SPACE;
  return 0;
}

void OnHostOk(WindowHandle dialog, const HostDialog& host) {
  FrontEndState& state = FrontEnd();
  ReadHostChoice(dialog, host);
  // With a remembered session missing from the list nothing is selected: there is no session to
  // receive from.
  if (state.hostSession.empty()) {
    // The answer changes nothing here.
    std::ignore = ShowMessageById(dialog, MSG_UNKNOWN_SESSION, kStyleCancelError);
    return;
  }
  if (const std::uint16_t refusal = TargetRefusal(state.targetDirectory); refusal != 0) {
    // The answer changes nothing here.
    std::ignore = ShowMessageById(dialog, refusal, kStyleCancelError);
    win::WindowMayBeGone(win::FocusWindow(win::ControlOf(dialog, host.targetField)));
    return;
  }
  state.chosenSource = host.source;
  if (OpenTransferDialog() == win::kNoWindow)
    return;  // the transfer dialog said why; the host dialog stays
  if (!Unattended())
    PushPage(dialog);
  win::WindowMayBeGone(win::SetVisible(dialog, false));
}

MessageResult HostProc(WindowHandle dialog, win::MessageId message, Param p1, Param p2) {
  const HostDialog* host = HostDialogOf(dialog);
  switch (message) {
    case win::msg::kInitDialog:
      InitHostDialog(dialog);
      return 1;
    case win::msg::kEraseBackground:
      return 0;
    case win::msg::kControl:
      if (host != nullptr && win::HighHalf(p1) == win::notice::kEntryChanged &&
          (win::LowHalf(p1) == host->locationField || win::LowHalf(p1) == host->targetField))
        OnFieldChanged(dialog, *host);
      return 0;
    case win::msg::kCommand:
      if (win::LowHalf(p1) == ID_OK && host != nullptr)
        OnHostOk(dialog, *host);
      else if (win::LowHalf(p1) == ID_CANCEL)
        ClosePage(dialog);
      return 0;
    case FEM_PLACE_HOST_DIALOG:
    case FEM_PLACE_JQ_DIALOG:
      if (host != nullptr)
        PlaceHostDialog(dialog, *host);
      return 0;
    default:
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

}  // namespace

std::string InitialLocationText(std::string_view shipped, std::string_view setting) {
  const bool filledIn = shipped.find_first_not_of('x') != std::string_view::npos;
  return std::string(filledIn ? shipped : setting);
}

void OpenSourceDialog() {
  if (CreatePage(ID_SOURCE_DIALOG, FrontEnd().frame, SourceProc) == win::kNoWindow)
    // The answer changes nothing here.
    std::ignore = ShowMessageById(FrontEnd().client, shared::kMessageNoWindow, kStyleCancelError);
}

void OpenHostDialog(std::uint32_t source, WindowHandle owner) {
  const auto host = std::find_if(kHostDialogs.begin(), kHostDialogs.end(),
                                 [source](const HostDialog& h) { return h.source == source; });
  if (host == kHostDialogs.end())
    return;
  const win::WindowProc procedure = source == kSourceJq ? JQProc : KROZROProc;
  if (CreatePage(host->dialogId, owner, procedure) == win::kNoWindow)
    // The answer changes nothing here.
    std::ignore = ShowMessageById(FrontEnd().client, shared::kMessageNoWindow, kStyleCancelError);
}

MessageResult SourceProc(WindowHandle dialog, win::MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      InitSourceDialog(dialog);
      return 1;
    case win::msg::kEraseBackground:
      return 0;
    case win::msg::kCommand:
      if (win::LowHalf(p1) == ID_OK)
        OnSourceChosen(dialog);
      else if (win::LowHalf(p1) == ID_CANCEL)
        ClosePage(dialog);
      return 0;
    case FEM_PLACE_SOURCE_DIALOG:
      PlaceSourceDialog(dialog);
      return 0;
    default:
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

MessageResult KROZROProc(WindowHandle dialog, win::MessageId message, Param p1, Param p2) {
  return HostProc(dialog, message, p1, p2);
}

MessageResult JQProc(WindowHandle dialog, win::MessageId message, Param p1, Param p2) {
  return HostProc(dialog, message, p1, p2);
}

}  // namespace installer::front_end
