// The emulator's interface: one entry in a library that stays loaded until the process ends, so
// that every later call of the process reaches the same emulator.
#include "shared/termlink.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/machine.h"

namespace installer::shared {
namespace {

constexpr std::string_view kLibraryName = "TLKSRV32.DLL";
constexpr std::string_view kEntryName = "TERMLINK";

struct Interface {
  platform::DynamicLibrary library;
  TermlinkEntry* entry = nullptr;
};

Interface& TheInterface() {
  static Interface loaded;
  return loaded;
}

// Besides the program's own directory, the emulator installs itself into the system's library
// directory on the boot drive.
std::vector<std::string> SystemLibraryDirectories() {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  if (machine == nullptr)
    return {};
  return {std::string(1, machine->bootDrive) + ":\\TRV\\DLL"};
}

}  // namespace

std::uint16_t LoadTermlink() {
  Interface& loaded = TheInterface();
  if (loaded.entry != nullptr)
    return 0;
  if (!loaded.library.isLoaded() &&
      platform::Failed(loaded.library.load(kLibraryName, SystemLibraryDirectories()))) {
    return 1;
  }
  if (platform::Failed(loaded.library.entry(kEntryName, loaded.entry))) {
    loaded.entry = nullptr;
    return 1;
  }
  return 0;
}

bool TermlinkLoaded() {
  return TheInterface().entry != nullptr;
}

TermlinkResult CallTermlink(TermlinkFunction function, std::span<char> data, std::uint16_t length) {
  TermlinkEntry* entry = TheInterface().entry;
  if (entry == nullptr)
    return {kTermlinkNotLoaded, length};
  auto number = static_cast<std::uint16_t>(function);
  auto inOut = static_cast<std::uint16_t>(std::min<std::size_t>(length, data.size()));
  std::uint16_t returnCode = 0;
  entry(&number, data.data(), &inOut, &returnCode);
  return {returnCode, inOut};
}

}  // namespace installer::shared
