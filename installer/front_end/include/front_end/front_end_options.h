// The front end's own options: a few that override its settings, switch it into unattended mode
// and name its logs. They go into a private options record of the installer's layout, of which
// the front end fills only source type, action, product, flags, the two logs, source and target;
// the installer never sees the record, it gets a command line of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "language/package_context.h"

namespace installer::front_end {

// The front end's source codes (not the installer block's), and its actions: the action modes
// it hands the window program.
enum class FrontEndSource : std::uint16_t { None = 0, Kro = 1, Jq = 2, Drive = 4, Zro = 8 };
enum class FrontEndAction : std::uint16_t {
  None = language::ActionModeValue(language::ActionMode::None),
  Install = language::ActionModeValue(language::ActionMode::Install),
  Update = language::ActionModeValue(language::ActionMode::Update),
  Delete = language::ActionModeValue(language::ActionMode::Delete),
  Restore = language::ActionModeValue(language::ActionMode::Restore)
};

// Logs named on the command line that could not be written; start-up asks about each.
struct LogProblems {
  bool errorLogUnusable = false;
  bool historyLogUnusable = false;
};

enum class OptionsOutcome { Parsed, HelpShown };

// Reads `arguments` (the program's name first) into `options` (an options record) and settles
// unattended mode and the logs; `ownDirectory` is the program's directory, whose drive holds the
// last default error log. HelpShown after the help document ran: the program ends with 0.
OptionsOutcome ParseFrontEndOptions(std::span<const std::string> arguments,
                                    std::span<std::byte> options, std::string_view ownDirectory,
                                    LogProblems& problems);

// Removes the host-session letter and its colon from the last source option ("/s=A:PROD.LIB"
// becomes "/s=PROD.LIB"), once the settings have taken the session from it.
void StripSessionFromSourceArg(std::vector<std::string>& arguments);

}  // namespace installer::front_end
