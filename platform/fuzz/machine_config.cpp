// Arbitrary bytes as a machine's machine.cfg: the reader must never crash, and a configuration it
// accepts must be written back in a form that reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine.h"

namespace {

const std::filesystem::path& Root() {
  static const std::filesystem::path root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "machinecfg-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr)
      std::abort();
    return std::filesystem::path(made);
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(Root() / "machine.cfg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platform::MachineConfig config;
  if (platform::Failed(platform::LoadMachineConfig(Root(), config)))
    return 0;
  if (platform::Failed(platform::SaveMachineConfig(config)))
    std::abort();
  platform::MachineConfig again;
  if (platform::Failed(platform::LoadMachineConfig(Root(), again)) ||
      again.drives.size() != config.drives.size())
    std::abort();
  for (std::size_t i = 0; i < config.drives.size(); ++i) {
    if (again.drives[i].freeSpace != config.drives[i].freeSpace ||
        again.drives[i].label != config.drives[i].label ||
        again.drives[i].ready != config.drives[i].ready)
      std::abort();
  }
  return 0;
}
