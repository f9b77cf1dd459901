// Files in use: a file that is in use cannot be replaced or deleted while the system runs. When a
// package allows it, the new copy waits in a defer directory and a command file tells the
// boot-time driver what to replace at the next system start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/action_run.h"
#include "engine/edited_files.h"
#include "engine/text_lines.h"

namespace installer::engine {

// Results of MakeDeferDirectory.
inline constexpr int kDoNotDefer = 0;
inline constexpr int kDefer = 1;
inline constexpr int kDeferDirectoryFailed = 2;

// True when the REPLACEINUSE letters hold the letter of the action: i install, u update,
// d delete, r restore.
bool ActionLettersMatch(std::uint16_t mode, std::string_view letters);

// Decides whether a file in use is deferred and makes the defer directory: kDoNotDefer,
// kDefer (with the temporary name of the new copy, except in delete mode) or
// kDeferDirectoryFailed (the directory's name is kept for the message).
int MakeDeferDirectory(const ActionRun& run, std::string_view letters, std::string_view target,
                       std::string& temporaryName, bool deferAll);

// Appends the commands that replace (or delete) the target at the next system start. The target
// must lie inside the product's directories. 0 or the first error.
std::uint16_t WriteDeferredCommand(const ActionRun& run, std::string_view newCopy,
                                   std::string_view target);

// Writes the boot-time driver and its CONFIG.SYS lines once files were deferred. CONFIG.SYS is
// written at once through `editing`, in place. 0, -1 when its directory cannot be made, or the
// first error.
int InstallLockDriver(const ActionRun& run, EditingState& editing, const QuestionAsker& ask);

// True when a driver file must be (re)written: it cannot be read, carries no version stamp, or
// its stamp is older than the driver this program carries.
bool LockDriverNeedsUpdate(std::string_view file);
// The same for the bytes of a driver file that could be read.
bool DriverStampNeedsUpdate(std::string_view contents);

// The version stamp of the driver this program carries.
inline constexpr unsigned kLockDriverStamp = 4;

}  // namespace installer::engine
