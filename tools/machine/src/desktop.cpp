/*
 * Lists the desktop objects by reading their files straight from the desktop folder on the boot
 * drive. The file names are gathered and sorted first, then each file is read whole and written
 * out line by line under its title.
 */
#include "machine/desktop.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/machine.h"

namespace tools::machine {
namespace {

constexpr std::string_view kObjectExtension = ".OBJ";

std::string DesktopFolder() {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  // Falls back to C when there is no current machine.
  return std::string(1, machine != nullptr ? machine->bootDrive : 'C') + ":\\TRV\\DESKTOP";
}

std::vector<std::string> ObjectFiles(const std::string& folder) {
  std::vector<std::string> names;
  platform::DirectorySearch search;
  platform::FileInfo info;
  // Any error ends the search, so a missing folder looks the same as an empty one.
  for (platform::Error e = search.first(folder + "\\*" + std::string(kObjectExtension), 0, info);
       !platform::Failed(e); e = search.next(info)) {
    names.push_back(info.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteLines(std::string_view text, std::ostream& out) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Lines may end in CR LF or LF alone: "A\r\nB\n" gives A and B, with no empty line after the
    // last.
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    out << "  " << line << "\n";
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

int ListDesktopObjects(std::ostream& out) {
  const std::string folder = DesktopFolder();
  const std::vector<std::string> names = ObjectFiles(folder);
  if (names.empty()) {
    out << "no desktop objects\n";
    return 0;
  }
  int result = 0;
  for (const std::string& name : names) {
    // The search pattern ensures the extension, so cutting four characters leaves the title:
    // EDITOR.OBJ becomes EDITOR.
    out << std::string_view(name).substr(0, name.size() - kObjectExtension.size()) << "\n";
    std::string text;
    if (platform::Failed(platform::ReadWholeFile(folder + "\\" + name, text))) {
      out << "  (cannot be read)\n";
      // The remaining objects are still listed; the failure shows in the result.
      result = 1;
      continue;
    }
    WriteLines(text, out);
  }
  return result;
}

}  // namespace tools::machine
