/*
 * Checks the directories entered for an installation and adds up the bytes needed on each drive. A
 * full check tests the text first and turns to the disk only when the text passes, since making
 * and splitting levels relies on the "X:\" form. The checks return 0 or a message number, which
 * ValidateDirectory shows to the user. The sums read the target directories from the block and add
 * to the caller's totals without clearing them first.
 */
#include "window_program/directory_checks.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "foundation/dbcs.h"
#include "platform/filesystem.h"
#include "platform/machine.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "window/inst_message.h"

using installer::foundation::TextField;
using installer::shared::ComponentSizesLayout;

namespace installer::window_program {
namespace {

using platform::Error;

// The letter is folded to upper case before the lookup, so "c" and "C" name the same drive.
// Without a machine description no drive counts as present.
bool IsSystemDrive(char letter) {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  return machine != nullptr && machine->drive(foundation::UpperCaseCharNls(letter)) != nullptr;
}

bool HasBlank(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (foundation::BlankLengthAt(text.substr(at)) != 0)
      return true;
    // Together with the loop's own step this passes both bytes of a double-byte character, so a
    // trail byte is not tested as if it started a character.
    if (foundation::DbcsByteType(text, at) == foundation::DbcsKind::Lead)
      ++at;
  }
  return false;
}

// The checks that need nothing but the text.
std::uint16_t CheckSyntax(std::string_view directory) {
  // The length test comes first because it makes the first two bytes readable for the tests after
  // it.
  if (directory.size() < 2 || directory[1] != ':')
    return kMessageNoDriveLetter;
  if (!IsSystemDrive(directory[0]))
    return kMessageNoSuchDrive;
  // "C:" alone passes, while "C:DATA" is refused. PathLevels depends on this when it starts behind
  // the third character.
  if (directory.size() >= 3 && directory[2] != '\\')
    return kMessageInvalidDirectory;
  if (HasBlank(directory))
    return kMessageInvalidDirectory;
  // A span shorter than the text means that one of the two characters stopped it.
  if (foundation::DbcsSpan(directory, "*?") < directory.size())
    return kMessageWildcards;
  return 0;
}

enum class Level { Missing, Directory, File };

// Any failed query counts as Missing, whatever the error. TryCreateLevels then tries to make the
// level, and the error from that attempt selects the message.
Level LevelKind(std::string_view path) {
  std::uint32_t attributes = 0;
  if (Failed(platform::QueryPathAttributes(path, attributes)))
    return Level::Missing;
  return (attributes & platform::attr::kDirectory) != 0 ? Level::Directory : Level::File;
}

// The message for a level that could not be made; 0 for a failure the check lets pass.
std::uint16_t CreationMessage(Error e) {
  switch (e) {
    case Error::AccessDenied:
      return 0;  // the install itself reports a directory it may not write
    case Error::DiskFull:
      return kMessageFullDisk;
    default:
      return kMessageInvalidDirectory;
  }
}

// The levels of the path below its root, shortest first ("C:\A", "C:\A\B").
std::vector<std::string_view> PathLevels(std::string_view directory) {
  // The entries are views into the caller's text and hold only as long as that text is unchanged.
  std::vector<std::string_view> levels;
  // Offset 3 is the first character after "C:\". For "C:\A\B" the next backslash is at 4, which
  // gives "C:\A"; the search goes on at 5 and the end of the text gives the whole path. A bare
  // root gives no levels.
  std::size_t at = 3;
  while (at < directory.size()) {
    const std::size_t next = foundation::DbcsStrChr(directory.substr(at), '\\');
    const std::size_t end = next == std::string_view::npos ? directory.size() : at + next;
    // A doubled backslash makes an empty level, which is skipped.
    if (end > at)
      levels.push_back(directory.substr(0, end));
    at = end + 1;
  }
  return levels;
}

// Makes the missing levels and removes them again, the deepest first. 0 or the message.
std::uint16_t TryCreateLevels(std::string_view directory) {
  // Holds just the levels made here, so directories that existed before are not removed below.
  std::vector<std::string_view> created;
  std::uint16_t message = 0;
  for (std::string_view level : PathLevels(directory)) {
    const Level kind = LevelKind(level);
    if (kind == Level::Directory)
      continue;
    if (kind == Level::File) {
      message = kMessageLevelIsFile;
      break;
    }
    if (const Error e = platform::CreateDirectory(level); Failed(e)) {
      // Every failure ends the walk, even one whose message is 0, because deeper levels cannot be
      // made without this one.
      message = CreationMessage(e);
      break;
    }
    created.push_back(level);
  }
  // This also runs after a failure part of the way down. A directory must be empty before it can
  // be removed, hence the reverse order.
  for (auto it = created.rbegin(); it != created.rend(); ++it)
    platform::BestEffort(platform::RemoveDirectory(*it));
  return message;
}

// Charges each directory's sum to the drive its path currently names, so the result follows a
// change of drive. The sums are 32-bit values: that of directory 2 lies 8 bytes after the first.
void AddDirectoryNeeds(DriveNeeds& needs, const shared::InstBlock& block,
                       foundation::FixedRecord sizes) {
  const foundation::FixedRecord record = block.record();
  for (std::size_t n = 0; n < kTargetDirectoryCount; ++n) {
    const std::string_view directory = record.text(TargetDirectoryField(n));
    if (directory.empty())
      continue;
    AddDriveNeed(needs, foundation::UpperCaseCharNls(directory[0]),
                 sizes.i32(ComponentSizesLayout::kDirectorySums + 4 * n));
  }
}

// Adds the sums that belong to a fixed drive whatever the target directories are. Index 0 is A, so
// index 2 goes to C.
void AddOwnDriveNeeds(DriveNeeds& needs, foundation::FixedRecord sizes) {
  for (std::size_t d = 0; d < ComponentSizesLayout::kDriveCount; ++d) {
    const std::int32_t bytes = sizes.i32(ComponentSizesLayout::kDriveSums + 4 * d);
    if (bytes != 0)
      AddDriveNeed(needs, static_cast<char>('A' + d), bytes);
  }
}

}  // namespace

// Trims the caller's string in place, so the change remains even when the check fails. Returns 1
// for an accepted directory and 0 once the message has been shown.
int ValidateDirectory(platform::win::WindowHandle owner, std::string& directory, bool driveOnly,
                      std::string_view label) {
  foundation::TrimLeft(directory);
  foundation::TrimRight(directory);
  const std::uint16_t message =
      driveOnly ? CheckDriveOnlyPath(directory) : CheckDirectoryPath(directory);
  if (message == 0)
    return 1;
  std::ignore =
      window::ShowInstMessage(owner, message, label, "", "", "",
                              window::STYLE_HELP_ERROR_CANCEL);  // Cancel is all it offers
  return 0;
}

// Completes "C:" to "C:\" in the caller's string before checking. The text should arrive trimmed,
// since a blank anywhere in it is refused.
std::uint16_t CheckDirectoryPath(std::string& directory) {
  if (directory.size() == 2 && directory[1] == ':')
    directory.push_back('\\');
  if (const std::uint16_t message = CheckSyntax(directory); message != 0)
    return message;
  return TryCreateLevels(directory);
}

// Accepts exactly a letter and a colon: "C:\" is already too long, and "C" lacks its colon.
std::uint16_t CheckDriveOnlyPath(std::string_view directory) {
  if (directory.size() > 2)
    return kMessageDriveOnly;
  if (directory.size() < 2 || directory[1] != ':')
    return kMessageNoDriveLetter;
  if (!IsSystemDrive(directory[0]))
    return kMessageNoSuchDrive;
  return 0;
}

// Replaces just the first byte, so with 'D' the text "C:\APP" becomes "D:\APP". Empty directories
// stay empty instead of turning into a lone letter.
void SetDirectoryDrive(const shared::InstBlock& block, char letter) {
  const foundation::FixedRecord record = block.record();
  for (std::size_t n = 0; n < kTargetDirectoryCount; ++n) {
    const TextField field = TargetDirectoryField(n);
    if (!record.text(field).empty())
      record.setU8(field.offset, static_cast<std::uint8_t>(letter));
  }
}

// Other characters, small letters included, are dropped silently, which keeps the index within 0
// to 25. Callers fold the letter first.
void AddDriveNeed(DriveNeeds& needs, char letter, std::int64_t bytes) {
  if (letter >= 'A' && letter <= 'Z')
    needs[static_cast<std::size_t>(letter - 'A')] += bytes;
}

void SumComponentSizes(DriveNeeds& needs, const shared::InstBlock& block,
                       const shared::ComponentBlock& components, std::size_t count) {
  // Component k uses sizes record k + 1, because record 0 is the one SumDirectorySizes reads. The
  // limit keeps the last k + 1 inside the table.
  count = std::min(count, shared::InstBlockLayout::kComponentSizesCount - 1);
  for (std::size_t k = 0; k < count; ++k) {
    if (components.component(k).selected() == 0)
      continue;
    const foundation::FixedRecord sizes = block.componentSizes(k + 1);
    AddDirectoryNeeds(needs, block, sizes);
    AddOwnDriveNeeds(needs, sizes);
  }
  // Record 0 is added once, whichever components are selected.
  SumDirectorySizes(needs, block);
}

void SumDirectorySizes(DriveNeeds& needs, const shared::InstBlock& block) {
  const foundation::FixedRecord totals = block.componentSizes(0);
  AddDirectoryNeeds(needs, block, totals);
  AddOwnDriveNeeds(needs, totals);
}

// Keeps the closing separator: "C:\CAT\PROD" gives "C:\CAT\". A source that is not a drive gives
// an empty string.
std::string CatalogDirectoryOf(foundation::SourceType sourceType, std::string_view name) {
  if (sourceType != foundation::SourceType::Drive)
    return {};
  const std::string_view file = foundation::FileNamePart(name);
  return std::string(name.substr(0, name.size() - file.size()));
}

// An empty selection at offset 0 puts the cursor at the start, so a long directory shows its
// beginning.
void ShowFieldStart(platform::win::WindowHandle dialog, std::uint16_t fieldId) {
  // A dialog without the field has nothing to scroll.
  std::ignore = platform::win::SelectText(platform::win::ControlOf(dialog, fieldId), 0, 0);
}

}  // namespace installer::window_program
