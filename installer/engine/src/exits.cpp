/*
 * Runs the exits named by package statements and turns their codes into a result for the
 * statement. RunExitOfStatement takes the command from the statement, ExitLibraryPath settles
 * which library is meant, and RunExitCommand runs the entry either inside the engine or through
 * RunLibraryExit. Two codes matter after a library call: the one the call returns, which is judged
 * and reported to the user, and the result code in the shared block, which can override the first.
 * The variables naming the owner window and the desktop object are cleared after the call, the
 * object's only once a failure report has read them.
 */
#include "engine/exits.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "engine/config_statements.h"
#include "engine/edited_files.h"
#include "foundation/dbcs.h"
#include "foundation/fixed_record.h"
#include "foundation/product_prefix.h"
#include "foundation/variables.h"
#include "platform/environment.h"
#include "platform/message_port.h"
#include "platform/path.h"
#include "platform/process.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/exit_library.h"
#include "shared/logs.h"
#include "shared/message_ids.h"
#include "shared/request_block.h"
#include "shared/result_classes.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

constexpr std::int32_t kBuiltInExitFailed = kMessageNoMemory;
constexpr std::uint16_t kProgramNotAdded = kMessageProgramNotAdded;
constexpr std::uint16_t kExitStoppedAction = kMessageExitFailedHard;
constexpr std::uint16_t kArgumentNotSubstituted = kMessageArgumentNotSubstituted;
constexpr std::uint16_t kExitFailed = kMessageExitFailed;
constexpr std::uint16_t kObjectNotCreated = kMessageObjectNotCreated;
// The failure has been shown to the user and only the statement fails. RunExitCommand posts a stop
// just for results above this value.
constexpr std::uint16_t kLibraryFailure = 1;
constexpr std::size_t kObjectTitleLimit = 256;
constexpr std::size_t kSetupStringLimit = 1024;
constexpr std::string_view kLibraryExtension = ".DLL";

std::string Upper(std::string_view text) {
  std::string out(text);
  UpperCaseNls(out);
  return out;
}

std::uint16_t Ask(const ActionRun& run, std::int32_t message, std::string_view insert1,
                  std::string_view insert2, std::uint16_t style) {
  return AskUser(run.questions, run.block, run.window, message, insert1, insert2, "", style);
}

std::string Hex(std::uint16_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", code);
  return text;
}

// ADDCONFIG and UPDATECONFIG run in the engine; true when `entry` is one of them (it has run).
bool RanBuiltInExit(const ActionRun& run, const ExitCommand& command) {
  const bool add = command.entry == "ADDCONFIG";
  if (!add && command.entry != "UPDATECONFIG")
    return false;
  const QuestionAsker ask = AskThroughWindow(run.questions, run.block, run.window);
  const int rc = add ? AddConfigExit(run.editing, command.argument, ask)
                     : UpdateConfigExit(run.editing, command.argument, ask);
  if (rc != 0)
    (void)Ask(run, kBuiltInExitFailed, "", "", STYLE_CANCEL_ERROR_HELP);
  // Also true after a failure: the message has been shown, and RunExitCommand then returns 0
  // without looking for a library.
  return true;
}

void LogExit(const ActionRun& run, std::string_view library, std::string_view entry,
             std::string_view argument, std::uint16_t code) {
  // The precisions bound the line: tab, 256, 64 and 512 characters, two blanks and 11 for the code
  // make at most 846, so the code at the end is not cut off.
  char line[1024];
  std::snprintf(line, sizeof line, "\t%.256s %.64s %.512s, rc=0x%04X", std::string(library).c_str(),
                std::string(entry).c_str(), std::string(argument).c_str(), code);
  (void)WriteLogLine(CommandLineOptions(run.block).historyLog(), line);
}

// The exit asked for the action to stop at once: what the action has edited so far is written
// and put in place now, as a whole, since the closing phase that would do it will not run.
void FinishEditedFiles(const ActionRun& run) {
  // The order matters: writing may still create or change files, committing reads the side file
  // names from the list, and only then can the list be freed.
  platform::MustCompleteSection section;
  (void)WriteEditedFiles(run.editing, false,
                         AskThroughWindow(run.questions, run.block, run.window));
  (void)CommitSideFiles(run.editing);
  FreeEditedFiles(run.editing);
}

// What a failing entry that is not a desktop-object entry means to the user.
std::uint16_t ReportLibraryCode(const ActionRun& run, std::string_view library,
                                std::string_view entry, std::uint16_t code) {
  // Callers pass nonzero codes, so this catches those that nevertheless count as success.
  if (IsSuccessCode(code) != 0)
    return 0;
  if (code == kExitLibraryNotFound) {
    (void)Ask(run, kExitLibraryNotFound, library, "", STYLE_CANCEL_ERROR_HELP);
  } else if (code == kExitEntryNotFound) {
    (void)Ask(run, kExitEntryNotFound, entry, library, STYLE_CANCEL_ERROR_HELP);
  } else {
    (void)Ask(run, kExitFailed, Hex(code), entry, STYLE_CANCEL_ERROR_HELP);
  }
  return kLibraryFailure;
}

std::uint16_t ReportFailure(const ActionRun& run, std::string_view library, std::string_view entry,
                            std::uint16_t code) {
  // Program and object entries get an information message and return that message's number instead
  // of the general library failure.
  if (entry == "ADDPROGRAM" || entry == "ADDPROG") {
    const std::string program = platform::EnvironmentValue("PRGNAME").value_or("''");
    (void)Ask(run, kProgramNotAdded, program, "", STYLE_OK_INFORMATION_HELP);
    return kProgramNotAdded;
  }
  if (entry == "CREATEQDSOBJECT") {
    std::string title;
    std::string setup;
    (void)GetVariable("VKOOBJTITLE", title);
    (void)GetVariable("VKOSETUPSTR", setup);
    title.resize(CutAtCharacter(title, kObjectTitleLimit));
    setup.resize(CutAtCharacter(setup, kSetupStringLimit));
    (void)Ask(run, kObjectNotCreated, title, setup, STYLE_OK_INFORMATION_HELP);
    return kObjectNotCreated;
  }
  return ReportLibraryCode(run, library, entry, code);
}

// Calls the library's entry and judges its code; the result of RunExitCommand before the
// class of the block's result code is looked at.
std::uint16_t RunLibraryExit(const ActionRun& run, std::string_view library,
                             const ExitCommand& command, std::string_view directory, bool report) {
  (void)SetVariable("VKOIOWNER", std::to_string(run.window));
  std::string argument;
  // An argument whose variables cannot be resolved keeps the exit from being called at all; the
  // user sees it as the package wrote it.
  if (SubstituteVariables(command.argument, argument) != 0) {
    (void)Ask(run, kArgumentNotSubstituted, command.argument, "", STYLE_OK_INFORMATION_HELP);
    return kArgumentNotSubstituted;
  }
  argument.resize(CutAtCharacter(argument, kExitArgumentLimit));

  // The exit runs in the caller's directory, so the current directories are saved here and put
  // back after the call. For "d:\work" the drive becomes D first, then the directory is set; a
  // directory without a drive leaves the drive alone.
  const std::string directories = platform::SerializeCurrentDirectories();
  if (directory.size() >= 2 && directory[1] == ':')
    std::ignore = platform::SetCurrentDrive(UpperCaseCharNls(directory[0]));  // as below
  // An exit that needs its directory fails on its own; the engine does not depend on it.
  std::ignore = platform::SetCurrentDirectory(directory);
  // The exit may change the block's result code. When errors are ignored the earlier value is put
  // back, so the class check in RunExitCommand does not see what this exit left there.
  const std::int32_t resultCode = run.block.resultCode();
  std::uint16_t code = CallExitLibrary(run.exits, run.block, library, command.entry, argument);
  if (!report) {
    run.block.setResultCode(resultCode);
    code = 0;
  }
  platform::RestoreCurrentDirectories(directories);
  // The code is logged after an ignored failure was set to 0, so such an exit appears with
  // rc=0x0000.
  LogExit(run, library, command.entry, argument, code);
  (void)ClearVariable("VKOIOWNER");

  std::uint16_t result = 0;
  // These two classes are no failures: clearing the code skips the report below.
  if (IsCodeGroupFD00(code) != 0 || InCodeRangeFE00(code) != 0) {
    code = 0;
  } else if (InCodeRangeFF00(code) != 0) {
    // Cleared so that ReportFailure does not show a second message for the same code.
    code = 0;
    result = kExitStoppedAction;
    FinishEditedFiles(run);
    (void)Ask(run, kExitStoppedAction, "", "", STYLE_OK_ERROR_HELP);
  }
  if (code != 0 && report)
    result = ReportFailure(run, library, command.entry, code);
  (void)ClearVariable("VKOOBJTITLE");
  (void)ClearVariable("VKOSETUPSTR");
  return result;
}

}  // namespace

// Splits at the first blank: "addconfig A B" gives the entry "ADDCONFIG" and the argument "A B".
// Without a blank the whole command is the entry. The upper-case entry lets the later comparisons
// be exact.
ExitCommand SplitExitCommand(std::string_view command) {
  ExitCommand out;
  const std::size_t blank = command.find(' ');
  const std::string_view name = command.substr(0, blank);
  out.entry = Upper(name.substr(0, CutAtCharacter(name, kExitEntryNameLimit)));
  if (blank != std::string_view::npos)
    out.argument = command.substr(blank + 1);
  return out;
}

std::string ExitLibraryPath(const ActionRun& run, std::string_view exitLibrary) {
  const std::string prefix = GetProductPrefix();
  const std::string defaultName = ExitLibraryName(prefix);
  const std::string stem = defaultName.substr(0, defaultName.size() - kLibraryExtension.size());
  // This is a prefix match, so a longer name that begins with the default library's stem also
  // selects the default library.
  if (exitLibrary.empty() || Upper(exitLibrary).starts_with(stem))
    return run.programDirectory + defaultName;
  if (exitLibrary.find('\\') != std::string_view::npos)
    return std::string(exitLibrary);
  // A bare name loses its extension, whatever its case: "myexit.dll" becomes "myexit". Names with
  // a backslash were returned unchanged above.
  if (Upper(exitLibrary).ends_with(kLibraryExtension))
    exitLibrary.remove_suffix(kLibraryExtension.size());
  return std::string(exitLibrary);
}

std::uint16_t RunExitCommand(const ActionRun& run, std::string_view library,
                             std::string_view command, std::string_view directory, bool report) {
  SendHeldPosts(run.questions.held);  // an exit may take its time
  const ExitCommand split = SplitExitCommand(command);
  if (RanBuiltInExit(run, split))
    return 0;
  // Matches the form in which engine start-up records the path of the loaded default library.
  const std::string upperLibrary = Upper(library);
  const std::uint16_t result = RunLibraryExit(run, upperLibrary, split, directory, report);
  // Without reporting, an unsubstituted argument can still give a result above 1; it is returned
  // but stops nothing. The posted value carries the result in its upper half: 0x0090 becomes
  // 0x00900000.
  if (result > kLibraryFailure && report) {
    // The progress dialog's Stop; a window program that is gone has nothing to stop.
    PostToWindowProgram(run.questions.held, run.window, kCommandMessage, CMD_STOP,
                        static_cast<std::uint32_t>(result) << 16);
  }
  // A code of these classes in the block takes precedence over the call's own result and is
  // returned as its low 16 bits.
  const auto code = static_cast<std::uint32_t>(run.block.resultCode());
  if (InCodeRangeFE00(code) != 0 || InCodeRangeFF00(code) != 0 || IsCodeGroupFD00(code) != 0)
    return static_cast<std::uint16_t>(code);
  return result;
}

std::uint16_t RunExitOfStatement(const ActionRun& run, const PackageStatement& statement,
                                 std::string_view exitLibrary, std::string_view directory) {
  const std::string* command = nullptr;
  bool ignoreErrors = false;
  if (statement.id == StatementId::File) {
    command = &statement.file().exit;
    ignoreErrors = statement.file().ignoreExitError != 0;
  } else if (statement.id == StatementId::PackFile) {
    command = &statement.packFile().exit;
    ignoreErrors = statement.packFile().ignoreExitError != 0;
  } else {
    return 0;
  }
  const std::uint16_t result =
      RunExitCommand(run, ExitLibraryPath(run, exitLibrary), *command, directory, !ignoreErrors);
  // RunExitCommand can return nonzero even without reporting, for an unsubstituted argument or a
  // class code already in the block; ignoring errors drops that too.
  return ignoreErrors ? 0 : result;
}

}  // namespace installer::engine
