#include "window_program/command_line_helpers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/paths.h"
#include "platform/environment.h"
#include "platform/nls.h"
#include "platform/path.h"
#include "platform/process.h"
#include "shared/installer_paths.h"

namespace installer::window_program {

namespace {

constexpr std::string_view kHelpDocument = "vkoihelp.inf";
// The system's document viewer lives with the system's own programs on the boot drive.
constexpr std::string_view kDocumentViewer = ":\\TRV\\VIEW.EXE";

std::string WithSeparator(std::string directory) {
  if (!directory.empty() && directory.back() != '\\')
    directory.push_back('\\');
  return directory;
}

// The help document in the current directory, then along DPATH; the bare name when neither has it.
std::string FindHelpDocument() {
  std::string directory;
  const char drive = platform::CurrentDrive();
  if (!platform::Failed(platform::CurrentDirectory(drive, directory))) {
    const std::string path =
        std::string(1, drive) + ":" + WithSeparator(directory) + std::string(kHelpDocument);
    if (foundation::FileExists(path) != 0)
      return path;
  }
  const std::string list = platform::EnvironmentValue("DPATH").value_or("");
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view entry = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (entry.empty())
      continue;
    const std::string path = WithSeparator(std::string(entry)) + std::string(kHelpDocument);
    if (foundation::FileExists(path) != 0)
      return path;
  }
  return std::string(kHelpDocument);
}

}  // namespace

int CheckHelpArgument(std::string_view argument) {
  if (!argument.empty() && (argument.front() == '/' || argument.front() == '-'))
    argument.remove_prefix(1);
  if (argument.empty() || argument.front() != '?')
    return 0;
  return ShowHelpDocument();
}

int ShowHelpDocument() {
  std::string boot = "C";
  std::ignore = shared::GetBootDrive(boot);  // the query keeps "C" when it fails
  platform::ProgramResult result;
  // Without a viewer on the machine there is nothing to show the document with.
  const std::vector<std::string> arguments{FindHelpDocument()};
  // No viewer: nothing to show it with.
  std::ignore = platform::RunProgram(boot + std::string(kDocumentViewer), arguments, result);
  return 1;
}

void MakePathAbsolute(std::span<char, 256> path) {
  const std::string_view text(path.data(), strnlen(path.data(), path.size()));
  if (text.empty() || text.front() == '\\')
    return;
  const bool hasDrive = text.size() >= 2 && text[1] == ':';
  if (hasDrive && text.size() >= 3 && text[2] == '\\')
    return;
  const char drive =
      hasDrive ? platform::nls::UpperCaseChar(text.front()) : platform::CurrentDrive();
  std::string directory;
  if (platform::Failed(platform::CurrentDirectory(drive, directory)))
    directory = "\\";
  // The current directory is "\" at a drive's root and "\DIR" below it.
  const std::string absolute = std::string(1, drive) + ":" + WithSeparator(directory) +
                               std::string(hasDrive ? text.substr(2) : text);
  if (absolute.size() >= path.size())
    return;  // a completion that does not fit would name another file
  std::memcpy(path.data(), absolute.c_str(), absolute.size() + 1);
}

}  // namespace installer::window_program
