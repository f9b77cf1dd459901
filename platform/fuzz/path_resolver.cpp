// Feeds bytes to the path resolver as Tarvo paths. The first byte picks the code page and whether
// the input is first made the current directory; whatever resolves must lie inside a drive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/path.h"
#include "testing/temp_machine.h"

namespace {

using platform::DriveKind;
using platform::testing::TempMachine;

// Made once; their folders go when the fuzzer ends the process normally.
void UseMachine(std::uint16_t codePage) {
  static std::optional<TempMachine> singleByte;
  static std::optional<TempMachine> doubleByte;
  auto& slot = codePage == 850 ? singleByte : doubleByte;
  if (!slot) {
    slot.emplace(std::vector<platform::DriveConfig>{{'A', {}, DriveKind::Removable, "", false},
                                                    {'C', {}, DriveKind::Fixed, "SYSTEM", true},
                                                    {'D', {}, DriveKind::Fixed, "DATA", true}},
                 'C', codePage);
    slot->writeFile("C:\\Trv\\System\\VKOIS.INI", "x");
    slot->writeFile("D:\\Data\\Sub\\file.txt", "x");
  }
  static std::uint16_t inUse = 0;
  if (inUse != codePage) {
    ::setenv("TARVO_ROOT", slot->root().c_str(), 1);
    platform::ReloadMachine();
    inUse = codePage;
  }
}

bool InsideADrive(const std::filesystem::path& host) {
  const auto* machine = platform::CurrentMachine();
  if (machine == nullptr)
    return false;
  for (const auto& drive : machine->drives) {
    const auto relative = host.lexically_relative(drive.folder);
    if (relative.empty())
      continue;
    bool climbs = false;
    for (const auto& part : relative)
      climbs |= part == "..";
    if (!climbs)
      return true;
  }
  return false;
}

void Check(std::string_view path) {
  platform::ResolvedPath resolved;
  if (!platform::Failed(platform::ResolvePath(path, resolved))) {
    if (!InsideADrive(resolved.hostPath))
      std::abort();
    if (resolved.tarvoPath.size() >= platform::kMaxPath)
      std::abort();
    if (resolved.tarvoPath.size() < 3 || resolved.tarvoPath.substr(1, 2) != ":\\")
      std::abort();
  }
  std::string full;
  if (!platform::Failed(platform::FullPath(path, full)) && full.size() >= platform::kMaxPath) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::uint8_t control = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  UseMachine(control & 1 ? 932 : 850);
  platform::RestoreCurrentDirectories("");
  if (control & 2) {
    // Also as an inherited current-directory record, and as a current directory.
    platform::RestoreCurrentDirectories(input);
    // Most inputs are refused; the checks below must hold either way.
    std::ignore = platform::SetCurrentDirectory(input);
    std::string directory;
    std::ignore = platform::CurrentDirectory(0, directory);
    Check(directory);
    Check("..\\x");
  }
  Check(input);
  return 0;
}
