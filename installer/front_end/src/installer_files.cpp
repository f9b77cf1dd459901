/*
 * Builds the installer's file list by writing a caller's prefix over the start of each built-in
 * name.
 */
#include "front_end/installer_files.h"

#include <algorithm>
#include <array>

namespace installer::front_end {

namespace {

struct BuiltInName {
  std::string_view name;
  char kind;
};

constexpr std::array<BuiltInName, 8> kFiles{{
    {"XXXIMSG.MSG", 'N'},
    {"XXXINSTS.EXE", 'B'},
    {"XXXIPII.DLL", 'N'},
    {"XXXIPRCS.EXE", 'B'},
    {"XXXIHPLB.HLP", 'N'},
    {"XXXIEXTS.DLL", 'B'},
    {"XXXIRSBK.DLL", 'B'},
    {"XXXIUPK2.EXE", 'B'},
}};

}  // namespace

std::vector<InstallerFile> InstallerFileTable(std::string_view prefix) {
  prefix = prefix.substr(0, 3);
  std::vector<InstallerFile> files;
  for (const BuiltInName& file : kFiles) {
    std::string name(file.name);
    // "ABC" turns XXXIMSG.MSG into ABCIMSG.MSG; a shorter prefix replaces only as many letters as
    // it has. The cut to three above keeps the rest of the name intact.
    std::copy(prefix.begin(), prefix.end(), name.begin());
    files.push_back({std::move(name), file.kind});
  }
  return files;
}

}  // namespace installer::front_end
