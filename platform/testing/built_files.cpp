/*
 * Looks a name up in the generated table and copies the file found into a test machine, whose own
 * path mapping decides where it lands.
 */
#include "platform/testing/built_files.h"

#include <stdexcept>
#include <string>

#include "platform/testing/built_files_table.h"

namespace platform::testing {

std::filesystem::path BuiltFile(std::string_view name) {
  // The scan compares names exactly, case included: "vkoiprcs.exe" does not find "VKOIPRCS.EXE".
  for (const detail::BuiltFileEntry& entry : detail::BuiltFileTable()) {
    if (entry.name == name)
      return std::filesystem::path(entry.path);
  }
  throw std::runtime_error("the build makes no file named " + std::string(name));
}

void InstallBuiltFile(const TempMachine& machine, std::string_view name, std::string_view tarvoPath) {
  const std::filesystem::path target = machine.hostPath(tarvoPath);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(BuiltFile(name), target,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace platform::testing
