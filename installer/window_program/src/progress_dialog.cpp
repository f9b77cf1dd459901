// The procedure the two progress dialogs share: bar, elapsed time, file, component and status
// texts, the history log, and the engine's replace question.
#include <cstring>
#include <tuple>

#include "foundation/dbcs.h"
#include "language/package_context.h"
#include "platform/ini_profile.h"
#include "platform/res/resource_library.h"
#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "progress_common.h"
#include "shared/country_formats.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "shared/logs.h"
#include "window/help.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"
#include "window_program/progress_bar.h"
#include "window_program/progress_dialogs.h"

namespace installer::window_program {

namespace win = platform::win;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;
using namespace progress;

namespace {

// Window word 0 holds a pointer to the caller's record, not a copy, so the record must live as
// long as the dialog. Null means that the dialog was initialised without one.
const ProgressDialogParams* ParamsOf(WindowHandle dialog) {
  return reinterpret_cast<const ProgressDialogParams*>(win::ReadWindowWord(dialog, 0));
}

void Log(WindowHandle dialog, std::string_view text) {
  if (const ProgressDialogParams* params = ParamsOf(dialog)) {
    // The history log is a record for the user; a line it cannot take does not stop the work.
    std::ignore = shared::WriteLogLine(params->historyLog, text);
  }
}

// The view borrows the caller's terminated text, so it is good only while the message is being
// handled. A parameter of 0 reads as an empty text.
std::string_view TextParam(Param p) {
  return p == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(p));
}

// Letters A to Z become lower case; double-byte characters stay as they are.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    // The second byte of a double-byte character can have the value of a letter A to Z; stepping
    // over it keeps the character intact.
    if (foundation::IsDbcsLeadByte(byte) && i + 1 < out.size())
      ++i;
    else if (byte >= 'A' && byte <= 'Z')
      out[i] = static_cast<char>(byte - 'A' + 'a');
  }
  return out;
}

// The bar has no object between messages: its length, step and position are kept as decimal texts
// in three fields of the dialog, and an empty field reads as 0.
ProgressBar ReadBar(WindowHandle dialog) {
  return {NumberField(dialog, ID_BAR_LENGTH), NumberField(dialog, ID_BAR_STEP),
          NumberField(dialog, ID_BAR_POSITION)};
}

void WriteBar(WindowHandle dialog, const ProgressBar& bar) {
  SetField(dialog, ID_BAR_LENGTH, std::to_string(bar.length));
  SetField(dialog, ID_BAR_STEP, std::to_string(bar.step));
  SetField(dialog, ID_BAR_POSITION, std::to_string(bar.position));
  const WindowHandle frame = win::ControlOf(dialog, ID_BAR_FRAME);
  // Nothing is drawn here; marking the frame's area as invalid brings a paint message, and
  // PaintBar then reads the new position from its field.
  if (frame != win::kNoWindow)
    win::WindowMayBeGone(win::InvalidateWindow(dialog, win::WindowRect(frame)));
}

// Redraws the whole bar from the stored position: white first, then the black part from the left.
// Without a visible frame there is nothing to paint.
void PaintBar(WindowHandle dialog) {
  const WindowHandle frame = win::ControlOf(dialog, ID_BAR_FRAME);
  if (frame == win::kNoWindow || !win::IsVisible(frame))
    return;
  win::Painter painter(dialog);
  if (!painter.active())
    return;
  win::Rect inside = win::WindowRect(frame);
  // One pixel on each side is left to the frame's border, matching the 2 that ResetProgressBar
  // subtracts: a frame 202 wide has a bar of 200.
  inside = {inside.left + 1, inside.bottom + 1, inside.right - 1, inside.top - 1};
  if (inside.empty())
    return;
  painter.fill(inside, win::kWhite);
  // The limit keeps the black part inside the frame even if the stored position belongs to a wider
  // one.
  const int filled = std::min(FilledPixels(NumberField(dialog, ID_BAR_POSITION)), inside.width());
  if (filled > 0)
    painter.fill({inside.left, inside.bottom, inside.left + filled, inside.top}, win::kBlack);
}

void ShowElapsed(WindowHandle dialog) {
  const shared::DateTime now = shared::CurrentDateTime();
  // The start is kept as seconds of the day without a date, so a run over midnight is counted
  // correctly, but full days are lost.
  const std::int32_t elapsed =
      ElapsedSeconds(static_cast<std::int32_t>(NumberField(dialog, ID_START_TIME)),
                     SecondsOfDay(now.hours, now.minutes, now.seconds));
  const ProgressDialogParams* params = ParamsOf(dialog);
  SetField(dialog, ID_ELAPSED,
           FormatElapsed(elapsed, params != nullptr ? params->timeSeparator : ":"));
}

// A log line begins with the label seen on the dialog; a dialog without that label control gets
// the library's string.
std::string LabelOr(WindowHandle dialog, std::uint16_t field, std::uint16_t fallback) {
  if (win::ControlOf(dialog, field) != win::kNoWindow)
    return Field(dialog, field);
  return LoadString(fallback);
}

// The target comes first as a parameter, but the source is logged first. An empty name clears its
// field and writes no log line.
void ShowFileNames(WindowHandle dialog, std::string_view targetName, std::string_view sourceName) {
  const std::string target = LowerAscii(targetName);
  const std::string source = LowerAscii(sourceName);
  SetField(dialog, ID_TARGET, target);
  SetField(dialog, ID_SOURCE, source);
  if (!source.empty())
    Log(dialog, "   " + LabelOr(dialog, ID_SOURCE_LABEL, STR_SOURCE) + " " + source);
  if (!target.empty())
    Log(dialog, "   " + LabelOr(dialog, ID_TARGET_LABEL, STR_TARGET) + " " + target);
}

void Initialise(WindowHandle dialog, const ProgressDialogParams& params) {
  // Must come first: Log finds the history log through this word, and both PRG_TITLE and the
  // product line below write to it.
  win::WindowMayBeGone(win::WriteWindowWord(dialog, 0, reinterpret_cast<Param>(&params)));
  TrimSystemMenu(dialog);
  ShowControl(dialog, ID_COMPONENT_LABEL, false);
  if (params.helpInstance != 0)
    window::AssociateHelpInstance(dialog);
  else
    DestroyControl(dialog, ID_HELP_BUTTON);
  // Sent, not posted, so the title is in the log before the product text. The handler also sets
  // the window's title.
  win::SendToWindow(dialog, PRG_TITLE, reinterpret_cast<Param>(params.title.c_str()), 0);
  SetField(dialog, ID_PRODUCT, params.productText);
  SetField(dialog, ID_COMPONENT, params.componentText);
  SetField(dialog, ID_SOURCE, " ");
  SetField(dialog, ID_TARGET, " ");
  Log(dialog, params.productText);
  win::WindowMayBeGone(win::StartWindowTimer(dialog, kElapsedTimer, 1000));
  ShowStartTime(dialog);
}

// Question 356: may the file named in the block be replaced?
void AskReplace(WindowHandle dialog) {
  // A copy of the name, which has to last until the modal dialog returns because the dialog gets a
  // pointer to its characters.
  const std::string file(
      Program().block.record().text(language::PackageContextLayout::kQuestionFile));
  win::DialogTemplate dialogTemplate;
  // Starts as failed, so a template that cannot be loaded is treated like a dialog that could not
  // run.
  MessageResult answer = win::kDialogFailed;
  if (Program().resources.loadDialog(DLG_ASK_YES_NO_ALL, dialogTemplate) ==
      platform::res::ResourceError::None) {
    answer = win::RunModalDialog(dialog, dialogTemplate, AskYesNoAllDlgProc,
                                 reinterpret_cast<Param>(file.c_str()));
  }
  // The three real answers pass unchanged. If the question could not be shown, the answer is yes;
  // if it was left in some other way, it is no, and the file is kept.
  if (answer != shared::ANSWER_REPLACE_YES && answer != shared::ANSWER_REPLACE_NO &&
      answer != shared::ANSWER_REPLACE_YES_TO_ALL) {
    answer = answer == win::kDialogFailed ? shared::ANSWER_REPLACE_YES : shared::ANSWER_REPLACE_NO;
  }
  // Reached on every path, because the engine waits for an answer.
  AnswerEngine(static_cast<std::uint16_t>(answer));
}

}  // namespace

namespace progress {

// The engine's texts become the texts the common procedure shows.
void PassFileNames(WindowHandle dialog, Param p1, Param p2) {
  // The engine posts "target\0source"; a name whose parameter is 0 is absent.
  const std::string names(win::PostedText().value_or(""));
  // "A.TXT\0B.TXT" splits at 5 into the target "A.TXT" and the source "B.TXT". Without a separator
  // the whole text is the target and the source is empty.
  const std::size_t split = names.find('\0');
  const std::string target = p1 == 0 ? "" : names.substr(0, split);
  const std::string source = p2 == 0 || split == std::string::npos ? "" : names.substr(split + 1);
  // A direct call and not a posted message: the pointers lead to local strings that end with this
  // function.
  ProgressDlgProc(dialog, PRG_FILE_NAMES, reinterpret_cast<Param>(target.c_str()),
                  reinterpret_cast<Param>(source.c_str()));
}

// The engine's messages that carry a component or a status string are passed on as texts.
void PassEngineText(WindowHandle dialog, MessageId message, Param p1) {
  // For a component, p1 only says whether a text was posted; 0 selects the library's base string.
  // For any other message p1 is itself the id of the status string.
  if (message == PRG_COMPONENT) {
    const std::string text =
        p1 == 0 ? LoadString(STR_BASE) : std::string(win::PostedText().value_or(""));
    ProgressDlgProc(dialog, PRG_COMPONENT, reinterpret_cast<Param>(text.c_str()), 0);
    return;
  }
  // When processing begins, the main window is brought forward as well, provided it exists.
  if (p1 == shared::STR_PROCESSING && Program().frame != win::kNoWindow)
    win::WindowMayBeGone(win::BringToFront(Program().frame));
  SetStatusString(dialog, static_cast<std::uint16_t>(p1));
}

}  // namespace progress

void progress::SetStatusString(WindowHandle dialog, std::uint16_t stringId) {
  const std::string text = LoadString(stringId, 80);
  ProgressDlgProc(dialog, shared::INSTM_STATUS_TEXT, reinterpret_cast<Param>(text.c_str()), 0);
}

// The flag means disabled: 0 makes Close available, any other value greys it out.
void SetCloseItemDisabled(WindowHandle window, int flag) {
  win::WindowMayBeGone(win::EnableSystemMenuItem(window, win::SystemMenuItem::Close, flag == 0));
}

// Stores the time as seconds of the day, 01:02:03 as 3723, in the field that ShowElapsed subtracts
// from. Calling it again restarts the elapsed time.
void ShowStartTime(WindowHandle window) {
  const shared::DateTime now = shared::CurrentDateTime();
  SetField(window, ID_START_TIME,
           std::to_string(SecondsOfDay(now.hours, now.minutes, now.seconds)));
}

void ShowProductKeys(WindowHandle window, std::int32_t mode) {
  const shared::InstBlock& block = Program().block;
  platform::IniProfile ini;
  // If the profile cannot be opened, the four fields are still written, as empty texts, so no
  // earlier product's values remain.
  const bool open = !Failed(ini.open(block.iniPath()));
  const std::string app = shared::ProductIniApp(block);
  // Fields are addressed as first + i, so the four ids in either dialog must be consecutive and in
  // the order of `keys`.
  const std::uint16_t first =
      static_cast<language::ActionMode>(mode) == language::ActionMode::Restore
          ? window::restore_dialog::ID_PRODUCT_NAME
          : window::delete_dialog::ID_PRODUCT_NAME;
  const char* keys[] = {shared::record_key::kApplicationName, shared::record_key::kProgramNumber,
                        shared::record_key::kVersion, shared::record_key::kFeature};
  for (std::uint16_t i = 0; i < 4; ++i) {
    std::string value = open ? ini.read(app, keys[i]).value_or("") : "";
    value.resize(std::strlen(value.c_str()));  // the stored terminator is not shown
    SetField(window, static_cast<std::uint16_t>(first + i), value);
  }
}

// Serves messages from the system and direct calls from PassFileNames, PassEngineText and
// SetStatusString. Text parameters are pointers that count only during the call, so each text is
// copied into a field or the log at once. What must last between messages is in the fields and in
// window word 0.
MessageResult ProgressDlgProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog:
      if (p2 != 0)
        Initialise(dialog, *reinterpret_cast<const ProgressDialogParams*>(p2));
      return 0;
    case win::msg::kTimer:
      if (p1 == kElapsedTimer)
        ShowElapsed(dialog);
      return 0;
    case win::msg::kPaint:
      win::DefaultDialogProc(dialog, message, p1, p2);
      PaintBar(dialog);
      return 0;
    case PRG_FILE_NAMES:
      ShowFileNames(dialog, TextParam(p1), TextParam(p2));
      return 0;
    case PRG_STEP: {
      ProgressBar bar = ReadBar(dialog);
      // p1 is the number of steps and p2 the direction: 1 moves forward, anything else back. On a
      // move past the end the owner is told with kBarOverflowNotice, while the bar itself stays
      // full.
      if (StepProgressBar(bar, static_cast<std::uint32_t>(p1), p2 == 1)) {
        const WindowHandle owner = win::OwnerOf(dialog);
        win::WindowMayBeGone(
            win::PostToWindow(owner, win::msg::kControl,
                              win::MakeParam(win::WindowIdOf(dialog), kBarOverflowNotice), dialog));
      }
      WriteBar(dialog, bar);
      return 0;
    }
    case PRG_RESET: {
      const WindowHandle frame = win::ControlOf(dialog, ID_BAR_FRAME);
      // A dialog without a bar frame gets length 0; later steps then leave the position at 0.
      const int width = frame == win::kNoWindow ? 0 : win::WindowRect(frame).width();
      SetField(dialog, ID_PERCENT_END, "100");
      WriteBar(dialog, ResetProgressBar(width, static_cast<std::uint32_t>(p1)));
      return 0;
    }
    case PRG_STEP_TEXT: {
      SetField(dialog, ID_STEP_TEXT, TextParam(p1));
      ProgressBar bar = ReadBar(dialog);
      // Begins a new run over the length set by the last PRG_RESET. p2 is the number of steps:
      // with length 1000 and p2 = 4 a step is 250, and with p2 = 0 a single step fills the bar.
      bar.step = p2 == 0 ? bar.length : bar.length / static_cast<std::int64_t>(p2);
      bar.position = 0;
      WriteBar(dialog, bar);
      return 0;
    }
    case PRG_RESTART_TIME:
      ShowStartTime(dialog);
      return 0;
    case PRG_TITLE:
      win::WindowMayBeGone(win::SetTextOf(dialog, TextParam(p1)));
      Log(dialog, "\n");
      Log(dialog, TextParam(p1));
      return 0;
    case PRG_ELAPSED_TEXT:
      if (p1 != 0 && p2 != 0) {
        const std::string text = Field(dialog, ID_ELAPSED);
        // p2 is the size of the caller's buffer, and one byte is kept for the terminator:
        // "00:01:05" into 6 bytes gives "00:01".
        const std::size_t length = std::min<std::size_t>(text.size(), p2 - 1);
        char* buffer = reinterpret_cast<char*>(p1);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
      }
      return 0;
    case PRG_SHOW_FIELDS:
      // p1 is a mask of what to change and p2 says how: 1 shows, anything else hides. Controls
      // whose bit is clear stay as they are.
      if ((p1 & 0x10) != 0)
        ShowControl(dialog, ID_FIELD_604, p2 == 1);
      if ((p1 & 0x08) != 0) {
        ShowControl(dialog, ID_STEP_TEXT, p2 == 1);
        ShowControl(dialog, ID_BAR_FRAME, p2 == 1);
      }
      return 0;
    case PRG_ENABLE_STOP:
      if ((p1 & 0x01) != 0)
        EnableControl(dialog, ID_STOP, p2 == 1);
      return 0;
    case PRG_COMPONENT:
      // The label was hidden at initialisation and appears with the first component.
      ShowControl(dialog, ID_COMPONENT_LABEL, true);
      SetField(dialog, ID_COMPONENT, TextParam(p1));
      Log(dialog, Field(dialog, ID_COMPONENT_LABEL) + " " + std::string(TextParam(p1)));
      return 0;
    case PRG_QUESTION:
      AskReplace(dialog);
      return 0;
    case shared::INSTM_STATUS_TEXT:
      SetField(dialog, ID_STATUS, TextParam(p1));
      Log(dialog, Field(dialog, ID_STATUS_LABEL) + " " + std::string(TextParam(p1)));
      return 0;
    case shared::INSTM_MENU_STATE:
      EnableControl(dialog, ID_STOP, p1 == 1);
      // Close follows the stop button, so the window cannot be closed while stopping is disabled.
      // The value is turned round because SetCloseItemDisabled expects 1 for disabled.
      SetCloseItemDisabled(dialog, p1 == 1 ? 0 : 1);
      return 0;
    default: {
      MessageResult result = 0;
      if (progress::HandleHelp(dialog, message, p1, result))
        return result;
      return win::DefaultDialogProc(dialog, message, p1, p2);
    }
  }
}

}  // namespace installer::window_program
