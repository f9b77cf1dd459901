#include "engine/file_helpers.h"

#include "foundation/dbcs.h"
#include "platform/file.h"
#include "platform/file_entry.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "shared/request_block.h"

#include <chrono>
#include <thread>
#include <tuple>

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using platform::Code;
using platform::Error;

constexpr std::uint32_t kFileSearchMask = platform::attr::kHidden | platform::attr::kSystem;
constexpr std::uint32_t kDirectorySearchMask =
    platform::attr::kHidden | platform::attr::kSystem | platform::attr::kDirectory |
    (platform::attr::kDirectory << platform::attr::kMustShift);
constexpr std::uint32_t kClearableFlags =
    CLEAR_READONLY | CLEAR_HIDDEN | CLEAR_SYSTEM | CLEAR_ARCHIVE;
constexpr std::uint32_t kDeleteBlockingAttributes =
    platform::attr::kReadOnly | platform::attr::kHidden | platform::attr::kSystem;
constexpr int kDiskAsks = 5;
constexpr std::uint16_t kSharingBufferExceeded = 36;

std::string Join(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += '\\';
  path += name;
  return path;
}

// Cuts `path` at its last backslash; false when it holds none.
bool CutAtLastBackslash(std::string& path) {
  const std::size_t at = DbcsStrRChr(std::string_view(path), '\\');
  if (at == std::string_view::npos)
    return false;
  path.resize(at);
  return true;
}

}  // namespace

std::uint16_t GetVolumeLabel(std::string_view drive, std::string& label) {
  if (drive.empty())
    return Code(Error::InvalidDrive);
  std::string found;
  const Error e = platform::QueryVolumeLabel(drive[0], found);
  if (Failed(e))
    return Code(e);
  if (found.size() > 11)
    found.resize(11);
  label = found;
  return 0;
}

std::string FindDiskName(const PackageStatementList& statements, std::string_view label) {
  std::string wanted(label);
  UpperCaseNls(wanted);
  for (const PackageStatement& statement : statements) {
    if (statement.id != StatementId::Disk)
      continue;
    std::string volume = statement.disk().volume;
    if (UpperCaseNls(volume) == wanted)
      return statement.disk().name;
  }
  return std::string(label);
}

int EnsureVolumeInDrive(QuestionState& questions, const InstBlock& block, std::string_view volume,
                        const PackageStatementList& statements) {
  const TransferRequest request = block.transferRequest();
  std::string wanted(volume);
  UpperCaseNls(wanted);
  for (int asked = 0;; ++asked) {
    std::string label;
    if (GetVolumeLabel(request.session(), label) == 0 && UpperCaseNls(label) == wanted)
      return 0;
    // A disk that is still wrong after every ask counts as refused: the user may have no other.
    if (asked == kDiskAsks)
      return 1;
    request.setText(FindDiskName(statements, volume));
    const std::uint16_t answer =
        PostAndWait(questions, block, request.window(), INSTM_INSERT_DISK,
                    static_cast<std::uint32_t>(InstBlockLayout::kTransferRequest), 0);
    if (answer != ANSWER_DISK_CONTINUE)
      return 1;
  }
}

namespace {

// Sets the attributes that `change` makes of a file's present ones.
template <typename Change>
std::uint16_t ChangePathAttributes(std::string_view path, Change change) {
  if (path.empty())
    return Code(Error::InvalidData);
  std::string full;
  Error e = platform::FullPath(path, full);
  if (Failed(e))
    return Code(e);
  platform::FileInfo info;
  e = platform::QueryPathInfo(full, info);
  if (Failed(e))
    return Code(e);
  return Code(platform::SetPathAttributes(full, change(info.attributes)));
}

}  // namespace

std::uint16_t SetPathAttributes(std::string_view path, std::uint32_t attributes) {
  return ChangePathAttributes(path, [attributes](std::uint32_t) { return attributes; });
}

std::uint16_t ClearPathAttributes(std::string_view path, std::uint32_t flags) {
  return ChangePathAttributes(
      path, [flags](std::uint32_t present) { return present & ~(flags & kClearableFlags); });
}

std::uint16_t GetFileDateTime(std::string_view file, std::uint16_t& date, std::uint16_t& time) {
  platform::File handle;
  Error e = handle.open(file, platform::Access::Read, platform::Share::DenyNone);
  if (Failed(e))
    return Code(e);
  platform::FileInfo info;
  e = platform::QueryPathInfo(file, info);
  if (Failed(e))
    return Code(e);
  const auto& d = info.lastWriteDate;
  const auto& t = info.lastWriteTime;
  date = static_cast<std::uint16_t>(d.day | (d.month << 5) | ((d.year - 1980) << 9));
  time = static_cast<std::uint16_t>(t.twoSeconds | (t.minutes << 5) | (t.hours << 11));
  return 0;
}

int IsFileLocked(std::string_view file) {
  platform::File handle;
  const Error e = handle.open(file, platform::Access::Read, platform::Share::DenyAll);
  switch (Code(e)) {
    case 5:    // access denied
    case 32:   // sharing violation
    case 36:   // sharing buffer exceeded
    case 108:  // drive locked
      return 1;
    default:
      return 0;
  }
}

std::uint16_t CopyMatchingFiles(std::string_view directory, std::string_view pattern,
                                std::string_view target) {
  platform::FileInfo targetInfo;
  const bool targetIsDirectory = !Failed(platform::QueryPathInfo(target, targetInfo)) &&
                                 (targetInfo.attributes & platform::attr::kDirectory) != 0;

  platform::DirectorySearch search;
  platform::FileInfo match;
  Error e = search.first(Join(directory, pattern), kFileSearchMask, match);
  if (e == Error::NoMoreFiles)
    e = Error::FileNotFound;  // no file at all is a failure too
  while (!Failed(e)) {
    const std::string to = targetIsDirectory ? Join(target, match.name) : std::string(target);
    e = platform::CopyFile(Join(directory, match.name), to);
    if (Failed(e))
      break;
    e = search.next(match);
    if (e == Error::NoMoreFiles) {
      e = Error::None;
      break;
    }
  }
  search.close();
  if (!Failed(e))
    return 0;
  return e == Error::DiskFull ? kMessageFullDisk : kMessageFileNotPlaced;
}

std::uint16_t RemoveDirectoryPath(std::string_view path) {
  if (path.empty())
    return 0;
  std::string copy(path);
  do {
    std::ignore = platform::RemoveDirectory(copy);  // only an empty directory goes
  } while (CutAtLastBackslash(copy) && copy.find('\\') != std::string::npos);
  return 0;
}

std::uint16_t DeleteDirectoryTree(std::string_view path) {
  std::string top;
  if (Failed(platform::FullPath(path, top)))
    return Code(Error::PathNotFound);
  if (top.size() == 3 && top.ends_with(":\\"))
    return Code(Error::AccessDenied);  // a whole drive is never a tree to delete
  platform::FileInfo info;
  if (Failed(platform::QueryPathInfo(top, info)) || info.attributes != platform::attr::kDirectory) {
    return Code(Error::PathNotFound);
  }
  // That follows a host link; the search sees the link itself, and a link is no tree to walk into.
  platform::DirectorySearch self;
  if (Failed(self.first(top, kDirectorySearchMask, info)) ||
      info.attributes != platform::attr::kDirectory) {
    return Code(Error::PathNotFound);
  }
  self.close();
  std::string current = top;
  for (;;) {
    // Empty the current directory of files; links among them go as they are.
    for (;;) {
      platform::DirectorySearch search;
      platform::FileInfo file;
      const Error found = search.first(Join(current, "*.*"), kFileSearchMask, file);
      if (found == Error::NoMoreFiles)
        break;
      if (Failed(found))
        return Code(found);
      search.close();
      const std::string victim = Join(current, file.name);
      if ((file.attributes & kDeleteBlockingAttributes) != 0) {
        // Attributes left in place make the delete below fail, and that is reported.
        std::ignore = platform::SetPathAttributes(
            victim, file.attributes & (platform::attr::kDirectory | platform::attr::kArchived));
      }
      const Error deleted = platform::DeleteFile(victim);
      if (Failed(deleted))
        return Code(deleted);
    }
    // Go down into a subdirectory when there is one.
    platform::DirectorySearch search;
    platform::FileInfo sub;
    const Error found = search.first(Join(current, "*.*"), kDirectorySearchMask, sub);
    if (!Failed(found)) {
      current = Join(current, sub.name);
      continue;
    }
    if (found != Error::NoMoreFiles)
      return Code(found);
    search.close();
    const Error removed = platform::RemoveDirectory(current);
    if (Failed(removed))
      return Code(removed);
    if (current.size() == top.size())
      return 0;
    CutAtLastBackslash(current);  // back to the parent
  }
}

namespace {

// The number that `text` writes with exactly `digits` decimal digits from `at` on.
bool ReadDigits(std::string_view text, std::size_t at, std::size_t digits, int& value) {
  if (text.size() < at + digits)
    return false;
  value = 0;
  for (const char c : text.substr(at, digits)) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// "yymmdd": a two-digit year from 80 on is of the 1900s, below 80 of the 2000s.
bool ParseDate(std::string_view text, platform::FileDate& date) {
  int year = 0;
  int month = 0;
  int day = 0;
  if (text.size() != 6 || !ReadDigits(text, 0, 2, year) || !ReadDigits(text, 2, 2, month) ||
      !ReadDigits(text, 4, 2, day)) {
    return false;
  }
  date.year = static_cast<std::uint16_t>(year >= 80 ? 1900 + year : 2000 + year);
  date.month = static_cast<std::uint8_t>(month);
  date.day = static_cast<std::uint8_t>(day);
  return true;
}

// "hhmm"; the seconds are left as they are.
bool ParseTime(std::string_view text, platform::FileTime& time) {
  int hours = 0;
  int minutes = 0;
  if (text.size() != 4 || !ReadDigits(text, 0, 2, hours) || !ReadDigits(text, 2, 2, minutes))
    return false;
  time.hours = static_cast<std::uint8_t>(hours);
  time.minutes = static_cast<std::uint8_t>(minutes);
  return true;
}

enum class MoveOutcome { Done, Refused, Failed };

// The result of one copy of MoveFileReplacing. Refused: access denied or the name taken, which
// the first attempt answers by making the target an ordinary file.
MoveOutcome ClassifyMove(Error e, std::uint16_t& result) {
  switch (e) {
    case Error::None:
      result = 0;
      return MoveOutcome::Done;
    case Error::FileNotFound:
    case Error::PathNotFound:
      result = kMessageNotFound;
      break;
    case Error::DiskFull:
      result = kMessageFullDisk;
      break;
    case Error::SharingViolation:
    case Error::AccessDenied:
    case Error::FileExists:
      result = kMessageFileNotOpened;
      return e == Error::SharingViolation ? MoveOutcome::Failed : MoveOutcome::Refused;
    default:
      result = Code(e) == kSharingBufferExceeded ? kMessageFileNotOpened : kMessageFileNotPlaced;
      break;
  }
  return MoveOutcome::Failed;
}

// Codes that end DeleteMatchingFiles: the disk or the file cannot be changed at all now.
bool StopsDeleting(Error e) {
  switch (Code(e)) {
    case 5:    // access denied
    case 26:   // not a supported disk
    case 32:   // sharing violation
    case 36:   // sharing buffer exceeded
    case 108:  // drive locked
      return true;
    default:
      return false;
  }
}

constexpr int kDeleteAttempts = 11;  // the first and ten more
constexpr auto kDeletePause = std::chrono::milliseconds(50);

// Tries the delete again a while after the first attempt failed: a program that has just let go
// of the file may still hold it for a moment.
Error KeepDeleting(const std::string& path, Error e) {
  for (int attempt = 1; Failed(e) && attempt < kDeleteAttempts; ++attempt) {
    std::this_thread::sleep_for(kDeletePause);
    platform::OthersMayHaveChangedNames();  // the other program may have renamed it too
    e = platform::DeleteFile(path);
  }
  return e;
}

// Deletes one file, ready as a read-only, hidden or system file.
Error DeleteOneFile(const std::string& path, std::uint32_t attributes) {
  if ((attributes & kDeleteBlockingAttributes) != 0) {
    // Left in place they make the delete fail, and that failure is reported.
    std::ignore = platform::SetPathAttributes(path, platform::attr::kNormal);
  }
  return KeepDeleting(path, platform::DeleteFile(path));
}

// The same for the file as one look at it found it, which the first attempt takes as it is. Of
// the attributes only read-only keeps the file from going, and the look tells it: a hidden or
// system file goes as it is.
Error DeleteOneFile(const std::string& path, const platform::FileEntry& entry) {
  if (entry.isReadOnly())
    return DeleteOneFile(path, platform::attr::kReadOnly);  // clearing it changes what was found
  return KeepDeleting(path, platform::DeleteFile(entry));
}

// Whether the path leads to a directory: the look's own entry, or what a host link points to
// (the link goes itself, but only when that is a file).
Error ReachesDirectory(std::string_view path, const platform::FileEntry& entry, bool& directory) {
  directory = entry.isDirectory();
  if (!entry.isLink())
    return Error::None;
  std::uint32_t attributes = 0;
  const Error e = platform::QueryPathAttributes(path, attributes);
  directory = (attributes & platform::attr::kDirectory) != 0;
  return e;
}

std::uint16_t DeleteLiteralFile(std::string_view path, const platform::FoundPath* found) {
  // The file's state is read once, here, and the delete takes it as it was found.
  const platform::LookupsAtOneMoment moment;
  platform::FileEntry entry;
  bool directory = false;
  Error e = platform::LookAtEntry(path, entry, found);
  if (!Failed(e))
    e = ReachesDirectory(path, entry, directory);
  // A name with wildcard characters names no file: it is never a pattern here.
  if (e == Error::FileNotFound || e == Error::InvalidName)
    return Code(Error::FileNotFound);
  if (Failed(e))
    return Code(e);
  if (directory)
    return Code(Error::FileNotFound);  // only files are deleted
  const Error deleted = DeleteOneFile(std::string(path), entry);
  return Failed(deleted) && StopsDeleting(deleted) ? Code(deleted) : 0;
}

}  // namespace

bool ApplyFileDateTime(std::string_view path, std::string_view date, std::string_view time) {
  if (date.empty() && time.empty())
    return true;
  // Held while the stamps change: a file that another program uses keeps its own.
  platform::File file;
  if (Failed(file.open(path, platform::Access::ReadWrite, platform::Share::DenyAll)))
    return false;
  platform::FileDate newDate;
  platform::FileTime newTime;
  if (Failed(file.lastWrite(newDate, newTime)))
    return false;
  if (!date.empty() && !ParseDate(date, newDate))
    return false;
  if (!time.empty() && !ParseTime(time, newTime))
    return false;
  return !Failed(file.setLastWrite(newDate, newTime));
}

std::uint16_t MoveFileReplacing(std::string_view source, std::string_view target) {
  std::uint16_t result = 0;
  MoveOutcome outcome = ClassifyMove(platform::ReplaceFileWithCopy(source, target), result);
  if (outcome == MoveOutcome::Refused) {
    // A read-only target refuses the copy; the old target stays until the new one is whole.
    std::ignore = platform::SetPathAttributes(target, platform::attr::kNormal);
    outcome = ClassifyMove(platform::ReplaceFileWithCopy(source, target), result);
  }
  if (outcome == MoveOutcome::Done) {
    // The copy is in place: a source left behind only takes space in a work directory.
    std::ignore = platform::DeleteFile(source);
  }
  return result;
}

std::uint16_t DeleteMatchingFiles(std::string_view path, std::optional<std::string_view> mask,
                                  const platform::FoundPath* found) {
  if (path.empty())
    return Code(Error::AccessDenied);
  if (!mask)
    return DeleteLiteralFile(path, found);
  platform::DirectorySearch search;
  platform::FileInfo match;
  Error e = search.first(Join(path, *mask), kFileSearchMask, match);
  if (e == Error::NoMoreFiles)
    return Code(Error::FileNotFound);
  while (!Failed(e)) {
    const Error deleted = DeleteOneFile(Join(path, match.name), match.attributes);
    if (Failed(deleted) && StopsDeleting(deleted))
      return Code(deleted);
    e = search.next(match);
  }
  return e == Error::NoMoreFiles ? 0 : Code(e);
}

}  // namespace installer::engine
