/*
 * Turns the command line into the fixed option record that the settings reader consults later.
 * ParseFrontEndOptions clears fields, lets the arguments fill them one by one, adds the unattended
 * flag from the environment and finally tests the named logs. Arguments it does not know are
 * passed over without an error. StripSessionFromSourceArg works on the argument list itself and is
 * called later, when the settings reader finds a session prefix in the source option.
 */
#include "front_end/front_end_options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

#include "foundation/fixed_record.h"
#include "foundation/variables.h"
#include "shared/command_line_options.h"
#include "shared/installer_paths.h"
#include "shared/logs.h"
#include "window_program/command_line_helpers.h"

namespace installer::front_end {

namespace {

using foundation::FixedRecord;
using foundation::TextField;
using OL = shared::CommandLineOptionsLayout;

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsSwitch(char c) {
  return c == '/' || c == '-';
}

bool IsAssign(char c) {
  return c == '=' || c == ':';
}

// Gives the field's own bytes for editing in place, so it may be used just for fields at least 256
// bytes wide.
std::span<char, 256> PathChars(std::span<std::byte> options, TextField field) {
  return std::span<char, 256>(reinterpret_cast<char*>(options.data() + field.offset), 256);
}

template <typename Code>
std::optional<Code> WordCode(std::string_view value,
                             std::span<const std::pair<std::string_view, Code>> words) {
  for (const auto& [word, code] : words) {
    if (SameWord(value, word))
      return code;
  }
  return std::nullopt;
}

constexpr std::array<std::pair<std::string_view, FrontEndAction>, 4> kActionWords{{
    {"i", FrontEndAction::Install},
    {"u", FrontEndAction::Update},
    {"r", FrontEndAction::Restore},
    {"d", FrontEndAction::Delete},
}};

// The codes must equal the kSource bits in the settings: SettingsReader::sourceList compares the
// stored number with those bits to get back to a name.
constexpr std::array<std::pair<std::string_view, FrontEndSource>, 4> kSourceWords{{
    {"KRO", FrontEndSource::Kro},
    {"JQ", FrontEndSource::Jq},
    {"DRIVE", FrontEndSource::Drive},
    {"ZRO", FrontEndSource::Zro},
}};

// Zero and empty text stand for "not given"; the settings reader then falls back to its own value
// for the source, action, target or product.
void ClearFields(const FixedRecord& options) {
  options.setU16(OL::kSourceType, 0);
  options.setU16(OL::kFlags, 0);
  options.setU16(OL::kAction, 0);
  for (const TextField field :
       {OL::kSourceDirectory, OL::kTargetDirectory, OL::kErrorLog, OL::kProduct})
    options.clear(field.offset, field.width);
}

// "/l1=NAME" or "/l2:NAME": the log name, made absolute.
bool TakeLogOption(std::span<std::byte> bytes, std::string_view argument) {
  // "/l1=" without a name is refused here, and TakeKeyedOption refuses it too because its third
  // character is no "=" or ":". The option then has no effect.
  if (argument.size() <= 4 || !IsSwitch(argument[0]) || Lower(argument[1]) != 'l' ||
      (argument[2] != '1' && argument[2] != '2') || !IsAssign(argument[3]))
    return false;
  const TextField field = argument[2] == '1' ? OL::kErrorLog : OL::kHistoryLog;
  std::ignore = FixedRecord(bytes).setText(field, argument.substr(4));  // cut to the field
  window_program::MakePathAbsolute(PathChars(bytes, field));
  return true;
}

void TakeKeyedOption(const FixedRecord& options, std::string_view argument) {
  if (argument.size() <= 3 || !IsSwitch(argument[0]) || !IsAssign(argument[2]))
    return;
  const std::string_view value = argument.substr(3);
  // "-A:U" stores the update action, since switch, key and word ignore case and both separators
  // count. An unknown word leaves the field as it was, and a repeated option overwrites the
  // earlier one.
  switch (Lower(argument[1])) {
    case 'a':
      if (const auto action = WordCode<FrontEndAction>(value, kActionWords))
        options.setU16(OL::kAction, static_cast<std::uint16_t>(*action));
      break;
    case 'o':
      if (const auto source = WordCode<FrontEndSource>(value, kSourceWords))
        options.setU16(OL::kSourceType, static_cast<std::uint16_t>(*source));
      break;
    case 's':
      // A text too long is cut to its field.
      std::ignore = options.setText(OL::kSourceDirectory, value);
      break;
    case 'p':
      std::ignore = options.setText(OL::kProduct, value);  // a text too long is cut to its field
      break;
    case 't':
      // A text too long is cut to its field.
      std::ignore = options.setText(OL::kTargetDirectory, value);
      break;
    default:
      break;  // not the front end's: the installer may know it
  }
}

void TakeRemoteInstallState(const FixedRecord& options) {
  if ((options.u16(OL::kFlags) & OL::kFlagNonInteractive) != 0)
    return;
  std::array<char, 10> value{};
  std::size_t length = 0;
  if (foundation::GetVariable("REMOTE_INSTALL_STATE", value, length) != 0)
    options.setU16(OL::kFlags, options.u16(OL::kFlags) | OL::kFlagNonInteractive);
}

// A log is usable when its directories can be made and a line appended to it. With the drive
// source preselected the front end runs from the installation medium and takes the name as given.
bool LogUsable(std::string_view name, bool takenAsGiven) {
  // The test really appends a line holding one blank, so a usable log has grown by it. A name
  // taken as given is not touched at all.
  return takenAsGiven ||
         (shared::PrepareTargetPath(name) == 0 && shared::AppendLine(name, " ") == 0);
}

// Clears a named log that cannot be written; true when it was cleared.
bool DropUnusableLog(const FixedRecord& options, TextField field, bool takenAsGiven) {
  const std::string_view name = options.text(field);
  if (name.empty() || LogUsable(name, takenAsGiven))
    return false;
  options.clear(field.offset, field.width);
  return true;
}

}  // namespace

OptionsOutcome ParseFrontEndOptions(std::span<const std::string> arguments,
                                    std::span<std::byte> bytes, std::string_view ownDirectory,
                                    LogProblems& problems) {
  bytes = bytes.first(OL::kSize);
  const FixedRecord options(bytes);
  ClearFields(options);
  problems = {};

  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (window_program::CheckHelpArgument(argument) != 0)
      return OptionsOutcome::HelpShown;
    if (argument.size() == 2 && IsSwitch(argument[0]) && Lower(argument[1]) == 'x')
      options.setU16(OL::kFlags, options.u16(OL::kFlags) | OL::kFlagNonInteractive);
    else if (!TakeLogOption(bytes, argument))
      TakeKeyedOption(options, argument);
  }

  TakeRemoteInstallState(options);
  const bool driveSourcePreselected =
      arguments.size() > 1 && arguments[1].size() >= 2 && arguments[1].starts_with("/4");
  problems.errorLogUnusable = DropUnusableLog(options, OL::kErrorLog, driveSourcePreselected);
  // The field is empty both when no log was named and when the named one was dropped, so both
  // cases get a default log. errorLogUnusable stays set even then, which is how AcceptLogProblems
  // knows to name the replacement.
  if (options.text(OL::kErrorLog).empty() &&
      shared::SetupL1Log(PathChars(bytes, OL::kErrorLog)) == 0)
    // Without a log the run goes on unlogged.
    std::ignore = shared::SetupL1LogOnDrive(PathChars(bytes, OL::kErrorLog), ownDirectory);
  problems.historyLogUnusable = DropUnusableLog(options, OL::kHistoryLog, driveSourcePreselected);
  return OptionsOutcome::Parsed;
}

void StripSessionFromSourceArg(std::vector<std::string>& arguments) {
  // Searches from the end because the last source option is the one whose value the record holds.
  // "/s=H:NAME" becomes "/s=NAME": the two characters after "/s=" are cut. Index 0, the program
  // name, is not looked at.
  for (std::size_t index = arguments.size(); index-- > 1;) {
    std::string& argument = arguments[index];
    if (argument.size() > 4 && IsSwitch(argument[0]) && Lower(argument[1]) == 's' &&
        IsAssign(argument[2]) && argument[4] == ':') {
      argument.erase(3, 2);
      return;
    }
  }
}

}  // namespace installer::front_end
