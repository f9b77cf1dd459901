// Feeds arbitrary bytes to the help file reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/help/help_file.h"

// Parses each input once into fresh objects and ignores the verdict, so only a crash, hang or
// sanitizer report counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::help::HelpFile file;
  platform::help::HelpFileError error;
  platform::help::ParseHelpFile(std::string_view(reinterpret_cast<const char*>(data), size), file,
                                error);
  return 0;
}
