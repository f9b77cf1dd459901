// Private to the platform: file attributes kept in the host's extended attribute
// "user.tarvo.attr" (read-only mirrored in the mode bits), and file sharing checks.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/error.h"
#include "platform/filesystem.h"

namespace platform::detail {

// Attribute word of a host file: the stored bits, read-only also when the mode has no owner
// write bit, and the directory bit from the file type. A host link (`info` from lstat) has none.
std::uint32_t ReadHostAttributes(const std::filesystem::path& hostPath, const struct stat& info);
// The same of a file held open as `fd` (`info` from fstat of it): no path is looked up again.
std::uint32_t ReadHostAttributes(int fd, const struct stat& info);
// Stores read-only, hidden, system and archived; other bits are ignored. On a file system
// without extended attributes only read-only is kept (in the mode bits). `known`: the stat of
// what the path leads to, when the caller has just taken it.
Error WriteHostAttributes(const std::filesystem::path& hostPath, std::uint32_t attributes,
                          const struct stat* known = nullptr);

// The attributes of a regular file this process has just made and holds open as `fd`, which no
// other program can have changed yet: it has no stored bits to clear. It gets `mode`, with
// read-only kept in it as WriteHostAttributes keeps it; `hasMode`: the file has `mode` already.
Error WriteNewFileAttributes(int fd, std::uint32_t attributes, mode_t mode, bool hasMode);

// A host time as the system's local date and time (two-second form), and back; JoinTime is
// false for a date or time the form cannot hold.
void SplitTime(std::time_t when, FileDate& date, FileTime& time);
bool JoinTime(const FileDate& date, const FileTime& time, std::time_t& when);

// Size, allocation, attributes and dates of a host file; `name` is its code-page name.
void FillFileInfo(const std::filesystem::path& hostPath, const struct stat& info, std::string name,
                  FileInfo& out);

// SharingViolation while any program holds the file open (through File); None otherwise.
Error CheckNotInUse(const std::filesystem::path& hostPath);
// The same of the entry `name` in the directory held open as `directoryFd`.
Error CheckNotInUse(int directoryFd, const char* name);
// The same of the file this process holds open as `fd` (its own open is no use of it).
Error CheckOpenFileNotInUse(int fd);
// True while another open of the file `fd` writes it or denies reading it.
bool OpenForWritingOrDenyingReads(int fd);

// On the thread that runs the exit list of the ending process, lets go of the sharing locks of
// this process's own opens of the file, so that from then on only other programs' opens count:
// an exit-list procedure can remove a file that the process was still writing when it was ended.
// Elsewhere it does nothing.
void ReleaseOwnSharesWhenEnding(const struct stat& info);

}  // namespace platform::detail
