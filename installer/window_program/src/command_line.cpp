// The window program's command line: every argument is an option that fills a field of the
// options record; the error and history logs it names are tried before anything is written to
// them, and a rejected command line is reported once, the way the whole line asks.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>

#include "foundation/dbcs.h"
#include "foundation/fixed_record.h"
#include "foundation/paths.h"
#include "foundation/variables.h"
#include "shared/command_line_options.h"
#include "shared/installer_paths.h"
#include "shared/logs.h"
#include "shared/message_ids.h"
#include "window/inst_message.h"
#include "window_program/command_line.h"
#include "window_program/command_line_helpers.h"
#include "window_program/inst_main.h"
#include "window_program/program_state.h"

namespace installer::window_program {

namespace {

namespace win = platform::win;
using foundation::FixedRecord;
using foundation::TextField;
using OL = shared::CommandLineOptionsLayout;

constexpr std::int16_t kChoiceNotGiven = 3;
constexpr std::size_t kMaxNameLength = 79;
constexpr std::int16_t kMaxPosition = 32767;

enum class Kind : std::uint8_t {
  SourceWord,        // a source type by its word
  Text,              // the value as given
  AbsoluteText,      // the value completed to a full path
  Catalog,           // [session ":"] catalog
  Action,            // an action by its word
  ResponseFile,      // completed; wins over "f"
  ResponseFallback,  // as given, only while no "r" came
  NonInteractive,
  Position,
  NoMessages,
  Ignored,
};

struct OptionEntry {
  std::string_view name;  // upper case
  Kind kind;
  TextField field{0, 0};
  std::string_view variable{};  // the installer variable that receives the stored value
};

constexpr OptionEntry kOptions[] = {
    {"S", Kind::SourceWord},
    {"O", Kind::SourceWord},
    {"G", Kind::Text, OL::kResponseDirectory, "VKOIGENRESPDIR"},
    {"L1", Kind::AbsoluteText, OL::kErrorLog},
    {"L2", Kind::AbsoluteText, OL::kHistoryLog},
    {"L3", Kind::AbsoluteText, foundation::TextArrayField(OL::kLevel3Log, 0), "VKOIL3LOG"},
    {"L4", Kind::AbsoluteText, foundation::TextArrayField(OL::kLevel3Log, 1), "VKOIL4LOG"},
    {"L5", Kind::AbsoluteText, foundation::TextArrayField(OL::kLevel3Log, 2), "VKOIL5LOG"},
    {"T", Kind::Text, OL::kTargetDirectory},
    {"TU", Kind::Text, OL::kTargetConfigSys, "VKOITARGETCNF"},
    {"R", Kind::ResponseFile, OL::kResponseFile},
    {"C", Kind::Catalog},
    {"A", Kind::Action},
    {"P", Kind::Text, OL::kProduct},
    {"F", Kind::ResponseFallback, OL::kResponseFile},
    {"X", Kind::NonInteractive},
    {"L", Kind::Position},
    {"NMSG", Kind::NoMessages},
    {"MORNLAT", Kind::Ignored},
};

struct Word {
  std::string_view text;  // upper case
  std::int16_t code;
};
constexpr Word kSourceWords[] = {{"JQ", 1}, {"KRO", 2}, {"ZRO", 3}, {"DRIVE", 4}};
constexpr Word kActionWords[] = {{"I", 1}, {"U", 2}, {"UI", 3}, {"D", 4}, {"R", 8}};

struct ParseState {
  FixedRecord options;
  bool responseFromR = false;
  bool catalogGiven = false;
};

std::string Trimmed(std::string text) {
  foundation::TrimRight(text);
  foundation::TrimLeft(text);
  return text;
}

std::string UpperCased(std::string_view text) {
  std::string upper(text);
  foundation::UpperCaseNls(upper);
  return upper;
}

void Publish(std::string_view variable, std::string_view value) {
  // A full variable store loses the variable; the option itself still holds.
  std::ignore = foundation::SetVariable(variable, value);
}

// An option argument taken apart: its name (upper case, trailing blanks cut) and the text from
// its separator on (empty when it has none).
struct OptionParts {
  std::string name;
  std::string_view rest;
};

OptionParts SplitOption(std::string_view argument) {
  const std::string_view body = argument.substr(1);
  std::size_t end = body.find('=');
  if (end == std::string_view::npos)
    end = body.find(':');
  const std::string_view name = body.substr(0, end);
  if (name.size() > kMaxNameLength)
    return {};
  std::string cut(name);
  foundation::TrimRight(cut);
  return {UpperCased(cut), end == std::string_view::npos ? std::string_view() : body.substr(end)};
}

const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.name == name)
      return &entry;
  }
  return nullptr;
}

// The value after the separator, blanks skipped; none when the separator is missing or nothing
// follows it.
std::optional<std::string_view> GetOptionValue(std::string_view rest) {
  if (rest.empty() || (rest.front() != '=' && rest.front() != ':'))
    return std::nullopt;
  rest.remove_prefix(1);
  while (!rest.empty()) {
    const int blank = foundation::BlankLengthAt(rest);
    if (blank == 0)
      break;
    rest.remove_prefix(std::min<std::size_t>(static_cast<std::size_t>(blank), rest.size()));
  }
  if (rest.empty())
    return std::nullopt;
  return rest;
}

std::optional<std::int16_t> WordCode(std::span<const Word> words, std::string_view value) {
  const std::string upper = UpperCased(value);
  for (const Word& word : words) {
    if (word.text == upper)
      return word.code;
  }
  return std::nullopt;
}

// One coordinate: blanks before it, an optional "-" and digits; a negative one is 0. Beyond the
// 16 bits the record keeps it is malformed.
std::optional<std::int16_t> PositionNumber(std::string_view text) {
  while (!text.empty() && foundation::BlankLengthAt(text) == 1)
    text.remove_prefix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative)
    text.remove_prefix(1);
  if (foundation::IsAllDigits(text) == 0)
    return std::nullopt;
  std::int32_t value = 0;
  for (const char digit : text) {
    value = value * 10 + (digit - '0');
    if (value > kMaxPosition)
      return negative ? std::optional<std::int16_t>(0) : std::nullopt;
  }
  return negative ? 0 : static_cast<std::int16_t>(value);
}

struct Position {
  std::int16_t x;
  std::int16_t y;
};

std::optional<Position> ParsePosition(std::string_view value) {
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos)
    return std::nullopt;
  const auto x = PositionNumber(value.substr(0, comma));
  const auto y = PositionNumber(value.substr(comma + 1));
  if (!x || !y)
    return std::nullopt;
  return Position{*x, *y};
}

// "D:\CAT\PROD.ICF" names the catalog \CAT\PROD.ICF of session (or drive) D.
void SplitCatalogArgument(std::string_view value, const FixedRecord& options) {
  if (value.size() >= 2 && foundation::IsDbcsLeadByte(static_cast<unsigned char>(value[0])) == 0 &&
      value[1] == ':') {
    std::ignore = options.setText(OL::kCatalogSession, value.substr(0, 1));  // always fits
    value.remove_prefix(2);
  }
  std::ignore = options.setText(OL::kCatalog, value);  // a longer name is cut
}

void StoreAbsolute(const FixedRecord& options, TextField field, std::string_view value) {
  std::ignore = options.setText(field, value);  // a longer name is cut
  std::array<char, 256> path{};
  const std::string_view stored = options.text(field);
  std::memcpy(path.data(), stored.data(), stored.size());
  MakePathAbsolute(path);
  std::ignore = options.setText(field, path.data());  // the completion fits by its own rule
}

void SetFlag(const FixedRecord& options, std::uint16_t flag) {
  options.setU16(OL::kFlags, static_cast<std::uint16_t>(options.u16(OL::kFlags) | flag));
}

int ApplyValue(ParseState& state, const OptionEntry& entry, char separator,
               std::string_view value) {
  const FixedRecord& options = state.options;
  switch (entry.kind) {
    case Kind::SourceWord:
      if (entry.name == "S" && separator == ':') {
        std::ignore = options.setText(OL::kSourceDirectory, value);  // a longer name is cut
      } else if (const auto type = WordCode(kSourceWords, value)) {
        options.setI16(OL::kSourceType, *type);
      } else {
        return shared::kMessageBadWord;
      }
      return 0;
    case Kind::Action:
      if (const auto action = WordCode(kActionWords, value)) {
        options.setI16(OL::kAction, *action);
        return 0;
      }
      return shared::kMessageBadWord;
    case Kind::Catalog:
      SplitCatalogArgument(value, options);
      state.catalogGiven = true;
      Publish("VKOICATALOG", options.text(OL::kCatalog));
      return 0;
    case Kind::Position:
      if (const auto at = ParsePosition(value)) {
        options.setI16(OL::kWindowX, at->x);
        options.setI16(OL::kWindowY, at->y);
        SetFlag(options, OL::kFlagWindowPosition);
        return 0;
      }
      return shared::kMessageBadArgument;
    case Kind::ResponseFile:
      StoreAbsolute(options, entry.field, value);
      state.responseFromR = true;
      return 0;
    case Kind::ResponseFallback:
      if (!state.responseFromR)
        std::ignore = options.setText(entry.field, value);  // a longer name is cut
      return 0;
    case Kind::AbsoluteText:
      StoreAbsolute(options, entry.field, value);
      break;
    default:
      std::ignore = options.setText(entry.field, value);  // a longer value is cut
      break;
  }
  if (!entry.variable.empty())
    Publish(entry.variable, options.text(entry.field));
  return 0;
}

// Applies one argument (blanks cut); 0 or the error it causes.
int ApplyArgument(ParseState& state, std::string_view argument) {
  if (argument.empty() || (argument.front() != '/' && argument.front() != '-'))
    return shared::kMessageBadArgument;
  const OptionParts parts = SplitOption(argument);
  const OptionEntry* entry = FindOption(parts.name);
  if (entry == nullptr)
    return shared::kMessageBadArgument;
  switch (entry->kind) {
    case Kind::NonInteractive:
      // Said before the argument is judged, so that its rejection is already reported unattended.
      Publish("VKOINONINTERACT", "YES");
      if (argument.size() != 2)
        return shared::kMessageBadArgument;
      SetFlag(state.options, OL::kFlagNonInteractive);
      return 0;
    case Kind::NoMessages:
      state.options.setI32(OL::kNoMessages, 1);
      return 0;
    case Kind::Ignored:
      return 0;
    default:
      break;
  }
  const auto value = GetOptionValue(parts.rest);
  if (!value)
    return shared::kMessageBadArgument;
  return ApplyValue(state, *entry, parts.rest.front(), *value);
}

// After a rejected argument the rest of the line is not applied; only how the error is to be
// reported is taken from it: unattended, and into which error log.
void TakeReportingOptions(const FixedRecord& options, std::span<const std::string> arguments) {
  for (const std::string& raw : arguments) {
    const std::string argument = Trimmed(raw);
    if (argument.empty() || (argument.front() != '/' && argument.front() != '-'))
      continue;
    const OptionParts parts = SplitOption(argument);
    if (parts.name == "X" && argument.size() == 2) {
      SetFlag(options, OL::kFlagNonInteractive);
    } else if (parts.name == "L1") {
      if (const auto value = GetOptionValue(parts.rest))
        StoreAbsolute(options, OL::kErrorLog, *value);
    }
  }
}

void TakeRemoteInstallState(const FixedRecord& options) {
  if ((options.u16(OL::kFlags) & OL::kFlagNonInteractive) != 0)
    return;
  std::array<char, 10> value{};
  std::size_t length = 0;
  if (foundation::GetVariable("REMOTE_INSTALL_STATE", value, length) == 0)
    return;
  SetFlag(options, OL::kFlagNonInteractive);
  Publish("VKOINONINTERACT", "YES");
}

std::span<char> FieldChars(std::span<std::byte> options, TextField field) {
  return {reinterpret_cast<char*>(options.data() + field.offset), field.width};
}

// A log is usable when its directories can be made and a line appended to it. Started by the
// front end, the program takes the name as it stands.
bool LogUsable(std::string_view name) {
  if (name.empty() || Program().startedByFrontEnd)
    return true;
  return shared::PrepareTargetPath(name) == 0 && shared::AppendLine(name, " ") == 0;
}

struct LogCheck {
  bool errorLogUnusable = false;
  bool historyLogUnusable = false;
};

LogCheck SettleLogs(std::span<std::byte> bytes, const FixedRecord& options) {
  LogCheck check;
  if (!LogUsable(options.text(OL::kErrorLog))) {
    std::ignore = options.setText(OL::kErrorLog, "");  // an empty text always fits
    check.errorLogUnusable = true;
  }
  if (options.text(OL::kErrorLog).empty() &&
      shared::SetupL1Log(FieldChars(bytes, OL::kErrorLog)) == 0)
    std::ignore = shared::SetupL1LogOnDrive(FieldChars(bytes, OL::kErrorLog),
                                            options.text(OL::kProgramDirectory));  // may be none
  if (!options.text(OL::kErrorLog).empty())
    Publish("VKOIERRORLOG", options.text(OL::kErrorLog));
  if (!LogUsable(options.text(OL::kHistoryLog))) {
    std::ignore = options.setText(OL::kHistoryLog, "");  // an empty text always fits
    check.historyLogUnusable = true;
  }
  if (!options.text(OL::kHistoryLog).empty())
    Publish("VKOIHISTORYLOG", options.text(OL::kHistoryLog));
  return check;
}

bool Cancelled(win::WindowHandle owner, int message, std::string_view insert1,
               std::string_view insert2 = "") {
  return window::ShowInstMessage(owner, message, insert1, insert2, "", "",
                                 window::STYLE_HELP_WARNING_OK_CANCEL) == window::MBID_CANCEL;
}

void ClearOptions(const FixedRecord& options) {
  std::memset(options.bytes().data(), 0, OL::kSize);
  for (const std::size_t choice :
       {OL::kConfigUpdate, OL::kOverwrite, OL::kSaveBackup, OL::kDeleteBackup}) {
    options.setI16(choice, kChoiceNotGiven);
  }
  std::ignore = options.setText(OL::kProgramDirectory, Program().ownDirectory);  // fits a path
}

}  // namespace

int ParseCommandLine(win::WindowHandle frame, std::span<const std::string> arguments,
                     std::span<std::byte> bytes) {
  bytes = bytes.first(OL::kSize);
  ParseState state{FixedRecord(bytes)};
  const FixedRecord& options = state.options;
  ClearOptions(options);

  int error = 0;
  std::string failed;
  std::size_t index = 0;
  for (; index < arguments.size() && error == 0; ++index) {
    std::string argument = Trimmed(arguments[index]);
    if (CheckHelpArgument(argument) != 0)
      return kHelpShown;
    error = ApplyArgument(state, argument);
    if (error != 0)
      failed = std::move(argument);
  }
  if (error == 0 && state.catalogGiven && options.i16(OL::kSourceType) == 0) {
    error = shared::kMessageCatalogWithoutSource;
    failed = Trimmed(arguments.back());
  }
  if (error != 0 && index < arguments.size())
    TakeReportingOptions(options, arguments);
  TakeRemoteInstallState(options);
  const LogCheck logs = SettleLogs(bytes, options);

  const shared::InstBlock& block = Program().block;
  const std::string_view errorLog = options.text(OL::kErrorLog);
  if ((error != 0 || logs.errorLogUnusable || logs.historyLogUnusable) && block.valid() &&
      !errorLog.empty()) {
    // A text too long is cut to its field.
    std::ignore = FixedRecord(block.commandLineOptions()).setText(OL::kErrorLog, errorLog);
  }
  int result = error;
  if (logs.errorLogUnusable) {
    const bool cancelled = errorLog.empty()
                               ? Cancelled(frame, shared::kMessageLogUnusable, "l1")
                               : Cancelled(frame, shared::kMessageLogReplaced, "l1", errorLog);
    if (cancelled)
      result = shared::kMessageLogUnusable;
  }
  if (logs.historyLogUnusable && result != shared::kMessageLogUnusable &&
      Cancelled(frame, shared::kMessageLogUnusable, "l2")) {
    result = shared::kMessageLogUnusable;
  }
  if (error != 0)
    window::ShowInstMessage(frame, error, failed, "", "", "", window::STYLE_HELP_ERROR_CANCEL);
  if (result != 0 && block.valid())
    block.setResultCode(kCommandLineRejected);
  return result;
}

}  // namespace installer::window_program
