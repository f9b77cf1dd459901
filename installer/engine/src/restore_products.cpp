#include "engine/restore_products.h"

#include <array>
#include <optional>
#include <string>
#include <tuple>

#include "engine/backup_copies.h"
#include "engine/backup_library.h"
#include "engine/catalog_loader.h"
#include "engine/config_statements.h"
#include "engine/deferred_replacement.h"
#include "engine/dmi_registration.h"
#include "engine/edited_files.h"
#include "engine/exits.h"
#include "engine/file_helpers.h"
#include "engine/file_placement.h"
#include "engine/package_actions.h"
#include "engine/product_records.h"
#include "engine/service_history.h"
#include "engine/statement_conditions.h"
#include "engine/text_lines.h"
#include "foundation/paths.h"
#include "foundation/product_prefix.h"
#include "foundation/variables.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/message_port.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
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

constexpr std::uint16_t kMode = kActionRestore;
constexpr std::uint16_t kDeleteRefused = kMessageDeleteRefused;
constexpr std::uint16_t kDeleteInUse = kMessageDeleteInUse;
constexpr std::uint16_t kDiskFullMessage = kMessageFullDisk;
constexpr std::uint16_t kDirectoryNotCreated = kMessageLevelIsFile;
constexpr std::uint16_t kIniNotReadable = kMessageFileNotUsable;
constexpr std::uint16_t kExitAskedToGoOn = kMessageExitStopped;
constexpr std::uint16_t kDeferDirectoryUnusable = kMessageDeferDirectory;
constexpr std::uint16_t kDeferCommandFailed = kMessageDeferCommandFile;
constexpr std::uint16_t kLockDriverFailed = kMessageDeferNotPrepared;
constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kDiskFull = 112;

std::string_view DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

// What the library holds for one call: the engine state an action needs, made afresh, since the
// processing program's own lives in the other copy of the code.
struct LibraryState {
  platform::SharedMemory componentMemory;
  ReadingState reading;
  EditingState editing;
  DmiBinding dmi;
  TransferState transfer;
  PlacementState placement;
  DeferralState deferral;
  shared::ExitLibraryState exits;
};

struct RestoreState : StatementWalkState {
  bool undo = false;
  BackupDirectoryTable table;
  int conditions = 0;  // -1 after a faulty DEFERWHEN: the closing phase changes nothing
};

std::optional<CatalogEntry> SelectedEntry(const InstBlock& block) {
  const std::int32_t selected = block.selectedIndex();
  if (selected < 0 || selected >= static_cast<std::int32_t>(InstBlockLayout::kCatalogEntryCount))
    return std::nullopt;
  return block.catalogEntry(static_cast<std::size_t>(selected));
}

// The local name of a file of the selected product: its location for the source type, with the
// extension.
std::string LocalName(const InstBlock& block, std::string_view hostName,
                      std::string_view extension) {
  if (hostName.empty())
    return {};
  const auto type = static_cast<SourceType>(block.record().u16(CL::kSourceType));
  char location[FILE_NAME_SIZE * 2];
  SelectSourceLocation(type, hostName, location);
  char local[FILE_NAME_SIZE];
  HostNameToLocal(location, type, extension, local);
  return local;
}

std::uint16_t Show(const ActionRun& run, std::uint16_t message, std::string_view insert1 = "",
                   std::string_view insert2 = "", std::uint16_t style = STYLE_CANCEL_ERROR_HELP) {
  return AskUser(run.questions, run.block, run.window, message, insert1, insert2, "", style);
}

// The FILE, WORK and AUX1 to AUX18 directories of the package context.
ProductDirectories ContextDirectories(const PackageContext& package) {
  ProductDirectories out;
  out.file = package.text(CL::kFileDirectory);
  out.others[0] = package.text(CL::kWorkDirectory);
  for (int n = 1; n <= kAuxDirectoryCount; ++n)
    out.others[static_cast<std::size_t>(n)] = package.text(PackageContext::AuxDirectory(n));
  return out;
}

void PutDirectoriesBack(const PackageContext& package, const ProductDirectories& saved) {
  package.setText(CL::kFileDirectory, saved.file);
  package.setText(CL::kWorkDirectory, saved.others[0]);
  for (int n = 1; n <= kAuxDirectoryCount; ++n)
    package.setText(PackageContext::AuxDirectory(n), saved.others[static_cast<std::size_t>(n)]);
}

// ---- the statements -------------------------------------------------------------------------

void BeginComponent(const ActionRun& run, RestoreState& state, const PackageStatement& statement) {
  ++state.componentIndex;
  state.deferAll = false;
  const ComponentStatement& fields = statement.component();
  state.skip = true;
  if (state.componentIndex < static_cast<int>(ComponentBlockLayout::kRecordCount)) {
    const ComponentRecord component =
        run.components.component(static_cast<std::size_t>(state.componentIndex));
    // Only the files an update saved can come back.
    state.skip = component.installed() == 0 || component.backupSaved() != 1;
  }
  if (!state.skip) {
    ConditionContext context = MakeConditionContext(run, "", &statement);
    state.deferAll = EvaluateStatementCondition(run, fields.deferCondition, context) != 0;
    if (context.message != 0)
      state.conditions = -1;
    AnnounceComponent(run, fields);
  }
  PublishComponentVariables(fields);
}

bool IsBusy(std::uint16_t rc, std::string_view target) {
  return rc == kAccessDenied || rc == platform::Code(platform::Error::SharingViolation) ||
         IsFileLocked(target) != 0;
}

// Offers a copy whose target is busy to the next system start. 0 when it waits there, the
// error to report otherwise, -1 after a message that ends the run.
int DeferCopy(const ActionRun& run, const RestoreState& state, const FileStatement& file,
              const std::string& copy, const std::string& target, std::uint16_t rc) {
  std::string waiting;
  const int answer = MakeDeferDirectory(run, file.replaceInUse, target, waiting, state.deferAll);
  if (answer == kDoNotDefer)
    return rc;
  if (answer != kDefer) {
    (void)Show(run, kDeferDirectoryUnusable, run.deferral.deferDirectory);
    return -1;
  }
  if (const std::uint16_t moved = MoveFileReplacing(copy, waiting); moved != 0)
    return moved;
  if (WriteDeferredCommand(run, waiting, target) != 0) {
    (void)Show(run, kDeferCommandFailed, run.deferral.commandFile);
    return -1;
  }
  return 0;
}

// Puts the saved copy over the target. True when the walk goes on. A copy that cannot be put
// back stays in the tree, and the tree with it, so that a later restore still finds it.
bool PutCopyBack(const ActionRun& run, const RestoreState& state, const FileStatement& file,
                 const std::string& copy, const std::string& target) {
  const TransferRequest request = run.block.transferRequest();
  request.setText(copy);
  PostFileProgress(run, STR_TRANSFERRING, copy, target);
  (void)PrepareTargetPath(target);
  (void)ClearPathAttributes(target, CLEAR_READONLY | CLEAR_HIDDEN | CLEAR_SYSTEM);
  // Only the copy itself makes the target a file in transfer: an engine ended then takes back a
  // half-written target, which the copy in the tree can put back, and nothing else.
  int rc = kAccessDenied;
  if (platform::IsSameFile(copy, target)) {
    // The saved copy is the target's second name: the update ended before it replaced the file,
    // or never replaced it, so the target is the old level's file already.
    rc = 0;
  } else if (!state.deferAll) {
    BeginTransferFile(run.transfer, run.block, target);
    rc = platform::Code(platform::CopyFile(copy, target));
    EndTransferFile(run.transfer, run.block);
  }
  if (rc != 0 && IsBusy(static_cast<std::uint16_t>(rc), target))
    rc = DeferCopy(run, state, file, copy, target, static_cast<std::uint16_t>(rc));
  if (rc == -1)
    return false;
  if (rc == kDiskFull) {
    (void)Show(run, kDiskFullMessage);
    return false;
  }
  if (rc != 0) {
    (void)Show(run, kFileNotRestored, copy, target);
    return false;
  }
  (void)DeleteMatchingFiles(copy, std::nullopt);
  return true;
}

// Deletes the target of a DOWNLOAD DELETE statement, asking while it cannot be deleted.
bool DeleteTarget(const ActionRun& run, const std::string& target) {
  for (;;) {
    const std::uint16_t rc = DeleteMatchingFiles(target, std::nullopt);
    std::uint16_t answer = 0;
    if (rc == 5 || rc == 26) {
      answer = Show(run, kDeleteRefused, target);
    } else if (rc == 32 || rc == 36 || rc == 108) {
      answer = Show(run, kDeleteInUse, target, "", STYLE_RETRY_CANCEL_WARNING_HELP);
    } else {
      return true;
    }
    if (answer == ANSWER_RETRY)
      continue;
    return answer != ANSWER_CANCEL && answer != ANSWER_NONE;
  }
}

void SetFileVariables(const FileStatement& file, const std::string& target) {
  (void)SetVariable("VKOICURNAME", file.name);
  (void)SetVariable("VKOICURHOST", file.sourceName);
  (void)SetVariable("VKOICURSIZE", std::to_string(file.size));
  (void)SetVariable("VKOICURPWS", target);
  (void)SetVariable("VKOICURPWSDIR", DirectoryOf(target));
}

// False when the run ends here.
bool RestoreFile(const ActionRun& run, RestoreState& state, PackageStatement& statement) {
  FileStatement& file = statement.file();
  TargetPath resolved;
  if (const std::uint16_t refused = ResolveTargetPath(run.block, file, resolved); refused != 0) {
    (void)Show(run, refused, file.targetName);
    return false;
  }
  const std::string& target = resolved.path;
  const std::string copy = BackupLocation(target, state.table).path;
  SetFileVariables(file, target);
  if (state.undo) {
    const TransferRequest request = run.block.transferRequest();
    request.setLocalPath(target);
    request.setText("");
    PostFileProgress(run, STR_TRANSFERRING, "", target);
    HoldProgressStep(run, 1, 0);
  } else {
    HoldProgressStep(run, 1, 1);
  }

  bool handled = false;
  if (file.downloadMode != kDownloadDelete && !copy.empty() && FileExists(copy)) {
    if (!PutCopyBack(run, state, file, copy, target))
      return false;
    (void)RemoveDirectoryPath(DirectoryOf(copy));
    handled = true;
  } else if (file.downloadMode == kDownloadDelete && !target.empty()) {
    // The old level did not have the file.
    if (!DeleteTarget(run, target))
      return false;
    (void)RemoveDirectoryPath(DirectoryOf(target));
    handled = true;
  }

  ConditionContext context = MakeConditionContext(run, target, &statement);
  const bool when = EvaluateStatementCondition(run, file.condition, context) != 0;
  if (context.message != 0)
    return false;
  if (file.exit.empty() || !(handled || (file.targetName.empty() && when)))
    return true;
  ConditionContext exitContext = MakeConditionContext(run, target, &statement);
  const bool runExit = EvaluateStatementCondition(run, file.exitCondition, exitContext) != 0;
  if (exitContext.message != 0)
    return false;
  if (runExit && RunExitOfStatement(run, statement, state.exitLibrary,
                                    run.package.text(CL::kFileDirectory)) != 0) {
    const auto code = static_cast<std::uint32_t>(run.block.resultCode());
    state.stop =
        InCodeRangeFE00(code) != 0 || InCodeRangeFF00(code) != 0 || IsCodeGroupFD00(code) != 0;
  }
  return true;
}

// False when the run ends early.
bool WalkStatements(const ActionRun& run, RestoreState& state) {
  return WalkDeleteOrRestore(
      run, state,
      {
          .beginComponent = [&](const PackageStatement& s) { BeginComponent(run, state, s); },
          .file = [&](PackageStatement& s) { return RestoreFile(run, state, s); },
          // The undo puts back files only: the update writes CONFIG.SYS in its closing phase.
          .configStatements = !state.undo,
      });
}

// ---- the end phase --------------------------------------------------------------------------

// Registers the old level's MIF file anew; the process-wide VKOIRUSH stays as it was.
void RegisterOldLevel(LibraryState& library, const ActionRun& run, const std::string& mifName) {
  platform::IniProfile ini;
  if (Failed(ini.open(run.block.iniPath())))
    return;
  const std::string app = ProductIniApp(run.block);
  if (const auto oldId = static_cast<std::uint32_t>(
          ReadIniNumber(ini, app, shared::record_key::kDmiComponentId).value_or(0));
      oldId != 0)
    (void)UnregisterDmiComponent(library.dmi, oldId);
  const std::string mifPath = Joined(run.package.text(CL::kFileDirectory), mifName);
  if (!mifName.empty() && FileExists(mifPath)) {
    std::string kept;
    (void)GetVariable("VKOIRUSH", kept);
    kept.resize(std::min<std::size_t>(kept.size(), 15));
    std::uint32_t newId = 0;
    (void)RegisterDmiComponent(
        library.dmi, MessageSettingsOf(run.block),
        [](std::string_view file, std::string_view text) { (void)WriteHistoryLine(file, text); },
        run.window, mifPath, newId);
    (void)SetVariable("VKOIRUSH", kept);
    if (newId != 0)
      (void)WriteIniNumber(ini, app, shared::record_key::kDmiComponentId,
                           static_cast<std::int32_t>(newId));
  }
  std::ignore = ini.close();  // the record was written as far as it could be
}

void RecordOldLevel(const ActionRun& run) {
  (void)UpdateServiceHistory(run.block, run.components, kMode);
  if (run.package.componentCount() > 0) {
    platform::IniProfile ini;
    if (!Failed(ini.open(run.block.iniPath()))) {
      (void)UpdateUseCounts(ini, run.block, run.components, kMode, true);
      std::ignore = ini.close();  // not checked, as the history
    }
  }
  if (const std::optional<CatalogEntry> entry = SelectedEntry(run.block)) {
    const FixedRecord r = entry->record();
    r.setI32(CEL::kInstalled, 1);
    r.setI32(CEL::kRestorable, 0);
    r.setI32(CEL::kUpdated, 0);
  }
}

// The closing phase: for a restore the edited files, DMI and the records, and for both the
// boot-time driver of the files that wait for the next start. A kill must not part them. The
// tree goes last, once everything else is done, so a failure leaves the level restorable.
// False after a message.
bool CloseRestore(LibraryState& library, const ActionRun& run, const RestoreState& state,
                  const std::string& mifName) {
  platform::MustCompleteSection section;
  if (!state.undo) {
    Post(run, INSTM_MENU_STATE, 0, 0);
    if (state.conditions == 0) {
      const std::uint16_t written = WriteEditedFiles(
          run.editing, false, AskThroughWindow(run.questions, run.block, run.window));
      const std::uint16_t committed = CommitSideFiles(run.editing);
      if (written != 0 || committed != 0)
        return false;
      RegisterOldLevel(library, run, mifName);
    }
    FreeEditedFiles(run.editing);
  }
  if (run.deferral.filesDeferred &&
      InstallLockDriver(run, run.editing, AskThroughWindow(run.questions, run.block, run.window)) !=
          0) {
    (void)Show(run, kLockDriverFailed);
    return false;
  }
  if (!state.undo)
    RecordOldLevel(run);
  (void)DeleteDirectoryTree(state.table[kBackupRoot]);
  return true;
}

// Brings the old level's package files (and its MIF file) back into the FILE directory. The
// name of the MIF file when it came back, else empty.
std::string BringBackPackageFiles(const ActionRun& run, const RestoreState& state) {
  Post(run, INSTM_STATUS_TEXT, STR_PROCESSING);
  const std::string fileDirectory(run.package.text(CL::kFileDirectory));
  // Package files are copied by a mask, none of them a file in transfer: a kill waits for these
  // few small files rather than leave a part of one.
  platform::MustCompleteSection copying;
  (void)CopyMatchingFiles(state.table[kBackupFileImage], "*.PKG", fileDirectory);
  const std::optional<CatalogEntry> entry = SelectedEntry(run.block);
  if (!entry)
    return {};
  const std::string mif = LocalName(run.block, entry->mifFile(), ".MIF");
  if (mif.empty() || CopyMatchingFiles(state.table[kBackupFileImage], mif, fileDirectory) != 0)
    return {};
  return mif;
}

// ---- the start ------------------------------------------------------------------------------

// Reads the old level's package from the tree. False when it cannot be read.
bool ReadOldPackage(LibraryState& library, const ActionRun& run, const RestoreState& state,
                    std::string_view localName) {
  const std::string packageFile = Joined(state.table[kBackupFileImage], localName);
  run.package.setText(CL::kPackageFileName, packageFile);
  run.block.setErrorCount(0);
  PackageReadHooks hooks;
  hooks.askUser = [&run](std::uint32_t window, int message, std::string_view insert1,
                         std::string_view insert2, std::string_view insert3, int style) -> int {
    const std::uint16_t answer = AskUser(run.questions, run.block, window, message, insert1,
                                         insert2, insert3, static_cast<std::uint16_t>(style));
    return answer == ANSWER_NONE ? -1 : answer;
  };
  hooks.iniDirectory = run.block.iniDirectory();
  hooks.installDirectory = hooks.iniDirectory;
  hooks.actionCode = run.block.actionCode();
  std::string boot = "C";
  (void)GetBootDrive(boot);
  const LoadTarget target{run.block, run.components, &run.package, &library.reading.packageFiles,
                          boot.empty() ? 'C' : boot[0]};
  if (state.table[kBackupFileImage].empty() ||
      LoadCatalogOrPackage(run.window, packageFile, target, false, false, hooks) != 0)
    return false;
  return state.undo || run.package.componentCount() <= 0 ||
         MarkInstalledComponents(run.package, run.block, run.components) == 0;
}

// Mode 0 from the answer of the restore dialog on: the product's directories. False after a
// message.
bool PrepareRestore(const ActionRun& run) {
  if (ReadProductPaths(run.block) != 0) {
    (void)Show(run, kIniNotReadable, "VKOIS.INI");
    return false;
  }
  const std::string fileDirectory(run.package.text(CL::kFileDirectory));
  if (CreatePath(fileDirectory) != 0) {
    (void)Show(run, kDirectoryNotCreated, fileDirectory);
    return false;
  }
  run.package.setOverwrite(1);
  const std::int32_t steps = CountProgressSteps(run.package.statements, run.components, kMode);
  run.package.setFileCount(steps);
  Post(run, INSTM_PROGRESS_RESET, static_cast<std::uint32_t>(steps), 0);
  return true;
}

// The table of the tree the copies come from: the kept tree by the product's recorded
// directories, or the staging tree by the directories the stopped update worked with. False
// after a message.
bool FindTree(const ActionRun& run, RestoreState& state, ProductDirectories& directories) {
  if (state.undo) {
    directories = ContextDirectories(run.package);
    state.table = MakeBackupTable(kStagingRootName, directories);
    return true;
  }
  directories = ReadProductDirectories(run.block);
  if (directories.file.empty()) {
    (void)Show(run, kIniNotReadable, "VKOIS.INI");
    return false;
  }
  const std::optional<CatalogEntry> entry = SelectedEntry(run.block);
  const std::string keptName =
      !entry ? std::string{} : LocalName(run.block, entry->packageFile(), kKeptRootExtension);
  state.table = MakeBackupTable(keptName, directories);
  return true;
}

int Restore(LibraryState& library, const ActionRun& start, RestoreState& state) {
  const std::optional<CatalogEntry> entry = SelectedEntry(start.block);
  const std::string localName =
      !entry ? std::string{} : LocalName(start.block, entry->packageFile(), ".PKG");
  ProductDirectories directories;
  if (!FindTree(start, state, directories))
    return 0;
  if (!ReadOldPackage(library, start, state, localName)) {
    if (state.undo) {
      Post(start, INSTM_RESTORE_ENDED, 0, start.deferral.filesDeferred ? 1 : 0);
      return 1;
    }
    (void)Show(start, kPackageNotReadable, start.package.text(CL::kPackageFileName));
    return 0;
  }
  if (!state.undo)
    (void)PostAndWait(start.questions, start.block, start.window, INSTM_CATALOG_LOADED, 0, 0);

  // From here on every message goes to the window of the transfer request.
  ActionRun run = start;
  run.window = start.block.transferRequest().window();
  if (state.undo)
    PutDirectoriesBack(run.package, directories);
  else if (!PrepareRestore(run))
    return 0;
  (void)PublishInstallVariables(run.block, kMode);

  if (!WalkStatements(run, state))
    return 0;
  const std::string mifName = BringBackPackageFiles(run, state);
  if (!CloseRestore(library, run, state, mifName))
    return 0;
  // Outside the must-complete section: the window program may end the engine while it holds.
  WaitWhileHeld(run);
  if (InCodeRangeFE00(static_cast<std::uint32_t>(run.block.resultCode())) != 0)
    (void)Show(run, kExitAskedToGoOn, "", "", STYLE_OK_ERROR_HELP);
  Post(run, INSTM_RESTORE_ENDED, 0, run.deferral.filesDeferred ? 1 : 0);
  return 1;
}

// Actions 3 and 7: the restore export of the backup library, mode 0 or 1.
void RunRestore(EngineState& engine, std::int32_t mode) {
  RestoreEntry* restore = nullptr;
  const std::uint32_t window = engine.block.transferRequest().window();
  if (!engine.backupLibrary.isLoaded() ||
      Failed(engine.backupLibrary.entry(kRestoreExport, restore)) || restore == nullptr) {
    // Without the library the waiting dialog still learns that the action is over.
    EngineLog("VKORESTORE is not available");
    // A window program that is gone has nobody waiting.
    PostToWindowProgram(engine.questions.held, window, INSTM_RESTORE_ENDED, 0, 0);
    return;
  }
  const LibraryCallScope copying(engine.transfer);
  (void)restore(window, engine.instMemory.data(), mode);
}

}  // namespace

int RestoreProduct(const InstBlock& block, QuestionState& questions, std::uint32_t window,
                   std::int32_t mode) {
  LibraryState library;
  ComponentBlock components;
  if (!Failed(library.componentMemory.open(ComponentBlockName(GetProductPrefix()))) &&
      library.componentMemory.size() >= ComponentBlockLayout::kSize) {
    components = ComponentBlock({library.componentMemory.data(), library.componentMemory.size()});
  }
  std::string programDirectory;
  if (!Failed(platform::ProgramDirectory(programDirectory)))
    programDirectory += '\\';
  const ActionRun run{block,
                      components,
                      LoadedPackage(library.reading, block),
                      questions,
                      library.transfer,
                      library.placement,
                      library.deferral,
                      library.editing,
                      library.exits,
                      programDirectory,
                      window,
                      kMode};
  RestoreState state;
  state.undo = mode == kUndoUpdate;
  return Restore(library, run, state);
}

void RegisterRestoreActions(ActionHandlers& table) {
  table[ACTION_RESTORE] = [](EngineState& e) { RunRestore(e, kRestoreLevel); };
  table[ACTION_UNDO_UPDATE] = [](EngineState& e) { RunRestore(e, kUndoUpdate); };
}

}  // namespace installer::engine
