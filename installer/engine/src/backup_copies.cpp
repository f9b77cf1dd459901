#include "engine/backup_copies.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/file_helpers.h"
#include "engine/transfer_file.h"
#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "foundation/product_prefix.h"
#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/shared_memory.h"
#include "second_names.h"
#include "shared/component_block.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "shared/installer_paths.h"
#include "shared/message_ids.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = language::PackageContextLayout;

constexpr std::uint16_t kDiskFullMessage = kMessageFullDisk;
constexpr std::uint16_t kDirectoryMessage = kMessageLevelIsFile;
constexpr std::uint16_t kIniMessage = kMessageFileNotUsable;
constexpr std::uint16_t kCopyFailedMessage = kMessageBackupCopyFailed;
constexpr std::int32_t kNoRoomQuestion = kMessageNoRoomForBackup;
constexpr std::uint16_t kDiskFull = 112;
constexpr int kNoFilePath = 5;
constexpr int kGivenUp = -1;

// Whether the text ends with a "\" of its own, not with the trail byte of a double-byte character.
bool EndsWithBackslash(std::string_view text) {
  return !text.empty() && text.back() == '\\' &&
         DbcsByteType(text, text.size() - 1) != DbcsKind::Trail;
}

std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!EndsWithBackslash(path))
    path += '\\';
  path += name;
  return path;
}

std::string_view WithoutDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
}

// The directory without its drive, without leading and closing backslashes ("PROD\BIN").
std::string_view ImageRest(std::string_view directory) {
  std::string_view rest = WithoutDrive(directory);
  while (EndsWithBackslash(rest))
    rest.remove_suffix(1);
  while (!rest.empty() && rest.front() == '\\')
    rest.remove_prefix(1);
  return rest;
}

// The root followed by the directory without its drive and without a closing backslash.
std::string Image(std::string_view root, std::string_view directory) {
  return Joined(root, ImageRest(directory));
}

// The folder under the root that holds the images of one drive's directories ("D.$DR"): for a
// directory whose image without its drive would share its place with another drive's directory.
std::string DriveFolder(char drive) {
  return std::string(1, drive) + std::string(kDriveFolderExtension);
}

// The drive of an image directory that lies in a drive's own folder ("D.$DR\DATA"), and the rest.
std::optional<std::pair<char, std::string_view>> DriveImage(std::string_view imageDirectory) {
  const std::size_t folder = 1 + kDriveFolderExtension.size();
  if (imageDirectory.size() < folder ||
      imageDirectory.substr(1, kDriveFolderExtension.size()) != kDriveFolderExtension ||
      (imageDirectory.size() > folder && imageDirectory[folder] != '\\'))
    return std::nullopt;
  const char drive = imageDirectory.front();
  if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')))
    return std::nullopt;
  const std::string_view rest =
      imageDirectory.size() > folder ? imageDirectory.substr(folder + 1) : std::string_view{};
  return std::pair{drive, rest};
}

std::string Upper(std::string_view text) {
  std::string out(text);
  UpperCaseNls(out);
  return out;
}

// What follows `directory` in `path` ("" or "\SUB..."), when `path` is `directory` or lies below
// it; compared without regard to case and only at whole names.
std::optional<std::string_view> Below(std::string_view path, std::string_view directory) {
  if (directory.empty() || path.size() < directory.size())
    return std::nullopt;
  if (Upper(path.substr(0, directory.size())) != Upper(directory))
    return std::nullopt;
  const std::string_view rest = path.substr(directory.size());
  if (!rest.empty() && rest.front() != '\\')
    return std::nullopt;
  return rest;
}

// Whether two directories without their drives are one, or one lies inside the other.
bool Overlap(std::string_view one, std::string_view other) {
  return one.empty() || other.empty() || Below(one, other) || Below(other, one);
}

// The upper-case drive letter of a path; 0 when it names none.
char DriveOf(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' ? UpperCaseCharNls(path.front()) : '\0';
}

// The part of an image after its root and backslash ("PROD\BIN"); empty when it is not one.
std::string_view ImageDirectory(std::string_view image, std::string_view root) {
  const std::optional<std::string_view> rest = Below(image, root);
  return rest && !rest->empty() ? rest->substr(1) : std::string_view{};
}

std::string Decimal(std::int64_t value) {
  return std::to_string(value);
}

std::uint16_t ShowError(BackupCall& call, std::uint16_t message, std::string_view insert1,
                        std::string_view insert2) {
  // The answer to an error message changes nothing: the caller ends with the error.
  std::ignore = AskUser(call.questions, call.block, call.window, message, insert1, insert2, "",
                        STYLE_CANCEL_ERROR_HELP);
  return message;
}

// A text value of the profile store up to its terminator; empty when it is missing.
std::string IniText(platform::IniProfile& ini, std::string_view app, std::string_view key) {
  const std::optional<std::string> value = ini.read(app, key);
  if (!value)
    return {};
  return value->substr(0, value->find('\0'));
}

void WriteBackupTable(const InstBlock& block, BackupTree tree, const BackupDirectoryTable& table) {
  for (std::size_t n = 0; n < table.size(); ++n) {
    // Every entry was built from directories of at most 128 bytes under a short root; one
    // that does not fit is cut like every other text of the block.
    if (tree == BackupTree::Staging)
      std::ignore = block.setBackupDirectory(n, table[n]);  // a text too long is cut to its field
    else
      // A text too long is cut to its field.
      std::ignore = block.setSecondBackupDirectory(n, table[n]);
  }
}

std::int64_t SpaceNeeded(const InstBlock& block) {
  const std::int32_t count = block.record().i32(CL::kComponentCount);
  if (count <= 0)
    return 0;
  platform::SharedMemory memory;
  if (Failed(memory.open(ComponentBlockName(GetProductPrefix()))))
    return 0;  // the window program made it before it started the engine
  const ComponentBlock components({memory.data(), memory.size()});
  std::int64_t needed = 0;
  const auto last =
      std::min<std::size_t>(static_cast<std::size_t>(count), ComponentBlockLayout::kRecordCount);
  for (std::size_t k = 0; k < last; ++k) {
    const ComponentRecord record = components.component(k);
    if (record.installed() != 0)
      needed += record.record().i32(ComponentRecordLayout::kSizeBytes);
  }
  return needed;
}

// Calls `visit` with the path and entry of every file below the root until it returns true; true
// then. Only names and what each entry is are read: a walk over a whole tree asks nothing more of
// each file than the visit needs.
template <typename Visit>
bool AnyFileBelow(std::string_view root, Visit visit) {
  std::vector<std::string> pending{std::string(root)};
  std::vector<platform::DirectoryEntry> entries;
  while (!pending.empty()) {
    const std::string directory = std::move(pending.back());
    pending.pop_back();
    if (Failed(platform::ListDirectory(directory, entries)))
      continue;
    for (const platform::DirectoryEntry& entry : entries) {
      std::string path = Joined(directory, entry.name);
      if (entry.kind == platform::DirectoryEntry::Kind::Directory)
        pending.push_back(std::move(path));
      else if (visit(path, entry))
        return true;
    }
  }
  return false;
}

// Whether another program holds a file of the tree: the delete would stop half way at it, and
// the kept level would be lost without the new one taking its place.
bool AnyFileInUse(std::string_view root) {
  return AnyFileBelow(root, [](const std::string& path, const platform::DirectoryEntry&) {
    return IsFileLocked(path) != 0;
  });
}

// A saved copy that is still a second name of its file was kept for a file the update did not
// replace (its condition did not hold, or it waits for the next start): it becomes a copy of its
// own before the tree is kept, so that the kept level stays as it is while the file changes and
// is never in use with it. One that cannot be read now stays as it is.
void SeparateSecondNames(std::string_view root) {
  std::ignore =
      AnyFileBelow(root, [](const std::string& path, const platform::DirectoryEntry& entry) {
        if (entry.kind != platform::DirectoryEntry::Kind::File || entry.nameCount < 2)
          return false;
        const std::string writing = path + "$";
        if (!Failed(platform::CopyFile(path, writing)) &&
            Failed(platform::ReplaceFile(writing, path))) {
          std::ignore = platform::DeleteFile(writing);  // the second name stays the copy
        }
        return false;
      });
}

// Whether the update places every new file under a name of its own and renames it over the old
// one, leaving the old file as it was: so it does from a drive, while a host's transfer writes
// into the target.
bool NewFilesTakeTheNameOnly(const InstBlock& block) {
  return static_cast<SourceType>(block.record().u16(CL::kSourceType)) == SourceType::Drive;
}

// Keeps the file at `path` as a copy of its bytes. An undo puts back what it finds here, and a
// copy cut off half way put back over a whole file is worse than none: the copy is written under
// a name of its own and put in place whole. An engine ended meanwhile takes the part back (its
// exit list deletes the file the block names while it is in this call); after a crash the part
// stays under that name, in a tree that the undo deletes whole.
std::uint16_t CopyToBackup(BackupCall& call, std::string_view path, const std::string& copy) {
  const std::string writing = copy + "$";
  TransferState transfer;
  BeginTransferFile(transfer, call.block, writing);
  std::uint16_t rc = platform::Code(platform::CopyFile(path, writing));
  EndTransferFile(transfer, call.block);
  if (rc == 0) {
    std::ignore = platform::DeleteFile(copy);  // an earlier copy of this update, if any
    rc = platform::Code(platform::MoveFile(writing, copy));
  }
  return rc;
}

// Saves the file at `path` as the copy: under a second name where that keeps it, else its bytes.
std::uint16_t SaveCopy(BackupCall& call, std::string_view path, const std::string& copy) {
  std::optional<std::uint16_t> kept;
  if (NewFilesTakeTheNameOnly(call.block))
    kept = KeepAsSecondName(path, copy);
  return kept ? *kept : CopyToBackup(call, path, copy);
}

void ClearRestorable(const InstBlock& block) {
  const std::int32_t selected = block.selectedIndex();
  if (selected < 0 || selected >= static_cast<std::int32_t>(InstBlockLayout::kCatalogEntryCount))
    return;
  block.catalogEntry(static_cast<std::size_t>(selected))
      .record()
      .setI32(CatalogEntryLayout::kRestorable, 0);
}

}  // namespace

ProductDirectories ReadProductDirectories(const InstBlock& block) {
  ProductDirectories out;
  platform::IniProfile ini;
  if (Failed(ini.open(block.iniPath())))
    return out;
  const std::string app = ProductIniApp(block);
  out.file = IniText(ini, app, shared::record_key::kFilePath);
  out.others[0] = IniText(ini, app, shared::record_key::kWorkPath);
  if (const std::optional<std::string> aux = ini.read(app, shared::record_key::kAuxPaths)) {
    std::string_view rest = *aux;
    for (std::size_t n = 1; n < out.others.size() && !rest.empty(); ++n) {
      const std::size_t end = rest.find('\0');
      out.others[n] = std::string(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
  }
  std::ignore = ini.close();  // only read
  return out;
}

BackupDirectoryTable MakeBackupTable(std::string_view rootName,
                                     const ProductDirectories& directories) {
  BackupDirectoryTable table;
  const std::string top = TopDirectory(directories.file);
  if (top.empty())
    return table;
  table[kBackupRoot] = Joined(top, rootName);
  table[kBackupTopImage] = Image(table[kBackupRoot], top);
  table[kBackupFileImage] = Image(table[kBackupRoot], directories.file);
  // The top directory's tree and every directory placed so far, by drive: a directory of another
  // drive that would share one of their images gets its drive's own folder instead, so that no
  // two directories are ever kept as one copy.
  std::vector<std::pair<char, std::string_view>> placed{
      {DriveOf(top), ImageRest(top)}, {DriveOf(directories.file), ImageRest(directories.file)}};
  for (std::size_t n = 0; n < directories.others.size(); ++n) {
    const std::string& directory = directories.others[n];
    if (directory.empty())
      continue;
    const char drive = DriveOf(directory);
    const std::string_view rest = ImageRest(directory);
    const bool shared =
        drive != '\0' && std::any_of(placed.begin(), placed.end(), [&](const auto& other) {
          return other.first != drive && Overlap(other.second, rest);
        });
    table[kBackupWorkImage + n] =
        shared ? Image(Joined(table[kBackupRoot], DriveFolder(drive)), directory)
               : Image(table[kBackupRoot], directory);
    placed.emplace_back(drive, rest);
  }
  return table;
}

BackupDirectoryTable ReadBackupTable(const InstBlock& block, BackupTree tree) {
  BackupDirectoryTable table;
  for (std::size_t n = 0; n < table.size(); ++n) {
    table[n] =
        tree == BackupTree::Staging ? block.backupDirectory(n) : block.secondBackupDirectory(n);
  }
  return table;
}

std::string TopDirectory(std::string_view fileDirectory) {
  if (fileDirectory.size() < 4 || fileDirectory[1] != ':' || fileDirectory[2] != '\\' ||
      fileDirectory[3] == '\\')
    return {};
  std::size_t end = 3;
  while (end < fileDirectory.size() &&
         (fileDirectory[end] != '\\' || DbcsByteType(fileDirectory, end) == DbcsKind::Trail))
    ++end;
  return std::string(fileDirectory.substr(0, end));
}

BackupCopy BackupLocation(std::string_view path, const BackupDirectoryTable& table) {
  std::string_view relative = WithoutDrive(path);
  while (!relative.empty() && relative.front() == '\\')
    relative.remove_prefix(1);
  const std::string_view name = FileNamePart(relative);
  if (name.empty())
    return {};
  const std::string& root = table[kBackupRoot];

  std::string_view directory =
      relative.substr(0, name.size() < relative.size() ? relative.size() - name.size() - 1 : 0);
  while (EndsWithBackslash(directory))
    directory.remove_suffix(1);  // a doubled separator names no directory of its own
  if (directory.empty()) {
    // A file in the root of a drive: one with an extension lies beside the images, one without
    // gets a directory of its own name, so it cannot clash with an image of that name.
    if (name.find('.') != std::string_view::npos)
      return {Joined(root, name), {}};
    std::string own = Joined(root, name);
    return {Joined(own, name), own};
  }

  // The images in a drive's own folder take the files of their drive first.
  const char drive = DriveOf(path);
  for (const bool ownFolder : {true, false}) {
    for (std::size_t n = kBackupFileImage; n < table.size(); ++n) {
      const std::string& image = table[n];
      if (image.empty())
        continue;
      std::string_view imageDirectory = ImageDirectory(image, root);
      const auto driveImage = DriveImage(imageDirectory);
      if (driveImage.has_value() != ownFolder)
        continue;
      if (driveImage) {
        if (drive == '\0' || UpperCaseCharNls(driveImage->first) != drive)
          continue;
        imageDirectory = driveImage->second;
      }
      const std::optional<std::string_view> rest = Below(directory, imageDirectory);
      if (!rest)
        continue;
      if (rest->empty())
        return {Joined(image, name), {}};
      std::string below = image + std::string(*rest);
      return {Joined(below, name), below};
    }
  }

  const std::string_view topName = ImageDirectory(table[kBackupTopImage], root);
  std::string copyDirectory = Below(directory, topName) ? Joined(root, directory)
                                                        : Joined(Joined(root, topName), directory);
  return {Joined(copyDirectory, name), copyDirectory};
}

std::uint16_t MakeBackupDirectory(BackupCall& call, std::string_view path) {
  const std::uint16_t rc = CreatePath(path);
  if (rc != 0)
    (void)ShowError(call, kDirectoryMessage, path, Decimal(rc));
  return rc;
}

int CheckBackupSpace(BackupCall& call) {
  const std::string_view fileDirectory = call.block.record().text(CL::kFileDirectory);
  const char drive = fileDirectory.empty() ? '\0' : UpperCaseCharNls(fileDirectory.front());
  const std::int64_t needed = SpaceNeeded(call.block);
  for (;;) {
    platform::DriveSpace space;
    if (Failed(platform::QueryDriveSpace(drive, space)))
      return kGivenUp;
    if (space.freeBytes >= static_cast<std::uint64_t>(needed))
      return 0;
    (void)SetVariable("VKO0236MSG", "TRUE");
    const std::uint16_t answer =
        AskUser(call.questions, call.block, call.window, kNoRoomQuestion,
                std::string_view(&drive, 1), "", "", STYLE_RETRY_CANCEL_ERROR_HELP);
    if (answer != ANSWER_RETRY)
      return kGivenUp;
    (void)SetVariable("VKO0236MSG", "");
  }
}

int CreateBackupDirectories(BackupCall& call, std::string_view packageFile, std::int32_t sourceType,
                            bool staging, bool skipIni) {
  if (staging && call.block.record().i32(CL::kSaveBackup) != 0) {
    if (const int rc = CheckBackupSpace(call); rc != 0)
      return rc;
  }
  if (skipIni)
    return 0;

  const ProductDirectories product = ReadProductDirectories(call.block);
  const std::string top = TopDirectory(product.file);
  if (top.empty()) {
    (void)ShowError(call, kIniMessage, FileNamePart(call.block.iniPath()), "");
    return kNoFilePath;
  }

  char backupName[FILE_NAME_SIZE];
  HostNameToLocal(packageFile, static_cast<SourceType>(sourceType), kKeptRootExtension, backupName);
  const BackupDirectoryTable kept = MakeBackupTable(backupName, product);
  const BackupDirectoryTable staged =
      staging ? MakeBackupTable(kStagingRootName, product) : BackupDirectoryTable{};
  WriteBackupTable(call.block, BackupTree::Kept, kept);
  if (!staging)
    return 0;

  WriteBackupTable(call.block, BackupTree::Staging, staged);
  if (const std::uint16_t rc = MakeBackupDirectory(call, staged[kBackupFileImage]); rc != 0)
    return rc;
  (void)SetVariable("VKOIBACKUPDIR", staged[kBackupRoot]);
  for (std::size_t n = kBackupWorkImage; n < staged.size(); ++n) {
    if (staged[n].empty())
      continue;
    if (const std::uint16_t rc = MakeBackupDirectory(call, staged[n]); rc != 0)
      return rc;
  }
  return 0;
}

int BackUpFile(BackupCall& call, std::string_view path) {
  const BackupCopy copy = BackupLocation(path, ReadBackupTable(call.block, BackupTree::Staging));
  if (copy.path.empty())
    return 0;  // a statement without a target (an exit only) has no file to save
  std::uint16_t rc = SaveCopy(call, path, copy.path);
  // The copy's directory is made by the first file that finds it missing; the files after it
  // find it there without a look of their own. A save that found no directory gets it made
  // (or the error shown) and is tried again.
  if (rc == platform::Code(platform::Error::PathNotFound) && !copy.directoryToMake.empty()) {
    if (const std::uint16_t made = MakeBackupDirectory(call, copy.directoryToMake); made != 0)
      return made;
    rc = SaveCopy(call, path, copy.path);
  }
  // A file that is not there has nothing to save. One that is there but cannot be read or
  // written over is no saved copy: a restore would bring back nothing, or an older level.
  if (rc == 0 || rc == platform::Code(platform::Error::FileNotFound) ||
      rc == platform::Code(platform::Error::PathNotFound))
    return 0;
  return ShowError(call, rc == kDiskFull ? kDiskFullMessage : kCopyFailedMessage, path,
                   Decimal(rc));
}

int MoveBackup(BackupCall& call) {
  const std::string keptRoot(call.block.secondBackupDirectory(kBackupRoot));
  const std::string stagingRoot(call.block.backupDirectory(kBackupRoot));
  SeparateSecondNames(stagingRoot);
  std::uint16_t rc = AnyFileInUse(keptRoot) ? platform::Code(platform::Error::SharingViolation)
                                            : DeleteDirectoryTree(keptRoot);
  // Not a directory: either no kept tree yet, or a file in its way that the move then meets.
  if (rc == platform::Code(platform::Error::PathNotFound))
    rc = 0;
  // A kept tree that is still partly there is not merged with the new level: both stay, the
  // staging tree for the undo of this update.
  if (rc == 0)
    rc = platform::Code(platform::MoveFile(stagingRoot, keptRoot));
  if (rc == 0)
    return 0;
  ClearRestorable(call.block);
  (void)ShowError(call, rc == kDiskFull ? kDiskFullMessage : kDirectoryMessage, keptRoot, "");
  return rc;
}

}  // namespace installer::engine
