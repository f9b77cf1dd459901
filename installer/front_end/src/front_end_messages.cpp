/*
 * Puts the front end's messages before the user, or answers them itself when there is no user. The
 * text comes from the built-in strings, gets its inserts and goes to the error log, if there is
 * one, before the run mode is looked at. An attended run then shows a box and returns the button;
 * an unattended one takes a fixed answer, asks the main window to close and updates the shared
 * result code.
 */
#include "front_end/front_end_messages.h"

#include <array>
#include <string>
#include <tuple>

#include "front_end/front_end_resources.h"
#include "front_end/front_end_settings.h"
#include "front_end/front_end_state.h"
#include "front_end/iirc_ids.h"
#include "platform/message_file.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/logs.h"
#include "shared/result_classes.h"

namespace installer::front_end {

namespace {

namespace win = platform::win;

constexpr std::size_t kMessageLimit = 255;
constexpr std::size_t kInsertedLimit = 511;
constexpr std::size_t kCaptionLimit = 49;

std::string OwnString(std::uint16_t id, std::size_t limit) {
  std::string text;
  if (BuiltInResources().loadString(id, text) != platform::res::ResourceError::None)
    text.clear();
  if (text.size() > limit)
    text.resize(limit);
  return text;
}

std::string WithInserts(const std::string& text, std::string_view insert1,
                        std::string_view insert2) {
  const std::array<std::string_view, 2> inserts{insert1, insert2};
  std::string inserted = platform::ApplyMessageInserts(text, inserts);
  // A text that would not fit is shown as it stands rather than cut.
  return inserted.size() > kInsertedLimit ? text : inserted;
}

void SoundAlarmFor(std::uint16_t style) {
  switch (style & win::box::kIconMask) {
    case win::box::kErrorIcon:
      win::SoundAlarm(win::AlarmKind::Error);
      break;
    case win::box::kWarningIcon:
      win::SoundAlarm(win::AlarmKind::Warning);
      break;
    default:
      break;
  }
}

}  // namespace

// Picks the answer that goes on where the box offers OK or Yes. A Retry/Cancel box gets Cancel,
// because a caller that tries again would otherwise loop with nobody there to stop it.
std::uint16_t UnattendedAnswer(std::uint16_t style) {
  switch (style & win::box::kButtonMask) {
    case win::box::kOk:
    case win::box::kOkCancel:
      return static_cast<std::uint16_t>(win::BoxAnswer::Ok);
    case win::box::kYesNo:
    case win::box::kYesNoCancel:
      return static_cast<std::uint16_t>(win::BoxAnswer::Yes);
    case win::box::kCancel:
    case win::box::kRetryCancel:
      return static_cast<std::uint16_t>(win::BoxAnswer::Cancel);
    default:
      return 0;
  }
}

std::uint16_t ShowFrontEndMessage(win::WindowHandle owner, std::uint16_t stringId,
                                  std::string_view insert1, std::string_view insert2,
                                  std::uint16_t style) {
  const std::string text = WithInserts(OwnString(stringId, kMessageLimit), insert1, insert2);
  const std::string caption = OwnString(INST_WINDOW_TITLETEXT, kCaptionLimit);
  SoundAlarmFor(style);
  if (const std::string_view log = ErrorLog(); !log.empty())
    // A log that cannot be written loses the line.
    std::ignore = shared::WriteHistoryLine(log, text);
  if (!Unattended()) {
    return static_cast<std::uint16_t>(
        win::RunMessageBox(owner, text, caption, stringId, style | win::box::kMovable));
  }
  const std::uint16_t answer = UnattendedAnswer(style);
  FrontEndState& state = FrontEnd();
  // The close is posted, not sent, so the caller gets its answer before the frame handles it.
  // Messages shown before the main window exists skip this and leave just the result code.
  if (state.frame != win::kNoWindow)
    win::WindowMayBeGone(win::PostToWindow(state.frame, win::msg::kClose, 0, 0));
  std::int32_t code = state.resultCode.load();
  shared::ReturnCodeOfMessage(code, text);
  state.resultCode.store(code);
  return answer;
}

// The desktop owns the box because settings are loaded before the main window is made. A setting
// without a key name leaves the insert empty.
void ReportSettingsError(std::uint16_t message, std::uint16_t settingId) {
  std::ignore = ShowFrontEndMessage(win::kDesktopWindow, message, SettingKeyName(settingId), "",
                                    kStyleCancelError);  // the answer changes nothing here
}

}  // namespace installer::front_end
