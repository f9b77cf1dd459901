/*
 * Takes a delete or restore run through the package's statements in their order. Components and
 * files are handed to the caller's steps, while exit libraries are noted and configuration
 * statements carried out here. The caller's state steers the walk between statements: stop ends
 * it, and skip passes over what belongs to a component until a later one begins. Progress steps
 * can be held back in a list shared through the run, which is sent when the user holds the run and
 * when the walk ends.
 */
#include "statement_walk.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "engine/config_statements.h"
#include "engine/edited_files.h"
#include "engine/file_placement.h"
#include "engine/statement_conditions.h"
#include "foundation/fixed_record.h"
#include "foundation/variables.h"
#include "platform/path.h"
#include "shared/engine_protocol.h"
#include "shared/installer_own_files.h"
#include "shared/message_ids.h"
#include "shared/window_posts.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

constexpr std::size_t kExitLibraryLimit = 255;
constexpr std::uint16_t kNoMemory = kMessageNoMemory;
constexpr auto kHoldPoll = std::chrono::milliseconds(100);

}  // namespace

void Post(const ActionRun& run, std::uint32_t message, std::uint32_t param1, std::uint32_t param2) {
  PostToWindowProgram(run.questions.held, run.window, message, param1, param2);
}

void Post(const ActionRun& run, std::uint32_t message, std::uint32_t param1, std::uint32_t param2,
          std::string_view text) {
  PostToWindowProgram(run.questions.held, run.window, message, param1, param2, text);
}

// Puts the step into the run's list of held posts; SendHeldPosts has to follow at some point for
// the window to learn of it.
void HoldProgressStep(const ActionRun& run, std::uint32_t param1, std::uint32_t param2) {
  HoldPost(run.questions.held, run.window, INSTM_PROGRESS_STEP, param1, param2);
}

void SendHeldPosts(const ActionRun& run) {
  shared::SendHeldPosts(run.questions.held);
}

// Adds a backslash only where the directory does not end in one: "C:\APP" and "C:\APP\" both give
// "C:\APP\A.EXE". An empty directory gives "\A.EXE".
std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '\\')
    path += '\\';
  path += name;
  return path;
}

void AnnounceComponent(const ActionRun& run, const ComponentStatement& component) {
  // A component that is not to be displayed is still announced, with 0 in place of the address of
  // its name.
  if (component.display == 0) {
    Post(run, INSTM_PROGRESS_COMPONENT, 0);
    return;
  }
  const TransferRequest request = run.block.transferRequest();
  request.setText(component.name);
  Post(run, INSTM_PROGRESS_COMPONENT, kRequestTextAddress, 0, request.text());
}

void PublishComponentVariables(const ComponentStatement& component) {
  (void)SetVariable("VKOICOMPNAME", component.name);
  (void)SetVariable("VKOICOMPSIZE", std::to_string(component.size));
}

std::string ExitLibraryOf(const PackageStatement& statement) {
  const std::string& written = statement.exit().library;
  std::string substituted;
  // The name as written is returned uncut when the substitution fails; the limit applies only to a
  // substituted one.
  if (SubstituteVariables(written, substituted) != 0)
    return written;
  substituted.resize(CutAtCharacter(substituted, kExitLibraryLimit));
  return substituted;
}

namespace {

// The fields the two statements share, put in order and with the variables substituted.
struct ConfigFields {
  // References into the statement, not copies: they are good only while it lives, and they show
  // any later change to it.
  const std::string& addText;
  const std::string& addCondition;
  const std::string& deleteCondition;
};

template <typename Statement>
ConfigFields FieldsOf(const Statement& statement) {
  return {statement.addText, statement.addCondition, statement.deleteCondition};
}

// False when the fields cannot be put in order.
bool PrepareConfigStatement(PackageStatement& statement) {
  // Works on the statement in place, so the package's list keeps the substituted text. Any
  // statement other than AddConfig is taken as an UpdateConfig, so only these two may be passed
  // in.
  if (statement.id == StatementId::AddConfig) {
    (void)SubstituteAddConfigVariables(statement.addConfig());
    return NormalizeAddConfigFields(statement.addConfig()) == 0;
  }
  (void)SubstituteUpdateConfigVariables(statement.updateConfig());
  return NormalizeUpdateConfigFields(statement.updateConfig()) == 0;
}

// 0, or the failure of the statement's edit.
int EditConfigFile(const ActionRun& run, PackageStatement& statement, bool adds, bool removes) {
  if (statement.id == StatementId::AddConfig) {
    if (const int rc = MakeVarAddString(statement.addConfig()); rc != 0)
      return rc;
    return ApplyAddConfig(run, run.editing, statement.addConfig(), adds, removes);
  }
  return ApplyUpdateConfig(run, run.editing, statement.updateConfig(), adds, removes);
}

// The file of the statement's edit that is one of the installer's own, or none.
std::optional<std::string> InstallerFileEdited(const ActionRun& run,
                                               const PackageStatement& statement) {
  const bool add = statement.id == StatementId::AddConfig;
  const std::string& directory =
      add ? statement.addConfig().targetDirectory : statement.updateConfig().targetDirectory;
  const std::string& name =
      add ? statement.addConfig().fileName : statement.updateConfig().fileName;
  EditedFiles named;
  int error = 0;
  // An empty directory stands for "BOOT". The statement may come to several files, and the first
  // that belongs to the installer is enough to refuse it.
  AddTargetFiles(directory.empty() ? std::string_view("BOOT") : std::string_view(directory), name,
                 error, named);
  const InstallerLocations at = InstallerLocationsOf(run.block);
  for (const EditedFile& file : named) {
    if (IsInstallerOwnFile(at, file.path))
      return file.path;
  }
  return std::nullopt;
}

}  // namespace

ConfigStatementResult CarryOutConfigStatement(const ActionRun& run, PackageStatement& statement,
                                              FaultyConfigCondition faulty) {
  // The fields must be in order before anything reads them: both the check for the installer's own
  // files and the conditions work on the substituted text.
  if (!PrepareConfigStatement(statement))
    return ConfigStatementResult::Failed;
  if (const std::optional<std::string> own = InstallerFileEdited(run, statement)) {
    (void)AskUser(run.questions, run.block, run.window, kTargetIsInstallerFile, *own, "", "",
                  STYLE_CANCEL_ERROR_HELP);
    return ConfigStatementResult::Refused;
  }
  const ConfigFields fields = statement.id == StatementId::AddConfig
                                  ? FieldsOf(statement.addConfig())
                                  : FieldsOf(statement.updateConfig());
  ConditionContext context = MakeConditionContext(run, fields.addText, &statement);
  const bool adds = EvaluateStatementCondition(run, fields.addCondition, context) != 0;
  // Saved here because the next evaluation clears the message, and a fault in the first condition
  // would be lost.
  const bool addFaulty = context.message != 0;
  const bool removes = EvaluateStatementCondition(run, fields.deleteCondition, context) != 0;
  // Under CountsAsFalse a faulty condition has already come back as 0, so the edit goes ahead with
  // just that half turned off.
  if (faulty == FaultyConfigCondition::SkipsStatement && (addFaulty || context.message != 0))
    return ConfigStatementResult::Skipped;
  if (EditConfigFile(run, statement, adds, removes) != 0)
    return ConfigStatementResult::Failed;
  return ConfigStatementResult::Done;
}

void WaitWhileHeld(const ActionRun& run) {
  if (run.block.holdFlag() != 1)
    return;
  SendHeldPosts(run);  // the progress of the files before stands while the run is held
  // Looks at the flag every 100 milliseconds and goes on as soon as it is no longer 1.
  while (run.block.holdFlag() == 1)
    std::this_thread::sleep_for(kHoldPoll);
  // Other programs may have changed names while the user decided: they are read anew even where
  // the walk looks names up as of one moment.
  platform::OthersMayHaveChangedNames();
}

namespace {

// False when the run ends at once (after message 163).
bool CarryOutWalkedConfigStatement(const ActionRun& run, PackageStatement& statement) {
  // Only Failed ends the run. A refused statement has had its own message by now, and the walk
  // goes on to the next one.
  if (CarryOutConfigStatement(run, statement, FaultyConfigCondition::CountsAsFalse) !=
      ConfigStatementResult::Failed) {
    return true;
  }
  (void)AskUser(run.questions, run.block, run.window, kNoMemory, "", "", "",
                STYLE_CANCEL_ERROR_HELP);
  return false;
}

bool WalkStatementsInOrder(const ActionRun& run, StatementWalkState& state,
                           const StatementWalkSteps& steps) {
  for (PackageStatement& statement : run.package.statements) {
    // Tested before each statement, so the one that sets it is still finished. A stopped walk
    // returns true: false is kept for a failed step.
    if (state.stop)
      break;
    WaitWhileHeld(run);
    switch (statement.id) {
      case StatementId::Component:
        // Called even while skip is set, so that each component gets its own turn to decide on it.
        steps.beginComponent(statement);
        break;
      case StatementId::Exit:
        // A later exit statement replaces the library noted by an earlier one.
        if (!state.skip)
          state.exitLibrary = ExitLibraryOf(statement);
        break;
      case StatementId::File:
        if (!state.skip && !steps.file(statement))
          return false;
        break;
      case StatementId::AddConfig:
      case StatementId::UpdateConfig:
        if (!state.skip && steps.configStatements && !CarryOutWalkedConfigStatement(run, statement))
          return false;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

bool WalkDeleteOrRestore(const ActionRun& run, StatementWalkState& state,
                         const StatementWalkSteps& steps) {
  // The result is kept until the held posts are out, so they are sent after a walk that ended
  // early too.
  const bool walked = WalkStatementsInOrder(run, state, steps);
  SendHeldPosts(run);  // the last file's step is told before what follows the walk
  return walked;
}

}  // namespace installer::engine
