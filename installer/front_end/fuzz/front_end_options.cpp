// Arguments of any form, split at line feeds: the parse and the source-option strip never read or
// write outside the options record or an argument.
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <string>
#include <vector>

#include "front_end/front_end_options.h"
#include "shared/command_line_options.h"
#include "testing/temp_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::testing::TempMachine machine;
  std::vector<std::string> arguments{"D:\\SETUP\\VKOIDLDS.EXE"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      // A help argument would start the document viewer on every input.
      if (current.find('?') == std::string::npos)
        arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  std::vector<std::byte> options(installer::shared::CommandLineOptionsLayout::kSize);
  installer::front_end::LogProblems problems;
  std::ignore =
      installer::front_end::ParseFrontEndOptions(arguments, options, "D:\\SETUP", problems);
  installer::front_end::StripSessionFromSourceArg(arguments);
  return 0;
}
