// A user exit named by a response file: looked for where the installation's own files are, run
// in a session of its own, and judged by the class of its result.
#include "user_exit.h"
#include "shared/message_ids.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "shared/logs.h"
#include "shared/result_classes.h"
#include "window_program/inst_main.h"
#include "window_program/program_state.h"

namespace installer::window_program {

namespace {

constexpr std::size_t kNameSize = 1025;

std::uint16_t Judge(std::uint16_t result) {
  if (shared::InCodeRangeFE00(result) != 0)
    return shared::kMessageExitStopped;
  if (shared::InCodeRangeFF00(result) != 0)
    return shared::kMessageExitFailedHard;
  if (shared::IsCodeGroupFD00(result) != 0) {
    if (const shared::InstBlock& block = Program().block; block.valid())
      block.setResultCode(kStartUpFailed);
    return shared::kMessageExitFailed;
  }
  return shared::IsSuccessCode(result) != 0 ? 0 : shared::kMessageExitFailed;
}

}  // namespace

std::uint16_t RunUserExitStatement(std::string_view line, std::string_view value,
                                   const SearchPlaces& places, std::string_view historyLog,
                                   std::string& programName) {
  std::string_view cursor = value;
  const std::string program = GetOperand(cursor, kNameSize);
  const std::vector<std::string> arguments = SplitOperands(cursor);
  std::string found = program;
  if (!SearchFileAlongPaths(found, "USEREXIT", places)) {
    programName = program;
    return shared::kMessageNotFound;
  }
  const std::uint16_t result = RunInSession(found, arguments);
  if (result != 0) {
    if (const shared::InstBlock& block = Program().block; block.valid())
      block.setResultCode(result);
  }
  char code[16];
  std::snprintf(code, sizeof code, ", rc=0x%04X", static_cast<unsigned>(result));
  std::ignore = shared::WriteLogLine(historyLog, std::string(line) + code);  // a log is no gate
  const std::uint16_t error = Judge(result);
  if (error == shared::kMessageExitFailed)
    programName = program;
  return error;
}

}  // namespace installer::window_program
