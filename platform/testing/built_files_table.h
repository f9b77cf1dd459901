// The table of built files that CMake generates for platform::testing::BuiltFile.
#pragma once

#include <string_view>
#include <vector>

namespace platform::testing::detail {

struct BuiltFileEntry {
  std::string_view name;  // the Tarvo file name, e.g. "VKOIPRCS.EXE"
  std::string_view path;  // where the build put it on the host
};

const std::vector<BuiltFileEntry>& BuiltFileTable();

}  // namespace platform::testing::detail
