// The target directories of an install: the checks of a directory the user typed, the drive
// letter given to all of them at once, and the bytes an install needs on each drive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/paths.h"
#include "language/package_context.h"
#include "platform/win/types.h"
#include "shared/component_block.h"
#include "shared/inst_block.h"
#include "shared/message_ids.h"

namespace installer::window_program {

// Messages of the directory checks (insert 1: the directory's label).
using shared::kMessageDriveOnly;
using shared::kMessageFullDisk;
using shared::kMessageInvalidDirectory;
using shared::kMessageLevelIsFile;
using shared::kMessageNoDriveLetter;
using shared::kMessageNoSuchDrive;
using shared::kMessageWildcards;

// The directories of the installer block: FILE, WORK and AUX1 to AUX18.
inline constexpr std::size_t kTargetDirectoryCount = 20;
// What a directory field holds at most, without its terminator.
inline constexpr std::size_t kDirectoryTextLimit = 128;

// The field of target directory n (0 FILE, 1 WORK, 2 to 19 AUX1 to AUX18) in the installer block.
constexpr foundation::TextField TargetDirectoryField(std::size_t n) {
  using L = language::PackageContextLayout;
  if (n == 0)
    return L::kFileDirectory;
  if (n == 1)
    return L::kWorkDirectory;
  return foundation::TextArrayField(L::kAuxDirectory1, n - 2);
}
static_assert(foundation::End(TargetDirectoryField(kTargetDirectoryCount - 1)) ==
              language::PackageContextLayout::kAuxLabel1.offset);
static_assert(TargetDirectoryField(0).width == kDirectoryTextLimit + 1);

// Trims the text in place and checks it as a drive alone or as a directory. 1 when it is
// acceptable; else 0 after showing the check's message with the label.
int ValidateDirectory(platform::win::WindowHandle owner, std::string& directory, bool driveOnly,
                      std::string_view label);

// 0 when the text is a usable directory, else the message number. "X:" becomes "X:\" in place.
// The syntax is checked first; then the missing levels are made to learn whether they can be,
// and those levels, and only those, are removed again.
std::uint16_t CheckDirectoryPath(std::string& directory);

// 0 when the text names an existing drive alone ("D:"), else the message number.
std::uint16_t CheckDriveOnlyPath(std::string_view directory);

// Gives every non-empty target directory of the block the drive letter.
void SetDirectoryDrive(const shared::InstBlock& block, char letter);

// The bytes an install needs on the drives A to Z.
using DriveNeeds = std::array<std::int64_t, 26>;

// Adds the bytes to the need of drive letter A to Z; any other character adds nothing.
void AddDriveNeed(DriveNeeds& needs, char letter, std::int64_t bytes);
// Adds what the selected components need to the drives of their directories and to the drives
// they name themselves, then what the files outside components need (SumDirectorySizes).
void SumComponentSizes(DriveNeeds& needs, const shared::InstBlock& block,
                       const shared::ComponentBlock& components, std::size_t count);
// Adds what the files outside components need.
void SumDirectorySizes(DriveNeeds& needs, const shared::InstBlock& block);

// The directory (with its final "\") of a catalog on a drive or LAN; empty for a host catalog.
std::string CatalogDirectoryOf(foundation::SourceType sourceType, std::string_view name);

// Scrolls an entry field of the dialog to its first character, the cursor at its start.
void ShowFieldStart(platform::win::WindowHandle dialog, std::uint16_t fieldId);

}  // namespace installer::window_program
