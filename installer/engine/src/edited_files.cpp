/*
 * Keeps the list of files to edit, each with a selected mark, and fills it from a blank-separated
 * list of target directories. AddTargetFiles expands variables, cuts the text into items, turns
 * each usable item into a path and passes it to SelectEditedFile, which marks an existing entry or
 * appends one. Text is scanned with double-byte characters in mind, so a trail byte is not taken
 * for a separator or a backslash.
 */
#include "engine/edited_files.h"

#include <new>

#include "foundation/dbcs.h"
#include "foundation/variables.h"
#include "platform/path.h"
#include "shared/drive_queries.h"
#include "shared/installer_paths.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {
namespace {

bool IsLeadAt(std::string_view text, std::size_t at) {
  return at < text.size() && IsDbcsLeadByte(static_cast<unsigned char>(text[at])) != 0;
}

// "X:" at the start, the X a single-byte character.
bool StartsWithDriveLetter(std::string_view text) {
  return text.size() >= 2 && !IsLeadAt(text, 0) && text[1] == ':';
}

bool EndsWithBackslash(std::string_view text) {
  // A plain look at the last byte could mistake the second half of a double-byte character for a
  // backslash.
  return !text.empty() && DbcsStrRChr(text, '\\') == text.size() - 1;
}

// Maps either case to 0 through 25, so 'c' and 'C' both give 2; anything else gives -1.
int DriveIndexOf(char letter) {
  if (letter >= 'a' && letter <= 'z')
    return letter - 'a';
  if (letter >= 'A' && letter <= 'Z')
    return letter - 'A';
  return -1;
}

std::string BootDriveLetter() {
  std::string boot;
  if (GetBootDrive(boot) != 0 || boot.empty())
    boot = "C";
  return boot;
}

// The path of the file for one TARGETDIR item, or nothing when the item is not usable.
std::optional<std::string> TargetPath(std::string_view item, std::string_view fileName) {
  const bool fileNameIsFull =
      StartsWithDriveLetter(fileName) && fileName.size() >= 3 && fileName[2] == '\\';
  // BOOT is tested first because it has no drive letter and would fail the check below.
  if (CompareText(item, "BOOT", false) == 0)
    return fileNameIsFull ? std::string(fileName)
                          : BootDriveLetter() + ":\\" + std::string(fileName);
  if (!StartsWithDriveLetter(item) || IsTargetDrive(DriveIndexOf(item[0])) == 0)
    return std::nullopt;
  // A full file name ignores the item's directory, but the item must still have passed the drive
  // check.
  if (fileNameIsFull)
    return std::string(fileName);
  // A bare drive means its current directory: "D:" with "\WORK" and "A.INI" gives "D:\WORK\A.INI",
  // while the root adds no second backslash.
  if (item.size() == 2) {
    std::string directory;
    if (Failed(platform::CurrentDirectory(item[0], directory)))
      directory = "\\";
    std::string path = std::string(item) + directory;
    if (directory != "\\")
      path += '\\';
    return path + std::string(fileName);
  }
  std::string path(item);
  if (!EndsWithBackslash(item))
    path += '\\';
  return path + std::string(fileName);
}

}  // namespace

bool IsConfigSys(std::string_view path) {
  const std::size_t slash = DbcsStrRChr(path, '\\');
  // Only a backslash ends the directory part, so "C:CONFIG.SYS" is compared whole and does not
  // match.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return CompareText(name, "CONFIG.SYS", false) == 0;
}

int FindEditedFile(EditedFiles& files, std::string_view path) {
  for (EditedFile& file : files) {
    // The comparison is exact, so paths differing only in case are separate entries.
    if (file.path == path) {
      file.selected = 1;
      return 1;
    }
  }
  return 0;
}

int AddEditedFile(EditedFiles& files, std::string_view path) {
  try {
    EditedFile& file = files.emplace_back();
    file.path = path;
    file.selected = 1;
    return 0;
  } catch (const std::bad_alloc&) {
    // If the path assignment failed, the new entry is still empty and is removed. If emplace_back
    // failed, the last entry is an older one, which its non-empty path protects.
    if (!files.empty() && files.back().path.empty())
      files.pop_back();
    return kErrorNoMemory;
  }
}

int SelectEditedFile(EditedFiles& files, std::string_view path) {
  if (FindEditedFile(files, path) == 1)
    return 0;
  return AddEditedFile(files, path);
}

// On failure, entries already added or selected stay in files; error alone tells the caller that
// the list is incomplete.
void AddTargetFiles(std::string_view targetDir, std::string_view fileName, int& error,
                    EditedFiles& files) {
  error = 0;
  if (targetDir.empty()) {
    error = kErrorNoMemory;
    return;
  }
  try {
    std::string items;
    (void)SubstituteVariables(targetDir, items);
    const std::string_view text(items);
    std::size_t at = 0;
    while (at < text.size()) {
      if (const int blank = BlankLengthAt(text.substr(at)); blank > 0) {
        at += static_cast<std::size_t>(blank);
        continue;
      }
      // Whole characters are stepped over; a lone lead byte at the end counts as one, so end
      // cannot pass the text.
      std::size_t end = at;
      while (end < text.size() && BlankLengthAt(text.substr(end)) == 0)
        end += IsLeadAt(text, end) && end + 1 < text.size() ? 2 : 1;
      // An unusable item is skipped without setting error.
      if (const auto path = TargetPath(text.substr(at, end - at), fileName)) {
        if (SelectEditedFile(files, *path) != 0) {
          error = kErrorNoMemory;
          return;
        }
      }
      at = end;
    }
  } catch (const std::bad_alloc&) {
    error = kErrorNoMemory;
  }
}

void FreeEditedFiles(EditingState& editing) {
  editing.files.clear();
  editing.configOutcome = ConfigOutcome::None;
}

}  // namespace installer::engine
