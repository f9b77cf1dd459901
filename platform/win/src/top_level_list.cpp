/*
 * Lets processes find each other's top-level windows through one small text file per process,
 * named after its pid, in a directory of the machine. Publishing rebuilds the whole list from the
 * window records and swaps it in through a temporary file, and reading gathers the pairs of the
 * files it finds there. Writing needs the message port to be open, while reading needs only a
 * machine.
 */
#include "top_level_list.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>

#include "platform/machine.h"
#include "platform/temporary_file.h"
#include "registry.h"
#include "system_state.h"

namespace platform::win::detail {
namespace {

// An empty path tells the callers to do nothing. Without the port, handles are local ones that
// start at the same number in each process, so another program could not tell them apart.
std::filesystem::path ListDirectory() {
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr || State() == nullptr || !State()->portOpen)
    return {};
  return machine->root / "window-lists";
}

std::filesystem::path ReadDirectory() {
  const MachineConfig* machine = CurrentMachine();
  return machine != nullptr ? machine->root / "window-lists" : std::filesystem::path();
}

}  // namespace

void PublishTopLevelWindows() {
  std::filesystem::path directory = ListDirectory();
  if (directory.empty())
    return;
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  std::ostringstream list;
  for (WindowHandle handle : AllHandles()) {
    WindowRecord* record = Find(handle);
    // Child windows have another parent and object windows have no widget, so neither gets a line.
    if (record != nullptr && record->parent == kDesktopWindow && record->widget != nullptr) {
      list << handle << ' ' << record->id << '\n';
    }
  }
  TemporaryFile temp;
  if (Failed(temp.create(directory / std::to_string(getpid()), NewFileAccess::ByUmask)) ||
      Failed(temp.write(list.str()))) {
    return;
  }
  std::ignore = temp.replaceTarget();  // the list is published again when the windows next change
}

void WithdrawTopLevelWindows() {
  std::filesystem::path directory = ListDirectory();
  if (directory.empty())
    return;
  std::error_code error;
  std::filesystem::remove(directory / std::to_string(getpid()), error);
}

std::vector<std::pair<WindowHandle, std::uint16_t>> PublishedTopLevelWindows() {
  std::vector<std::pair<WindowHandle, std::uint16_t>> windows;
  std::filesystem::path directory = ReadDirectory();
  std::error_code error;
  if (directory.empty() || !std::filesystem::is_directory(directory, error))
    return windows;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    // A temporary name belongs to a list that has not yet replaced its target.
    if (IsTemporaryName(entry.path().filename().native()))
      continue;
    std::ifstream in(entry.path());
    WindowHandle handle = kNoWindow;
    unsigned id = 0;
    // Reading a file ends at the first pair that does not parse, and a file that cannot be opened
    // adds nothing.
    while (in >> handle >> id)
      windows.emplace_back(handle, static_cast<std::uint16_t>(id));
  }
  return windows;
}

}  // namespace platform::win::detail
