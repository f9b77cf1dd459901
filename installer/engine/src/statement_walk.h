// What the install, delete and restore walks over a package's statements share: the posts to the
// window program, path joining, the component a COMPONENT statement enters, the exit library
// an EXIT statement names and the carrying out of an ADDCONFIG or UPDATECONFIG statement; and the
// one walk of the delete and the restore (and of their undo forms).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/action_run.h"
#include "language/package_statement.h"
#include "shared/inst_block.h"

namespace installer::engine {

// The text field of the transfer request, as an address the window program resolves in its block.
inline constexpr std::uint32_t kRequestTextAddress =
    shared::InstBlockLayout::kTransferRequest + shared::TransferRequestLayout::kText.offset;

// Posts to the run's window after what the run holds back (shared/window_posts.h); a window
// program that is gone shows in the next wait for an answer, so the post's own result does not
// matter.
void Post(const ActionRun& run, std::uint32_t message, std::uint32_t param1 = 0,
          std::uint32_t param2 = 0);
void Post(const ActionRun& run, std::uint32_t message, std::uint32_t param1, std::uint32_t param2,
          std::string_view text);

// Holds the step of the progress that closes a file back: it goes out with the next post, as a
// rule the next file's progress, in the same system call.
void HoldProgressStep(const ActionRun& run, std::uint32_t param1, std::uint32_t param2);

// Posts what the run holds back: before whatever waits or may take long and is not a post or a
// question itself.
void SendHeldPosts(const ActionRun& run);

// The directory and the name with one backslash between them.
std::string Joined(std::string_view directory, std::string_view name);

// Tells the progress dialog which component the walk is in: its name when it is displayed, "0"
// (the base) otherwise.
void AnnounceComponent(const ActionRun& run, const language::ComponentStatement& component);

// VKOICOMPNAME and VKOICOMPSIZE for the component the walk entered.
void PublishComponentVariables(const language::ComponentStatement& component);

// The exit library an EXIT statement names, with the installer variables substituted (as written
// when the substitution fails), cut to the library name's limit.
std::string ExitLibraryOf(const language::PackageStatement& statement);

// What a faulty ADD or DELETE condition of an ADDCONFIG or UPDATECONFIG statement does. Either way
// the user has been shown it and it counts as false.
enum class FaultyConfigCondition {
  CountsAsFalse,   // the statement is carried out with the other condition
  SkipsStatement,  // the statement is left alone
};

enum class ConfigStatementResult {
  Done,
  Skipped,  // a condition was faulty and the caller asked for SkipsStatement
  Failed,   // the statement's fields or its edit failed; telling the user is the caller's part
  Refused,  // it would edit one of the installer's own files; the user has been told, nothing done
};

// Substitutes the installer variables in an ADDCONFIG or UPDATECONFIG statement, puts its fields in
// order, evaluates its ADD and DELETE conditions and makes its edit in the run's edited files.
ConfigStatementResult CarryOutConfigStatement(const ActionRun& run,
                                              language::PackageStatement& statement,
                                              FaultyConfigCondition faulty);

// Waits while the window program holds the run (while it asks whether to stop).
void WaitWhileHeld(const ActionRun& run);

// Where the walk of a delete or a restore stands; each keeps its own state beside it.
struct StatementWalkState {
  int componentIndex = -1;
  bool skip = false;      // the statements of the current component are left alone
  bool deferAll = false;  // every file of the current component waits for the next start
  bool stop = false;      // an exit's stop code ends the walk; the closing phase still follows
  std::string exitLibrary;
};

// What the walk of a delete or a restore does with its statements beyond what they share.
struct StatementWalkSteps {
  // Enters the component a COMPONENT statement begins: counts it and sets skip.
  std::function<void(const language::PackageStatement&)> beginComponent;
  // Takes back or brings back the file of a FILE statement; false when the run ends.
  std::function<bool(language::PackageStatement&)> file;
  // Whether ADDCONFIG and UPDATECONFIG statements are carried out (their faulty conditions count
  // as false).
  bool configStatements = true;
};

// Walks the package's statements in order until an exit stops it, waiting while the run is held
// before each; EXIT statements name the library of the exits that follow. False when the run ends
// early (after a message).
bool WalkDeleteOrRestore(const ActionRun& run, StatementWalkState& state,
                         const StatementWalkSteps& steps);

}  // namespace installer::engine
