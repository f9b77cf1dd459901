// The pages of the sequence that do not deal with the source: the two information pages, the
// first page of the source choice and the options dialog.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <tuple>

#include "front_end/front_end_messages.h"
#include "front_end/front_end_resources.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "front_end/front_end_worker.h"
#include "front_end/iirc_ids.h"
#include "front_end/installed_product.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/message_ids.h"
#include "window/description_window.h"

namespace installer::front_end {

namespace {

namespace win = platform::win;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

// One record serves both information pages: only one exists at a time.
window::DescriptionWindowParams& PageParams() {
  static window::DescriptionWindowParams params;
  return params;
}

template <std::size_t N>
void CopyText(char (&field)[N], std::string_view text) {
  // Longer text is cut to leave room for the terminator, so the field always ends in a zero byte.
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// A file named without a directory lies beside the front end.
std::string PageFile(std::string_view file) {
  if (file.find('\\') != std::string_view::npos || file.find(':') != std::string_view::npos)
    return std::string(file);
  std::string directory = FrontEnd().ownDirectory;
  if (!directory.empty() && directory.back() != '\\')
    directory += '\\';
  return directory + std::string(file);
}

// Window word 0 has to hold the procedure that was replaced; if it is zero, PassOn uses the
// default procedure.
win::WindowProc PreviousProc(WindowHandle window) {
  return reinterpret_cast<win::WindowProc>(win::ReadWindowWord(window, 0));
}

MessageResult PassOn(WindowHandle window, win::MessageId message, Param p1, Param p2) {
  const win::WindowProc previous = PreviousProc(window);
  return previous != nullptr ? previous(window, message, p1, p2)
                             : win::DefaultWindowProc(window, message, p1, p2);
}

// The description window cannot read the page's file: the page shows the settings' text instead.
MessageResult AnswerPageMessage(WindowHandle window, Param p1, Param p2, int page,
                                bool dropHelpButton) {
  const auto id = static_cast<std::uint16_t>(p1);
  if (id == shared::kMessageCannotOpen) {
    const std::string& text = FrontEnd().settings.infoPages[static_cast<std::size_t>(page)].text;
    // The message is posted, so the pointer is read after this function has returned. It must
    // point into the settings, as it does here through the reference; a local copy would be gone
    // by then.
    win::WindowMayBeGone(win::PostToWindow(window, window::INSTM_DESCR_SHOW_TEXT,
                                           reinterpret_cast<Param>(text.c_str()), 0));
    return 1;  // no retry
  }
  auto style = static_cast<std::uint16_t>(p2);
  if (dropHelpButton)
    style &= static_cast<std::uint16_t>(~0x2000);
  return ShowMessageById(window, id, style);
}

// The installed state of the product the options dialog was opened for.
InstalledState& OptionsState() {
  static InstalledState state = InstalledState::NotInstalled;
  return state;
}

// Both conditions are needed: a product that was found and an action of exactly "i".
// InitOptionsDialog and OnGoOn must agree on this answer, so both ask here.
bool OffersTheChoices() {
  return OptionsState() != InstalledState::NotInstalled && FrontEnd().settings.action == "i";
}

// Uses the same offsets from the frame as InstallerPositionOption, so the dialog appears where the
// installer is told to open, except that it is kept on the screen.
void PlaceOptionsDialog(WindowHandle dialog) {
  const FrontEndState& state = FrontEnd();
  const win::Rect frame = win::WindowRect(state.frame);
  const win::Rect r = win::WindowRect(dialog);
  const int x = frame.left + state.settings.position[0];
  const int y = frame.bottom + state.settings.position[1];
  win::WindowMayBeGone(
      win::PlaceWindow(dialog, ClampToScreen({x, y, x + r.width(), y + r.height()})));
}

void InitOptionsDialog(WindowHandle dialog) {
  FrontEndState& state = FrontEnd();
  OptionsState() = FindInstalledProduct(state.settings.product, ErrorLog());
  // This comes after the search, so an unattended run still logs missing package files but is
  // never offered a choice.
  if (Unattended())
    OptionsState() = InstalledState::NotInstalled;
  // Only a complete installation changes the texts and loses the ID_FURTHER control; with
  // components left the dialog keeps its template's texts. A string that cannot be loaded also
  // leaves the template's text in place.
  if (OptionsState() == InstalledState::Installed) {
    std::string text;
    for (const auto& [id, control] :
         {std::pair{STR_INSTALLED, ID_OPTIONS_TEXT}, std::pair{STR_UPDATE, ID_UPDATE},
          std::pair{STR_REINSTALL, ID_REINSTALL}}) {
      if (BuiltInResources().loadString(id, text) == platform::res::ResourceError::None)
        win::WindowMayBeGone(win::SetTextOf(win::ControlOf(dialog, control), text));
    }
    win::WindowMayBeGone(win::DestroyWindowTree(win::ControlOf(dialog, ID_FURTHER)));
  }
  PlaceOptionsDialog(dialog);
  if (OffersTheChoices()) {
    win::WindowMayBeGone(win::SetVisible(dialog, true));
    win::WindowMayBeGone(win::BringToFront(dialog));
  } else {
    // Posted so that OnGoOn, which destroys the dialog in this case, runs only after the
    // initialisation has finished.
    win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, CMD_GO_ON, 0));
  }
}

bool Checked(WindowHandle dialog, std::uint16_t id) {
  const WindowHandle button = win::ControlOf(dialog, id);
  // A button that does not exist counts as not checked.
  return button != win::kNoWindow && win::CheckStateOf(button) != 0;
}

// The worker starts the installer; its result comes back to the main window, which then closes
// the front end or steps back.
void RequestInstallerStart() {
  // Takes its values from the shared state, so OnGoOn must have set the action and the reinstall
  // flag before the call.
  FrontEndState& state = FrontEnd();
  state.startRequested = true;
  PostWorkerRequest(WorkerRequest{.kind = WorkerRequest::Kind::Start,
                                  .chosenSource = state.chosenSource,
                                  .actionOption = state.actionOption,
                                  .installerPosition = InstallerPositionOption(),
                                  .deleteThenReinstall = state.deleteThenReinstall});
}

void OnGoOn(WindowHandle dialog) {
  FrontEndState& state = FrontEnd();
  // The user may have come back after choosing a reinstall, so the flag from that earlier pass
  // must not remain.
  state.deleteThenReinstall = false;
  if (OffersTheChoices()) {
    if (Checked(dialog, ID_UPDATE)) {
      state.actionOption = "/a=u";
    } else if (Checked(dialog, ID_REINSTALL)) {
      // A reinstall starts with the delete action; the flag tells the worker that an installation
      // is to follow.
      state.actionOption = "/a=d";
      state.deleteThenReinstall = true;
    } else {
      state.actionOption = "/a=i";
    }
    // Hidden and stacked, not destroyed: if the installer's result does not close the front end,
    // PopPage shows this dialog again with its choices.
    PushPage(dialog);
    win::WindowMayBeGone(win::SetVisible(dialog, false));
  } else {
    // No choice was shown, so there is nothing to come back to: the dialog is destroyed, and the
    // action option stays as it was before.
    win::WindowMayBeGone(win::SetVisible(state.frame, true));
    win::WindowMayBeGone(win::BringToFront(state.frame));
    win::WindowMayBeGone(win::DestroyWindowTree(dialog));
  }
  RequestInstallerStart();
}

}  // namespace

// Opens information page 0 or 1 and returns 0, or the number of the "no window" message on
// failure. The page number is used as an index without a check.
std::uint16_t CreateInfoPage(WindowHandle owner, int page) {
  const FrontEndState& state = FrontEnd();
  const InfoPageSettings& info = state.settings.infoPages[static_cast<std::size_t>(page)];
  window::DescriptionWindowParams& params = PageParams();
  // The record is shared by both pages, so it is cleared first; otherwise the second page could
  // inherit the first one's file name.
  params = window::DescriptionWindowParams{};
  CopyText(params.firstButtonText, "Weiter");
  CopyText(params.closeButtonText, "Abbrechen");
  CopyText(params.title, info.title);
  const win::Rect frame = win::WindowRect(state.frame);
  const win::Rect client = win::WindowRect(state.client);
  params.x = frame.left + info.coords[0];
  // The settings measure from the top of the client area. With frame bottom 100, client bottom 10,
  // client height 400, distance 20 and page height 150, y is 340; the page's top is then 490, 20
  // below the client's top at 510.
  params.y = frame.bottom + client.bottom + client.height() - info.coords[1] - info.coords[3];
  params.cx = info.coords[2];
  params.cy = info.coords[3];
  // The pointer refers to the settings' own string, so that string must not change while the page
  // is open.
  params.text = info.text.c_str();
  if (!info.file.empty()) {
    params.kind = window::DESCR_KIND_FILE;
    CopyText(params.fileName, PageFile(info.file));
  } else {
    params.kind = window::DESCR_KIND_TEXT;
  }
  params.keepFile = 1;
  // The subclass procedure decides where the first button leads: from page 0 to the choice of
  // source, from page 1 to the options dialog.
  params.subclassProcedure = page == 0 ? InfoSubclassProc : InstructSubclassProc;
  return window::OpenDescriptionWindow(owner, params) == 0 ? 0 : shared::kMessageNoWindow;
}

MessageResult InfoSubclassProc(WindowHandle window, win::MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kCommand:
      if (win::LowHalf(p1) == window::ID_DESCRIPTION_FIRST) {
        const WindowHandle frame = win::TopLevelOf(window);
        // Pushed before the next page opens, so that cancelling that page finds this one to return
        // to. Returning 0 keeps the description window from handling the button itself.
        PushPage(frame);
        ShowFirstPage();
        win::WindowMayBeGone(win::SetVisible(frame, false));
        return 0;
      }
      break;
    case win::msg::kClose:
      // The page on view is not on the stack, so this shows the one before it or, if there is
      // none, enables the Start item. The close is then passed on to the window.
      PopPage();
      break;
    case window::INSTM_DESCR_MESSAGE:
      return AnswerPageMessage(window, p1, p2, 0, true);
    default:
      break;
  }
  return PassOn(window, message, p1, p2);
}

MessageResult InstructSubclassProc(WindowHandle window, win::MessageId message, Param p1,
                                   Param p2) {
  FrontEndState& state = FrontEnd();
  switch (message) {
    case win::msg::kCommand:
      if (win::LowHalf(p1) == window::ID_DESCRIPTION_FIRST) {
        const WindowHandle frame = win::TopLevelOf(window);
        // Marks the start as requested before the options dialog opens; closing this page takes
        // the mark back and posts a withdrawal to the worker.
        state.startRequested = true;
        win::WindowMayBeGone(win::SetVisible(frame, false));
        PushPage(frame);
        OpenOptionsDialog();
        return 0;
      }
      break;
    case win::msg::kClose:
      PopPage();
      state.startRequested = false;
      PostWorkerRequest(WorkerRequest{.kind = WorkerRequest::Kind::Withdraw});
      break;
    case window::INSTM_DESCR_MESSAGE:
      return AnswerPageMessage(window, p1, p2, 1, false);
    default:
      break;
  }
  return PassOn(window, message, p1, p2);
}

void OpenOptionsDialog() {
  win::DialogTemplate dialog;
  // A template that cannot be loaded and a dialog that cannot be created end in the same message;
  // the front end itself keeps running.
  if (BuiltInResources().loadDialog(ID_OPTIONS_DIALOG, dialog) !=
          platform::res::ResourceError::None ||
      win::CreateDialogWindow(FrontEnd().client, dialog, OptionsDlgProc) == win::kNoWindow) {
    // The answer changes nothing here.
    std::ignore = ShowMessageById(FrontEnd().client, shared::kMessageNoWindow, kStyleCancelError);
  }
}

void ShowFirstPage() {
  FrontEndState& state = FrontEnd();
  const std::uint32_t mask = state.settings.sources;
  // Exactly one bit set means that there is nothing to choose: a mask of 4 goes straight on, while
  // 6 or 0 needs the source dialog.
  if (std::popcount(mask) == 1) {
    state.chosenSource = mask;
    if (mask == kSourceDrive) {
      // A drive needs no host dialog, so the setup is requested here, before the options dialog
      // opens.
      RequestSetupAndWait(kSourceDrive);
      OpenOptionsDialog();
    } else {
      OpenHostDialog(mask, state.frame);
    }
    return;
  }
  // An unattended run cannot choose: it must be told the source.
  if (Unattended())
    // The answer changes nothing here.
    std::ignore = ShowMessageById(win::kDesktopWindow, MSG_SOURCE_OPTION_NEEDED, kStyleCancelError);
  else
    OpenSourceDialog();
}

MessageResult OptionsDlgProc(WindowHandle dialog, win::MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      InitOptionsDialog(dialog);
      return 1;
    case win::msg::kCommand:
      switch (win::LowHalf(p1)) {
        case CMD_GO_ON:
          OnGoOn(dialog);
          return 0;
        case CMD_CANCEL:
          // The dialog is not on the stack while it is in use, so PopPage shows the page before it
          // and cannot bring back the window that is destroyed next.
          PopPage();
          win::WindowMayBeGone(win::DestroyWindowTree(dialog));
          return 0;
        default:
          return 0;
      }
    default:
      return win::DefaultDialogProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::front_end
