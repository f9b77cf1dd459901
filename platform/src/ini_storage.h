// The host file behind a profile: reading it, knowing when it changed, and replacing it under
// its lock. Private to the platform library.
//
// The lock is an exclusive flock() on the profile file itself. A commit never rewrites a file in
// place but renames a new one over it, so whoever gets the lock checks that the path still names
// the locked file and starts again when it does not; waiters on a replaced file thus move on to
// its successor. flock() locks are independent of the byte-range locks that carry sharing modes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/detail/unique_fd.h"
#include "platform/error.h"
#include "platform/file.h"

namespace platform::ini {

// The storage hands its files on open, each with its one owner.
using detail::UniqueFd;

// What tells one version of the file from another. The file last read stays open (UniqueFd), so
// its inode number cannot be handed to a successor while we compare against it.
struct FileStamp {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0, changedNanoseconds = 0;
  mode_t mode = 0;

  bool sameVersion(const FileStamp& other) const;
};

// Stamp of the file at `path`; an absent file gives None and a stamp with present == false.
Error StampOfPath(const std::filesystem::path& path, FileStamp& out);
Error StampOfFd(int fd, FileStamp& out);

// Opens and reads the whole file. `fd` keeps it open; `stamp` describes what was read.
Error ReadProfileFile(const std::filesystem::path& path, UniqueFd& fd, FileStamp& stamp,
                      std::string& bytes);
Error ReadAll(int fd, std::string& bytes);

// Creates the file with `contents` unless it exists; never leaves a partly written file behind.
// `access` says who may use the new file.
Error CreateProfileFileIfAbsent(const std::filesystem::path& path, std::string_view contents,
                                NewFileAccess access);

// Holds the exclusive lock on the file the path names now, creating it with `emptyContents`
// (for `access`) when it is absent.
Error LockProfileFile(const std::filesystem::path& path, std::string_view emptyContents,
                      NewFileAccess access, UniqueFd& locked);

// Replaces the file at `path` (whose current version is open and locked as `locked`) with
// `contents`: temporary file beside it (see temporary_file.h), fsync, rename, fsync of the
// directory. Mode and user extended attributes (where the file attributes live) carry over. On
// success `newFile` is the new file, still open, and `stamp` describes it.
Error ReplaceProfileFile(const std::filesystem::path& path, int locked, std::string_view contents,
                         UniqueFd& newFile, FileStamp& stamp);

}  // namespace platform::ini
