#include "engine/file_placement.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/deferred_replacement.h"
#include "engine/exits.h"
#include "engine/file_fetch.h"
#include "engine/file_helpers.h"
#include "engine/statement_conditions.h"
#include "engine/unpacker_run.h"
#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "foundation/variables.h"
#include "platform/filesystem.h"
#include "platform/message_port.h"
#include "platform/path.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/installer_own_files.h"
#include "shared/installer_paths.h"
#include "shared/message_ids.h"
#include "shared/request_block.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;
using IL = InstBlockLayout;

// Messages of a file's placement.
constexpr std::uint16_t kTargetInUse = kMessageFileInUse;
constexpr std::uint16_t kSourceNotFound = kMessageNotFound;
constexpr std::uint16_t kDriveNotReady = kMessageDriveNotReady;
constexpr std::uint16_t kMoveTargetInUse = kMessageFileNotOpened;
constexpr std::uint16_t kUnpackedFileNotFound = kMessageUnpackedFileNotFound;
constexpr std::uint16_t kDeferDirectoryNotMade = kMessageDeferDirectory;
constexpr std::uint16_t kDeferredCommandNotWritten = kMessageDeferCommandFile;
constexpr std::uint16_t kAttributesNotSet = kMessageAttributesNotSet;

// What the pack of a PACKFILE statement is called while it is unpacked.
constexpr std::string_view kPackFileName = "PACKFILE.$$T";

constexpr std::uint32_t kTargetNameAddress =
    IL::kTransferRequest + TransferRequestLayout::kLocalPath.offset;
constexpr std::uint32_t kSourceNameAddress =
    IL::kTransferRequest + TransferRequestLayout::kSourceName.offset;

bool EqualNoCase(std::string_view a, std::string_view b) {
  std::string upperA(a);
  std::string upperB(b);
  return UpperCaseNls(upperA) == UpperCaseNls(upperB);
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The directory of a path without the separator before the file name ("D:" for "D:\X.EXE").
std::string DirectoryOf(std::string_view path) {
  const std::string_view name = FileNamePart(path);
  std::string_view directory = path.substr(0, path.size() - name.size());
  if (!directory.empty() && directory.back() == '\\')
    directory.remove_suffix(1);
  return std::string(directory);
}

// ---------------------------------------------------------------------------------------------
// Target paths.

// Room for the names of most paths at once; a deeper one grows.
constexpr std::size_t kTypicalLevels = 8;

// The full path with "." and ".." worked out, as the platform will read it, without asking the
// disk: "X:\A\B" ("X:\" for a root). ".." stops at the root. The current drive and directory
// complete a relative path. False when the path names no drive letter.
bool NormalizePath(std::string_view path, std::string& out) {
  char drive = 0;
  if (path.size() >= 2 && path[1] == ':') {
    drive = path[0];
    path.remove_prefix(2);
  } else {
    drive = platform::CurrentDrive();
  }
  if (drive >= 'a' && drive <= 'z')
    drive = static_cast<char>(drive - 'a' + 'A');
  if (drive < 'A' || drive > 'Z')
    return false;
  // A full path is read where it stands; only a relative one is put after the current directory.
  std::string combined;
  std::string_view text = path;
  if (path.empty() || !IsSeparator(path.front())) {
    if (Failed(platform::CurrentDirectory(drive, combined)))
      return false;
    combined += '\\';
    combined += path;
    text = combined;
  }

  std::vector<std::string_view> parts;
  parts.reserve(kTypicalLevels);
  // The walk stands on a character's first byte, so a lead byte there is one; bytes after a NUL
  // belong to no character and stand alone.
  const std::size_t characters = std::min(text.find('\0'), text.size());
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size();) {
    if (at == text.size() || IsSeparator(text[at])) {
      const std::string_view part = text.substr(start, at - start);
      if (part == "..") {
        if (!parts.empty())
          parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      start = ++at;
      continue;
    }
    // No lead byte of a double-byte character is an ASCII one.
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool lead = at < characters && byte >= 0x80 && IsDbcsLeadByte(byte) != 0;
    at += lead ? 2 : 1;
  }
  std::size_t length = 3;
  for (const std::string_view part : parts)
    length += 1 + part.size();
  out.clear();
  out.reserve(length);
  out += drive;
  out += ':';
  for (const std::string_view part : parts) {
    out += '\\';
    out += part;
  }
  if (parts.empty())
    out += '\\';
  return true;
}

// True when the normalized, upper-cased path is the directory or lies below it. Only a drive's
// root ends in a separator; any other last "\\" byte is the trail byte of a directory's name.
bool IsWithin(std::string_view path, std::string_view directory) {
  if (!path.starts_with(directory))
    return false;
  const bool root = directory.size() == 3 && directory[1] == ':';
  return path.size() == directory.size() || root || path[directory.size()] == '\\';
}

// The directory's real place, upper case; empty when the text names none.
std::string RealDirectoryPlace(std::string_view directory) {
  std::string normalized;
  if (directory.empty() || !NormalizePath(directory, normalized))
    return {};
  std::string real = RealLocation(normalized);
  return UpperCaseNls(real);
}

std::string_view ProductDirectoryText(const FixedRecord& r, std::size_t index) {
  if (index == 0)
    return r.text(CL::kFileDirectory);
  if (index == 1)
    return r.text(CL::kWorkDirectory);
  return r.text(PackageContext::AuxDirectory(static_cast<int>(index) - 1));
}

// Both at their real places: a link below a product directory may lead anywhere in the machine.
bool IsInProductDirectory(const InstBlock& block, ProductDirectoryPlaces& known,
                          std::string_view upperPath) {
  const FixedRecord r = block.record();
  for (std::size_t index = 0; index < known.places.size(); ++index) {
    ProductDirectoryPlaces::Place& place = known.places[index];
    const std::string_view directory = ProductDirectoryText(r, index);
    if (place.directory != directory) {
      place.directory = directory;
      place.real = RealDirectoryPlace(directory);
    }
    if (!place.real.empty() && IsWithin(upperPath, place.real))
      return true;
  }
  return false;
}

// The tree of the system's own folders on the boot drive, which a package may name absolutely.
bool IsInSystemFolder(std::string_view upperPath) {
  std::string boot = "C";
  std::ignore = GetBootDrive(boot);  // without a machine "C" stands
  const std::string folder = UpperCaseNls(boot) + ":\\TRV";
  return IsWithin(upperPath, folder) && upperPath.size() > folder.size();
}

std::string_view DirectoryOfKind(const InstBlock& block, std::uint8_t kind) {
  const FixedRecord r = block.record();
  std::string_view directory = r.text(CL::kFileDirectory);
  if (kind == kTargetInWorkDirectory) {
    directory = r.text(CL::kWorkDirectory);
  } else if (kind >= kTargetInAux1Directory && kind < kTargetInAux1Directory + kAuxDirectoryCount) {
    directory = r.text(PackageContext::AuxDirectory(kind - kTargetInAux1Directory + 1));
  }
  return directory.empty() ? r.text(CL::kFileDirectory) : directory;
}

// ---------------------------------------------------------------------------------------------
// Attributes.

void ClearHiddenReadOnly(std::string_view path) {
  std::uint32_t attributes = 0;
  if (Failed(platform::QueryPathAttributes(path, attributes)))
    return;
  constexpr std::uint32_t kCleared = platform::attr::kReadOnly | platform::attr::kHidden;
  if ((attributes & kCleared) == 0)
    return;
  // A file that keeps them is reported by whoever next fails to write or find it.
  std::ignore =
      platform::SetPathAttributes(path, attributes & ~(kCleared | platform::attr::kDirectory));
}

// ---------------------------------------------------------------------------------------------
// One file's copy, pass by pass.

struct FileCopy {
  const ActionRun& run;
  std::string& target;
  std::string_view source;
  std::string_view volume;
  std::string_view unpack;
  std::string_view workDirectory;
  std::string_view replaceInUse;
  bool deferAll = false;
  std::string session;  // the host session, or the letter of the source drive
  LocalTarget localTarget = LocalTarget::Replace;
  const platform::FoundPath* foundTarget = nullptr;  // the caller's look-up of `target`
  // The pass copies under a name of its own and renames that over the target: the old file stays
  // as it is until then.
  bool replacesByName = false;
  // The result of a first attempt of the copy made elsewhere (by a copy worker), which the first
  // pass takes as its own.
  std::optional<std::uint16_t> triedElsewhere;
};

struct Pass {
  std::uint16_t result = 0;
  bool reported = false;  // already shown: no Retry question follows
  bool copiedPlainly =
      false;  // the target is a plain drive copy, made without read-only and hidden
  bool unpackerFailed = false;  // asked with the unpacker's command and exit code
  std::string command;
  std::uint16_t exitCode = 0;
};

Pass Report(const ActionRun& run, std::uint16_t message, std::string_view insert) {
  std::ignore = AskUser(run.questions, run.block, run.window, message, insert, "", "",
                        STYLE_CANCEL_ERROR_HELP);  // the answer changes nothing here
  return Pass{.result = message, .reported = true};
}

bool IsHostSource(std::uint16_t sourceType) {
  return sourceType == kSourceJqHost || sourceType == kSourceKroHost ||
         sourceType == kSourceZroHost;
}

std::uint16_t Fetch(const FileCopy& f, std::string_view localPath,
                    LocalTarget localTarget = LocalTarget::Replace) {
  const PackageContext& package = f.run.package;
  std::string sourceName(f.source);
  return FetchFile(f.run.transfer, f.run.questions, f.run.block, localPath, sourceName, f.session,
                   package.unpackFlag(), package.sourceType(), FetchKind::Binary, localTarget,
                   f.foundTarget);
}

// Writes the command that puts the deferred copy in place at the next start; the caller's target
// becomes the copy, which the date, time and attributes of the file then go to.
Pass FinishDeferral(const FileCopy& f, const std::string& copy) {
  if (WriteDeferredCommand(f.run, copy, f.target) != 0)
    return Report(f.run, kDeferredCommandNotWritten, f.run.deferral.commandFile);
  f.target = copy;
  return {};
}

// The pass's attempt of the copy; the first pass takes the one made elsewhere, if any.
std::uint16_t AttemptCopy(FileCopy& f, LocalTarget localTarget) {
  if (f.triedElsewhere)
    return *std::exchange(f.triedElsewhere, std::nullopt);
  return f.deferAll ? kTargetInUse : Fetch(f, f.target, localTarget);
}

Pass CopyPass(FileCopy& f) {
  PostFileProgress(f.run, STR_TRANSFERRING, f.source, f.target);
  const LocalTarget localTarget = f.replacesByName && f.localTarget == LocalTarget::Replace
                                      ? LocalTarget::ReplaceReadOnly
                                      : f.localTarget;
  const std::uint16_t result = AttemptCopy(f, localTarget);
  if (result != kTargetInUse) {
    const PackageContext& package = f.run.package;
    return Pass{.result = result,
                .copiedPlainly = result == 0 && package.sourceType() == kSourceDrive &&
                                 DriveFetchCopiesPlainly(package.unpackFlag(), f.source, f.target)};
  }
  std::string copy;
  switch (MakeDeferDirectory(f.run, f.replaceInUse, f.target, copy, f.deferAll)) {
    case kDefer: {
      if (const std::uint16_t again = Fetch(f, copy); again != 0)
        return Pass{.result = again};
      const std::string replaced = f.target;
      Pass deferred = FinishDeferral(f, copy);
      // The next start copies over the old file as it finds it: one that is read-only, hidden or
      // system then would stay.
      if (deferred.result == 0 && f.replacesByName)
        std::ignore = platform::SetPathAttributes(replaced, platform::attr::kNormal);
      return deferred;
    }
    case kDeferDirectoryFailed:
      return Report(f.run, kDeferDirectoryNotMade, f.run.deferral.deferDirectory);
    default:
      return Pass{.result = result};
  }
}

Pass UnpackPass(const FileCopy& f) {
  const bool fromHost = IsHostSource(f.run.package.sourceType());
  std::string packed;
  if (fromHost) {
    packed = std::string(f.workDirectory) + "\\" + std::string(FileNamePart(f.target));
    PostFileProgress(f.run, STR_TRANSFERRING, f.source, f.target);
    if (const std::uint16_t fetched = Fetch(f, packed); fetched != 0) {
      std::ignore = platform::DeleteFile(packed);  // whatever part of it arrived
      return Pass{.result = fetched};
    }
  } else if (f.source.size() > 1 && f.source[1] == ':') {
    packed = f.source;
  } else {
    packed = f.session.substr(0, 1) + ":" + std::string(f.source);
  }

  std::string unpackTarget = f.target;
  bool deferred = false;
  if (f.deferAll ||
      (ActionLettersMatch(f.run.mode, f.replaceInUse) && IsFileLocked(f.target) != 0)) {
    std::string copy;
    switch (MakeDeferDirectory(f.run, f.replaceInUse, f.target, copy, f.deferAll)) {
      case kDefer:
        unpackTarget = copy;
        deferred = true;
        break;
      case kDeferDirectoryFailed:
        if (fromHost)
          std::ignore = platform::DeleteFile(packed);  // fetched for this pass only
        return Report(f.run, kDeferDirectoryNotMade, f.run.deferral.deferDirectory);
      default:
        break;
    }
  }

  PostFileProgress(f.run, STR_UNPACKING, f.source, unpackTarget);
  SetUnpackVariables(packed, unpackTarget);
  Pass pass;
  pass.result =
      RunUnpacker(packed, DirectoryOf(unpackTarget), f.unpack, pass.command, pass.exitCode);
  pass.unpackerFailed = pass.result != 0;
  SetUnpackVariables(std::nullopt, "");
  if (fromHost)
    std::ignore = platform::DeleteFile(packed);  // fetched for this pass only
  if (pass.result == 0 && deferred)
    return FinishDeferral(f, unpackTarget);
  return pass;
}

// Asks for the diskette of the file's volume; true when it is in a drive, whose letter becomes
// the source drive.
bool AskForDisk(FileCopy& f) {
  const TransferRequest request = f.run.block.transferRequest();
  request.setSession(f.session.substr(0, 1));
  request.setWindow(f.run.window);
  if (EnsureVolumeInDrive(f.run.questions, f.run.block, f.volume, f.run.package.statements) != 0)
    return false;
  f.session = std::string(request.session().substr(0, 1));
  f.run.package.setText(CL::kHostSession, f.session);
  // The drive holds the volume now: the next file of the same volume needs no new request.
  f.run.placement.lastVolumeLabel = std::string(f.volume);
  return true;
}

std::uint16_t AskAboutFailure(const FileCopy& f, const Pass& pass) {
  const ActionRun& run = f.run;
  if (pass.unpackerFailed) {
    return AskUser(run.questions, run.block, run.window, pass.result, pass.command,
                   std::to_string(pass.exitCode), f.source, STYLE_RETRY_CANCEL_ERROR_HELP);
  }
  return AskRetryCancel(run.questions, run.block, run.window, pass.result, f.session, f.source,
                        f.target);
}

std::string PackSource(const ActionRun& run, std::string_view sourceName) {
  return PackageSourceName(
      run.package, sourceName,
      CommandLineOptions(run.block).text(CommandLineOptionsLayout::kSourceDirectory));
}

// Shows a failure of taking a file out of its pack; the shown number is the result.
std::uint16_t ShowMoveFailure(const ActionRun& run, std::uint16_t result, std::string_view path) {
  const std::uint16_t message = result == kSourceNotFound ? kUnpackedFileNotFound : result;
  return Report(run, message, path).result;
}

}  // namespace

std::uint16_t ResolveTargetPath(const InstBlock& block, FileStatement& statement,
                                TargetPath& target) {
  return ResolveTargetPath(block, OwnFilePlacesOf(InstallerLocationsOf(block)), statement, target);
}

std::uint16_t ResolveTargetPath(const InstBlock& block, const OwnFilePlaces& ownFiles,
                                FileStatement& statement, TargetPath& target) {
  ProductDirectoryPlaces productPlaces;
  return ResolveTargetPath(block, ownFiles, productPlaces, statement, target);
}

std::uint16_t ResolveTargetPath(const InstBlock& block, const OwnFilePlaces& ownFiles,
                                ProductDirectoryPlaces& productPlaces, FileStatement& statement,
                                TargetPath& target) {
  target = {};
  // Only looks: the target is found as of one moment (the directories it is checked against are
  // as the run learnt them).
  const platform::LookupsAtOneMoment moment;
  TrimLeft(statement.targetName);
  TrimRight(statement.targetName);
  if (statement.targetName.empty())
    return 0;
  std::string pws;
  // A result that did not fit keeps what was built; a path that long is refused further on.
  std::ignore = SubstituteVariables(statement.targetName, pws);
  const bool absolute = pws.size() > 2 && pws[1] == ':' && pws[2] == '\\';
  if (absolute)
    statement.targetDirectoryKind = kTargetIsFullPath;

  std::string joined;
  if (statement.targetDirectoryKind == kTargetIsFullPath) {
    joined = pws;
  } else {
    joined = DirectoryOfKind(block, statement.targetDirectoryKind);
    if (pws.empty() || pws.front() != '\\')
      joined += '\\';
    joined += pws;
  }

  std::string normalized;
  if (!NormalizePath(joined, normalized))
    return kTargetOutsideProduct;
  // Where the file really lands decides, whatever links the path passes through.
  platform::RealPlace place;
  const bool placeKnown = !platform::Failed(platform::RealPath(normalized, place));
  std::string upper = placeKnown ? std::move(place.path) : normalized;
  UpperCaseNls(upper);
  const bool inProduct = IsInProductDirectory(block, productPlaces, upper);
  if (!inProduct && !(absolute && IsInSystemFolder(upper)))
    return kTargetOutsideProduct;
  if (IsInstallerOwnRealFile(ownFiles, upper))
    return kTargetIsInstallerFile;
  target.path = std::move(normalized);
  target.outsideProduct = !inProduct;
  target.isNew = placeKnown && !place.exists && place.parentIsDirectory;
  if (placeKnown)
    target.found = std::move(place.found);
  return 0;
}

bool CopiesToNewNames(const ActionRun& run, std::string_view unpack, bool deferAll) {
  // A packed package file of a drive is unpacked in its place, not copied.
  return !deferAll && run.package.sourceType() == kSourceDrive && run.package.unpackFlag() != 1 &&
         EqualNoCase(unpack, "NO");
}

namespace {

// The passes of one file's copy until it is placed, deferred, or given up.
std::uint16_t CopyInPasses(FileCopy& f) {
  const ActionRun& run = f.run;
  std::string& target = f.target;
  const std::string_view volume = f.volume;
  const std::string_view unpack = f.unpack;
  const bool deferAll = f.deferAll;
  const bool fromDisk = run.package.sourceType() == kSourceDrive &&
                        run.package.sourceDriveKind() == kDiskDriveKind && !volume.empty();
  const bool plainCopy = EqualNoCase(unpack, "NO");
  // A copy under a name of its own renamed over the old file leaves that file as it was until it
  // is replaced, and a read-only one gives way to it then: the old file loses nothing to a copy
  // that fails. An unpacker or a host's transfer writes where the old file stands.
  f.replacesByName = CopiesToNewNames(run, unpack, deferAll);
  bool diskAsked = false;
  for (;;) {
    // A read-only, hidden or system target of an earlier install is replaced all the same. A new
    // name has none; a file that took it meanwhile is another program's and stays untouched.
    if (f.localTarget == LocalTarget::Replace && !f.replacesByName)
      std::ignore = platform::SetPathAttributes(target, platform::attr::kNormal);
    Pass pass;
    if (fromDisk && !EqualNoCase(volume, run.placement.lastVolumeLabel)) {
      pass.result = kSourceNotFound;  // another diskette is needed first
    } else {
      pass = plainCopy ? CopyPass(f) : UnpackPass(f);
    }
    if (pass.result == kFetchNameTaken)
      return pass.result;
    // A new name that stayed free is nobody's to change: whoever takes it meanwhile keeps it as
    // they made it. A plain drive copy was made without read-only and hidden.
    const bool targetWritten =
        pass.result == 0 || (f.localTarget == LocalTarget::Replace && !f.replacesByName);
    if (targetWritten && !pass.copiedPlainly)
      ClearHiddenReadOnly(target);
    if (pass.result == 0 || pass.reported) {
      run.placement.lastVolumeLabel = std::string(volume);
      return pass.result;
    }
    if ((pass.result == kSourceNotFound || pass.result == kDriveNotReady) && fromDisk &&
        !diskAsked) {
      diskAsked = true;
      if (AskForDisk(f))
        continue;
      // The window program stops the action; the refusal itself is the answer.
      PostToWindowProgram(run.questions.held, run.window, kCommandMessage, CMD_STOP, 0);
      run.placement.lastVolumeLabel = std::string(volume);
      return pass.result;
    }
    if (AskAboutFailure(f, pass) != ANSWER_RETRY)
      return pass.result;
  }
}

}  // namespace

std::uint16_t CopyPackageFile(const ActionRun& run, std::string& target, std::string_view source,
                              std::string_view volume, std::string_view unpack,
                              std::string_view workDirectory, std::string_view replaceInUse,
                              bool deferAll, LocalTarget localTarget,
                              const platform::FoundPath* foundTarget) {
  FileCopy f{run,          target,   source,
             volume,       unpack,   workDirectory,
             replaceInUse, deferAll, std::string(run.package.text(CL::kHostSession))};
  f.foundTarget = foundTarget;
  if (localTarget == LocalTarget::New && CopiesToNewNames(run, unpack, deferAll))
    f.localTarget = LocalTarget::New;
  return CopyInPasses(f);
}

std::uint16_t ReplaceAfterFailedAttempt(const ActionRun& run, std::string& target,
                                        std::string_view source, std::string_view volume,
                                        std::string_view unpack, std::string_view workDirectory,
                                        std::string_view replaceInUse, std::uint16_t failed) {
  FileCopy f{run,          target, source,
             volume,       unpack, workDirectory,
             replaceInUse, false,  std::string(run.package.text(CL::kHostSession))};
  f.triedElsewhere = failed;
  return CopyInPasses(f);
}

std::uint16_t UnpackPackFile(const ActionRun& run, std::string& target,
                             std::string_view packDirectory, const FileStatement& file,
                             std::string_view exitLibrary, bool deferAll) {
  PackageStatement* pack = FindPackFile(run.package.statements, file.packId);
  if (pack == nullptr)
    return Report(run, kPackFileMissing, file.packId).result;
  PackFileStatement& fields = pack->packFile();
  const std::string source = PackSource(run, fields.sourceName);

  if (fields.fetched == 0) {
    std::string packed = std::string(packDirectory) + "\\" + std::string(kPackFileName);
    if (const std::uint16_t copied = CopyPackageFile(run, packed, source, fields.volume,
                                                     fields.unpack, packDirectory, "", false);
        copied != 0) {
      return copied;
    }
    if (!fields.exit.empty()) {
      ConditionContext context = MakeConditionContext(run, packed, pack);
      const int runs = EvaluateStatementCondition(run, fields.exitCondition, context);
      if (context.message != 0)
        return context.message;
      if (runs != 0) {
        const std::uint16_t exitResult =
            RunExitOfStatement(run, *pack, exitLibrary, run.package.text(CL::kFileDirectory));
        if (exitResult != 0)
          return exitResult;
      }
    }
    fields.fetched = 1;
  }

  const std::string unpacked =
      std::string(packDirectory) + "\\" + std::string(FileNamePart(target));
  PostFileProgress(run, STR_TRANSFERRING, source, target);
  ClearHiddenReadOnly(unpacked);
  const std::uint16_t moved = deferAll ? kMoveTargetInUse : MoveFileReplacing(unpacked, target);
  if (moved == 0)
    return 0;
  if (moved == kMoveTargetInUse) {
    std::string copy;
    switch (MakeDeferDirectory(run, file.replaceInUse, target, copy, deferAll)) {
      case kDefer: {
        if (const std::uint16_t again = MoveFileReplacing(unpacked, copy); again != 0)
          return ShowMoveFailure(run, again, copy);
        if (WriteDeferredCommand(run, copy, target) != 0)
          return Report(run, kDeferredCommandNotWritten, run.deferral.commandFile).result;
        target = copy;
        return 0;
      }
      case kDeferDirectoryFailed:
        return Report(run, kDeferDirectoryNotMade, run.deferral.deferDirectory).result;
      default:
        break;
    }
  }
  return ShowMoveFailure(run, moved, target);
}

void PostFileProgress(const ActionRun& run, std::uint32_t statusText, std::string_view source,
                      std::string_view target) {
  // Only informs commands; a variable not set stays as it was.
  const std::string directory = DirectoryOf(target);
  const VariableSetting current[] = {
      {"VKOICURHOST", source}, {"VKOICURPWS", target}, {"VKOICURPWSDIR", directory}};
  std::ignore = SetVariables(current);
  const TransferRequest request = run.block.transferRequest();
  request.setLocalPath(target);
  request.setSourceName(source);
  // The window program reads copies of both names, target first, never the block itself.
  std::string names(target);
  names += '\0';
  names += source;
  // Both are held with what the run holds back, so that the progress of a few files goes out
  // in one system call.
  const platform::PortPost progress[] = {
      {INSTM_STATUS_TEXT, statusText, 0, std::nullopt},
      {INSTM_PROGRESS_FILES, target.empty() ? 0 : kTargetNameAddress,
       source.empty() ? 0 : kSourceNameAddress, names}};
  HoldPost(run.questions.held, run.window, progress);
}

void SetUnpackVariables(std::optional<std::string_view> packedFile, std::string_view target) {
  // The variables only inform the command of an UNPACK value; one that cannot be set is empty.
  if (!packedFile) {
    std::ignore = ClearVariable("VKOICURUPS");    // always done
    std::ignore = ClearVariable("VKOICURUPD");    // always done
    std::ignore = ClearVariable("VKOICURUPDIR");  // always done
    return;
  }
  // Only informs commands; a variable not set stays as it was.
  std::ignore = SetVariable("VKOICURUPS", *packedFile);
  std::ignore = SetVariable("VKOICURUPD", target);
  std::ignore = SetVariable("VKOICURUPDIR", DirectoryOf(target));
}

std::uint16_t ApplyFileAttributes(const ActionRun* run, std::string_view path, bool readOnly,
                                  bool hidden) {
  const std::uint32_t added =
      (readOnly ? platform::attr::kReadOnly : 0) | (hidden ? platform::attr::kHidden : 0);
  if (added == 0)
    return 0;  // nothing to add, nothing to write
  std::uint32_t attributes = 0;
  platform::Error e = platform::QueryPathAttributes(path, attributes);
  if (!Failed(e) && (attributes & added) != added) {
    e = platform::SetPathAttributes(path, (attributes | added) & ~platform::attr::kDirectory);
  }
  if (Failed(e) && e != platform::Error::FileNotFound && run != nullptr) {
    // Shown for the record; the file is in place either way.
    std::ignore = AskUser(run->questions, run->block, run->window, kAttributesNotSet, path, "", "",
                          STYLE_OK_CANCEL_INFO_HELP);
  }
  return platform::Code(e);
}

PackageStatement* FindPackFile(PackageStatementList& statements, std::string_view id) {
  for (PackageStatement& statement : statements) {
    if (statement.id == StatementId::PackFile && EqualNoCase(statement.packFile().id, id))
      return &statement;
  }
  return nullptr;
}

}  // namespace installer::engine
