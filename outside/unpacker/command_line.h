// What the unpacker and the packer share of their command lines: their own name, for messages,
// and the request for their usage.
#pragma once

#include <string>
#include <string_view>

namespace unpacker {

// The name the program was started by, without its directory.
inline std::string ProgramName(int argc, char** argv, std::string_view fallback) {
  if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0')
    return std::string(fallback);
  const std::string_view path = argv[0];
  return std::string(path.substr(path.find_last_of("\\/") + 1));
}

inline bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help")
      return true;
  }
  return false;
}

}  // namespace unpacker
