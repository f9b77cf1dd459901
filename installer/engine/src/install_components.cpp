#include "engine/install_components.h"

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "copy_pipeline.h"
#include "engine/backup_library.h"
#include "engine/config_statements.h"
#include "engine/deferred_replacement.h"
#include "engine/exits.h"
#include "engine/file_fetch.h"
#include "engine/file_helpers.h"
#include "engine/file_placement.h"
#include "engine/package_actions.h"
#include "engine/product_records.h"
#include "engine/statement_conditions.h"
#include "engine/undo_journal.h"
#include "foundation/dbcs.h"
#include "foundation/fixed_record.h"
#include "foundation/paths.h"
#include "foundation/variables.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/message_port.h"
#include "platform/path.h"
#include "platform/process.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "shared/installer_own_files.h"
#include "shared/installer_paths.h"
#include "shared/logs.h"
#include "shared/message_ids.h"
#include "shared/result_classes.h"
#include "statement_walk.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;
using CEL = CatalogEntryLayout;

constexpr int kReported = -1;  // a failure the user has already been told about
constexpr std::uint16_t kExportMissing = kMessageExportMissing;
constexpr std::uint16_t kDeleteRefused = kMessageDeleteRefused;
constexpr std::uint16_t kDeleteInUse = kMessageDeleteInUse;
constexpr std::size_t kStagingFileDirectory = 2;
constexpr std::string_view kWorkDirectoryName = "$VKOINST";
constexpr std::string_view kPackDirectoryName = "TMPPACK";
constexpr std::string_view kSharedPackageExtension = ".$)(";

std::string Decimal(std::int64_t value) {
  return std::to_string(value);
}

// The local state of one run of the driver.
struct InstallState {
  int error = 0;  // 0, kReported, or a message number still to be shown at the end
  std::string exitLibrary;
  int componentIndex = -1;
  bool skip = false;
  bool processedComponent = true;  // statements before the first COMPONENT belong to none
  bool deferAll = false;
  bool replaceWithoutAsking = false;
  bool backUpEveryFile = false;
  std::string packDirectory;
  std::string mifName;  // the product's local MIF file name; empty when it names none
  UndoJournal journal;  // what an install placed, for its undo; an update's backup does that
  // Where the installer's own files are, learnt at the first file and again after outside code
  // (an exit, an unpacker) ran: nothing else of the run moves them.
  std::optional<OwnFilePlaces> ownFiles;
  ProductDirectoryPlaces productPlaces;  // learnt and forgotten with ownFiles
  CopyWorkers* copies = nullptr;         // the walk's workers for plain copies to new names
};

bool UpdateWithBackup(const ActionRun& run) {
  return run.mode == kActionUpdate && run.package.saveBackup() != 0;
}

std::string_view FileDirectory(const ActionRun& run) {
  return run.package.text(CL::kFileDirectory);
}

std::string SelectedMifName(const ActionRun& run) {
  const std::int32_t selected = run.block.selectedIndex();
  if (selected < 0 || selected >= static_cast<std::int32_t>(InstBlockLayout::kCatalogEntryCount))
    return {};
  const std::string_view mif = run.block.catalogEntry(static_cast<std::size_t>(selected)).mifFile();
  if (mif.empty())
    return {};
  char local[FILE_NAME_SIZE];
  HostNameToLocal(mif, static_cast<SourceType>(run.package.sourceType()), ".MIF", local);
  return local;
}

// The file name with its last four characters replaced (a shorter name gets the text appended).
std::string WithLastFour(std::string_view name, std::string_view replacement) {
  std::string out(name.substr(0, name.size() >= 4 ? name.size() - 4 : name.size()));
  out += replacement;
  return out;
}

// ---- the backup library ---------------------------------------------------------------------

// Looks an export of the loaded backup library up; shows 145 when it is not there.
template <typename Function>
Function* BackupExport(EngineState& engine, const ActionRun& run, std::string_view name) {
  // The library posts and asks with a memory of the protocol of its own.
  SendHeldPosts(run);
  Function* entry = nullptr;
  if (engine.backupLibrary.isLoaded() && !Failed(engine.backupLibrary.entry(name, entry)) &&
      entry != nullptr) {
    return entry;
  }
  const std::string library = engine.programDirectory + BackupLibraryName(engine.prefix);
  (void)AskUser(run.questions, run.block, run.window, kExportMissing, name, library, "",
                STYLE_CANCEL_ERROR_HELP);
  return nullptr;
}

std::byte* BlockBytes(const ActionRun& run) {
  return run.block.record().bytes().data();
}

// 0, or kReported.
int CreateStagingDirectories(EngineState& engine, const ActionRun& run) {
  auto* entry =
      BackupExport<CreateBackupDirectoriesEntry>(engine, run, kCreateBackupDirectoriesExport);
  if (entry == nullptr)
    return kReported;
  const std::string packageFile(run.package.text(CL::kPackageFileName));
  const int rc =
      entry(run.window, packageFile.c_str(), run.package.sourceType(), BlockBytes(run), 1, 0);
  return rc == 0 ? 0 : kReported;
}

int BackUpFile(EngineState& engine, const ActionRun& run, const std::string& target) {
  auto* entry = BackupExport<BackupFileEntry>(engine, run, kBackupFileExport);
  if (entry == nullptr)
    return kReported;
  const LibraryCallScope copying(run.transfer);
  return entry(run.window, target.c_str()) == 0 ? 0 : kReported;
}

int MoveBackup(EngineState& engine, const ActionRun& run) {
  auto* entry = BackupExport<MoveBackupEntry>(engine, run, kMoveBackupExport);
  if (entry == nullptr)
    return kReported;
  return (entry(run.window, BlockBytes(run)) & 0xFFFF) == 0 ? 0 : kReported;
}

// ---- preparation ----------------------------------------------------------------------------

// Saves the package files (and once the product's MIF file) into the staging FILE directory.
int SavePackageFiles(const ActionRun& run, const std::vector<std::string>& names,
                     const std::string& mifName) {
  const std::string staging(run.block.backupDirectory(kStagingFileDirectory));
  bool mifSaved = mifName.empty();
  for (const std::string& name : names) {
    for (const std::string* file : {&name, &mifName}) {
      if (file == &mifName && mifSaved)
        continue;
      const std::uint16_t rc = CopyMatchingFiles(FileDirectory(run), *file, staging);
      if (rc != 0 && FileExists(Joined(FileDirectory(run), *file)))
        return rc;
      if (file == &name && rc != 0)
        break;  // no package file to save, so no MIF file with it yet
      if (file == &mifName)
        mifSaved = true;
    }
  }
  return 0;
}

int Prepare(EngineState& engine, const ActionRun& run, InstallState& state) {
  if (run.package.componentCount() > 0)
    ChooseSharedComponents(run.block, run.components, run.mode);
  const std::int32_t steps = CountProgressSteps(run.package.statements, run.components, run.mode);
  run.package.setFileCount(steps);
  Post(run, INSTM_PROGRESS_RESET, static_cast<std::uint32_t>(steps), 0);
  run.deferral = {};

  if (CreateTargetDirectories(run) == 0)
    return kReported;
  if (UpdateWithBackup(run) && CreateStagingDirectories(engine, run) != 0)
    return kReported;

  std::vector<std::string> packageFiles = std::move(engine.reading.packageFiles);
  engine.reading.packageFiles.clear();
  for (const std::string& name : packageFiles)
    (void)ClearPathAttributes(Joined(FileDirectory(run), name), CLEAR_READONLY);
  state.mifName = SelectedMifName(run);
  if (UpdateWithBackup(run) && !packageFiles.empty()) {
    if (const int rc = SavePackageFiles(run, packageFiles, state.mifName); rc != 0)
      return rc;
  }

  const std::string workDirectory = Joined(run.block.iniDirectory(), kWorkDirectoryName);
  std::string fileDirectory(FileDirectory(run));
  if (fileDirectory.size() == 2)
    fileDirectory += '\\';
  if (const std::uint16_t rc = CopyMatchingFiles(workDirectory, "*.*", fileDirectory); rc != 0)
    return rc;
  (void)DeleteMatchingFiles(workDirectory, "*.*");
  std::ignore = platform::RemoveDirectory(workDirectory);  // a leftover stays for the next run

  (void)PublishInstallVariables(run.block, run.mode);
  state.packDirectory = Joined(FileDirectory(run), kPackDirectoryName);
  if (CreatePath(state.packDirectory) != 0) {
    (void)AskUser(run.questions, run.block, run.window, kDirectoryNotCreated, state.packDirectory,
                  "", "", STYLE_CANCEL_ERROR_HELP);
    return kReported;
  }
  FreeEditedFiles(engine.editing);
  return 0;
}

// ---- the statements -------------------------------------------------------------------------

bool IsProcessed(std::uint16_t mode, const ComponentRecord& component) {
  const bool shared = component.shared() != 0;
  if (component.chosenShared() != 0)
    return true;
  if (shared)
    return false;
  if (mode == kActionInstall)
    return component.selected() != 0;
  return mode == kActionUpdate && component.installed() != 0;
}

// The package file that a shared component's INCLUDE brought in is put in place, unless the
// installed copy is in use by another product and this one does not take the component over.
void PlaceSharedPackageFile(const ActionRun& run, const ComponentRecord& component) {
  const std::string fetched =
      Joined(FileDirectory(run), WithLastFour(component.packageFile(), kSharedPackageExtension));
  if (component.inUse() == 0 || component.chosenShared() != 0) {
    (void)MoveFileReplacing(fetched, Joined(FileDirectory(run), component.packageFile()));
  } else {
    (void)DeleteMatchingFiles(fetched, std::nullopt);
  }
}

void BeginComponent(const ActionRun& run, InstallState& state, const PackageStatement& statement) {
  ++state.componentIndex;
  state.deferAll = false;
  const ComponentStatement& fields = statement.component();
  if (state.componentIndex >= static_cast<int>(ComponentBlockLayout::kRecordCount)) {
    state.skip = true;  // the reader never lets a package have more components than slots
    return;
  }
  const ComponentRecord component =
      run.components.component(static_cast<std::size_t>(state.componentIndex));
  const bool shared = component.shared() != 0;
  if (shared)
    PlaceSharedPackageFile(run, component);
  state.replaceWithoutAsking = run.mode == kActionInstall && shared && component.inUse() != 0 &&
                               component.chosenShared() != 0;
  state.backUpEveryFile = component.chosenShared() != 0;
  state.processedComponent = IsProcessed(run.mode, component);
  state.skip = !state.processedComponent;
  if (state.processedComponent) {
    AnnounceComponent(run, fields);
    if (UpdateWithBackup(run))
      component.setBackupSaved(1);
    ConditionContext context = MakeConditionContext(run, "", &statement);
    state.deferAll = EvaluateStatementCondition(run, fields.deferCondition, context) != 0;
    if (context.message != 0)
      state.error = kReported;
  }
  PublishComponentVariables(fields);
}

// 0 to go on, or 1 when the run is to end at once (after message 163).
int ApplyConfigStatement(const ActionRun& run, InstallState& state, PackageStatement& statement) {
  switch (CarryOutConfigStatement(run, statement, FaultyConfigCondition::SkipsStatement)) {
    case ConfigStatementResult::Done:
      return 0;
    case ConfigStatementResult::Skipped:
    case ConfigStatementResult::Refused:
      state.error = kReported;
      return 0;
    case ConfigStatementResult::Failed:
      break;
  }
  (void)AskUser(run.questions, run.block, run.window, kConfigStatementFailed, "", "", "",
                STYLE_CANCEL_ERROR_HELP);
  return 1;
}

std::string FileSourceName(const ActionRun& run, std::string_view written) {
  return PackageSourceName(
      run.package, written,
      CommandLineOptions(run.block).text(CommandLineOptionsLayout::kSourceDirectory));
}

// Whether the file is to be copied over what stands at the target.
bool DecideCopy(const ActionRun& run, const InstallState& state, const FileStatement& file,
                const TargetPath& target) {
  if (run.package.overwrite() != 0 || state.replaceWithoutAsking ||
      file.downloadMode == kDownloadDelete) {
    return true;
  }
  if (target.isNew || !FileExists(target.path))
    return true;
  run.package.setText(CL::kQuestionFile, target.path);
  const std::uint16_t answer =
      PostAndWait(run.questions, run.block, run.window, INSTM_ASK_YES_NO_ALL, kInstBlockTag, 0);
  if (answer == ANSWER_REPLACE_YES_TO_ALL)
    run.package.setOverwrite(1);
  return answer == ANSWER_REPLACE_YES || answer == ANSWER_REPLACE_YES_TO_ALL;
}

// Deletes the target of a DOWNLOAD DELETE statement, asking Retry or Cancel while it is in use.
int DeleteTarget(const ActionRun& run, const std::string& target) {
  for (;;) {
    const std::uint16_t rc = DeleteMatchingFiles(target, std::nullopt);
    std::uint16_t answer = 0;
    if (rc == 5 || rc == 26) {
      answer = AskUser(run.questions, run.block, run.window, kDeleteRefused, target, "", "",
                       STYLE_CANCEL_ERROR_HELP);
    } else if (rc == 32 || rc == 36 || rc == 108) {
      answer = AskUser(run.questions, run.block, run.window, kDeleteInUse, target, "", "",
                       STYLE_RETRY_CANCEL_WARNING_HELP);
    } else {
      return 0;
    }
    if (answer == ANSWER_RETRY)
      continue;
    return answer == ANSWER_CANCEL || answer == ANSWER_NONE ? kReported : 0;
  }
}

void LogWriteOutsideProduct(const ActionRun& run, const std::string& target) {
  const CommandLineOptions options(run.block);
  (void)WriteLogLine(options.historyLog(), "\tplaced outside the product's directories: " + target);
}

// Copies the file to a target whose name was free when it was resolved, noted as created: 0, a
// failure's message, or kFetchNameTaken when another program took the name meanwhile (then the
// note is made anew and nothing is written).
std::uint16_t CopyToNewName(const ActionRun& run, InstallState& state, const FileStatement& file,
                            const std::string& source, std::string& target,
                            const platform::FoundPath& found) {
  NoteCreated(state.journal, target);
  const std::uint16_t rc =
      CopyPackageFile(run, target, source, file.volume, file.unpack, state.packDirectory,
                      file.replaceInUse, state.deferAll, LocalTarget::New, &found);
  if (rc == kFetchNameTaken)
    NoteTakenMeanwhile(state.journal, target);
  return rc;
}

// The full path the workers copy the source from; false when there is none (a source that names
// no drive is refused where the copy is made here) or no worker to make the copy.
bool WorkersCanCopy(const ActionRun& run, InstallState& state, const std::string& source,
                    std::string& sourcePath) {
  const std::string session(run.package.text(CL::kHostSession));
  return DriveSourcePath(source, session, sourcePath) == 0 && state.copies->ready();
}

// Pending copies are told apart by their targets in upper case: names differ in more than case.
std::string TargetKey(std::string target) {
  UpperCaseNls(target);
  return target;
}

// Announces the copy as the copy made here does, and notes a new file as CopyToNewName does, then
// hands it to the workers; a file replaced is noted (or kept) by the caller before. False when it
// cannot go there (nothing was done then).
bool HandOverCopy(const ActionRun& run, InstallState& state, PackageStatement& statement,
                  const std::string& source, const std::string& target, bool replaces) {
  HandedOverCopy copy;
  copy.statement = &statement;
  if (!WorkersCanCopy(run, state, source, copy.sourcePath))
    return false;
  // The notes of a few files go out with one write, before any of their copies is begun.
  if (!replaces)
    HoldBackCreatedNote(state.journal, target);
  PostFileProgress(run, STR_TRANSFERRING, source, target);
  run.placement.lastVolumeLabel = statement.file().volume;
  copy.source = source;
  copy.target = target;
  copy.targetKey = TargetKey(target);
  copy.sourceKey = TargetKey(copy.sourcePath);
  copy.replaces = replaces;
  if (state.copies->handOver(std::move(copy))) {
    WriteHeldBackNotes(state.journal);
    state.copies->release();
  }
  return true;
}

void FinishHandedOverCopies(EngineState& engine, const ActionRun& run, InstallState& state);

// Keeps the file at the target in the backup before it is replaced: 0, or kReported. The library
// has asked about a file it could not keep by then; the copies handed over before it are settled
// first all the same, so that one of them that failed is asked about before the walk ends.
int KeepBeforeReplacing(EngineState& engine, const ActionRun& run, InstallState& state,
                        const std::string& target) {
  if (BackUpFile(engine, run, target) == 0)
    return 0;
  FinishHandedOverCopies(engine, run, state);
  return kReported;
}

enum class Placement {
  Placed,     // or deleted, or handed to the workers
  NotPlaced,  // failed (state.error is set then), or nothing to bring
  NameTaken,  // a new target's name was taken meanwhile: nothing was written
};

// Brings the file to its target. A new target's directory is there already.
Placement PlaceFile(EngineState& engine, const ActionRun& run, InstallState& state,
                    const FileStatement& file, const std::string& source, std::string& target,
                    const TargetPath& resolved, PackageStatement* handOver) {
  const bool isNew = resolved.isNew;
  // A target that is a directory is refused when it is written; only the levels are made here.
  if (!isNew)
    (void)CreateFileDirectories(target);
  if (UpdateWithBackup(run) && !state.backUpEveryFile &&
      KeepBeforeReplacing(engine, run, state, target) != 0) {
    state.error = kReported;
    return Placement::NotPlaced;
  }
  if (file.downloadMode == kDownloadDelete) {
    NoteBeforeWrite(state.journal, target);
    state.error = DeleteTarget(run, target);
    return state.error == 0 ? Placement::Placed : Placement::NotPlaced;
  }
  if (file.packId.empty() && file.sourceName.empty())
    return Placement::NotPlaced;  // nothing to bring: an exit-only statement with a target
  const std::string written = target;
  std::uint16_t rc = 0;
  const bool plainCopy = file.packId.empty() && CopiesToNewNames(run, file.unpack, state.deferAll);
  if (isNew && plainCopy) {
    if (handOver != nullptr && HandOverCopy(run, state, *handOver, source, target, false))
      return Placement::Placed;
    rc = CopyToNewName(run, state, file, source, target, resolved.found);
    if (rc == kFetchNameTaken)
      return Placement::NameTaken;
  } else {
    NoteBeforeWrite(state.journal, target);
    if (plainCopy && handOver != nullptr &&
        HandOverCopy(run, state, *handOver, source, target, true))
      return Placement::Placed;
    if (!file.packId.empty()) {
      rc =
          UnpackPackFile(run, target, state.packDirectory, file, state.exitLibrary, state.deferAll);
    } else {
      rc =
          CopyPackageFile(run, target, source, file.volume, file.unpack, state.packDirectory,
                          file.replaceInUse, state.deferAll, LocalTarget::Replace, &resolved.found);
    }
  }
  if (target != written)
    NoteCreated(state.journal, target);  // the copy that takes the target's place at the next start
  if (rc != 0) {
    state.error = kReported;
    return Placement::NotPlaced;
  }
  if (!ApplyFileDateTime(target, file.date, file.time)) {
    (void)AskUser(run.questions, run.block, run.window, kDateNotSet, target, "", "",
                  STYLE_OK_INFORMATION_HELP);
  }
  (void)ApplyFileAttributes(&run, target, file.readOnly != 0, file.hidden != 0);
  return Placement::Placed;
}

// Evaluates the file's condition, asks whether to replace what stands at the target and places
// the file when it is to be. NotPlaced also for a file not wanted and for a failure (state.error
// tells which).
Placement DecideAndPlace(EngineState& engine, const ActionRun& run, InstallState& state,
                         PackageStatement& statement, const std::string& source,
                         const TargetPath& resolved, std::string& target, bool handOver = false) {
  const FileStatement& file = statement.file();
  ConditionContext context = MakeConditionContext(run, target, &statement, resolved.isNew);
  const bool when = EvaluateStatementCondition(run, file.condition, context) != 0;
  if (context.message != 0) {
    state.error = kReported;
    return Placement::NotPlaced;
  }
  const bool copy = when && !target.empty() && DecideCopy(run, state, file, resolved);
  if (UpdateWithBackup(run) && state.backUpEveryFile &&
      KeepBeforeReplacing(engine, run, state, target) != 0) {
    state.error = kReported;
    return Placement::NotPlaced;
  }
  if (!copy) {
    PostFileProgress(run, STR_TRANSFERRING, "", target);
    return Placement::NotPlaced;
  }
  const Placement placed = PlaceFile(engine, run, state, file, source, target, resolved,
                                     handOver ? &statement : nullptr);
  if (!file.packId.empty() || !CopiesToNewNames(run, file.unpack, state.deferAll))
    state.ownFiles.reset();  // an unpacker or a pack's exit ran
  if (placed != Placement::NameTaken && state.error == 0)
    run.block.transferRequest().setLocalPath("");
  return placed;
}

void SetCurrentFileVariables(const FileStatement& file, const std::string& source,
                             const std::string& target) {
  const std::string size = Decimal(file.size);
  const VariableSetting current[] = {{"VKOICURNAME", file.name},
                                     {"VKOICURSIZE", size},
                                     {"VKOICURHOST", source},
                                     {"VKOICURPWS", target}};
  (void)SetVariables(current);
}

// Whether the statement's copy may go to the workers once its target is found free (or, see
// MayReplaceAlongside, taken): a plain copy from a drive (no diskette) that nothing follows up on
// the file (dates, attributes, an exit).
bool MayHandOver(const ActionRun& run, const InstallState& state, const FileStatement& file) {
  return state.copies != nullptr && file.packId.empty() && !file.sourceName.empty() &&
         file.exit.empty() && file.downloadMode != kDownloadDelete && file.date.empty() &&
         file.time.empty() && file.readOnly == 0 && file.hidden == 0 &&
         run.package.sourceDriveKind() != kDiskDriveKind &&
         CopiesToNewNames(run, file.unpack, state.deferAll);
}

// Whether a copy over a file that stands at its target may go to the workers: in an update that
// keeps the old level before each file is replaced (the kept copy is made before the copy is handed
// over), and without asking whether to replace it.
bool MayReplaceAlongside(const ActionRun& run, const InstallState& state) {
  return UpdateWithBackup(run) && (run.package.overwrite() != 0 || state.replaceWithoutAsking);
}

// The file of a copy that took a name another program took first is decided on again as one that
// stands at its target.
void DecideOnTakenName(EngineState& engine, const ActionRun& run, InstallState& state,
                       HandedOverCopy& copy) {
  NoteTakenMeanwhile(state.journal, copy.target);
  const platform::LookupsAtOneMoment moment;
  TargetPath resolved;
  resolved.path = copy.target;
  std::string target = copy.target;
  SetCurrentFileVariables(copy.statement->file(), copy.source, target);
  (void)DecideAndPlace(engine, run, state, *copy.statement, copy.source, resolved, target);
}

// A copy the workers could not make is asked about as the copy made here is: Retry makes it here.
void SettleFailedCopy(EngineState& engine, const ActionRun& run, InstallState& state,
                      HandedOverCopy& copy) {
  const FileStatement& file = copy.statement->file();
  const TransferRequest request = run.block.transferRequest();
  request.setLocalPath(copy.target);
  request.setSourceName(copy.source);
  if (copy.message == kFetchOtherFailure)
    run.questions.lastTransferRc = copy.systemCode;
  const std::string session(run.package.text(CL::kHostSession));
  if (AskRetryCancel(run.questions, run.block, run.window, copy.message, session, copy.source,
                     copy.target) != ANSWER_RETRY) {
    state.error = kReported;
    return;
  }
  std::string target = copy.target;
  const std::uint16_t rc =
      CopyPackageFile(run, target, copy.source, file.volume, file.unpack, state.packDirectory,
                      file.replaceInUse, state.deferAll, LocalTarget::New, nullptr);
  if (rc == kFetchNameTaken) {
    DecideOnTakenName(engine, run, state, copy);
  } else if (rc != 0) {
    state.error = kReported;
  } else {
    request.setLocalPath("");
  }
}

// A replacement the workers could not make goes on from its failure as the copy made here does:
// a file in use waits for the next start where its statement lets it, any other failure is asked
// about with Retry and Cancel.
void SettleFailedReplacement(const ActionRun& run, InstallState& state, HandedOverCopy& copy) {
  const FileStatement& file = copy.statement->file();
  if (copy.message == kFetchOtherFailure)
    run.questions.lastTransferRc = copy.systemCode;
  std::string target = copy.target;
  const std::uint16_t rc =
      ReplaceAfterFailedAttempt(run, target, copy.source, file.volume, file.unpack,
                                state.packDirectory, file.replaceInUse, copy.message);
  if (target != copy.target)
    NoteCreated(state.journal, target);  // the copy that takes the target's place at the next start
  if (rc != 0) {
    state.error = kReported;
    return;
  }
  run.block.transferRequest().setLocalPath("");
}

// The variables a file's statement leaves for the statements after it, as they stand.
using CurrentFileVariables = std::array<std::optional<std::string>, 5>;
constexpr std::array<std::string_view, 5> kCurrentFileVariableNames = {
    "VKOICURNAME", "VKOICURSIZE", "VKOICURHOST", "VKOICURPWS", "VKOICURPWSDIR"};

CurrentFileVariables KeepCurrentFileVariables() {
  CurrentFileVariables kept;
  for (std::size_t n = 0; n < kept.size(); ++n) {
    std::string value;
    if (GetVariable(kCurrentFileVariableNames[n], value) == 1)
      kept[n] = std::move(value);
  }
  return kept;
}

void PutBackCurrentFileVariables(const CurrentFileVariables& kept) {
  std::array<VariableSetting, 5> settings;
  for (std::size_t n = 0; n < kept.size(); ++n)
    settings[n] = {kCurrentFileVariableNames[n], kept[n]};
  std::ignore = SetVariables(settings);  // only informs commands; one not set stays as it was
}

// Waits for the copies handed to the workers and settles, in statement order, those that did not
// succeed. Once one of them ends the walk, the files the workers placed after it are taken away
// again: a walk that stops at a file writes nothing after it.
void FinishHandedOverCopies(EngineState& engine, const ActionRun& run, InstallState& state) {
  if (state.copies == nullptr || !state.copies->any())
    return;
  WriteHeldBackNotes(state.journal);
  std::vector<HandedOverCopy> unsettled = state.copies->finishCopies();
  platform::OthersMayHaveChangedNames();      // the workers made names
  const bool endedBefore = state.error != 0;  // by a statement before the copies: they stay
  // Settling a copy sets its file's variables; the statements that follow read those the last
  // file handed over left, as they would had each copy been made in its turn.
  std::optional<CurrentFileVariables> lastFiles;
  if (!endedBefore && !unsettled.empty() && unsettled.back().message == 0)
    lastFiles = KeepCurrentFileVariables();
  for (HandedOverCopy& copy : unsettled) {
    if (state.error != 0) {
      // A file replaced meanwhile stays: its old level is kept, which the undo puts back.
      if (copy.message == 0 && !endedBefore && !copy.replaces)
        std::ignore = platform::DeleteFile(copy.target);  // one already gone needs nothing
      else if (copy.message == kFetchNameTaken)
        NoteTakenMeanwhile(state.journal, copy.target);  // the name is another program's
    } else if (copy.message == kFetchNameTaken) {
      DecideOnTakenName(engine, run, state, copy);
    } else if (copy.message != 0 && copy.replaces) {
      SettleFailedReplacement(run, state, copy);
    } else if (copy.message != 0) {
      SettleFailedCopy(engine, run, state, copy);
    }
  }
  if (lastFiles && state.error == 0)
    PutBackCurrentFileVariables(*lastFiles);
}

void InstallFile(EngineState& engine, const ActionRun& run, InstallState& state,
                 PackageStatement& statement) {
  FileStatement& file = statement.file();
  const std::string source = FileSourceName(run, file.sourceName);
  const bool mayHandOver = MayHandOver(run, state, file);
  if (!mayHandOver) {
    FinishHandedOverCopies(engine, run, state);
    if (state.error != 0)
      return;
  }
  if (!state.ownFiles) {
    state.ownFiles = OwnFilePlacesOf(InstallerLocationsOf(run.block));
    state.productPlaces = {};
  }
  TargetPath resolved;
  std::string target;
  Placement placed = Placement::NotPlaced;
  {
    // The file is resolved, decided on and placed as of one moment: the names are looked up anew
    // after each name this thread changes and after each wait for the user or for a program it
    // ran, the points where what another program did matters to what follows.
    const platform::LookupsAtOneMoment moment;
    std::uint16_t refused =
        ResolveTargetPath(run.block, *state.ownFiles, state.productPlaces, file, resolved);
    bool handOver = false;
    bool variablesSet = false;
    if (mayHandOver) {
      if (refused == 0) {
        SetCurrentFileVariables(file, source, resolved.path);
        variablesSet = true;
      }
      // A copy still under way stands neither at its target nor elsewhere, and its source is still
      // read: whatever may ask about it or replace it, or ask the user anything, waits for the
      // copies.
      std::string sourcePath;
      handOver =
          refused == 0 && (resolved.isNew || MayReplaceAlongside(run, state)) &&
          !resolved.outsideProduct && WorkersCanCopy(run, state, source, sourcePath) &&
          !state.copies->touches(TargetKey(resolved.path)) &&
          !state.copies->holds(TargetKey(sourcePath)) &&
          ConditionReadsOnlyItsPath(run, file.condition, resolved.path, &statement, resolved.isNew);
      if (!handOver && state.copies->any()) {
        FinishHandedOverCopies(engine, run, state);
        if (state.error != 0)
          return;
        refused =
            ResolveTargetPath(run.block, *state.ownFiles, state.productPlaces, file, resolved);
        variablesSet = false;
      }
    }
    if (refused != 0) {
      (void)AskUser(run.questions, run.block, run.window, refused, file.targetName, "", "",
                    STYLE_CANCEL_ERROR_HELP);
      state.error = kReported;
      return;
    }
    target = resolved.path;
    if (!variablesSet)
      SetCurrentFileVariables(file, source, target);

    placed = DecideAndPlace(engine, run, state, statement, source, resolved, target, handOver);
    if (placed == Placement::NameTaken) {
      // Another program took the free name meanwhile: the file is decided on again as one that
      // stands at its target.
      resolved.isNew = false;
      placed = DecideAndPlace(engine, run, state, statement, source, resolved, target);
    }
  }
  if (state.error != 0)
    return;
  const bool copied = placed == Placement::Placed;
  if (copied && resolved.outsideProduct)
    LogWriteOutsideProduct(run, target);

  const bool exitOnly = file.sourceName.empty() && file.targetName.empty();
  if (file.exit.empty() || !(copied || exitOnly))
    return;
  ConditionContext exitContext = MakeConditionContext(run, target, &statement);
  const bool runExit = EvaluateStatementCondition(run, file.exitCondition, exitContext) != 0;
  if (exitContext.message != 0) {
    state.error = kReported;
    return;
  }
  if (!runExit)
    return;
  Post(run, INSTM_STATUS_TEXT, STR_PROCESSING);
  state.ownFiles.reset();  // the exit may change what it likes
  if (RunExitOfStatement(run, statement, state.exitLibrary, FileDirectory(run)) != 0)
    state.error = kReported;
}

bool ExitLetsTheRunGoOn(std::int32_t resultCode) {
  const auto code = static_cast<std::uint32_t>(resultCode);
  return InCodeRangeFE00(code) != 0 || IsCodeGroupFD00(code) != 0;
}

// 0 when the walk ran (state.error tells how), 1 when a configuration statement ended the run.
int WalkWithWorkers(EngineState& engine, const ActionRun& run, InstallState& state) {
  for (PackageStatement& statement : run.package.statements) {
    // A FILE statement waits for the copies itself when it has to.
    if (statement.id != StatementId::File)
      FinishHandedOverCopies(engine, run, state);
    if (state.error != 0)
      break;
    bool fileOfProcessedComponent = false;
    switch (statement.id) {
      case StatementId::Component:
        BeginComponent(run, state, statement);
        break;
      case StatementId::File:
        if (state.skip)
          break;
        InstallFile(engine, run, state, statement);
        fileOfProcessedComponent = true;
        break;
      case StatementId::Exit:
        if (!state.skip)
          state.exitLibrary = ExitLibraryOf(statement);
        break;
      case StatementId::AddConfig:
      case StatementId::UpdateConfig:
        if (!state.skip && ApplyConfigStatement(run, state, statement) != 0)
          return 1;
        break;
      default:
        break;
    }
    const auto code = static_cast<std::uint32_t>(run.block.resultCode());
    if ((fileOfProcessedComponent && state.error == 0) ||
        ExitLetsTheRunGoOn(run.block.resultCode()) || InCodeRangeFF00(code) != 0) {
      HoldProgressStep(run, 1, 1);
    }
  }
  FinishHandedOverCopies(engine, run, state);
  SendHeldPosts(run);  // the last file's step is told before what follows the walk
  return 0;
}

int WalkStatements(EngineState& engine, const ActionRun& run, InstallState& state) {
  CopyWorkers copies;
  state.copies = &copies;
  const int walked = WalkWithWorkers(engine, run, state);
  state.copies = nullptr;
  return walked;
}

// ---- the closing phase ----------------------------------------------------------------------

// Registers the product's MIF file anew with the DMI service and records the id.
bool RegisterProduct(EngineState& engine, const ActionRun& run, const InstallState& state) {
  const std::string app = ProductIniApp(run.block);
  platform::IniProfile ini;
  if (Failed(ini.open(run.block.iniPath())))
    return false;
  const auto oldId = static_cast<std::uint32_t>(
      ReadIniNumber(ini, app, shared::record_key::kDmiComponentId).value_or(0));
  if (oldId != 0)
    (void)UnregisterDmiComponent(engine.dmi, oldId);
  std::uint32_t newId = 0;
  if (!state.mifName.empty() && engine.reading.mifFlag == 0) {
    std::string directory(FileDirectory(run));
    if (!directory.empty() && directory.back() == '\\')
      directory.pop_back();
    const std::string mifPath = directory + "\\" + state.mifName;
    const MessageSettings settings = MessageSettingsOf(run.block);
    (void)RegisterDmiComponent(
        engine.dmi, settings,
        [](std::string_view file, std::string_view text) { (void)WriteHistoryLine(file, text); },
        run.window, mifPath, newId);
  }
  const bool written = WriteIniNumber(ini, app, shared::record_key::kDmiComponentId,
                                      static_cast<std::int32_t>(newId));
  return !Failed(ini.close()) && written;
}

void MarkCatalogEntry(const ActionRun& run) {
  const std::int32_t selected = run.block.selectedIndex();
  if (selected < 0 || selected >= static_cast<std::int32_t>(InstBlockLayout::kCatalogEntryCount))
    return;
  const FixedRecord entry = run.block.catalogEntry(static_cast<std::size_t>(selected)).record();
  entry.setI32(CEL::kInstalled, 1);
  if (run.mode == kActionUpdate) {
    entry.setI32(CEL::kUpdated, 1);
    entry.setI32(CEL::kRestorable, run.package.saveBackup() != 0 ? 1 : 0);
  }
  std::int32_t componentsLeft = 0;
  if (run.package.componentCount() > 0) {
    componentsLeft = run.package.componentCount();
    platform::IniProfile ini;
    if (!Failed(ini.open(run.block.iniPath()))) {
      componentsLeft =
          ReadIniNumber(ini, ProductIniApp(run.block), shared::record_key::kComponentsLeft)
              .value_or(componentsLeft);
      std::ignore = ini.close();  // only read
    }
  }
  entry.setI32(CEL::kInstallable, componentsLeft != 0 ? 1 : 0);
}

void CloseRun(EngineState& engine, const ActionRun& run, InstallState& state) {
  platform::MustCompleteSection section;
  state.error = WriteEditedFiles(engine.editing, false,
                                 AskThroughWindow(run.questions, run.block, run.window));
  if (CommitSideFiles(engine.editing) != 0 && state.error == 0)
    state.error = kEditedFileNotPlaced;
  FreeEditedFiles(engine.editing);
  if (state.error == 0 && run.deferral.filesDeferred &&
      InstallLockDriver(run, engine.editing,
                        AskThroughWindow(run.questions, run.block, run.window)) != 0)
    state.error = kLockDriverFailed;
  if (state.error != 0)
    return;
  const bool registered = RegisterProduct(engine, run, state);
  if (!WriteProductRecord(run.block, run.components, run.mode) || !registered) {
    state.error = kProductNotRecorded;
    return;
  }
  MarkCatalogEntry(run);
}

// Removes the staging tree of an update once its backup has been moved into place.
void RemoveStagingTree(const ActionRun& run) {
  if (run.block.backupDirectory(kStagingFileDirectory).empty())
    return;
  for (std::size_t n = 2; n < InstBlockLayout::kBackupDirectoryCount; ++n) {
    const std::string directory(run.block.backupDirectory(n));
    if (directory.empty())
      continue;
    (void)DeleteMatchingFiles(directory, "*.*");
    std::ignore = platform::RemoveDirectory(directory);  // one that still holds anything stays
  }
  for (std::size_t n : {std::size_t{1}, std::size_t{0}}) {
    const std::string directory(run.block.backupDirectory(n));
    if (!directory.empty())
      std::ignore = platform::RemoveDirectory(directory);  // as above
  }
}

}  // namespace

int CreateTargetDirectories(const ActionRun& run) {
  std::vector<std::string_view> directories{run.package.text(CL::kFileDirectory),
                                            run.package.text(CL::kWorkDirectory)};
  for (int n = 1; n <= kAuxDirectoryCount; ++n)
    directories.push_back(run.package.text(PackageContext::AuxDirectory(n)));
  for (std::string_view directory : directories) {
    if (directory.empty())
      continue;
    if (CreatePath(directory) != 0) {
      (void)AskUser(run.questions, run.block, run.window, kDirectoryNotCreated, directory, "", "",
                    STYLE_CANCEL_ERROR_HELP);
      return 0;
    }
  }
  return 1;
}

int InstallComponents(EngineState& engine, const ActionRun& run) {
  InstallState state;
  // Notes of an earlier run never reach this run's undo.
  if (run.mode == kActionInstall)
    state.journal =
        StartUndoJournal(run.block.iniDirectory(), run.package.sourceType() == kSourceDrive);
  state.error = Prepare(engine, run, state);
  if (state.error == 0 && WalkStatements(engine, run, state) != 0)
    return 0;                       // a configuration statement failed; the run ends at once
  CloseUndoJournal(state.journal);  // no file is written after the walk

  if (ExitLetsTheRunGoOn(run.block.resultCode()))
    state.error = 0;
  if (state.error == 0) {
    (void)DeleteMatchingFiles(state.packDirectory, "*.*");
    std::ignore = platform::RemoveDirectory(state.packDirectory);  // a leftover does no harm
    // Once the window program can no longer stop the run, a kill waits until the backup is in
    // place and the product recorded: the undo of an update finds no staged copies after the
    // move, so the two must not be parted.
    platform::MustCompleteSection section;
    Post(run, INSTM_STATUS_TEXT, STR_PROCESSING);
    Post(run, INSTM_MENU_STATE, 0, 0);
    if (UpdateWithBackup(run) && MoveBackup(engine, run) != 0)
      state.error = kReported;
    if (state.error == 0)
      CloseRun(engine, run, state);
  }

  int result = 1;
  if (state.error == kReported) {
    result = 0;
  } else if (state.error != 0) {
    (void)AskUser(run.questions, run.block, run.window, state.error, "", "", "",
                  STYLE_CANCEL_ERROR_HELP);
    result = 0;
  }
  const auto code = static_cast<std::uint32_t>(run.block.resultCode());
  if (InCodeRangeFE00(code) != 0) {
    (void)AskUser(run.questions, run.block, run.window, kExitAskedToGoOn, "", "", "",
                  STYLE_OK_ERROR_HELP);
  }
  // A failed update keeps its staging tree, and a failed install its notes: their undo uses them.
  if (run.mode == kActionUpdate && result == 1)
    RemoveStagingTree(run);
  if (run.mode == kActionInstall && result == 1)
    DiscardUndoJournal(run.block.iniDirectory());
  if (IsCodeGroupFD00(code) != 0)
    run.block.setResultCode(static_cast<std::int32_t>(code & 0xFF));
  return result;
}

int InstallAction(EngineState& engine, std::uint16_t mode) {
  const ActionRun run{engine.block,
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
                      mode};
  const int result = InstallComponents(engine, run);
  if (result != 0) {
    Post(run, INSTM_STATUS_TEXT, STR_COMPLETE);
    Post(run, INSTM_INSTALL_ENDED, static_cast<std::uint32_t>(result),
         engine.deferral.filesDeferred ? 1 : 0);
  }
  return result;
}

void RegisterInstallActions(ActionHandlers& table) {
  table[ACTION_INSTALL] = [](EngineState& e) { (void)InstallAction(e, kActionInstall); };
  table[ACTION_UPDATE] = [](EngineState& e) { (void)InstallAction(e, kActionUpdate); };
}

}  // namespace installer::engine
