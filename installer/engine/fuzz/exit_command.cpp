// An exit command from a package's EXIT value split into its entry name and argument text, on a
// machine with a double-byte code page.
//
// Input: the command text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/exits.h"
#include "platform/testing/temp_machine.h"

using namespace installer::engine;

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

const platform::testing::TempMachine& Machine() {
  static const platform::testing::TempMachine machine(
      {platform::DriveConfig{'C', {}, platform::DriveKind::Fixed, "SYSTEM"}}, 'C', 932, 81);
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)Machine();
  const std::string_view command(reinterpret_cast<const char*>(data), size);
  const ExitCommand split = SplitExitCommand(command);
  const std::size_t blank = command.find(' ');
  const std::size_t nameSize = std::min(blank, command.size());
  Check(split.entry.size() <= kExitEntryNameLimit && split.entry.size() <= nameSize);
  Check(nameSize > kExitEntryNameLimit || split.entry.size() == nameSize);
  Check(split.entry.find(' ') == std::string::npos);
  if (blank == std::string_view::npos)
    Check(split.argument.empty());
  else
    Check(split.argument == command.substr(blank + 1));
  return 0;
}
