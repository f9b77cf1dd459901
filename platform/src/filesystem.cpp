// Path information, attributes, dates, directories, delete, move, copy and extended attributes.
#include "platform/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <tuple>
#include <vector>

#include "attributes_internal.h"
#include "directory_names.h"
#include "host_names.h"
#include "path_internal.h"
#include "platform/file.h"
#include "platform/file_entry.h"
#include "platform/path.h"
#include "platform/temporary_file.h"
#include "process_internal.h"

namespace platform {
namespace {

constexpr std::string_view kEaPrefix = "user.tarvo.ea.";

struct Target {
  ResolvedPath resolved;
  detail::ResolveDetails details;
  struct stat info {};
  bool exists = false;
};

// What the resolver learnt on its way is not asked of the host again: a last component it found
// and that is no link has its stat already, and one it did not find does not exist.
Error Locate(std::string_view tarvoPath, Target& out) {
  if (const Error e = detail::Resolve(tarvoPath, false, out.resolved, &out.details); Failed(e)) {
    return e;
  }
  if (out.details.lastFound && !out.details.lastIsLink) {
    out.info = out.details.lastInfo;
    out.exists = true;
  } else {
    out.exists = out.details.exists && ::stat(out.resolved.hostPath.c_str(), &out.info) == 0;
  }
  return Error::None;
}

Error MissingError(const Target& target) {
  return target.details.parentIsDirectory ? Error::FileNotFound
                                          : detail::NotFoundError(target.resolved.hostPath);
}

Error LocateExisting(std::string_view tarvoPath, Target& out) {
  if (const Error e = Locate(tarvoPath, out); Failed(e))
    return e;
  return out.exists ? Error::None : MissingError(out);
}

// The entry a path names, a host link itself rather than what it points to: deletes and renames
// never follow a link.
Error LocateEntry(std::string_view tarvoPath, Target& out) {
  if (const Error e =
          detail::Resolve(tarvoPath, false, out.resolved, &out.details, detail::LastLink::Itself);
      Failed(e)) {
    return e;
  }
  if (out.details.lastFound) {
    out.info = out.details.lastInfo;
    out.exists = true;
  } else {
    out.exists = out.details.exists && ::lstat(out.resolved.hostPath.c_str(), &out.info) == 0;
  }
  return Error::None;
}

bool IsDriveRoot(const Target& target) {
  return target.details.givenName.empty();
}

// Host name of an extended attribute: names compare without regard to case.
bool EaHostName(std::string_view name, std::string& out) {
  if (name.empty() || name.size() > kMaxName || name.find('\0') != name.npos)
    return false;
  out = std::string(kEaPrefix);
  for (char c : name)
    out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  return true;
}

bool Unsupported(int errnum) {
  return errnum == ENOTSUP || errnum == EOPNOTSUPP;
}

// Making a new name: a missing directory on the way is "path not found".
Error ErrorMakingName(int errnum) {
  return errnum == ENOENT ? Error::PathNotFound : ErrorFromErrno(errnum);
}

// True when a current directory of this process is the directory or lies below it.
bool IsSomeCurrentDirectory(const Target& target) {
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr)
    return false;
  std::string current;
  if (Failed(CurrentDirectory(target.resolved.drive, current)))
    return false;
  const std::string full = std::string(1, target.resolved.drive) + ":" + current;
  const std::string folded = detail::FoldName(full, target.details.codePage);
  const std::string wanted = detail::FoldName(target.resolved.tarvoPath, target.details.codePage);
  return folded == wanted || folded.starts_with(wanted + "\\");
}

// The target of a copy as the caller's own look-up found it, when that still stands: a free name
// only for a copy that takes nothing but a free name (its link fails on one taken meanwhile), a
// taken one with its stat asked anew (its attributes may have changed since). False when the
// target is to be looked up: not found in this moment, or a host link by now.
bool TakeFoundTarget(const FoundPath* found, std::string_view tarvoPath, bool onlyFreeName,
                     Target& out) {
  if (found == nullptr || !detail::IsCurrent(*found, tarvoPath))
    return false;
  switch (found->name) {
    case FoundPath::Name::Free:
      if (!onlyFreeName)
        return false;
      out.exists = false;
      break;
    case FoundPath::Name::Taken:
      if (::lstat(found->resolved.hostPath.c_str(), &out.info) != 0 || S_ISLNK(out.info.st_mode))
        return false;
      out.exists = true;
      break;
    case FoundPath::Name::Unknown:
      return false;
  }
  out.resolved = found->resolved;
  return true;
}

// Copies the rest of one open file into another: in the kernel where the host can (the data
// never passes through this process, and a file system may share its blocks), else through a
// large buffer. `knownSize`: the source's size when it was looked at, just before it was opened.
Error CopyContents(int source, int target, off_t knownSize) {
  constexpr std::size_t kKernelChunk = std::size_t{1} << 30;
  off_t copied = 0;
  for (;;) {
    const ssize_t n = ::copy_file_range(source, nullptr, target, nullptr, kKernelChunk, 0);
    if (n == 0)
      return Error::None;
    if (n > 0) {
      copied += n;
      // A call that copies less than it was asked stops at the end of the file; at the size
      // known of it, no call need confirm that the end is there. A file that grew since it was
      // looked at went on past that size, one that shrank stopped short of it: both are asked
      // again.
      if (static_cast<std::size_t>(n) < kKernelChunk && copied == knownSize)
        return Error::None;
      continue;
    }
    if (errno == EINTR)
      continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
      return ErrorFromErrno(errno);
    break;  // not between these two: the buffer goes on from where the kernel stopped
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return ErrorFromErrno(errno);
    if (got == 0)
      return Error::None;
    for (ssize_t written = 0; written < got;) {
      const ssize_t n =
          ::write(target, buffer.data() + written, static_cast<std::size_t>(got - written));
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return ErrorFromErrno(errno);
      written += n;
    }
  }
}

// The attributes of the source, held open as `input`, on its fresh copy, which has none of its
// own yet and is the writer's alone: set through its descriptor. It keeps its own mode, or that of
// `replaced`.
Error WriteCopyAttributes(const TemporaryFile& copy, const File& input, const Target& source,
                          const struct stat* replaced, std::uint32_t notTaken = attr::kNormal) {
  const std::uint32_t attributes = detail::ReadHostAttributes(input.hostDescriptor(), source.info) &
                                   ~(attr::kDirectory | notTaken);
  if (replaced != nullptr)
    return detail::WriteNewFileAttributes(copy.descriptor(), attributes, replaced->st_mode, false);
  struct stat made {};
  if (::fstat(copy.descriptor(), &made) != 0)
    return ErrorFromErrno(errno);
  return detail::WriteNewFileAttributes(copy.descriptor(), attributes, made.st_mode, true);
}

}  // namespace

Error QueryPathInfo(std::string_view tarvoPath, FileInfo& out) {
  Target target;
  if (const Error e = LocateExisting(tarvoPath, target); Failed(e))
    return e;
  detail::FillFileInfo(target.resolved.hostPath, target.info,
                       IsDriveRoot(target) ? std::string()
                                           : target.resolved.tarvoPath.substr(
                                                 target.resolved.tarvoPath.rfind('\\') + 1),
                       out);
  return Error::None;
}

Error QueryPathAttributes(std::string_view tarvoPath, std::uint32_t& attributes) {
  Target target;
  if (const Error e = LocateExisting(tarvoPath, target); Failed(e))
    return e;
  attributes = detail::ReadHostAttributes(target.resolved.hostPath, target.info);
  return Error::None;
}

Error SetPathAttributes(std::string_view tarvoPath, std::uint32_t attributes) {
  Target target;
  if (const Error e = LocateExisting(tarvoPath, target); Failed(e))
    return e;
  if (IsDriveRoot(target))
    return Error::AccessDenied;
  // A look at the entry taken before no longer tells whether it is read-only.
  detail::EntriesChangedHere();
  return detail::WriteHostAttributes(target.resolved.hostPath, attributes, &target.info);
}

Error SetPathTimes(std::string_view tarvoPath, const FileDate& date, const FileTime& time) {
  std::time_t when = 0;
  if (!detail::JoinTime(date, time, when))
    return Error::InvalidParameter;
  Target target;
  if (const Error e = LocateExisting(tarvoPath, target); Failed(e))
    return e;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, target.resolved.hostPath.c_str(), times, 0) != 0) {
    return ErrorFromErrno(errno);
  }
  return Error::None;
}

Error RestrictToOwner(std::string_view tarvoPath) {
  Target target;
  if (const Error e = LocateExisting(tarvoPath, target); Failed(e))
    return e;
  if (IsDriveRoot(target))
    return Error::AccessDenied;
  if (::chmod(target.resolved.hostPath.c_str(), target.info.st_mode & S_IRWXU) != 0)
    return ErrorFromErrno(errno);
  return Error::None;
}

Error CreateDirectory(std::string_view tarvoPath) {
  const detail::ChangingNames changing;
  Target target;
  if (const Error e = Locate(tarvoPath, target); Failed(e))
    return e;
  // An existing name answers "access denied", the answer callers expect for "already there".
  if (target.exists)
    return Error::AccessDenied;
  if (::mkdir(target.resolved.hostPath.c_str(), 0777) != 0) {
    return errno == EEXIST ? Error::AccessDenied : ErrorMakingName(errno);
  }
  return Error::None;
}

Error RemoveDirectory(std::string_view tarvoPath) {
  const detail::ChangingNames changing;
  Target target;
  if (const Error e = LocateEntry(tarvoPath, target); Failed(e))
    return e;
  if (!target.exists || !S_ISDIR(target.info.st_mode))
    return Error::PathNotFound;
  if (IsDriveRoot(target))
    return Error::AccessDenied;
  if (IsSomeCurrentDirectory(target))
    return Error::CurrentDirectory;
  if (::rmdir(target.resolved.hostPath.c_str()) != 0) {
    return errno == ENOTEMPTY || errno == EEXIST ? Error::DirectoryNotEmpty : ErrorFromErrno(errno);
  }
  return Error::None;
}

Error DeleteFile(std::string_view tarvoPath) {
  FileEntry entry;
  if (const Error e = LookAtEntry(tarvoPath, entry); Failed(e))
    return e;
  return DeleteFile(entry);
}

Error MoveFile(std::string_view from, std::string_view to) {
  const detail::ChangingNames changing;
  Target source;
  Target target;
  {
    const LookupsAtOneMoment moment;  // nothing changes a name between the two
    if (const Error e = LocateEntry(from, source); Failed(e))
      return e;
    if (!source.exists)
      return MissingError(source);
    if (const Error e = LocateEntry(to, target); Failed(e))
      return e;
  }
  if (source.resolved.drive != target.resolved.drive)
    return Error::NotSameDevice;
  if (IsDriveRoot(source) || IsDriveRoot(target))
    return Error::AccessDenied;

  auto destination = target.resolved.hostPath;
  if (target.exists) {
    // A new spelling of the same name renames it; any other existing target is refused.
    const bool sameFile = target.info.st_dev == source.info.st_dev &&
                          target.info.st_ino == source.info.st_ino &&
                          destination.parent_path() == source.resolved.hostPath.parent_path();
    std::string newHostName;
    if (!sameFile ||
        !detail::ToHostName(target.details.givenName, target.details.codePage, newHostName)) {
      return Error::AccessDenied;
    }
    destination = destination.parent_path() / newHostName;
  }
  if (!S_ISDIR(source.info.st_mode)) {
    if (const Error e = detail::CheckNotInUse(source.resolved.hostPath); Failed(e))
      return e;
  }
  // A directory must not go into itself.
  const auto relative = destination.lexically_relative(source.resolved.hostPath);
  if (!relative.empty() && *relative.begin() != ".." && relative != ".") {
    return Error::AccessDenied;
  }
  const unsigned flags = destination == target.resolved.hostPath ? RENAME_NOREPLACE : 0;
  if (::renameat2(AT_FDCWD, source.resolved.hostPath.c_str(), AT_FDCWD, destination.c_str(),
                  flags) != 0) {
    return errno == EEXIST ? Error::AccessDenied : ErrorMakingName(errno);
  }
  return Error::None;
}

Error CopyFile(std::string_view from, std::string_view to, bool failIfExists,
               std::uint32_t notTaken, const FoundPath* foundTarget) {
  const detail::ChangingNames changing;
  Target source;
  Target target;
  {
    const LookupsAtOneMoment moment;  // nothing changes a name between the two
    if (const Error e = LocateExisting(from, source); Failed(e))
      return e;
    if (S_ISDIR(source.info.st_mode))
      return Error::AccessDenied;
    if (!TakeFoundTarget(foundTarget, to, failIfExists, target)) {
      if (const Error e = Locate(to, target); Failed(e))
        return e;
    }
  }
  if (target.exists) {
    if (failIfExists)
      return Error::FileExists;
    // A read-only target is refused by the open that guards it below.
    if (S_ISDIR(target.info.st_mode))
      return Error::AccessDenied;
    if (target.info.st_dev == source.info.st_dev && target.info.st_ino == source.info.st_ino) {
      return Error::SharingViolation;  // a file cannot be copied over itself
    }
  }

  File input;
  if (const Error e = input.open(source.resolved, &source.info, Access::Read, Share::DenyWrite);
      Failed(e))
    return e;
  // Held open for writing until the copy is in place, as a write to the target would be: a
  // target that another program uses is not replaced.
  File guard;
  if (target.exists) {
    // One that went meanwhile leaves a free name.
    if (const Error e = guard.open(target.resolved, &target.info, Access::Write, Share::DenyWrite,
                                   Disposition::OpenExisting);
        Failed(e) && e != Error::FileNotFound) {
      return e;
    }
  }
  // A target held open stands until the copy takes its name: the copy goes by a name of its own.
  const TemporaryFile::TargetName targetName =
      guard.isOpen() ? TemporaryFile::TargetName::Taken : TemporaryFile::TargetName::Unknown;
  // The copy is made without a name and takes the target's name only when it is whole: a copy
  // that is ended half-way (a crash, a kill) leaves the old file or none, never a part.
  TemporaryFile copy;
  if (const Error e = copy.createUnnamed(target.resolved.hostPath, NewFileAccess::ByUmask);
      Failed(e))
    return e;
  if (const Error e = CopyContents(input.hostDescriptor(), copy.descriptor(), source.info.st_size);
      Failed(e))
    return e;
  // The dates go with the copy; a file system that keeps none of its own loses nothing else.
  const struct timespec times[2] = {source.info.st_atim, source.info.st_mtim};
  ::futimens(copy.descriptor(), times);
  // A copy that replaces a file takes its mode.
  if (const Error e = WriteCopyAttributes(copy, input, source,
                                          target.exists ? &target.info : nullptr, notTaken);
      Failed(e))
    return e;
  // A kill's exit list that removes the file being copied never sees it placed after it went.
  const detail::OpeningFile placing;
  return failIfExists ? copy.publishIfAbsent() : copy.replaceTarget(targetName);
}

Error LinkFile(std::string_view from, std::string_view to) {
  const detail::ChangingNames changing;
  Target source;
  Target target;
  if (const Error e = LocateEntry(from, source); Failed(e))
    return e;
  if (!source.exists)
    return MissingError(source);
  if (!S_ISREG(source.info.st_mode))
    return Error::AccessDenied;
  if (const Error e = LocateEntry(to, target); Failed(e))
    return e;
  if (target.exists)
    return Error::FileExists;
  if (source.resolved.drive != target.resolved.drive)
    return Error::NotSameDevice;
  if (IsDriveRoot(target))
    return Error::AccessDenied;
  if (::linkat(AT_FDCWD, source.resolved.hostPath.c_str(), AT_FDCWD,
               target.resolved.hostPath.c_str(), 0) != 0) {
    return errno == EEXIST ? Error::FileExists : ErrorMakingName(errno);
  }
  return Error::None;
}

bool IsSameFile(std::string_view one, std::string_view other) {
  Target first;
  Target second;
  return !Failed(LocateExisting(one, first)) && !Failed(LocateExisting(other, second)) &&
         first.info.st_dev == second.info.st_dev && first.info.st_ino == second.info.st_ino;
}

bool HasOtherNames(std::string_view tarvoPath) {
  Target target;
  return !Failed(LocateEntry(tarvoPath, target)) && target.exists && S_ISREG(target.info.st_mode) &&
         target.info.st_nlink > 1;
}

namespace {

// The file that is to take the place of another, and the place: a file may replace a file or
// take a free name, never a directory or a drive's root.
Error LocateReplacement(std::string_view from, std::string_view to, Target& source,
                        Target& target) {
  const LookupsAtOneMoment moment;  // nothing changes a name between the two
  if (const Error e = LocateExisting(from, source); Failed(e))
    return e;
  if (const Error e = Locate(to, target); Failed(e))
    return e;
  if (S_ISDIR(source.info.st_mode) || IsDriveRoot(target))
    return Error::AccessDenied;
  return Error::None;
}

}  // namespace

Error ReplaceFile(std::string_view from, std::string_view to) {
  const detail::ChangingNames changing;
  Target source;
  Target target;
  if (const Error e = LocateReplacement(from, to, source, target); Failed(e))
    return e;
  if (source.resolved.drive != target.resolved.drive)
    return Error::NotSameDevice;
  if (const Error e = detail::CheckNotInUse(source.resolved.hostPath); Failed(e))
    return e;
  // Held open for writing while the rename goes through, as a write would be.
  File guard;
  if (target.exists) {
    if (S_ISDIR(target.info.st_mode))
      return Error::AccessDenied;
    if (const Error e = guard.open(target.resolved.tarvoPath, Access::Write, Share::DenyNone);
        Failed(e)) {
      return e;
    }
  }
  if (::rename(source.resolved.hostPath.c_str(), target.resolved.hostPath.c_str()) != 0)
    return ErrorMakingName(errno);
  return Error::None;
}

Error ReplaceFileWithCopy(std::string_view from, std::string_view to) {
  const detail::ChangingNames changing;
  Target source;
  Target target;
  if (const Error e = LocateReplacement(from, to, source, target); Failed(e))
    return e;
  // Held open for writing until the copy is in place, as a write to the target would be.
  File guard;
  if (target.exists) {
    if (S_ISDIR(target.info.st_mode))
      return Error::AccessDenied;
    if (target.info.st_dev == source.info.st_dev && target.info.st_ino == source.info.st_ino)
      return Error::SharingViolation;  // a file cannot be copied over itself
    if (const Error e = guard.open(target.resolved, Access::Write, Share::DenyNone); Failed(e))
      return e;
  }
  File input;
  if (const Error e = input.open(source.resolved, Access::Read, Share::DenyWrite); Failed(e))
    return e;
  TemporaryFile copy;
  if (const Error e = copy.create(target.resolved.hostPath, NewFileAccess::ByUmask); Failed(e))
    return e;
  if (const Error e = CopyContents(input.hostDescriptor(), copy.descriptor(), source.info.st_size);
      Failed(e))
    return e;
  const struct timespec times[2] = {source.info.st_atim, source.info.st_mtim};
  if (::futimens(copy.descriptor(), times) != 0)
    return ErrorFromErrno(errno);
  if (const Error e = WriteCopyAttributes(copy, input, source, nullptr); Failed(e))
    return e;
  // The contents reach the disk before the name does: after a crash the target is the old file
  // or the whole new one.
  if (const Error e = copy.sync(); Failed(e))
    return e;
  return copy.replaceTarget();
}

Error ReadExtendedAttribute(std::string_view tarvoPath, std::string_view name, std::string& out) {
  out.clear();
  std::string hostName;
  if (!EaHostName(name, hostName))
    return Error::InvalidParameter;
  Target target;
  if (const Error e = LocateExisting(tarvoPath, target); Failed(e))
    return e;
  const auto& host = target.resolved.hostPath;
  for (;;) {
    const auto size = ::getxattr(host.c_str(), hostName.c_str(), nullptr, 0);
    if (size < 0) {
      // No attribute of that name, or a file system without any: an empty value.
      if (errno == ENODATA || Unsupported(errno))
        return Error::None;
      return ErrorFromErrno(errno);
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const auto got = ::getxattr(host.c_str(), hostName.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE)
      continue;  // it grew meanwhile
    if (got < 0)
      return errno == ENODATA ? Error::None : ErrorFromErrno(errno);
    value.resize(static_cast<std::size_t>(got));
    out = std::move(value);
    return Error::None;
  }
}

Error WriteExtendedAttribute(std::string_view tarvoPath, std::string_view name,
                             std::string_view value) {
  std::string hostName;
  if (!EaHostName(name, hostName))
    return Error::InvalidParameter;
  Target target;
  if (const Error e = LocateExisting(tarvoPath, target); Failed(e))
    return e;
  const auto& host = target.resolved.hostPath;
  // An empty value removes the attribute: the system knows no empty attribute.
  const int result =
      value.empty() ? ::removexattr(host.c_str(), hostName.c_str())
                    : ::setxattr(host.c_str(), hostName.c_str(), value.data(), value.size(), 0);
  if (result != 0) {
    if (value.empty() && errno == ENODATA)
      return Error::None;
    if (Unsupported(errno))
      return Error::InvalidFunction;
    if (errno == E2BIG || errno == ENOSPC)
      return Error::DiskFull;
    return ErrorFromErrno(errno);
  }
  return Error::None;
}

}  // namespace platform
