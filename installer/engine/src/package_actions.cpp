/*
 * Carries out the engine's reading actions: loading a catalog or package, marking installed
 * components, reading a description and fetching a single file. The actions take their request
 * from the installer block, prepare the local target, fetch in a loop that asks the user after a
 * failure, then parse if needed and report to the request's window. The fetch loops read the
 * session and source name from the request again, since a failed round may have changed them. The
 * package context held in the reading state is shared: its unpack flag and source type steer later
 * fetches. RegisterReadingActions binds these functions to the action codes.
 */
#include "engine/package_actions.h"

#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "engine/catalog_loader.h"
#include "engine/file_fetch.h"
#include "engine/file_helpers.h"
#include "engine/product_records.h"
#include "engine/service_history.h"
#include "foundation/paths.h"
#include "foundation/variables.h"
#include "language/package_parser.h"
#include "platform/message_port.h"
#include "shared/engine_protocol.h"
#include "shared/installer_paths.h"
#include "shared/request_block.h"
#include "shared/service_history.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;
using IL = InstBlockLayout;

constexpr std::string_view kCurrentCatalog = "VKOICAT.PKG";
// Shares one result variable with the load's own codes, so it must differ from 0 and from
// kNotOpened, which is tested first.
constexpr std::uint16_t kMarkingFailed = 5;  // the INI file could not be read

// Addresses handed in message parameters are offsets in the installer block.
constexpr std::uint32_t kTransferRequestAddress = IL::kTransferRequest;
constexpr std::uint32_t kRequestTextAddress =
    IL::kTransferRequest + TransferRequestLayout::kText.offset;

void Post(std::uint32_t window, std::uint32_t message, std::uint32_t param1 = 0,
          std::uint32_t param2 = 0) {
  // A window program that is gone shows in the wait that follows.
  std::ignore = platform::PostToWindow(window, message, param1, param2);
}

// A message whose parameter names a text in the block carries a copy of it: the window program
// reads the copy, never a block the engine may already be writing again.
void PostWithText(std::uint32_t window, std::uint32_t message, std::uint32_t param1,
                  std::string_view text) {
  // As with Post: a window program that is gone shows in the wait that follows.
  std::ignore = platform::PostToWindow(window, message, param1, 0, text);
}

// No answer ends an action just as Cancel does; the fetch loops take any other answer as a retry.
bool EndsAction(std::uint16_t answer) {
  return answer == ANSWER_CANCEL || answer == ANSWER_NONE;
}

// The hooks keep a copy of the InstBlock object but only references to transfer and questions, so
// both states must outlive the hooks.
PackageReadHooks MakeReadHooks(TransferState& transfer, QuestionState& questions,
                               const InstBlock& block) {
  PackageReadHooks hooks;
  hooks.askUser = [&questions, block](std::uint32_t window, int message, std::string_view insert1,
                                      std::string_view insert2, std::string_view insert3,
                                      int style) -> int {
    const std::uint16_t answer = AskUser(questions, block, window, message, insert1, insert2,
                                         insert3, static_cast<std::uint16_t>(style));
    // No answer becomes -1, so the caller of the hook can tell it from the answer codes, which are
    // unsigned.
    return answer == ANSWER_NONE ? -1 : answer;
  };
  hooks.fetchFile = [&transfer, &questions, block](std::string_view localPath,
                                                   std::string& sourceName,
                                                   std::string_view session, std::uint8_t unpack,
                                                   std::uint16_t sourceType, int kind) -> int {
    // The kind travels as a plain int and is cast back unchecked: callers must pass a FetchKind
    // value.
    return FetchFile(transfer, questions, block, localPath, sourceName, session, unpack, sourceType,
                     static_cast<FetchKind>(kind));
  };
  hooks.iniDirectory = block.iniDirectory();
  hooks.installDirectory = hooks.iniDirectory;
  // The INI directory serves as install directory too; GetInstallDirectory is asked only when the
  // block names none, and a failure there does not stop the read.
  if (hooks.installDirectory.empty())
    (void)GetInstallDirectory(hooks.installDirectory);
  hooks.actionCode = block.actionCode();
  return hooks;
}

// Creates the directories of the local target; on failure asks 129 or 132 and answers false.
bool PrepareTarget(QuestionState& questions, const InstBlock& block, std::uint32_t window,
                   std::string_view localPath) {
  const std::uint16_t rc = PrepareTargetPath(localPath);
  if (rc == 0)
    return true;
  // Only a full disk has its own message, any other code shares the second one. The answer is
  // dropped because the caller stops in either case.
  const std::uint16_t message =
      rc == platform::Code(platform::Error::DiskFull) ? kTargetDiskFull : kTargetNotPrepared;
  (void)AskUser(questions, block, window, message, localPath, "", "", STYLE_CANCEL_ERROR_HELP);
  return false;
}

// A retry answered with "INSERTDISK" in insert 2 names the drive to fetch from in insert 1:
// only a drive letter is taken into the request's session field.
void TakeInsertedDrive(const InstBlock& block, const TransferRequest& request) {
  // Inserts count from 0 in the request block: insert(1) is insert 2 of the question and insert(0)
  // is insert 1.
  const RequestBlock question = block.requestBlock();
  if (question.insert(1) != kInsertDiskAnswer)
    return;
  const std::string_view drive = question.insert(0);
  if (drive.empty())
    return;
  // Clearing bit 0x20 makes an ASCII letter upper case: 'e' (0x65) becomes 'E' (0x45) and 'E'
  // stays. A digit such as '1' (0x31) becomes 0x11 and fails the range test.
  const char letter = static_cast<char>(drive[0] & ~0x20);
  if (letter < 'A' || letter > 'Z')
    return;
  // The letter goes in without a colon. The next round of the fetch loop reads the session again
  // and so picks up the new drive.
  request.setSession(std::string(1, letter));
}

// The result is dropped: a file that is missing or keeps its attribute does not fail the read.
void ClearReadOnly(std::string_view path) {
  (void)ClearPathAttributes(path, CLEAR_READONLY);
}

// An empty directory gives a lone backslash, which is the root of the current drive, not the
// current directory.
std::string WithBackslash(std::string_view directory) {
  std::string out(directory);
  if (out.empty() || out.back() != '\\')
    out += '\\';
  return out;
}

// Where the selected product's MIF file is fetched from and to.
struct MifFile {
  std::string local;
  std::string source;
};

// False means that there is no MIF file to fetch, not that something failed: the index is out of
// range or the product names none. The output is filled only when the answer is true.
bool SelectedMifFile(const InstBlock& block, const PackageContext& context,
                     std::string_view localPath, MifFile& out) {
  const std::int32_t selected = block.selectedIndex();
  if (selected < 0 || selected >= static_cast<std::int32_t>(IL::kCatalogEntryCount))
    return false;
  const std::string mif(block.catalogEntry(static_cast<std::size_t>(selected)).mifFile());
  if (mif.empty())
    return false;
  const auto type = static_cast<SourceType>(context.sourceType());

  char localName[FILE_NAME_SIZE];
  HostNameToLocal(mif, type, ".MIF", localName);  // always one plain file name
  const std::string_view name = FileNamePart(localPath);
  // Keeps the package's directory so that the MIF file lands beside it: for C:\PK\A.PKG, 11
  // characters less the 5 of the name leave C:\PK\.
  out.local = std::string(localPath.substr(0, localPath.size() - name.size()));
  // An empty prefix stays empty: a backslash there would turn a relative name into a path at the
  // drive's root.
  if (!out.local.empty() && out.local.back() != '\\')
    out.local += '\\';
  out.local += localName;

  out.source = PackageSourceName(context, mif);
  return true;
}

// Fetches the catalog or package (and the product's MIF file), asking after each failure.
// False when the user gave up.
bool FetchCatalogOrPackage(ReadingState& reading, TransferState& transfer, QuestionState& questions,
                           const InstBlock& block, bool catalog) {
  const TransferRequest request = block.transferRequest();
  const std::uint32_t window = request.window();
  const PackageContext& context = LoadedPackage(reading, block);
  const std::string localPath(request.localPath());
  // Stays 1 unless a MIF file arrives below, also when the product has none.
  reading.mifFlag = 1;
  // Once set, later rounds skip the package, which has already arrived, and retry only the MIF
  // file.
  bool mifStep = false;
  MifFile mif;
  for (;;) {
    // Read anew in each round, as TakeInsertedDrive may have put another drive letter there.
    const std::string session(request.session());
    std::uint16_t result = 0;
    std::string shownSource;
    std::string shownLocal;
    if (!mifStep) {
      std::string source(request.sourceName());
      result = FetchFile(transfer, questions, block, localPath, source, session,
                         context.unpackFlag(), context.sourceType(), FetchKind::Text);
      // Written back even after a failure, so a retry starts from the name the fetch left.
      request.setSourceName(source);
      shownSource = source;
      shownLocal = request.localName();
      if (result == 0 && !catalog)
        mifStep = SelectedMifFile(block, context, localPath, mif);
    }
    // Follows a successful package fetch in the same round. In a retry round the package step is
    // skipped and result still has its initial 0, so this step runs alone.
    if (mifStep && result == 0) {
      result = FetchFile(transfer, questions, block, mif.local, mif.source, session,
                         context.unpackFlag(), context.sourceType(), FetchKind::Text);
      shownSource = mif.source;
      shownLocal = mif.local;
      if (result == 0) {
        ClearReadOnly(mif.local);
        reading.mifFlag = 0;
      }
    }
    if (result == 0)
      break;
    // The question names the file that failed, the package or the MIF file, because each step sets
    // the shown names.
    const std::uint16_t answer =
        AskRetryCancel(questions, block, window, result, session, shownSource, shownLocal);
    if (EndsAction(answer))
      return false;
    TakeInsertedDrive(block, request);
  }
  ClearReadOnly(localPath);
  // The catalog under the INI directory can be another file than the one just fetched, so its
  // attribute is cleared separately.
  if (catalog)
    ClearReadOnly(WithBackslash(block.iniDirectory()) + std::string(kCurrentCatalog));
  return true;
}

// The package is fetched before the read copies the selected product's data into the block:
// its unpack flag must already be the selected product's, not the one of an earlier read.
void TakeSelectedUnpackFlag(const InstBlock& block, PackageContext& context) {
  // Valid indexes run from 0 to kCatalogEntryCount - 1; with any other the context keeps the flag
  // it has.
  const std::int32_t selected = block.selectedIndex();
  if (selected < 0 || selected >= static_cast<std::int32_t>(IL::kCatalogEntryCount))
    return;
  context.setUnpackFlag(block.catalogEntry(static_cast<std::size_t>(selected))
                            .record()
                            .u8(CatalogEntryLayout::kUnpack));
}

// The preset C stays if GetBootDrive leaves the string alone, and an empty string gives C too, so
// the load target gets a drive in either case.
char BootDriveLetter() {
  std::string boot = "C";
  (void)GetBootDrive(boot);
  return boot.empty() ? 'C' : boot[0];
}

// Reports the end of a catalog read that loaded without errors.
void FinishCatalogRead(const InstBlock& block, std::uint32_t window,
                       const PackageContext& context) {
  // A merge result of 0 is reported as a full product table, and nothing is marked then.
  if (MergeCatalogEntries(block, context.statements) == 0) {
    Post(window, INSTM_CATALOG_FAILED, kProductTableFull);
    return;
  }
  // A nonzero marking code goes out as the message's first parameter, in the place where the merge
  // failure puts kProductTableFull.
  const std::uint16_t marked = shared::MarkInstalledCatalogEntries(block);
  if (marked == 0) {
    Post(window, INSTM_CATALOG_LOADED);
  } else {
    Post(window, INSTM_CATALOG_FAILED, marked);
  }
}

}  // namespace

// Builds the context on first use and again when the block's context bytes lie at another address.
// Rebuilding destroys the old object with its parsed statements, so a reference obtained earlier
// is valid only until a call with a different block.
PackageContext& LoadedPackage(ReadingState& reading, const InstBlock& block) {
  const std::span<std::byte> bytes = block.packageContextBytes();
  if (!reading.package || reading.packageBytes != bytes.data()) {
    reading.package.emplace(bytes);
    reading.packageBytes = bytes.data();
  }
  return *reading.package;
}

// Returns 0 on every path; the outcome reaches the user through posted messages and questions, not
// through the return value.
int ReadPackageAction(ReadingState& reading, TransferState& transfer, QuestionState& questions,
                      const InstBlock& block, const ComponentBlock& components, bool fetch,
                      bool catalog) {
  const TransferRequest request = block.transferRequest();
  const std::uint32_t window = request.window();
  const std::string localPath(request.localPath());
  if (!PrepareTarget(questions, block, window, localPath))
    return 0;
  PackageContext& context = LoadedPackage(reading, block);
  // A catalog does not belong to a selected product, so its fetch uses the unpack flag already in
  // the context.
  if (!catalog)
    TakeSelectedUnpackFlag(block, context);
  if (fetch && !FetchCatalogOrPackage(reading, transfer, questions, block, catalog))
    return 0;

  // Context and file list belong to the reading state, so what the load puts there remains for
  // later actions.
  const LoadTarget target{block, components, &context, &reading.packageFiles, BootDriveLetter()};
  int result = LoadCatalogOrPackage(window, localPath, target, fetch, catalog,
                                    MakeReadHooks(transfer, questions, block));
  // Components are marked only after a package load without errors that has at least one
  // component. A failure turns the 0 into kMarkingFailed, which is handled below.
  if (!catalog && result == 0 && context.componentCount() > 0 &&
      MarkInstalledComponents(context, block, components) != 0) {
    result = kMarkingFailed;
  }

  // This code and kMarkingFailed must be tested before the general test for nonzero, or both would
  // be reported as a failed load.
  if (result == kNotOpened) {
    Post(window, INSTM_CATALOG_CANCELLED);
    return 0;
  }
  if (result == kMarkingFailed) {
    (void)AskUser(questions, block, window, kIniNotReadable, "VKOIS.INI", "", "",
                  STYLE_CANCEL_WARNING_HELP);
    return 0;
  }
  if (result != 0) {
    Post(window, INSTM_CATALOG_FAILED);
    return 0;
  }
  (void)SetVariable("VKOIPKGFILE", context.text(CL::kPackageFileName));
  (void)SetVariable("VKOIPKGVRM", context.text(CL::kPackageVersion));
  // A catalog still has to be merged into the product table and marked, so FinishCatalogRead posts
  // the closing message; a package is complete at this point.
  if (catalog) {
    FinishCatalogRead(block, window, context);
  } else {
    Post(window, INSTM_CATALOG_LOADED);
  }
  return 0;
}

int MarkInstalledComponents(const PackageContext& loaded, const InstBlock& block,
                            const ComponentBlock& components) {
  std::vector<InstalledComponentMark> marks;
  // The marks are read before any record is cleared, so a failure here leaves the component
  // records as they were.
  if (ReadInstalledComponentMarks(block, marks) != 0)
    return 1;
  const std::int32_t count = loaded.componentCount();
  // Bounds the count to the table: -1 gives 0, and kRecordCount + 3 gives kRecordCount.
  const std::size_t inUse = std::min<std::size_t>(count > 0 ? static_cast<std::size_t>(count) : 0,
                                                  ComponentBlockLayout::kRecordCount);
  // Earlier state has to go first, because the loop below only touches components that have a
  // mark.
  for (std::size_t k = 0; k < inUse; ++k) {
    components.component(k).record().clear(ComponentRecordLayout::kSelected,
                                           ComponentRecordLayout::kBackupSaved);
  }
  // A mark goes to the first record of that name; the break leaves later records with the same
  // name alone. A mark without a matching record has no effect, and of two marks with one name the
  // later overwrites the earlier.
  for (const InstalledComponentMark& mark : marks) {
    for (std::size_t k = 0; k < inUse; ++k) {
      const ComponentRecord component = components.component(k);
      if (component.name() != mark.name)
        continue;
      component.setSelected(1);
      component.setInstalled(1);
      component.record().setI16(ComponentRecordLayout::kBackupSaved, mark.backupSaved);
      component.record().setI16(ComponentRecordLayout::kUpdated, mark.updated);
      break;
    }
  }
  // Runs once the component marks are in place; any nonzero code is reduced to 1.
  return ReadSharedComponentState(block, components) != 0 ? 1 : 0;
}

int ReadDescriptionAction(ReadingState& reading, TransferState& transfer, QuestionState& questions,
                          const InstBlock& block) {
  const TransferRequest request = block.transferRequest();
  const std::uint32_t window = request.window();
  const std::string localPath(request.localPath());
  if (!PrepareTarget(questions, block, window, localPath))
    return 0;
  // The loaded package only supplies the unpack flag and source type for the fetch.
  const PackageContext& loaded = LoadedPackage(reading, block);
  // Declared outside the loop because the parse and the final question need the name the last
  // fetch left.
  std::string source;
  for (;;) {
    const std::string session(request.session());
    source = std::string(request.sourceName());
    const std::uint16_t result =
        FetchFile(transfer, questions, block, localPath, source, session, loaded.unpackFlag(),
                  loaded.sourceType(), FetchKind::Text);
    request.setSourceName(source);
    if (result == 0)
      break;
    const std::uint16_t answer =
        AskRetryCancel(questions, block, window, result, session, source, request.localName());
    if (EndsAction(answer))
      return 0;
  }

  // The description is read apart from the loaded package, which stays as it is.
  PackageContext description = loaded.CopyBytes();
  PackageErrorList errors;
  // Parsed as a catalog, since the description is sought in a Catalog statement below.
  const int result = ParsePackageFile(localPath, source, description, errors,
                                      /*keepComments=*/false, /*catalog=*/true,
                                      MakeReadHooks(transfer, questions, block));
  // Cleared first, so that the block's list holds the errors of this read alone.
  ClearPackageErrorList(block);
  CopyPackageErrors(block, errors);
  if (result == kReadWithoutErrors) {
    // The first Catalog statement with a description wins; those with an empty one are passed
    // over.
    for (const PackageStatement& statement : description.statements) {
      if (statement.id == StatementId::Catalog && !statement.catalog().description.empty()) {
        // Stored in the request first and posted from there, so the message text matches what the
        // block holds at the address sent.
        request.setText(statement.catalog().description);
        PostWithText(window, INSTM_DESCRIPTION_READY, kRequestTextAddress, request.text());
        return 0;
      }
    }
    // A 0 in place of the text address reports a read that worked but found no description.
    Post(window, INSTM_DESCRIPTION_READY, 0);
  } else if (result == kNotOpened) {
    Post(window, INSTM_CATALOG_CANCELLED);
  } else {
    (void)AskUser(questions, block, window, kDescriptionNotRead, source, "", "",
                  STYLE_CANCEL_WARNING_HELP);
  }
  return 0;
}

// Returns 0 when the file was fetched and 1 when not, the same value that the message carries as
// its first parameter.
int FetchFileAction(TransferState& transfer, QuestionState& questions, const InstBlock& block,
                    std::uint8_t unpack) {
  const TransferRequest request = block.transferRequest();
  const std::uint32_t window = request.window();
  const std::string localPath(request.localPath());
  // A target that cannot be prepared skips the loop but still reaches the post below, so the
  // window gets an end message on every path.
  bool fetched = PrepareTarget(questions, block, window, localPath);
  while (fetched) {
    const std::string session(request.session());
    std::string source(request.sourceName());
    // The source type comes from the request here, not from the loaded package as in the other
    // fetches.
    const std::uint16_t result =
        FetchFile(transfer, questions, block, localPath, source, session, unpack,
                  static_cast<std::uint16_t>(request.sourceType()), FetchKind::Text);
    request.setSourceName(source);
    if (result == 0)
      break;
    const std::uint16_t answer =
        AskRetryCancel(questions, block, window, result, session, source, localPath);
    if (EndsAction(answer))
      fetched = false;
  }
  Post(window, INSTM_FILE_FETCHED, fetched ? 0 : 1, kTransferRequestAddress);
  return fetched ? 0 : 1;
}

// The handlers capture nothing and take all state from the EngineState passed at the call, so the
// table does not depend on any object alive at registration.
void RegisterReadingActions(ActionHandlers& table) {
  table[ACTION_LOAD_PACKAGE] = [](EngineState& e) {
    (void)ReadPackageAction(e.reading, e.transfer, e.questions, e.block, e.components,
                            /*fetch=*/true, /*catalog=*/false);
  };
  table[ACTION_LOAD_CATALOG] = [](EngineState& e) {
    (void)ReadPackageAction(e.reading, e.transfer, e.questions, e.block, e.components,
                            /*fetch=*/true, /*catalog=*/true);
  };
  // Nothing is fetched, so the catalog must already lie at the request's local path.
  table[ACTION_READ_CURRENT_CATALOG] = [](EngineState& e) {
    (void)ReadPackageAction(e.reading, e.transfer, e.questions, e.block, e.components,
                            /*fetch=*/false, /*catalog=*/true);
  };
  // The request supplies the source type, but the unpack flag is the one in the loaded package's
  // context.
  table[ACTION_FETCH_FILE] = [](EngineState& e) {
    (void)FetchFileAction(e.transfer, e.questions, e.block,
                          LoadedPackage(e.reading, e.block).unpackFlag());
  };
  table[ACTION_READ_DESCRIPTION] = [](EngineState& e) {
    (void)ReadDescriptionAction(e.reading, e.transfer, e.questions, e.block);
  };
}

}  // namespace installer::engine
