/*
 * Completes path names, finds the boot drive and the install directory, creates missing
 * directories and recognizes the L1 to L5 command line options. PrepareTargetPath is the widest of
 * the directory calls: it goes through CreateFileDirectories to CreatePath, which makes one level
 * at a time. Results are 0 or an error code, and the first level that fails ends the walk.
 * Backslashes are searched with the double-byte functions, because the second byte of a character
 * can have the same value as a backslash.
 */
#include "shared/installer_paths.h"

#include <optional>
#include <string>
#include <utility>

#include "foundation/dbcs.h"
#include "platform/environment.h"
#include "platform/filesystem.h"
#include "platform/machine.h"
#include "platform/path.h"
#include "shared/message_ids.h"

using namespace installer::foundation;

namespace installer::shared {
namespace {

using platform::Code;
using platform::Error;

constexpr std::uint16_t kLevelIsFile = kMessageLevelIsFile;

char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDirectory(std::string_view path) {
  return platform::IsDirectoryPath(path);
}

bool IsFile(std::string_view path) {
  std::uint32_t attributes = 0;
  return !Failed(platform::QueryPathAttributes(path, attributes)) &&
         (attributes & platform::attr::kDirectory) == 0;
}

// Creates one level; an existing directory counts as created.
std::uint16_t CreateLevel(std::string_view path) {
  const Error e = platform::CreateDirectory(path);
  if (!Failed(e))
    return 0;
  // A refused creation gets a second look: a directory already there is a success, a file in its
  // place has its own code, and anything else keeps the platform's error.
  if (e == Error::AccessDenied || e == Error::FileExists) {
    if (IsFile(path))
      return kLevelIsFile;
    if (IsDirectory(path))
      return 0;
  }
  return Code(e);
}

}  // namespace

// Joins text only, so "." and ".." stay in the result. If the current directory of C is \WORK,
// c:a.txt becomes C:\WORK\a.txt, while c:\a.txt just gets its drive letter raised.
std::string MakeFullPath(std::string_view name) {
  if (name.empty())
    return {};
  char drive = 0;
  std::string_view rest = name;
  bool absolute = false;
  if (name.size() >= 2 && name[1] == ':') {
    drive = UpperLetter(name[0]);
    rest = name.substr(2);
    if (rest.size() >= 1 && rest[0] == '\\' && name.size() >= 3) {
      absolute = true;
      rest.remove_prefix(1);
    }
  } else {
    drive = platform::CurrentDrive();
    if (rest[0] == '\\') {
      absolute = true;
      rest.remove_prefix(1);
    }
  }
  std::string result{drive, ':'};
  if (absolute)
    return result.append("\\").append(rest);
  std::string current;
  // Without a current directory the result stays relative to the drive, such as C:a.txt.
  if (Failed(platform::CurrentDirectory(drive, current)))
    return result.append(rest);
  // The separator is added below, so one that comes with the directory would be doubled.
  if (!current.empty() && current[0] == '\\')
    current.erase(0, 1);
  result.append("\\").append(current);
  if (!current.empty() && !rest.empty())
    result.append("\\");
  return result.append(rest);
}

// On failure the result keeps its old content, so a caller can preset a default drive, as
// GetInstallDirectory does with C.
std::uint16_t GetBootDrive(std::string& result) {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  if (machine == nullptr)
    return Code(platform::MachineError());
  result.assign(1, machine->bootDrive);
  return 0;
}

std::uint16_t GetInstallDirectory(std::string& result) {
  if (std::optional<std::string> env = platform::EnvironmentValue("VKOINSTDIR")) {
    result = std::move(*env);
    // The semicolon has to go first: C:\VKO\; then loses its backslash as well.
    if (!result.empty() && result.back() == ';')
      result.pop_back();
    if (!result.empty() && result.back() == '\\')
      result.pop_back();
    return 0;
  }
  std::string boot = "C";
  (void)GetBootDrive(boot);
  result = boot + ":\\TRV\\SYSTEM";
  return 0;
}

std::uint16_t CreatePath(std::string_view path) {
  if (path.empty())
    return 0;
  // Most paths exist already (every file of a directory after its first): one look, no levels.
  if (IsDirectory(path))
    return 0;
  std::string copy(path);
  std::size_t at = DbcsStrChr(std::string_view(copy), '\\');
  if (at == std::string_view::npos)
    return 0;
  // Starts behind the first backslash, so the drive itself is not created. For C:\A\B the loop
  // creates C:\A, and the call after it creates C:\A\B.
  for (;;) {
    const std::size_t next = DbcsStrChr(std::string_view(copy).substr(at + 1), '\\');
    if (next == std::string_view::npos)
      break;
    at += 1 + next;
    const std::uint16_t rc = CreateLevel(std::string_view(copy).substr(0, at));
    if (rc != 0)
      return rc;
  }
  // With a backslash at the end, the loop has already created the last level.
  if (copy.back() == '\\')
    return 0;
  return CreateLevel(copy);
}

std::uint16_t CreateFileDirectories(std::string_view filePath) {
  const std::size_t cut = DbcsStrRChr(filePath, '\\');
  if (cut == std::string_view::npos)
    return 0;
  return CreatePath(filePath.substr(0, cut));
}

std::uint16_t PrepareTargetPath(std::string_view filePath) {
  if (DbcsStrRChr(filePath, '\\') == std::string_view::npos)
    return 0;
  if (const std::uint16_t rc = CreateFileDirectories(filePath); rc != 0)
    return rc;
  return IsDirectory(filePath) ? kLevelIsFile : 0;
}

int MatchOption(std::string_view option, std::span<const std::string> arguments,
                std::size_t index) {
  if (index >= arguments.size() || option.size() != 2)
    return 0;
  const char letter = UpperLetter(option[0]);
  if (letter != 'L' || option[1] < '1' || option[1] > '5')
    return 0;
  const std::string& argument = arguments[index];
  // At least one character must follow the separator: for option L1, -l1:x matches and /L1= does
  // not.
  if (argument.size() <= 4)
    return 0;
  if (UpperLetter(argument[1]) != letter || argument[2] != option[1])
    return 0;
  return (argument[0] == '/' || argument[0] == '-') && (argument[3] == '=' || argument[3] == ':')
             ? 1
             : 0;
}

}  // namespace installer::shared
