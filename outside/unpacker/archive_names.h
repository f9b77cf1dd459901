// Names of the entries of a pack as Tarvo paths below a target directory. A pack is a ZIP
// archive (see pack_reader.h); its entries are plain files and directories whose names stay
// inside the directory they are unpacked into.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace unpacker {

// The entry's name as a relative Tarvo path ("DIR\FILE.EXT"), or none when it would leave the
// target directory: an absolute name, a drive, a ".." part, or nothing left at all. "/" is read
// as "\" and "." parts are dropped.
inline std::optional<std::string> RelativeEntryPath(std::string_view name) {
  std::string out;
  if (name.empty() || name.front() == '/' || name.front() == '\\')
    return std::nullopt;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..")
      return std::nullopt;
    if (part.find(':') != std::string_view::npos)
      return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!out.empty())
        out += '\\';
      out += part;
    }
    start = end + 1;
  }
  if (out.empty())
    return std::nullopt;
  return out;
}

}  // namespace unpacker
