#include "engine/delete_products.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/backup_copies.h"
#include "engine/backup_library.h"
#include "engine/catalog_loader.h"
#include "engine/config_statements.h"
#include "engine/deferred_replacement.h"
#include "engine/dmi_registration.h"
#include "engine/exits.h"
#include "engine/file_helpers.h"
#include "engine/file_placement.h"
#include "engine/install_components.h"
#include "engine/package_actions.h"
#include "engine/product_records.h"
#include "engine/service_history.h"
#include "engine/statement_conditions.h"
#include "engine/undo_journal.h"
#include "foundation/paths.h"
#include "foundation/variables.h"
#include "platform/file_entry.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/message_port.h"
#include "platform/process.h"
#include "removal_workers.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "shared/installer_own_files.h"
#include "shared/installer_paths.h"
#include "shared/message_ids.h"
#include "shared/result_classes.h"
#include "shared/window_posts.h"
#include "statement_walk.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;
using CEL = CatalogEntryLayout;

constexpr std::uint16_t kDeleteRefused = kMessageDeleteRefused;
constexpr std::uint16_t kDeleteInUse = kMessageDeleteInUse;
constexpr int kReadNotOpened = 2;
constexpr int kMarkingFailed = 5;
constexpr std::string_view kIniFileName = "VKOIS.INI";
constexpr std::string_view kPackDirectoryName = "TMPPACK";
// The removals the workers made are taken through their remaining steps (their progress above
// all) every this many files.
constexpr std::size_t kSettleEvery = 16;

// The FILE, WORK and AUX1 to AUX18 directories, each at its full width.
constexpr std::size_t kDirectoriesOffset = CL::kFileDirectory.offset;
constexpr std::size_t kDirectoriesSize =
    End(TextArrayField(CL::kAuxDirectory1, kAuxDirectoryCount - 1)) - kDirectoriesOffset;

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  return std::string(slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash));
}

// A text value of the profile store holds its terminator.
std::string TextValue(const std::string& value) {
  return value.substr(0, value.find('\0'));
}

std::string LocalName(std::string_view hostName, std::uint16_t sourceType,
                      std::string_view extension) {
  const auto type = static_cast<SourceType>(sourceType);
  char selected[FILE_NAME_SIZE];
  SelectSourceLocation(type, hostName, selected);
  char local[FILE_NAME_SIZE];
  HostNameToLocal(selected, type, extension, local);
  return local;
}

bool ValidIndex(std::int32_t index) {
  return index >= 0 && index < static_cast<std::int32_t>(InstBlockLayout::kCatalogEntryCount);
}

std::size_t ComponentCount(const PackageContext& package) {
  const std::int32_t count = package.componentCount();
  return count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(count),
                                           ComponentBlockLayout::kRecordCount)
                   : 0;
}

char BootDrive() {
  std::string boot = "C";
  (void)GetBootDrive(boot);
  return boot.empty() ? 'C' : boot[0];
}

// The local state of one run.
struct DeleteState : StatementWalkState {
  DeleteMode mode = DeleteMode::Delete;
  bool onlyBackups = false;
  bool keepBackupDirectories = false;
  int state = 0;  // -1 after a faulty DEFERWHEN: CONFIG.SYS is then left as it was
  std::string packageFile;
  BackupDirectoryTable kept;
  std::vector<UndoNote> notes;       // an undo: what the stopped install placed
  std::vector<bool> notesTakenBack;  // beside each note
  // The notes of each target, by upper-case path, in their order: a statement's target finds its
  // own without a pass over every note.
  std::map<std::string, std::vector<std::size_t>> notesByTarget;
  // The directories the walk emptied files from, by upper-case path: each is removed once, with
  // the levels above it, when the walk is over rather than after every file.
  std::map<std::string, std::string> emptiedDirectories;
  std::string lastEmptiedDirectory;  // as noted last: the files of a directory come in a row
  // The kept tree's directories, by upper-case path, that the walk emptied whole or found missing:
  // nothing puts a copy there during a delete, so no later file's copy is looked for in them.
  std::set<std::string> clearedBackupDirectories;
  // A target directory, as written, whose copies' directory is among those: the copy of a file
  // lies where its directory's other files' copies lie (unless in a drive's root), so the next
  // file of the same directory has no copy to look for.
  std::string clearedTargetDirectory;
  // Where the installer's own files are, learnt at the first file and again after anything that
  // let another program act (an exit, a question): nothing else of the run moves them.
  std::optional<OwnFilePlaces> ownFiles;
  ProductDirectoryPlaces productPlaces;  // learnt and forgotten with ownFiles
  // The removals of plain files, made on threads of their own while the walk looks up the next
  // files of a row of FILE statements; the steps that follow each removal are taken on this
  // thread once it is known to have been made.
  RemovalWorkers removals;
  std::size_t filesSinceSettled = 0;
  // The files handed over between two settles are looked up as of one moment: this thread
  // changes no name and waits for no one meanwhile, and the names the workers remove are never
  // looked up again before a settle.
  std::optional<platform::LookupsAtOneMoment> handOverMoment;
  std::unordered_set<const PackageStatement*> followedByFile;  // the FILE statements of a row
};

const OwnFilePlaces& OwnFiles(const ActionRun& run, DeleteState& state) {
  if (!state.ownFiles) {
    state.ownFiles = OwnFilePlacesOf(InstallerLocationsOf(run.block));
    state.productPlaces = {};
  }
  return *state.ownFiles;
}

void NoteEmptiedDirectory(DeleteState& state, std::string_view directory) {
  if (directory.empty() || directory == state.lastEmptiedDirectory)
    return;
  std::string upper(directory);
  UpperCaseNls(upper);
  state.emptiedDirectories.try_emplace(std::move(upper), directory);
  state.lastEmptiedDirectory = directory;
}

// Removes every noted directory that is empty now and each level above it that then is, deepest
// first, each once; the drive's root stays.
void RemoveEmptiedDirectories(DeleteState& state) {
  std::map<std::string, std::string> levels;
  for (const auto& [upper, path] : state.emptiedDirectories) {
    std::string level = path;
    for (;;) {
      std::string key = level;
      levels.try_emplace(std::move(UpperCaseNls(key)), level);
      const std::size_t cut = DbcsStrRChr(std::string_view(level), '\\');
      if (cut == std::string_view::npos)
        break;
      level.resize(cut);
      if (level.find('\\') == std::string::npos)
        break;  // the drive's root
    }
  }
  state.emptiedDirectories.clear();
  state.lastEmptiedDirectory.clear();
  std::vector<const std::string*> deepestFirst;
  for (const auto& [key, path] : levels)
    deepestFirst.push_back(&path);
  std::stable_sort(
      deepestFirst.begin(), deepestFirst.end(), [](const std::string* a, const std::string* b) {
        return std::count(a->begin(), a->end(), '\\') > std::count(b->begin(), b->end(), '\\');
      });
  for (const std::string* path : deepestFirst)
    std::ignore = platform::RemoveDirectory(*path);  // only an empty directory goes
}

bool Undo(const DeleteState& state) {
  return state.mode == DeleteMode::UndoInstall;
}

// ---- the statements -------------------------------------------------------------------------

bool IsProcessed(const DeleteState& state, const ComponentRecord& component, bool deletable) {
  const bool shared = component.shared() != 0;
  const bool selected = component.selected() != 0;
  if (!Undo(state)) {
    if (!deletable)
      return false;
    return selected && (!shared || component.chosenShared() != 0);
  }
  if (!deletable && shared)
    return false;
  if (!deletable || shared)
    return selected && component.inUse() == 0;
  return selected;
}

void BeginComponent(const ActionRun& run, DeleteState& state, const PackageStatement& statement) {
  ++state.componentIndex;
  state.deferAll = false;
  const ComponentStatement& fields = statement.component();
  if (state.componentIndex >= static_cast<int>(ComponentBlockLayout::kRecordCount)) {
    state.skip = true;
    return;
  }
  const auto k = static_cast<std::size_t>(state.componentIndex);
  const ComponentRecord component = run.components.component(k);
  bool deletable = component.deleteOnRemove() != 0;
  if (component.shared() != 0 && component.inUse() != 0 && deletable) {
    platform::IniProfile ini;
    if (!Failed(ini.open(run.block.iniPath()))) {
      deletable =
          ReadIniNumber(ini, ComponentIniApp(run.components, k), shared::record_key::kDeletable)
              .value_or(1) != 0;
      std::ignore = ini.close();  // only read
    }
  }
  state.skip = !IsProcessed(state, component, deletable);
  if (!state.skip) {
    ConditionContext context = MakeConditionContext(run, "", &statement);
    state.deferAll = EvaluateStatementCondition(run, fields.deferCondition, context) != 0;
    if (context.message != 0)
      state.state = -1;
    AnnounceComponent(run, fields);
  }
  PublishComponentVariables(fields);
}

// 0 when the file is gone or handed to the next system start, or a deletion error that stands.
// -1 when the run ends (the user has been told).
int DeleteOrDefer(const ActionRun& run, DeleteState& state, const FileStatement& file,
                  const std::string& target, const platform::FoundPath* found) {
  const bool busy = state.deferAll;
  const std::uint16_t rc = busy ? 0 : DeleteMatchingFiles(target, std::nullopt, found);
  if (!busy && (rc == 0 || IsFileLocked(target) == 0))
    return rc;
  state.ownFiles.reset();  // deferring may ask the user, who may let other programs act meanwhile
  std::string unused;
  const int decision = MakeDeferDirectory(run, file.replaceInUse, target, unused, state.deferAll);
  if (decision == kDefer) {
    if (WriteDeferredCommand(run, target, target) == 0)
      return 0;
    (void)AskUser(run.questions, run.block, run.window, kDeferCommandNotWritten,
                  run.deferral.commandFile, "", "", STYLE_CANCEL_ERROR_HELP);
    return -1;
  }
  if (decision == kDoNotDefer)
    return rc;
  (void)AskUser(run.questions, run.block, run.window, kDeferDirectoryUnusable,
                run.deferral.deferDirectory, "", "", STYLE_CANCEL_ERROR_HELP);
  return -1;
}

// Tells the window program of the file at hand. The name is held with the step that closed the
// file before it, so that the progress of a few files goes out in one system call; a question,
// an exit and the end of the walk send it first.
void HoldFileProgress(const ActionRun& run, const std::string& target) {
  const TransferRequest request = run.block.transferRequest();
  request.setText(target);
  const platform::PortPost progress{INSTM_PROGRESS_FILES, kRequestTextAddress, 0, target};
  HoldPost(run.questions.held, run.window, std::span(&progress, 1));
}

// False when the run ends. `found`: the target check's look-up of the target, which the first
// attempt takes where it still stands.
bool RemoveInstalledFile(const ActionRun& run, DeleteState& state, const FileStatement& file,
                         const std::string& target, const platform::FoundPath* found = nullptr) {
  HoldFileProgress(run, target);
  for (;;) {
    const int rc = DeleteOrDefer(run, state, file, target, found);
    found = nullptr;  // a further attempt follows a question: the file is looked at anew
    if (rc < 0)
      return false;
    std::uint16_t message = 0;
    std::uint16_t style = STYLE_CANCEL_ERROR_HELP;
    if (rc == 26 || rc == 5) {
      message = kDeleteRefused;
    } else if (rc == 108 || rc == 32 || rc == 36) {
      message = kDeleteInUse;
      style = STYLE_RETRY_CANCEL_ERROR_HELP;
    }
    // An undo asks nothing: what it cannot take back stays.
    if (message == 0 || Undo(state))
      return true;
    const std::uint16_t answer =
        AskUser(run.questions, run.block, run.window, message, target, "", "", style);
    state.ownFiles.reset();  // other programs may have acted while the question stood
    if (answer == ANSWER_RETRY)
      continue;
    return !(answer == ANSWER_CANCEL || answer == ANSWER_NONE);
  }
}

// Puts back the file the stopped install replaced; one in use keeps the install's copy.
void PutBackKeptCopy(const ActionRun& run, const UndoNote& note) {
  HoldFileProgress(run, note.target);
  (void)MoveFileReplacing(note.keptCopy, note.target);
}

// False when the run ends.
bool TakeBackNote(const ActionRun& run, DeleteState& state, const FileStatement& file,
                  std::size_t index) {
  state.notesTakenBack[index] = true;
  const UndoNote& note = state.notes[index];
  // The notes lie where anyone may write: they never lead the undo to the installer's own files.
  std::string place = RealLocation(note.target);
  if (IsInstallerOwnRealFile(OwnFiles(run, state), UpperCaseNls(place)))
    return true;
  switch (note.kind) {
    case UndoKind::Created:
      return RemoveInstalledFile(run, state, file, note.target);
    case UndoKind::Kept:
      PutBackKeptCopy(run, note);
      return true;
    case UndoKind::Left:
      return true;
  }
  return true;
}

// Takes back what the stopped install did to the target (or, without a target, to every file it
// noted that no statement named). A target the run never wrote stays as it is. False when the run
// ends.
bool TakeBackPlacedFiles(const ActionRun& run, DeleteState& state, const FileStatement& file,
                         std::string_view target) {
  if (target.empty()) {
    for (std::size_t n = 0; n < state.notes.size(); ++n) {
      if (!state.notesTakenBack[n] && !TakeBackNote(run, state, file, n))
        return false;
    }
    return true;
  }
  std::string upper(target);
  const auto found = state.notesByTarget.find(UpperCaseNls(upper));
  if (found == state.notesByTarget.end())
    return true;
  for (const std::size_t n : found->second) {
    if (!state.notesTakenBack[n] && !TakeBackNote(run, state, file, n))
      return false;
  }
  return true;
}

void IndexNotes(DeleteState& state) {
  state.notesTakenBack.assign(state.notes.size(), false);
  for (std::size_t n = 0; n < state.notes.size(); ++n) {
    std::string upper = state.notes[n].target;
    state.notesByTarget[std::move(UpperCaseNls(upper))].push_back(n);
  }
}

// Whether a delete's result leaves no file behind: all went, there were none, or no directory.
bool LeftNoFile(std::uint16_t rc) {
  return rc == 0 || rc == platform::Code(platform::Error::FileNotFound) ||
         rc == platform::Code(platform::Error::PathNotFound);
}

std::string_view TargetDirectoryOf(std::string_view target) {
  return target.substr(0, std::min(target.rfind('\\'), target.size()));
}

// Whether a kept copy of the target may be there to remove.
bool MayHaveBackupCopy(const DeleteState& state, std::string_view target) {
  // Without a kept tree nothing was kept: a place worked out below no root would name a file of
  // the machine's own.
  if (state.kept[kBackupRoot].empty())
    return false;
  return state.clearedTargetDirectory.empty() ||
         TargetDirectoryOf(target) != state.clearedTargetDirectory;
}

void RemoveBackupCopy(DeleteState& state, const FileStatement& file, const std::string& target) {
  if (!MayHaveBackupCopy(state, target))
    return;
  const std::string_view targetDirectory = TargetDirectoryOf(target);
  const BackupCopy copy = BackupLocation(target, state.kept);
  if (copy.path.empty())
    return;
  const std::string directory = DirectoryOf(copy.path);
  NoteEmptiedDirectory(state, directory);
  std::string key = directory;
  UpperCaseNls(key);
  if (!state.clearedBackupDirectories.contains(key)) {
    std::string pws;
    if (SubstituteVariables(file.targetName, pws) != 0)
      pws = file.targetName;
    // A file below a directory of its own takes every copy kept beside its copy with it.
    const bool cleared = (!state.keepBackupDirectories && pws.find('\\') != std::string::npos &&
                          LeftNoFile(DeleteMatchingFiles(directory, "*.*"))) ||
                         DeleteMatchingFiles(copy.path, std::nullopt) ==
                             platform::Code(platform::Error::PathNotFound);
    if (!cleared)
      return;
    state.clearedBackupDirectories.insert(std::move(key));
  }
  // In a drive's root each name's copy may lie apart.
  if (targetDirectory.find('\\') != std::string_view::npos)
    state.clearedTargetDirectory = targetDirectory;
}

bool StopsTheWalk(std::int32_t resultCode) {
  const auto code = static_cast<std::uint32_t>(resultCode);
  return InCodeRangeFE00(code) != 0 || InCodeRangeFF00(code) != 0 || IsCodeGroupFD00(code) != 0;
}

// What follows the file's removal (or its taking back) in the walk: the variables that inform
// commands, its exit and the directory it may have emptied. False when the run ends at once.
bool AfterFileTakenBack(const ActionRun& run, DeleteState& state, PackageStatement& statement,
                        const std::string& target) {
  const FileStatement& file = statement.file();
  char source[FILE_NAME_SIZE];
  const SourcePathInputs inputs{
      static_cast<SourceType>(run.package.sourceType()), run.package.text(CL::kHostLocation), "",
      CommandLineOptions(run.block).text(CommandLineOptionsLayout::kSourceDirectory)};
  char host[FILE_NAME_SIZE];
  SelectSourceLocation(inputs.sourceType, file.sourceName, host);
  BuildSourcePath(inputs, host, source);
  const std::string size = std::to_string(file.size);
  const std::string directory = DirectoryOf(target);
  const VariableSetting current[] = {{"VKOICURNAME", file.name},
                                     {"VKOICURHOST", source},
                                     {"VKOICURSIZE", size},
                                     {"VKOICURPWS", target},
                                     {"VKOICURPWSDIR", directory}};
  std::ignore = SetVariables(current);  // only informs commands; one not set stays as it was
  if (!file.exit.empty()) {
    ConditionContext context = MakeConditionContext(run, target, &statement);
    const bool runExit = EvaluateStatementCondition(run, file.exitCondition, context) != 0;
    if (context.message != 0)
      return false;
    if (runExit)
      state.ownFiles.reset();  // the exit may change what it likes
    if (runExit &&
        RunExitOfStatement(run, statement, state.exitLibrary,
                           run.package.text(CL::kFileDirectory)) != 0 &&
        StopsTheWalk(run.block.resultCode())) {
      state.stop = true;
    }
  }
  if (!target.empty())
    NoteEmptiedDirectory(state, directory);
  return true;
}

// ---- removals on the workers ----------------------------------------------------------------

// The steps of a file the workers removed, as they follow a removal made here.
bool AfterRemovalMade(const ActionRun& run, DeleteState& state, HandedOverRemoval& removed) {
  HoldProgressStep(run, 1, 1);
  HoldFileProgress(run, removed.target);
  if (!AfterFileTakenBack(run, state, *removed.statement, removed.target))
    return false;
  RemoveBackupCopy(state, removed.statement->file(), removed.target);
  return true;
}

// The file's steps from its look-up on, here. False when the run ends at once.
bool TakeBackLookedUpFile(const ActionRun& run, DeleteState& state, PackageStatement& statement,
                          const TargetPath& resolved,
                          std::optional<platform::LookupsAtOneMoment>& moment) {
  FileStatement& file = statement.file();
  const std::string& target = resolved.path;
  const TransferRequest request = run.block.transferRequest();
  if (Undo(state)) {
    HoldProgressStep(run, 1, 0);
    request.setLocalPath(target);
    request.setSourceName("");
  } else {
    HoldProgressStep(run, 1, 1);
  }
  if (Undo(state) || !state.onlyBackups) {
    if (!file.targetName.empty() && !target.empty()) {
      const bool goOn = Undo(state)
                            ? TakeBackPlacedFiles(run, state, file, target)
                            : RemoveInstalledFile(run, state, file, target, &resolved.found);
      if (!goOn)
        return false;
    }
    moment.reset();
    if (!AfterFileTakenBack(run, state, statement, target))
      return false;
  }
  if (!Undo(state) && !target.empty())
    RemoveBackupCopy(state, file, target);
  return true;
}

// A file the workers gave back goes here as any other, its questions asked in its turn. It is
// looked up anew: while a question about a file before it stood, other programs may have changed
// where its target's path leads, or made it one of the installer's own files.
bool RemoveGivenBack(const ActionRun& run, DeleteState& state, HandedOverRemoval& givenBack) {
  PackageStatement& statement = *givenBack.statement;
  TargetPath resolved;
  std::optional<platform::LookupsAtOneMoment> moment(std::in_place);
  (void)ResolveTargetPath(run.block, OwnFiles(run, state), state.productPlaces, statement.file(),
                          resolved);
  return TakeBackLookedUpFile(run, state, statement, resolved, moment);
}

// Takes what the workers ended through the steps that follow each file, in the order of the
// files.
// False when the run ends: the files after the one it ended at are left as they are.
bool Settle(const ActionRun& run, DeleteState& state, SettledRemovals settled) {
  for (HandedOverRemoval& removed : settled.removed) {
    if (!AfterRemovalMade(run, state, removed))
      return false;
  }
  if (settled.givenBack.empty())
    return true;
  // The names the workers removed are looked up anew, from the change notices that tell them gone.
  platform::OthersMayHaveChangedNames();
  for (HandedOverRemoval& givenBack : settled.givenBack) {
    if (!RemoveGivenBack(run, state, givenBack))
      return false;
  }
  return true;
}

// Waits for every removal handed over and settles them: before whatever may look at their names,
// ask the user or wait. False when the run ends.
bool FinishRemovals(const ActionRun& run, DeleteState& state) {
  state.handOverMoment.reset();
  if (!state.removals.any())
    return true;
  state.filesSinceSettled = 0;
  const bool goOn = Settle(run, state, state.removals.finish());
  platform::OthersMayHaveChangedNames();  // see Settle
  return goOn;
}

// Settles what the workers ended by now, now and then, and at once when they stopped at a file
// that could not go: its question comes before any file after it is looked at.
bool SettleEndedRemovals(const ActionRun& run, DeleteState& state) {
  if (!state.removals.any() ||
      (!state.removals.stopped() && ++state.filesSinceSettled < kSettleEvery)) {
    return true;
  }
  state.filesSinceSettled = 0;
  state.handOverMoment.reset();
  return Settle(run, state, state.removals.takeSettled());
}

// Whether the file's removal may go to the workers, as far as the statement tells: a plain delete
// followed by another file, no exit, nothing to defer.
bool MayHandOverRemoval(DeleteState& state, const PackageStatement& statement) {
  const FileStatement& file = statement.file();
  return !Undo(state) && !state.onlyBackups && !state.deferAll && file.exit.empty() &&
         !file.targetName.empty() && state.followedByFile.contains(&statement) &&
         state.removals.ready();
}

// Hands the removal to the workers when the look-up found a plain file that may go and whose kept
// copy need not be looked for. False when it is to be removed here.
bool HandOverRemoval(DeleteState& state, PackageStatement& statement, TargetPath& resolved) {
  if (resolved.path.empty() || resolved.found.name != platform::FoundPath::Name::Taken ||
      MayHaveBackupCopy(state, resolved.path)) {
    return false;
  }
  HandedOverRemoval removal{&statement};
  platform::FileEntry entry;
  if (platform::Failed(platform::LookAtEntry(resolved.path, entry, &resolved.found)) ||
      !platform::PrepareRemoval(entry, removal.removal)) {
    return false;
  }
  removal.target = std::move(resolved.path);  // the file is the workers' from here on
  state.removals.handOver(std::move(removal));
  if (!state.handOverMoment)
    state.handOverMoment.emplace();
  return true;
}

// Whether the target names a variable that the steps after each file set: it is to be worked
// out once the file before it has taken those steps.
bool NamesPerFileVariable(std::string_view targetName) {
  constexpr std::string_view kPerFilePrefix = "VKOICUR";
  return std::search(targetName.begin(), targetName.end(), kPerFilePrefix.begin(),
                     kPerFilePrefix.end(), [](char a, char b) {
                       return std::toupper(static_cast<unsigned char>(a)) == b;
                     }) != targetName.end();
}

// The FILE statements that another follows directly: only their removals go to the workers, so
// that every other statement finds the removals before it made.
void NoteRowsOfFiles(const ActionRun& run, DeleteState& state) {
  const PackageStatement* previous = nullptr;
  for (const PackageStatement& statement : run.package.statements) {
    if (statement.id == StatementId::File && previous != nullptr &&
        !NamesPerFileVariable(statement.file().targetName)) {
      state.followedByFile.insert(previous);
    }
    previous = statement.id == StatementId::File ? &statement : nullptr;
  }
}

// ---- the files --------------------------------------------------------------------------------

// False when the run ends at once.
bool DeleteFile(const ActionRun& run, DeleteState& state, PackageStatement& statement) {
  if (!SettleEndedRemovals(run, state))
    return false;
  const bool mayHandOver = MayHandOverRemoval(state, statement);
  if (!mayHandOver && !FinishRemovals(run, state))
    return false;
  FileStatement& file = statement.file();
  TargetPath resolved;
  // The file is resolved and taken back as of one moment: the names are looked up anew after each
  // name this thread changes and after each wait for the user, the points where what another
  // program did matters to what follows. It ends before an exit runs.
  std::optional<platform::LookupsAtOneMoment> moment(std::in_place);
  // A target that would leave the product's directories is never deleted.
  (void)ResolveTargetPath(run.block, OwnFiles(run, state), state.productPlaces, file, resolved);
  if (mayHandOver) {
    if (HandOverRemoval(state, statement, resolved)) {
      // The window program holds the walk between statements while it asks whether to stop: the
      // removals handed over are settled before the walk waits.
      return run.block.holdFlag() != 1 || FinishRemovals(run, state);
    }
    if (state.removals.any()) {
      // This file goes here, after those handed over, which may ask the user: it is looked up
      // again after them.
      moment.reset();
      if (!FinishRemovals(run, state))
        return false;
      moment.emplace();
      (void)ResolveTargetPath(run.block, OwnFiles(run, state), state.productPlaces, file, resolved);
    }
  }
  return TakeBackLookedUpFile(run, state, statement, resolved, moment);
}

// False when the run ended early after a message.
bool WalkStatements(const ActionRun& run, DeleteState& state) {
  const StatementWalkSteps steps{
      .beginComponent = [&](const PackageStatement& s) { BeginComponent(run, state, s); },
      .file = [&](PackageStatement& s) { return DeleteFile(run, state, s); },
      // A stopped install wrote no line, and a delete of the backup versions only keeps them.
      .configStatements = !Undo(state) && !state.onlyBackups,
  };
  if (!Undo(state) && !state.onlyBackups)
    NoteRowsOfFiles(run, state);
  bool walked = WalkDeleteOrRestore(run, state, steps);
  if (walked) {
    walked = FinishRemovals(run, state);
  } else {
    // After an early end nothing is removed behind what follows; nothing more is asked either.
    std::ignore = state.removals.finish();
    state.handOverMoment.reset();
  }
  RemoveEmptiedDirectories(state);
  return walked;
}

// ---- preparation ----------------------------------------------------------------------------

PackageReadHooks MakeReadHooks(QuestionState& questions, const InstBlock& block) {
  PackageReadHooks hooks;
  hooks.askUser = [&questions, block](std::uint32_t window, int message, std::string_view insert1,
                                      std::string_view insert2, std::string_view insert3,
                                      int style) -> int {
    const std::uint16_t answer = AskUser(questions, block, window, message, insert1, insert2,
                                         insert3, static_cast<std::uint16_t>(style));
    return answer == ANSWER_NONE ? -1 : answer;
  };
  hooks.iniDirectory = block.iniDirectory();
  hooks.installDirectory = hooks.iniDirectory;
  if (hooks.installDirectory.empty())
    (void)GetInstallDirectory(hooks.installDirectory);
  hooks.actionCode = block.actionCode();
  return hooks;
}

// The installed package file of the product, or none after message 134.
std::optional<std::string> InstalledPackageFile(const ActionRun& run, std::string_view app) {
  std::optional<std::string> filePath;
  platform::IniProfile ini;
  if (!Failed(ini.open(run.block.iniPath()))) {
    filePath = ini.read(app, shared::record_key::kFilePath);
    std::ignore = ini.close();  // only read
  }
  if (!filePath) {
    (void)AskUser(run.questions, run.block, run.window, kIniNotReadable, kIniFileName, "", "",
                  STYLE_CANCEL_ERROR_HELP);
    return std::nullopt;
  }
  const CatalogEntry entry =
      run.block.catalogEntry(static_cast<std::size_t>(run.block.selectedIndex()));
  return Joined(TextValue(*filePath),
                LocalName(entry.packageFile(), run.package.sourceType(), ".PKG"));
}

void SetEntryFlags(const ActionRun& run, std::int32_t installable) {
  const FixedRecord entry =
      run.block.catalogEntry(static_cast<std::size_t>(run.block.selectedIndex())).record();
  entry.setI32(CEL::kInstallable, installable);
  entry.setI32(CEL::kInstalled, 0);
  entry.setI32(CEL::kRestorable, 0);
  entry.setI32(CEL::kUpdated, 0);
}

// The package cannot be read. Its record goes only when the file itself is gone and the user
// agrees: a drive or directory that cannot be reached now may be back later, and the record is
// the only way to delete the product then.
void PackageUnreadable(const ActionRun& run, const DeleteState& state, int result,
                       std::string_view app) {
  platform::FileInfo info;
  const bool gone = result == kReadNotOpened && platform::QueryPathInfo(state.packageFile, info) ==
                                                    platform::Error::FileNotFound;
  if (!gone) {
    const std::uint16_t message = result == kMarkingFailed ? kIniNotReadable : kPackageNotRead;
    (void)AskUser(run.questions, run.block, run.window, message, state.packageFile, "", "",
                  STYLE_CANCEL_ERROR_HELP);
    return;
  }
  const std::uint16_t answer = AskUser(run.questions, run.block, run.window, kPackageNotFound,
                                       state.packageFile, "", "", STYLE_OK_CANCEL_INFO_HELP);
  if (answer != ANSWER_OK)
    return;
  platform::MustCompleteSection section;
  if (RemoveProductIniApp(run.block, app)) {
    SetEntryFlags(run, 1);
  } else {
    (void)AskUser(run.questions, run.block, run.window, kIniNotReadable, kIniFileName, "", "",
                  STYLE_CANCEL_ERROR);
  }
}

void CallCreateBackupDirectories(EngineState& engine, const ActionRun& run,
                                 const DeleteState& state) {
  CreateBackupDirectoriesEntry* entry = nullptr;
  if (!engine.backupLibrary.isLoaded() ||
      Failed(engine.backupLibrary.entry(kCreateBackupDirectoriesExport, entry)) ||
      entry == nullptr) {
    return;
  }
  // Its result is not checked: without a kept tree there are no backup copies to remove.
  (void)entry(run.window, state.packageFile.c_str(), static_cast<std::int32_t>(SourceType::Drive),
              run.block.record().bytes().data(), 0, Undo(state) ? 1 : 0);
}

// ---- the closing phase ----------------------------------------------------------------------

void DeleteKeptTree(const BackupDirectoryTable& kept) {
  for (const std::string& directory : kept) {
    if (!directory.empty())
      (void)DeleteMatchingFiles(directory, "*.*");
  }
  if (kept[kBackupRoot].find(kKeptRootExtension) != std::string::npos)
    (void)DeleteDirectoryTree(kept[kBackupRoot]);
}

// The whole product goes. 0, or 5 when its application could not be removed.
int RemoveWholeProduct(EngineState& engine, const ActionRun& run, const DeleteState& state,
                       std::string_view app) {
  const std::string_view fileDirectory = run.package.text(CL::kFileDirectory);
  (void)DeleteMatchingFiles(state.packageFile, std::nullopt);
  const std::int32_t selected = run.block.selectedIndex();
  const CatalogEntry entry = run.block.catalogEntry(static_cast<std::size_t>(selected));
  if (!entry.mifFile().empty()) {
    (void)DeleteMatchingFiles(
        Joined(fileDirectory, LocalName(entry.mifFile(), run.package.sourceType(), ".MIF")),
        std::nullopt);
  }
  DeleteKeptTree(state.kept);
  (void)DeleteIncludedPackageFiles(run.block, run.components, run.package.statements, fileDirectory,
                                   run.package.sourceType(), state.mode);
  SetEntryFlags(run, 1);
  {
    platform::IniProfile ini;
    if (!Failed(ini.open(run.block.iniPath()))) {
      const auto id = static_cast<std::uint32_t>(
          ReadIniNumber(ini, app, shared::record_key::kDmiComponentId).value_or(0));
      std::ignore = ini.close();  // only read
      if (id != 0)
        (void)UnregisterDmiComponent(engine.dmi, id);
    }
  }
  const bool removed = RemoveProductIniApp(run.block, app);
  if (selected <= run.block.lastInstalledIndex()) {
    const FixedRecord record = entry.record();
    record.clear(0, CEL::kSize);
    record.setI32(CEL::kRemoved, 1);
  }
  return removed ? 0 : 5;
}

// Some components stay. 0, or the error of the service history or of ComponentsLeft.
int RewriteProductRecords(const ActionRun& run, const DeleteState& state) {
  int result = UpdateServiceHistory(run.block, run.components, kActionDelete);
  if (result == 0)
    result = WriteComponentsLeft(run.block, run.components);
  if (result != 0)
    return result;
  const FixedRecord entry =
      run.block.catalogEntry(static_cast<std::size_t>(run.block.selectedIndex())).record();
  if (state.onlyBackups && !KeptComponentHasBackup(run.block, run.components)) {
    DeleteKeptTree(state.kept);
    entry.setI32(CEL::kRestorable, 0);
  }
  if (run.package.componentCount() > 0 && !state.onlyBackups)
    entry.setI32(CEL::kInstallable, 1);
  return 0;
}

void RemoveEmptyDirectories(const ActionRun& run, const DeleteState& state) {
  const BackupDirectoryTable& kept = state.kept;
  auto remove = [](std::string_view directory) {
    if (!directory.empty())
      (void)RemoveDirectoryPath(directory);
  };
  remove(kept[kBackupFileImage]);
  remove(kept[kBackupWorkImage]);
  remove(run.package.text(CL::kFileDirectory));
  remove(run.package.text(CL::kWorkDirectory));
  for (int n = 1; n <= kAuxDirectoryCount; ++n) {
    remove(run.package.text(PackageContext::AuxDirectory(n)));
    remove(kept[kBackupFirstAuxImage + static_cast<std::size_t>(n - 1)]);
  }
  remove(kept[kBackupTopImage]);
  remove(kept[kBackupRoot]);
}

// 1 after the end message, 0 when the boot-time driver could not be installed.
int CloseRun(EngineState& engine, const ActionRun& run, DeleteState& state, std::string_view app) {
  platform::MustCompleteSection section;
  Post(run, INSTM_MENU_STATE, 0, 0);
  if (!Undo(state) && state.state == 0) {
    (void)WriteEditedFiles(engine.editing, false,
                           AskThroughWindow(run.questions, run.block, run.window));
    (void)CommitSideFiles(engine.editing);
  }
  FreeEditedFiles(engine.editing);
  if (run.deferral.filesDeferred &&
      InstallLockDriver(run, engine.editing,
                        AskThroughWindow(run.questions, run.block, run.window)) != 0) {
    (void)AskUser(run.questions, run.block, run.window, kLockDriverFailed, "", "", "",
                  STYLE_CANCEL_ERROR_HELP);
    return 0;
  }

  int result = 0;
  if (AllInstalledComponentsChosen(run.block, run.components) &&
      (Undo(state) || !state.onlyBackups)) {
    result = RemoveWholeProduct(engine, run, state, app);
  } else if (!Undo(state)) {
    result = RewriteProductRecords(run, state);
  }
  bool countsWritten = true;
  if (!Undo(state) && !state.onlyBackups && run.package.componentCount() > 0) {
    platform::IniProfile ini;
    countsWritten = !Failed(ini.open(run.block.iniPath())) &&
                    UpdateUseCounts(ini, run.block, run.components, kActionDelete, true);
    countsWritten = !Failed(ini.close()) && countsWritten;
  }
  if (result != 0 || !countsWritten) {
    (void)AskUser(run.questions, run.block, run.window, kIniNotReadable, kIniFileName, "", "",
                  STYLE_CANCEL_ERROR);
  }
  if (result == 0)
    RemoveEmptyDirectories(run, state);
  if (InCodeRangeFE00(static_cast<std::uint32_t>(run.block.resultCode())) != 0) {
    (void)AskUser(run.questions, run.block, run.window, kExitAskedToGoOn, "", "", "",
                  STYLE_OK_ERROR_HELP);
  }
  Post(run, INSTM_DELETE_ENDED, 0, run.deferral.filesDeferred ? 1 : 0);
  return 1;
}

ActionRun MakeRun(EngineState& engine) {
  return ActionRun{engine.block,
                   engine.components,
                   LoadedPackage(engine.reading, engine.block),
                   engine.questions,
                   engine.transfer,
                   engine.placement,
                   engine.deferral,
                   engine.editing,
                   engine.exits,
                   engine.programDirectory,
                   engine.block.transferRequest().window(),
                   kActionDelete};
}

}  // namespace

bool RemoveProductIniApp(const InstBlock& block, std::string_view app) {
  platform::IniProfile ini;
  if (Failed(ini.open(block.iniPath())))
    return false;
  const platform::Error e = ini.deleteApplication(app);
  // An install that was stopped before its closing phase recorded nothing: nothing to remove.
  const bool removed = !Failed(e) || e == platform::Error::IniKeyNotFound;
  return !Failed(ini.close()) && removed;
}

int DeleteIncludedPackageFiles(const InstBlock& block, const ComponentBlock& components,
                               const PackageStatementList& statements,
                               std::string_view fileDirectory, std::uint16_t sourceType,
                               DeleteMode mode) {
  platform::IniProfile ini;
  const bool iniOpen = !Failed(ini.open(block.iniPath()));
  const auto type = static_cast<SourceType>(sourceType);
  bool deleting = true;
  int componentIndex = -1;
  for (const PackageStatement& statement : statements) {
    if (statement.id == StatementId::Component) {
      ++componentIndex;
      deleting = true;
      const auto k = static_cast<std::size_t>(componentIndex);
      if (k < ComponentBlockLayout::kRecordCount && components.component(k).shared() != 0) {
        const std::int32_t includes = iniOpen ? ReadIniNumber(ini, ComponentIniApp(components, k),
                                                              shared::record_key::kIncludeCount)
                                                    .value_or(0)
                                              : 0;
        deleting = !(includes > 1 || (includes == 1 && mode == DeleteMode::UndoInstall));
      }
      continue;
    }
    if (statement.id != StatementId::Include || !deleting || !statement.include().fileName)
      continue;
    const std::int32_t selected = block.selectedIndex();
    char host[FILE_NAME_SIZE];
    SelectSourceLocation(type,
                         ValidIndex(selected)
                             ? block.catalogEntry(static_cast<std::size_t>(selected)).hostLocation()
                             : std::string_view{},
                         host);
    std::string name = host;
    if (type == SourceType::Zro && (name.empty() || name.back() != '.'))
      name += '.';
    // A directory and a name: without the separator the local name would take both as one.
    if (type == SourceType::Drive && !name.empty() && name.back() != '\\')
      name += '\\';
    char included[FILE_NAME_SIZE];
    SelectSourceLocation(type, *statement.include().fileName, included);
    name += included;
    char local[FILE_NAME_SIZE];
    HostNameToLocal(name, type, ".PKG", local);
    (void)DeleteMatchingFiles(Joined(fileDirectory, local), std::nullopt);
  }
  if (iniOpen)
    std::ignore = ini.close();  // only read
  return 0;
}

int WriteComponentsLeft(const InstBlock& block, const ComponentBlock& components) {
  const PackageContext package(block.packageContextBytes());
  const std::size_t count = ComponentCount(package);
  if (count == 0 || package.record().i32(CL::kDeleteBackupOnly) != 0)
    return 0;
  std::size_t installed = 0;
  std::size_t selected = 0;
  (void)CountSelected(components, count, installed, selected);
  const auto left = static_cast<std::int32_t>(count - installed + selected);
  platform::IniProfile ini;
  if (Failed(ini.open(block.iniPath())))
    return kIniNotReadable;
  const bool written =
      WriteIniNumber(ini, ProductIniApp(block), shared::record_key::kComponentsLeft, left);
  return !Failed(ini.close()) && written ? 0 : kIniNotReadable;
}

bool AllInstalledComponentsChosen(const InstBlock& block, const ComponentBlock& components) {
  const std::size_t count = ComponentCount(PackageContext(block.packageContextBytes()));
  for (std::size_t k = 0; k < count; ++k) {
    const ComponentRecord component = components.component(k);
    if (component.installed() != 0 && component.selected() == 0)
      return false;
  }
  return true;
}

bool KeptComponentHasBackup(const InstBlock& block, const ComponentBlock& components) {
  const std::size_t count = ComponentCount(PackageContext(block.packageContextBytes()));
  for (std::size_t k = 0; k < count; ++k) {
    const ComponentRecord component = components.component(k);
    if (component.backupSaved() == 1 && component.selected() == 0)
      return true;
  }
  return false;
}

int DeleteProduct(EngineState& engine, DeleteMode mode) {
  engine.deferral = {};
  FreeEditedFiles(engine.editing);
  ActionRun run = MakeRun(engine);
  DeleteState state;
  state.mode = mode;
  if (!ValidIndex(run.block.selectedIndex()))
    return 0;
  const std::string app = ProductIniApp(run.block);

  std::string savedDirectories;
  if (Undo(state)) {
    state.notes = ReadUndoJournal(run.block.iniDirectory());
    IndexNotes(state);
    const std::span<const std::byte> bytes =
        run.block.record().bytes().subspan(kDirectoriesOffset, kDirectoriesSize);
    savedDirectories.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    state.packageFile =
        Joined(run.package.text(CL::kFileDirectory),
               LocalName(run.package.text(CL::kPackageFileName), run.package.sourceType(), ".PKG"));
  } else {
    std::optional<std::string> packageFile = InstalledPackageFile(run, app);
    if (!packageFile)
      return 0;
    state.packageFile = std::move(*packageFile);
  }

  run.package.setText(CL::kPackageFileName, state.packageFile);
  run.block.setErrorCount(0);
  const LoadTarget target{run.block, run.components, &run.package, &engine.reading.packageFiles,
                          BootDrive()};
  int result = LoadCatalogOrPackage(run.window, state.packageFile, target, false, false,
                                    MakeReadHooks(run.questions, run.block));
  if (!Undo(state) && result == 0 && run.package.componentCount() > 0 &&
      MarkInstalledComponents(run.package, run.block, run.components) != 0) {
    result = kMarkingFailed;
  }
  if (result != 0) {
    if (Undo(state)) {
      Post(run, INSTM_DELETE_ENDED, 0, 0);
      return 1;
    }
    PackageUnreadable(run, state, result, app);
    return 0;
  }

  if (!Undo(state)) {
    // The delete dialog answers once it has marked the components and opened its progress window.
    (void)PostAndWait(run.questions, run.block, run.window, INSTM_CATALOG_LOADED, 0, 0);
  }
  run.window = run.block.transferRequest().window();
  state.onlyBackups = run.package.record().i32(CL::kDeleteBackupOnly) != 0;

  if (!Undo(state)) {
    if (ReadProductPaths(run.block) != 0) {
      (void)AskUser(run.questions, run.block, run.window, kIniNotReadable, kIniFileName, "", "",
                    STYLE_CANCEL_ERROR_HELP);
      return 0;
    }
    if (run.package.componentCount() > 0)
      ChooseSharedComponents(run.block, run.components, kActionDelete);
    const std::int32_t steps =
        CountProgressSteps(run.package.statements, run.components, kActionDelete);
    run.package.setFileCount(steps);
    Post(run, INSTM_PROGRESS_RESET, static_cast<std::uint32_t>(steps), 0);
  } else {
    const std::span<std::byte> bytes =
        run.block.record().bytes().subspan(kDirectoriesOffset, kDirectoriesSize);
    std::memcpy(bytes.data(), savedDirectories.data(), bytes.size());
  }

  CallCreateBackupDirectories(engine, run, state);
  state.kept = ReadBackupTable(run.block, BackupTree::Kept);
  (void)PublishInstallVariables(run.block, kActionDelete);
  state.keepBackupDirectories = KeptComponentHasBackup(run.block, run.components);

  if (!WalkStatements(run, state))
    return 0;
  if (Undo(state)) {
    // Copies that were to replace files in use at the next start, and the like.
    const FileStatement noStatement;
    if (!TakeBackPlacedFiles(run, state, noStatement, {}))
      return 0;
    DiscardUndoJournal(run.block.iniDirectory());
  }

  Post(run, INSTM_STATUS_TEXT, STR_PROCESSING);
  const std::string packDirectory =
      Joined(run.package.text(CL::kFileDirectory), kPackDirectoryName);
  (void)DeleteMatchingFiles(packDirectory, "*.*");
  std::ignore = platform::RemoveDirectory(packDirectory);  // there may have been none

  // The window program holds the run while it asks whether to stop; that question is answered
  // before the closing phase, which no stop may interrupt and so must never wait for one.
  WaitWhileHeld(run);
  return CloseRun(engine, run, state, app);
}

void RegisterDeleteActions(ActionHandlers& table) {
  table[ACTION_DELETE] = [](EngineState& e) { (void)DeleteProduct(e, DeleteMode::Delete); };
  table[ACTION_UNDO_INSTALL] = [](EngineState& e) {
    (void)DeleteProduct(e, DeleteMode::UndoInstall);
  };
}

}  // namespace installer::engine
