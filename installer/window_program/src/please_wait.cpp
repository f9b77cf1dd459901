// Dialog 420: "Please wait" with a scrolling text, while only the backup versions of a product are
// deleted (and, through its common part, while the program starts).
#include <map>
#include <tuple>

#include "foundation/variables.h"
#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "progress_common.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/main_window.h"
#include "window_program/program_state.h"
#include "window_program/progress_dialogs.h"
#include "window_program/unattended.h"

namespace installer::window_program {

namespace win = platform::win;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;
using namespace progress;

namespace {

using window::please_wait_dialog::ID_WAIT_HELP;
using window::please_wait_dialog::ID_WAIT_TEXT;
// The id by which the timer is started, stopped and recognised; its interval is the 500 given to
// StartWindowTimer.
constexpr std::uint16_t kScrollTimer = 2500;

// What each scrolling text keeps between ticks.
struct ScrollState {
  // Appended after a space on each tick; PRG_SCROLL_START cuts it to three characters.
  std::string chunk;
  // The field's text as the first tick found it, put back once the line has grown too wide.
  std::string start;
  bool firstTick = true;
};
// Keyed by field because a window procedure is handed just the handle. kDestroy erases the entry,
// so a later window with the same handle starts afresh.
std::map<WindowHandle, ScrollState> theScrolls;
win::Rect theCollapsed;

// Lengthens the field's own text by one chunk and falls back to the starting text when the result
// no longer fits. With the start "Wait" and the chunk ".", the field shows "Wait .", then "Wait .
// .", and so on until it is back at "Wait".
void Tick(WindowHandle field) {
  ScrollState& state = theScrolls[field];
  std::string text = win::TextOf(field).substr(0, 128);
  // The starting text is taken here and not at PRG_SCROLL_START, so a text set between the two is
  // the one that comes back.
  if (state.firstTick) {
    state.start = text;
    state.firstTick = false;
  }
  text += " " + state.chunk;
  // The width is measured before the text is set, so a grown line that would be cut off is
  // replaced before it can be seen.
  if (win::TextWidthIn(field, text) > win::ClientSizeOf(field).cx)
    text = state.start;
  win::WindowMayBeGone(win::SetTextOf(field, text));
}

// Winds up after the engine reports its end: the dialog is hidden before the message appears, the
// product list is refreshed, and the engine is ended before the dialog finishes with DID_OK. A
// wait that is given up finishes with DID_CANCEL instead, which lets the caller tell the two
// apart.
void EndWait(WindowHandle dialog) {
  win::WindowMayBeGone(win::SetVisible(dialog, false));
  win::SoundAlarm(win::AlarmKind::Note);
  std::ignore = foundation::SetVariable("VKOISTOPPED", "FALSE");  // only exit programs read it
  // The answer changes nothing here.
  std::ignore =
      window::ShowInstMessage(dialog, shared::kMessageBackupDeleted, SelectedProductName(), "", "",
                              "", window::STYLE_INFORMATION_OK);
  if (Program().block.view() == VIEW_UPDATED)
    FillProductList();
  window::DissociateHelpInstance(dialog);
  EndEngine();
  // This step only tells the driver.
  std::ignore = DriveUnattended(dialog, UnattendedStep::DialogCancelled, Options(), 0);
  win::WindowMayBeGone(win::FinishDialog(dialog, DID_OK));
}

}  // namespace

// Stands in front of the text field's own procedure. The start and stop messages and this timer's
// ticks are consumed here; the rest goes on to the procedure saved in window word 0.
MessageResult ScrollTextWndProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  switch (message) {
    case PRG_SCROLL_START: {
      ScrollState& state = theScrolls[window];
      // The chunk travels as the text of the posted message. Without one it is empty, and each
      // tick adds just a space.
      state.chunk = std::string(win::PostedText().value_or("")).substr(0, 3);
      state.firstTick = true;
      win::WindowMayBeGone(win::StartWindowTimer(window, kScrollTimer, 500));
      return 0;
    }
    case PRG_SCROLL_STOP:
      win::WindowMayBeGone(win::StopWindowTimer(window, kScrollTimer));
      return 0;
    case win::msg::kTimer:
      // Ticks of other timers belong to the field's previous procedure.
      if (p1 == kScrollTimer) {
        Tick(window);
        return 0;
      }
      break;
    case win::msg::kDestroy:
      // Breaks instead of returning, so the previous procedure still sees the destruction and can
      // do its own clean-up.
      theScrolls.erase(window);
      break;
    default:
      break;
  }
  // The word is written after the procedure has been replaced, so a message arriving in between
  // can find 0 here and gets the default handling.
  const auto previous = reinterpret_cast<win::WindowProc>(win::ReadWindowWord(window, 0));
  return previous != nullptr ? previous(window, message, p1, p2)
                             : win::DefaultWindowProc(window, message, p1, p2);
}

// Sets the dialog up from a PleaseWaitParams record, starts the scrolling, and handles Cancel and
// the help notices. It knows nothing of the engine; PleaseWaitDlgProc calls it directly and adds
// that part.
MessageResult PleaseWaitBaseProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog: {
      if (p2 == 0)
        return 0;
      // The record belongs to the caller and is read during this message alone; no pointer to it
      // is kept.
      const auto& params = *reinterpret_cast<const PleaseWaitParams*>(p2);
      // One template serves several waits; a record without a title keeps the template's.
      if (!params.title.empty())
        win::WindowMayBeGone(win::SetTextOf(dialog, params.title));
      SetField(dialog, ID_WAIT_TEXT, params.text);
      // Help needs both a help instance and keepButtons. With keepButtons but no instance, Help
      // goes and Cancel stays; without keepButtons both go, and the user has no button to give up
      // the wait.
      if (params.helpInstance != 0 && params.keepButtons) {
        window::AssociateHelpInstance(dialog);
      } else {
        DestroyControl(dialog, ID_WAIT_HELP);
        if (!params.keepButtons)
          DestroyControl(dialog, DID_CANCEL);
      }
      const WindowHandle field = win::ControlOf(dialog, ID_WAIT_TEXT);
      const win::WindowProc previous = win::ReplaceWindowProc(field, ScrollTextWndProc);
      // ScrollTextWndProc looks for the replaced procedure in this word; without it the field
      // would lose its own painting and text handling.
      win::WindowMayBeGone(win::WriteWindowWord(field, 0, reinterpret_cast<Param>(previous)));
      // Posted, so the scrolling begins from the message queue and not in the middle of the
      // initialisation.
      win::WindowMayBeGone(win::PostToWindow(field, PRG_SCROLL_START, 0, 0, params.chunk));
      return 0;
    }
    case win::msg::kCommand:
      // The command's id is in the low half of p1; commands other than Cancel get the default
      // handling.
      if (win::LowHalf(p1) == DID_CANCEL) {
        win::WindowMayBeGone(
            win::PostToWindow(win::ControlOf(dialog, ID_WAIT_TEXT), PRG_SCROLL_STOP, 0, 0));
        window::DissociateHelpInstance(dialog);
        win::WindowMayBeGone(win::FinishDialog(dialog, DID_CANCEL));
        return 0;
      }
      break;
    default: {
      MessageResult result = 0;
      if (HandleHelp(dialog, message, p1, result))
        return result;
      break;
    }
  }
  return win::DefaultDialogProc(dialog, message, p1, p2);
}

// Ties the wait to the engine: it hands over the dialog's handle, shows the engine's questions and
// closes when a delete or restore has ended. What it does not handle itself goes to
// PleaseWaitBaseProc.
MessageResult PleaseWaitDlgProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      PleaseWaitBaseProc(dialog, message, p1, p2);
      // The handle must be in the block before INSTM_DIALOG_READY releases the engine, which then
      // has a window to send its messages to.
      Program().block.transferRequest().setWindow(dialog);
      CentreOnOwner(dialog);
      if (DriveUnattended(dialog, UnattendedStep::ProgressDialogOpens, Options(), 0) == 0)
        CollapseWindow(dialog, theCollapsed);
      // Posted to itself, so the engine's hand-over is answered after the initialisation has
      // returned.
      win::WindowMayBeGone(win::PostToWindow(dialog, shared::INSTM_DIALOG_READY, 0, 0));
      return 0;
    case shared::INSTM_DIALOG_READY:
      std::ignore = Program().answerEvent.post();  // the engine's hand-over is answered
      return 0;
    case shared::INSTM_REQUEST: {
      // Read before the answer is posted, because from then on the engine is free to put another
      // request into the block.
      const std::int32_t number = Program().block.requestBlock().message();
      const std::uint16_t answer = ShowRequest(dialog);
      // The cancel command is posted and therefore handled after AnswerEngine below: the engine
      // first gets its answer and is then ended. The message number travels in p2.
      if (answer == window::MBID_CANCEL) {
        win::WindowMayBeGone(
            win::PostToWindow(dialog, win::msg::kCommand, DID_CANCEL,
                              win::MakeParam(0, static_cast<std::uint16_t>(number))));
      }
      AnswerEngine(answer);
      return 0;
    }
    case shared::INSTM_DELETE_ENDED:
    case shared::INSTM_RESTORE_ENDED:
      EndWait(dialog);
      return 0;
    // Closing the window takes the same way as the Cancel button, so the engine is ended in both
    // cases.
    case win::msg::kClose:
      win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, DID_CANCEL, 0));
      return 0;
    case win::msg::kCommand:
      // A wait that is given up ends the engine with it: no processing program is left
      // working for a dialog that is gone.
      if (win::LowHalf(p1) == DID_CANCEL)
        EndEngine();
      // Runs after EndEngine on a cancel, so the dialog is finished last.
      return PleaseWaitBaseProc(dialog, message, p1, p2);
    default:
      return PleaseWaitBaseProc(dialog, message, p1, p2);
  }
}

}  // namespace installer::window_program
