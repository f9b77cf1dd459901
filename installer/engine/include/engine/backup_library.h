// The exports of the backup library prefix + "IRSBK.DLL" that the engine calls, with their call
// forms. The engine loads the library once at start and looks an export up by name at the moment
// of each call, so a library without it fails that one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace installer::engine {

// Makes the staging backup directories of an update (installer-block offset 148455).
using CreateBackupDirectoriesEntry = int(std::uint32_t window, const char* packageFile,
                                         std::int32_t sourceType, std::byte* block,
                                         std::int32_t staging, std::int32_t skipIni);
// Saves the file about to be replaced.
using BackupFileEntry = int(std::uint32_t window, const char* path);
// Moves the staged backup into place at the end of an update.
using MoveBackupEntry = int(std::uint32_t window, std::byte* block);
// Restores a product (mode 0) or undoes an update (mode 1).
using RestoreEntry = int(std::uint32_t window, std::byte* block, std::int32_t mode);

inline constexpr std::string_view kCreateBackupDirectoriesExport = "VKOCREATEDIR";
inline constexpr std::string_view kBackupFileExport = "VKOBACKUP";
inline constexpr std::string_view kMoveBackupExport = "VKOMVBACKUP";
inline constexpr std::string_view kRestoreExport = "VKORESTORE";

}  // namespace installer::engine
