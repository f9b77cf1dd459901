// Drive, file and directory helpers shared by the engine and the window program. Each reports
// the system's error code (or its own code where noted) and shows nothing itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "language/package_statement.h"
#include "platform/path.h"
#include "shared/inst_block.h"
#include "shared/request_block.h"

namespace installer::engine {

// Attribute flags of ClearPathAttributes.
inline constexpr std::uint32_t CLEAR_READONLY = 0x01;
inline constexpr std::uint32_t CLEAR_HIDDEN = 0x02;
inline constexpr std::uint32_t CLEAR_SYSTEM = 0x04;
inline constexpr std::uint32_t CLEAR_ARCHIVE = 0x20;

// The volume label of the drive named by the text's first character (at most 11 characters).
// 0, or the system's error code with `label` unchanged.
std::uint16_t GetVolumeLabel(std::string_view drive, std::string& label);

// The NAME of the first DISK statement whose VOLUME equals the label (case ignored), else the
// label itself.
std::string FindDiskName(const language::PackageStatementList& statements, std::string_view label);

// Makes sure the request's drive holds the volume, asking the window program for the disk
// (message 5124 through the request) until it does or the user gives up: 0 found, 1 given up.
// The window program may change the drive letter in the request. After five asks that still
// leave a wrong disk in the drive the disk counts as refused (1).
int EnsureVolumeInDrive(shared::QuestionState& questions, const shared::InstBlock& block,
                        std::string_view volume, const language::PackageStatementList& statements);

// 0, the system's error code, or 13 for an empty path.
std::uint16_t SetPathAttributes(std::string_view path, std::uint32_t attributes);
// Clears the attributes named by `flags` (CLEAR_*), keeps the others.
std::uint16_t ClearPathAttributes(std::string_view path, std::uint32_t flags);

// The last-write date and time in the packed 16-bit forms (date: day, month << 5,
// (year - 1980) << 9; time: seconds / 2, minutes << 5, hours << 11). Outputs unchanged on error.
std::uint16_t GetFileDateTime(std::string_view file, std::uint16_t& date, std::uint16_t& time);

// 1 when another program holds the file so that it cannot be opened exclusively, else 0.
int IsFileLocked(std::string_view file);

// Copies every ordinary, read-only, hidden and system file of `directory` that matches
// `pattern` into the directory `target`, replacing files of the same name.
// 0 all copied; 129 the target ran out of space; 142 any other failure (also: no match).
std::uint16_t CopyMatchingFiles(std::string_view directory, std::string_view pattern,
                                std::string_view target);

// Removes the directory and then each of its parents while they are empty. Always 0.
std::uint16_t RemoveDirectoryPath(std::string_view path);

// Deletes a directory tree depth first, read-only files included: 0; 3 when the path is not a
// plain directory (a host link to one is not); 5 for a drive's root; otherwise the system's error
// code of the failing step. Host links inside the tree are removed themselves, never followed.
std::uint16_t DeleteDirectoryTree(std::string_view path);

// Sets the last-write date (DATE "yymmdd") and hours and minutes (TIME "hhmm") of a file; the
// seconds stay. Years 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079. True on success and
// when both are empty.
bool ApplyFileDateTime(std::string_view path, std::string_view date, std::string_view time);

// Puts a copy of `source` in place of `target` and then deletes the source. The target is
// replaced only once the new copy is complete on the target's disk, so a failure leaves the old
// target whole. 0; 114 source not found; 129 disk full; 131 target in use; 142 anything else.
std::uint16_t MoveFileReplacing(std::string_view source, std::string_view target);

// Deletes the files that `mask` matches in the directory `path`, or without a mask the one file
// `path` names (never a wildcard expansion of it), hidden, system and read-only files included.
// 0; 2 nothing matched; 5 empty path; or the system's error code of a delete that kept failing.
// `found`: the caller's own look-up of the one file, taken where it still stands (see FoundPath).
std::uint16_t DeleteMatchingFiles(std::string_view path, std::optional<std::string_view> mask,
                                  const platform::FoundPath* found = nullptr);

}  // namespace installer::engine
