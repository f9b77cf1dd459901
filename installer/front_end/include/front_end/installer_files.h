// The installer's own files, which the front end takes from its start drive or receives from a
// host before it starts the installer: in a fixed order, each a base file ('B') or a national
// language file ('N'), named with the product prefix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace installer::front_end {

struct InstallerFile {
  std::string name;
  char kind;  // 'B' base, 'N' national language
};

// The eight files with the leading "XXX" of each name replaced by the prefix's letters.
std::vector<InstallerFile> InstallerFileTable(std::string_view prefix);

}  // namespace installer::front_end
