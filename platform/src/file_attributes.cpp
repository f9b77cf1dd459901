// Attribute words on host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <string>

#include "attributes_internal.h"
#include "platform/filesystem.h"

namespace platform::detail {
namespace {

// Keeps a host file's attribute word in two places: an extended attribute holding the stored bits
// as decimal text, and the mode, whose missing owner write bit also means read-only. The readers
// merge both, taking the mode from a stat result the caller supplies; the writers update both and
// tolerate a host file system that has no extended attributes. The later part converts between
// host times and the two-second date form. Filling a FileInfo draws on both halves.
constexpr const char* kAttributeName = "user.tarvo.attr";
constexpr std::uint32_t kStoredBits =
    attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchived;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// A failed read arrives as a negative length and counts as no stored bits, as does text longer
// than the callers' 16-byte buffer, for which the host call fails. The text has no terminator, so
// parsing is bounded by the length; unparsable or overflowing text leaves zero.
std::uint32_t StoredBitsOfText(const char* text, ssize_t length) {
  if (length <= 0)
    return 0;
  std::uint32_t bits = 0;
  std::from_chars(text, text + length, bits);
  return bits & kStoredBits;
}

std::uint32_t StoredBits(const std::filesystem::path& hostPath) {
  char text[16];
  return StoredBitsOfText(text, ::getxattr(hostPath.c_str(), kAttributeName, text, sizeof text));
}

std::uint32_t StoredBits(int fd) {
  char text[16];
  return StoredBitsOfText(text, ::fgetxattr(fd, kAttributeName, text, sizeof text));
}

// The mode adds read-only but never clears a stored bit: a file of mode 0444 with nothing stored
// reads as read-only. A directory's write bits are ignored.
std::uint32_t AttributesWithMode(std::uint32_t bits, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) {
    bits |= attr::kDirectory;
  } else if ((info.st_mode & S_IWUSR) == 0) {
    bits |= attr::kReadOnly;
  }
  return bits;
}

bool Unsupported(int errnum) {
  return errnum == ENOTSUP || errnum == EOPNOTSUPP;
}

// The mode of a file of `mode` that has the attributes: read-only is kept in the mode as well.
mode_t ModeForAttributes(mode_t mode, std::uint32_t attributes) {
  // Clearing read-only gives back the owner's write bit alone: 0664 becomes 0444, then 0644.
  return (attributes & attr::kReadOnly) ? (mode & ~kWriteBits) : (mode | S_IWUSR);
}

}  // namespace

// Only the mode of `info` is used, so callers may leave its other fields zero. The link test comes
// first because getxattr follows links.
std::uint32_t ReadHostAttributes(const std::filesystem::path& hostPath, const struct stat& info) {
  if (S_ISLNK(info.st_mode))
    return attr::kNormal;  // a link holds no attributes; those of its target are not its own
  return AttributesWithMode(StoredBits(hostPath), info);
}

std::uint32_t ReadHostAttributes(int fd, const struct stat& info) {
  if (S_ISLNK(info.st_mode))
    return attr::kNormal;
  return AttributesWithMode(StoredBits(fd), info);
}

Error WriteHostAttributes(const std::filesystem::path& hostPath, std::uint32_t attributes,
                          const struct stat* known) {
  struct stat info {};
  // The mode in `known` is the base of the chmod below, so it must be current.
  if (known != nullptr)
    info = *known;
  else if (::stat(hostPath.c_str(), &info) != 0)
    return ErrorFromErrno(errno);
  attributes &= kStoredBits;

  // Without extended attributes on the host file system only read-only survives, in the mode.
  const std::string text = std::to_string(attributes);
  // Zero is stored as no attribute at all; removing one that was never there gives ENODATA, which
  // counts as success.
  const int result =
      attributes == 0 ? ::removexattr(hostPath.c_str(), kAttributeName)
                      : ::setxattr(hostPath.c_str(), kAttributeName, text.data(), text.size(), 0);
  if (result != 0 && errno != ENODATA && !Unsupported(errno))
    return ErrorFromErrno(errno);

  // Directories keep their write bits: a read-only directory still takes new files.
  if (!S_ISDIR(info.st_mode)) {
    const mode_t mode = ModeForAttributes(info.st_mode, attributes);
    if ((mode & 07777) != (info.st_mode & 07777) && ::chmod(hostPath.c_str(), mode & 07777) != 0) {
      return ErrorFromErrno(errno);
    }
  }
  return Error::None;
}

// Zero attributes remove nothing here, unlike in WriteHostAttributes. `hasMode` says the file
// already carries `mode`; without it fchmod runs even when read-only changes nothing.
Error WriteNewFileAttributes(int fd, std::uint32_t attributes, mode_t mode, bool hasMode) {
  attributes &= kStoredBits;
  if (attributes != 0) {
    const std::string text = std::to_string(attributes);
    if (::fsetxattr(fd, kAttributeName, text.data(), text.size(), 0) != 0 && !Unsupported(errno))
      return ErrorFromErrno(errno);
  }
  const mode_t wanted = ModeForAttributes(mode, attributes);
  if ((!hasMode || (wanted & 07777) != (mode & 07777)) && ::fchmod(fd, wanted & 07777) != 0)
    return ErrorFromErrno(errno);
  return Error::None;
}

}  // namespace platform::detail

// Dates and times in the system's two-second form.
namespace platform::detail {

void SplitTime(std::time_t when, FileDate& date, FileTime& time) {
  struct tm local {};
  // tm_year counts from 1900, so 80 is 1980; earlier or unconvertible times give
  // default-constructed values.
  if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    date = FileDate{};
    time = FileTime{};
    return;
  }
  if (local.tm_year > 207) {  // the last date the form can hold
    date = FileDate{2107, 12, 31};
    time = FileTime{23, 59, 29};
    return;
  }
  date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  date.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  date.day = static_cast<std::uint8_t>(local.tm_mday);
  time.hours = static_cast<std::uint8_t>(local.tm_hour);
  time.minutes = static_cast<std::uint8_t>(local.tm_min);
  // A leap second of 60 would give 30, which JoinTime rejects, so it is capped. Odd seconds round
  // down: 37 is kept as 18 and comes back as 36.
  time.twoSeconds = static_cast<std::uint8_t>(std::min(local.tm_sec, 59) / 2);
}

bool JoinTime(const FileDate& date, const FileTime& time, std::time_t& when) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.year < 1980 || date.year > 2107 || date.month < 1 || date.month > 12)
    return false;
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  const int days = date.month == 2 && !leap ? 28 : kDays[date.month - 1];
  // Checked before mktime, which would silently turn 31 April into 1 May.
  if (date.day < 1 || date.day > days || time.hours >= 24 || time.minutes >= 60 ||
      time.twoSeconds >= 30) {
    return false;
  }
  struct tm local {};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = time.hours;
  local.tm_min = time.minutes;
  local.tm_sec = time.twoSeconds * 2;
  // Lets mktime work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  when = std::mktime(&local);
  return when != static_cast<std::time_t>(-1);
}

void FillFileInfo(const std::filesystem::path& hostPath, const struct stat& info, std::string name,
                  FileInfo& out) {
  out.name = std::move(name);
  const bool directory = S_ISDIR(info.st_mode);
  out.size = directory ? 0 : static_cast<std::uint64_t>(info.st_size);
  // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks are 4096
  // bytes.
  out.allocated = directory ? 0 : static_cast<std::uint64_t>(info.st_blocks) * 512;
  out.attributes = ReadHostAttributes(hostPath, info);
  std::time_t created = info.st_mtime;
  struct statx extended {};
  const int follow = S_ISLNK(info.st_mode) ? AT_SYMLINK_NOFOLLOW : 0;
  // Not every file system records a birth time; unless the mask reports one, the last write time
  // stands in as creation time.
  if (::statx(AT_FDCWD, hostPath.c_str(), follow, STATX_BTIME, &extended) == 0 &&
      (extended.stx_mask & STATX_BTIME) != 0) {
    created = static_cast<std::time_t>(extended.stx_btime.tv_sec);
  }
  SplitTime(created, out.creationDate, out.creationTime);
  SplitTime(info.st_atime, out.lastAccessDate, out.lastAccessTime);
  SplitTime(info.st_mtime, out.lastWriteDate, out.lastWriteTime);
}

}  // namespace platform::detail
