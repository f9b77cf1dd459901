/*
 * Puts a numbered message to the user, or answers it without one, and records the outcome.
 * ShowInstMessage picks the text, writes it to the error log, gets an answer from a message box or
 * from the button style, logs the response, calls the end step where the answer demands it and
 * last updates the result code. The options, the block, the resources and the main frame all come
 * from the shared WindowKit() context, which has to be filled in beforehand.
 */
#include "window/inst_message.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/dbcs.h"
#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/byte_io.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "shared/logs.h"
#include "shared/message_ids.h"
#include "shared/result_classes.h"
#include "window/kit_context.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::window {

namespace {

namespace win = platform::win;

constexpr std::size_t kCaptionLength = 49;
constexpr std::size_t kRushLength = 16;
constexpr std::int32_t kRushResultCode = 0xFE00;

constexpr std::array kEndMessages = {kMessageInstallEnded,        kMessageUpdateEnded,
                                     kMessageRestoreEnded,        kMessageDeleteEnded,
                                     kMessageInstallEndedRestart, kMessageUpdateEndedRestart,
                                     kMessageRestoreEndedRestart, kMessageDeleteEndedRestart};
// The end messages whose text a package may replace, with the field that holds its own text.
struct SuccessText {
  int message;
  TextField field;
};
constexpr std::array kSuccessTexts = {
    SuccessText{kMessageInstallEnded, PackageContextLayout::kInstallMessage},
    SuccessText{kMessageUpdateEnded, PackageContextLayout::kUpdateMessage},
    SuccessText{kMessageRestoreEnded, PackageContextLayout::kRestoreMessage},
    SuccessText{kMessageDeleteEnded, PackageContextLayout::kDeleteMessage},
};
// Messages whose result-code class is reset when no class claims it.
constexpr std::array kResultResetMessages = {kMessageInstallEnded, kMessageUpdateEnded,
                                             kMessageRestoreEnded, kMessageDeleteEnded,
                                             kMessageBackupDeleted};
// Questions whose "No" ends an unattended run.
constexpr std::array kNoEndsRun = {kMessageUndoInstall,       kMessageSameLevel,
                                   kMessageUndoUpdate,        kMessageKeepBackup,
                                   kMessageRequiredComponent, kMessageNotEnoughSpace,
                                   kMessageConfigSys,         kMessageDependantComponent};
constexpr int kYesEndsRun = kMessageReallyStop;

template <std::size_t N>
bool IsOneOf(int number, const std::array<int, N>& numbers) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

bool IsEndMessage(int number) {
  return IsOneOf(number, kEndMessages);
}

std::uint16_t Buttons(std::uint16_t style) {
  return style & win::box::kButtonMask;
}

bool AsksYesNo(std::uint16_t style) {
  return Buttons(style) == win::box::kYesNo || Buttons(style) == win::box::kYesNoCancel;
}

bool NonInteractive(std::span<const std::byte> options) {
  // Options too short for the layout count as not set, so the run stays interactive; NoMessages
  // does likewise, and messages stay on.
  if (options.size() < KitOptionsLayout::kSize)
    return false;
  const auto flags = platform::LoadLittleEndian<std::uint16_t>(options, KitOptionsLayout::kFlags);
  return (flags & KitOptionsLayout::kFlagNonInteractive) != 0;
}

bool NoMessages(std::span<const std::byte> options) {
  if (options.size() < KitOptionsLayout::kSize)
    return false;
  std::int32_t value = 0;
  std::memcpy(&value, options.data() + KitOptionsLayout::kNoMessages, sizeof value);
  return value != 0;
}

// The text cut to `length` bytes without splitting a double-byte character.
std::string CutText(std::string text, std::size_t length) {
  if (text.size() <= length)
    return text;
  // `length` is the index of the first byte dropped. If that is a trail byte, its lead byte would
  // be left alone at the end, so it goes too: a limit of 49 then keeps 48 bytes.
  text.resize(DbcsByteType(text, length) == DbcsKind::Trail ? length - 1 : length);
  return text;
}

std::string ResourceString(std::uint16_t id) {
  std::string text;
  const auto* resources = WindowKit().resources;
  // Every failure ends in an empty string, which ResponseLine takes as the cue for its built-in
  // text.
  if (resources == nullptr || resources->loadString(id, text) != platform::res::ResourceError::None)
    text.clear();
  return text;
}

std::string MessageText(int number, const MessageInserts& inserts) {
  const InstBlock& block = WindowKit().block;
  // A package's own text replaces the message only while the block is valid and the field is not
  // empty. Variables are substituted in it, but the inserts are not used.
  if (block.valid()) {
    for (const SuccessText& success : kSuccessTexts) {
      if (success.message != number)
        continue;
      const std::string_view own = block.record().text(success.field);
      if (own.empty())
        break;
      std::string substituted;
      (void)SubstituteVariables(own, substituted);
      return substituted;
    }
  }
  return LoadMessageText(number, inserts);
}

std::string ErrorLogName() {
  const InstBlock& block = WindowKit().block;
  // An empty name stands for no log; ShowInstMessage then writes nothing.
  return block.valid() ? MessageSettingsOf(block).errorLog : std::string();
}

std::string Caption() {
  std::string caption = CutText(ResourceString(STR_MESSAGE_CAPTION), kCaptionLength);
  const win::WindowHandle mainFrame = WindowKit().mainFrame;
  // The resource string is the fallback; a title on the main frame replaces it. The handle can
  // outlive its window, so it is checked before the text is read.
  if (mainFrame != win::kNoWindow && win::IsLiveWindow(mainFrame)) {
    std::string title = win::TextOf(mainFrame);
    if (!title.empty())
      caption = CutText(std::move(title), kCaptionLength);
  }
  return caption;
}

std::uint16_t AskUserAtScreen(win::WindowHandle owner, int number, const std::string& text,
                              std::uint16_t style) {
  const std::uint16_t icon = style & win::box::kIconMask;
  if (icon == win::box::kErrorIcon)
    win::SoundAlarm(win::AlarmKind::Error);
  else if (icon == win::box::kWarningIcon)
    win::SoundAlarm(win::AlarmKind::Warning);
  const win::BoxAnswer answer =
      win::RunMessageBox(owner, text, Caption(), static_cast<std::uint16_t>(number),
                         static_cast<std::uint16_t>(style | win::box::kMovable));
  return static_cast<std::uint16_t>(answer);
}

// "   Response==> YES" and its kin; the texts the resource library ships, when it has none.
std::string ResponseLine(std::uint16_t answer) {
  struct Response {
    std::uint16_t id;
    const char* text;
  };
  // An answer other than Yes or No is logged as Cancel.
  const Response response = answer == MBID_YES ? Response{STR_RESPONSE_YES, "   Response==> YES"}
                            : answer == MBID_NO
                                ? Response{STR_RESPONSE_NO, "   Response==> NO"}
                                : Response{STR_RESPONSE_CANCEL, "   Response==> CANCEL"};
  std::string text = ResourceString(response.id);
  return text.empty() ? std::string(response.text) : text;
}

bool HandsOverToDriver(int number, std::uint16_t answer) {
  // An end message counts whatever the answer, and Cancel counts for every message.
  // UnattendedAnswer does not return No, so that case needs a user at the screen.
  return IsEndMessage(number) || (answer == MBID_NO && IsOneOf(number, kNoEndsRun)) ||
         (answer == MBID_YES && number == kYesEndsRun) || answer == MBID_CANCEL;
}

void KeepResultCode(int number, const std::string& text) {
  const InstBlock& block = WindowKit().block;
  std::int32_t code = block.resultCode();
  ReturnCodeOfMessage(code, text);
  // One byte more than GetVariable is allowed to fill, and zeroed, so the comparison below finds
  // an end even after a full 16-byte value.
  std::array<char, kRushLength + 1> rush{};
  std::size_t length = 0;
  (void)GetVariable("VKOIRUSH", std::span<char>(rush.data(), kRushLength), length);
  const auto unsignedCode = static_cast<std::uint32_t>(code);
  if (std::string_view(rush.data()) == "SYS") {
    // With SYS the reset in the other branch is skipped, even for end messages; codes outside
    // these two groups stay as they are.
    if (IsSuccessCode(unsignedCode) || IsCodeGroupFD00(unsignedCode))
      code = kRushResultCode;
  } else if (IsOneOf(number, kResultResetMessages) && NotCodeGroupFD00(unsignedCode) &&
             OutsideCodeRanges(unsignedCode) && NotSuccessCode(unsignedCode)) {
    // Reached only when all three tests find the code outside their class; a code that one of them
    // recognizes is kept.
    code = 0;
  }
  block.setResultCode(code);
}

}  // namespace

std::string LoadMessageText(int number, const MessageInserts& inserts, std::size_t bufferLength) {
  // The settings come from the kit's options here, while ErrorLogName reads them from the block.
  return GetMessageText(MessageSettingsFromOptions(WindowKit().options), number, inserts,
                        bufferLength);
}

void LoadMessageText(int number, const MessageInserts& inserts, std::span<char> buffer) {
  GetMessageText(MessageSettingsFromOptions(WindowKit().options), number, inserts, buffer);
}

// Picks the agreeing button. A set with neither OK nor Yes, such as retry and cancel, gives
// Cancel, and HandsOverToDriver then lets the end step run.
std::uint16_t UnattendedAnswer(std::uint16_t style) {
  switch (Buttons(style)) {
    case win::box::kOk:
    case win::box::kOkCancel:
      return MBID_OK;
    case win::box::kYesNo:
    case win::box::kYesNoCancel:
      return MBID_YES;
    default:
      return MBID_CANCEL;
  }
}

std::uint16_t ShowInstMessage(win::WindowHandle owner, int number, std::string_view insert1,
                              std::string_view insert2, std::string_view insert3,
                              std::string_view insert4, std::uint16_t style) {
  const KitContext& kit = WindowKit();
  // Only end messages can be suppressed. A suppressed one is neither logged nor shown, but it
  // still gets an answer, its end step and its result code.
  const bool displayed = !IsEndMessage(number) || !NoMessages(kit.options);
  const std::string text = MessageText(number, {insert1, insert2, insert3, insert4});

  const std::string errorLog = displayed ? ErrorLogName() : std::string();
  // Logged before the box opens, so the text is on record while the user is still deciding.
  if (!errorLog.empty())
    (void)WriteHistoryLine(errorLog, text);

  const std::uint16_t answer = (!NonInteractive(kit.options) && displayed)
                                   ? AskUserAtScreen(owner, number, text, style)
                                   : UnattendedAnswer(style);

  // A plain OK is not logged. An unattended yes/no question logs its text and then the Yes line.
  if (!errorLog.empty() && (AsksYesNo(style) || answer == MBID_CANCEL))
    (void)WriteHistoryLine(errorLog, ResponseLine(answer));

  if (HandsOverToDriver(number, answer) && kit.unattendedEndStep)
    kit.unattendedEndStep(owner, number);

  // `kit` refers to the shared context, so this test sees the block as the end step left it.
  if (kit.block.valid())
    KeepResultCode(number, text);
  return answer;
}

}  // namespace installer::window
