#include "engine/file_fetch.h"

#include <array>
#include <chrono>
#include <thread>
#include <tuple>

#include "engine/host_receive.h"
#include "engine/transfer_file.h"
#include "engine/unpacker_run.h"
#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "shared/message_ids.h"
#include "shared/request_block.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {
namespace {

constexpr auto kRetryWait = std::chrono::milliseconds(500);
constexpr std::size_t kSourcePathLimit = 255;  // characters of the 256-byte source path

// System codes without a platform name of their own.
constexpr std::uint16_t kSharingBufferExceeded = 36;
constexpr std::uint16_t kDriveLocked = 108;
constexpr std::uint16_t kIsDirectory = 267;
constexpr std::uint16_t kNameTaken = platform::Code(platform::Error::FileExists);
constexpr std::uint16_t kAccessDenied = platform::Code(platform::Error::AccessDenied);

struct CopyFailure {
  std::uint16_t systemCode;
  std::uint16_t message;
};

// The system code of a failed copy and the message that explains it.
constexpr std::array kCopyFailures{
    CopyFailure{2, kMessageNotFound},
    CopyFailure{3, kMessageNotFound},
    CopyFailure{87, kMessageNotFound},
    CopyFailure{5, kMessageFileInUse},
    CopyFailure{32, kMessageFileInUse},
    CopyFailure{kSharingBufferExceeded, kMessageFileInUse},
    CopyFailure{kDriveLocked, kMessageFileInUse},
    CopyFailure{15, kMessageDriveNotReady},
    CopyFailure{21, kMessageDriveNotReady},
    CopyFailure{23, kMessageDataError},
    CopyFailure{25, kMessageDataError},
    CopyFailure{27, kMessageDataError},
    CopyFailure{26, kMessageUnknownFormat},
    CopyFailure{58, kMessageNetworkPath},
    CopyFailure{65, kMessageNetworkPath},
    CopyFailure{123, kMessageNetworkPath},
    CopyFailure{206, kMessageNetworkPath},
    CopyFailure{107, kMessageDiskChange},
    CopyFailure{112, kMessageFullDisk},
    CopyFailure{kIsDirectory, kMessageIsDirectory},
};

// Only a letter A to Z names a drive; anything else in the session field is refused.
bool IsDriveLetter(std::string_view text) {
  if (text.empty())
    return false;
  const char c = text[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Packed package files are unpacked, everything else (catalogs included) is copied.
bool ShouldUnpack(std::uint8_t unpack, std::string_view upperSource, std::string_view localPath) {
  return unpack == 1 && !Contains(upperSource, ".PKG") && Contains(localPath, ".PKG") &&
         !Contains(upperSource, ".ICF");
}

// The copy is made without read-only and hidden: the engine clears them from every file it
// places, and a copy made without them needs no second pass over the file.
std::uint16_t CopyFileOnce(const std::string& sourcePath, std::string_view localPath,
                           LocalTarget localTarget, const platform::FoundPath* foundTarget) {
  return platform::Code(platform::CopyFile(sourcePath, localPath, localTarget == LocalTarget::New,
                                           kAttributesNotCopied, foundTarget));
}

// A read-only file at the local path gives way to the copy: it loses that attribute just for the
// replacement, and keeps it when the copy fails after all. The copy's result, or `refused` when
// the file is not read-only (the refusal had another cause).
std::uint16_t CopyOverReadOnly(const std::string& sourcePath, std::string_view localPath,
                               std::uint16_t refused) {
  std::uint32_t attributes = 0;
  if (platform::Failed(platform::QueryPathAttributes(localPath, attributes)) ||
      (attributes & (platform::attr::kReadOnly | platform::attr::kDirectory)) !=
          platform::attr::kReadOnly) {
    return refused;
  }
  if (platform::Failed(
          platform::SetPathAttributes(localPath, attributes & ~platform::attr::kReadOnly)))
    return refused;
  const std::uint16_t copied = CopyFileOnce(sourcePath, localPath, LocalTarget::Replace, nullptr);
  if (copied != 0) {
    // The old file still stands and takes its attribute back; at worst it stays writable.
    std::ignore = platform::SetPathAttributes(localPath, attributes);
  }
  return copied;
}

// One attempt of the copy, a read-only old file giving way to it.
std::uint16_t CopyOnce(const std::string& sourcePath, std::string_view localPath,
                       LocalTarget localTarget, const platform::FoundPath* foundTarget) {
  const std::uint16_t copied = CopyFileOnce(sourcePath, localPath, localTarget, foundTarget);
  if (copied == kAccessDenied && localTarget == LocalTarget::ReplaceReadOnly)
    return CopyOverReadOnly(sourcePath, localPath, copied);
  return copied;
}

// The directory of the local path, without the separator before the file name.
std::string TargetDirectoryOf(std::string_view localPath) {
  const std::string_view name = FileNamePart(localPath);
  std::string_view directory = localPath.substr(0, localPath.size() - name.size());
  if (!directory.empty() && directory.back() == '\\')
    directory.remove_suffix(1);
  return std::string(directory);
}

std::uint16_t Unpack(QuestionState& questions, const std::string& sourcePath,
                     std::string_view localPath) {
  std::string command;
  std::uint16_t exitCode = 0;
  const std::string directory = TargetDirectoryOf(localPath);
  std::uint16_t result = RunUnpacker(sourcePath, directory, "YES", command, exitCode);
  if (result != 0) {
    std::this_thread::sleep_for(kRetryWait);
    result = RunUnpacker(sourcePath, directory, "YES", command, exitCode);
  }
  // The unpacker's own result is already a message; its exit code, which has no message of its
  // own, goes to the questions' fourth insert.
  if (result == kUnpackCannotStart || result == kUnpackFailed || result == kUnpackDamaged)
    questions.lastTransferRc = exitCode;
  return result;
}

}  // namespace

bool DriveFetchCopiesPlainly(std::uint8_t unpack, std::string_view sourceName,
                             std::string_view localPath) {
  std::string upper(sourceName);
  UpperCaseNls(upper);
  return !ShouldUnpack(unpack, upper, localPath);
}

std::uint16_t CopyFailureMessage(std::uint16_t systemCode) {
  if (systemCode == 0)
    return 0;
  for (const CopyFailure& f : kCopyFailures) {
    if (f.systemCode == systemCode)
      return f.message;
  }
  return kFetchOtherFailure;
}

std::uint16_t DriveSourcePath(std::string_view sourceName, std::string_view driveLetter,
                              std::string& sourcePath) {
  std::uint16_t systemCode = 0;
  if (sourceName.size() > 1 && sourceName[1] == ':') {
    sourcePath = sourceName;
  } else if (IsDriveLetter(driveLetter)) {
    sourcePath.reserve(2 + sourceName.size());
    sourcePath += driveLetter[0];
    sourcePath += ':';
    sourcePath += sourceName;
  } else {
    systemCode = platform::Code(platform::Error::InvalidDrive);
  }
  if (systemCode == 0 && sourcePath.size() > kSourcePathLimit)
    systemCode = platform::Code(platform::Error::FilenameExceedsRange);
  return systemCode;
}

std::uint16_t CopyDriveFile(const std::string& sourcePath, std::string_view localPath,
                            LocalTarget localTarget, const platform::FoundPath* foundTarget,
                            std::uint16_t& systemCode) {
  systemCode = CopyOnce(sourcePath, localPath, localTarget, foundTarget);
  // A name taken meanwhile stays taken: it is the caller's to decide on.
  if (systemCode == kNameTaken && localTarget == LocalTarget::New)
    return kFetchNameTaken;
  if (systemCode != 0) {
    std::this_thread::sleep_for(kRetryWait);
    // Another program may have let go of the file or made its place meanwhile.
    platform::OthersMayHaveChangedNames();
    systemCode = CopyOnce(sourcePath, localPath, localTarget, nullptr);
    if (systemCode == kNameTaken && localTarget == LocalTarget::New)
      return kFetchNameTaken;
  }
  return CopyFailureMessage(systemCode);
}

std::uint16_t CopyFromDrive(QuestionState& questions, std::string_view localPath,
                            std::string& sourceName, std::string_view driveLetter,
                            std::uint8_t unpack, LocalTarget localTarget,
                            const platform::FoundPath* foundTarget) {
  std::string sourcePath;
  std::uint16_t systemCode = DriveSourcePath(sourceName, driveLetter, sourcePath);
  UpperCaseNls(sourceName);
  if (systemCode == 0 && ShouldUnpack(unpack, sourceName, localPath))
    return Unpack(questions, sourcePath, localPath);

  std::uint16_t message = CopyFailureMessage(systemCode);
  if (systemCode == 0)
    message = CopyDriveFile(sourcePath, localPath, localTarget, foundTarget, systemCode);
  if (message == kFetchOtherFailure)
    questions.lastTransferRc = systemCode;
  return message;
}

std::uint16_t FetchFile(TransferState& transfer, QuestionState& questions, const InstBlock& block,
                        std::string_view localPath, std::string& sourceName,
                        std::string_view session, std::uint8_t unpack, std::uint16_t sourceType,
                        FetchKind kind, LocalTarget localTarget,
                        const platform::FoundPath* foundTarget) {
  BeginTransferFile(transfer, block, localPath);
  std::uint16_t result = 0;
  switch (sourceType) {
    case kSourceJqHost:
    case kSourceKroHost:
      result = ReceiveFromHost(questions, localPath, sourceName, session, sourceType, kind);
      // The host's terminal program wrote the file.
      platform::OthersMayHaveChangedNames();
      break;
    case kSourceZroHost:
      result = ReceiveFromZroHost(questions, localPath, sourceName, session, kind);
      platform::OthersMayHaveChangedNames();
      break;

    case kSourceDrive:
      result = CopyFromDrive(questions, localPath, sourceName, session, unpack, localTarget,
                             foundTarget);
      break;
    default:
      break;  // nothing to fetch from an unknown source
  }
  EndTransferFile(transfer, block);
  return result;
}

std::string PackageSourceName(const language::PackageContext& package, std::string_view written,
                              std::string_view sourceDirectory) {
  using CL = language::PackageContextLayout;
  const auto type = static_cast<SourceType>(package.sourceType());
  char alternative[FILE_NAME_SIZE];
  SelectSourceLocation(type, written, alternative);
  SourcePathInputs inputs;
  inputs.sourceType = type;
  inputs.hostLocation = package.text(CL::kHostLocation);
  inputs.catalogPath = package.text(CL::kCatalogPath);
  inputs.sourceDirectory = sourceDirectory;
  char source[FILE_NAME_SIZE];
  BuildSourcePath(inputs, alternative, source);
  return source;
}

}  // namespace installer::engine
