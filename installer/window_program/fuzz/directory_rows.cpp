// The directory rows over any DRIVEONLY list and directories a package can give: FILE always
// leads, the rows follow the directories' order, an AUX row is drive-only only when its keyword
// stands as a whole word, and a bare drive of a row that may change more than its drive ends in
// a backslash.
//
// Input: the DRIVEONLY list on the first line, then FILE, WORK and AUX1 to AUX18, one a line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "directory_rows.h"
#include "language/package_context.h"
#include "shared/inst_block.h"
#include "window_program/directory_checks.h"

namespace {

using installer::window_program::kTargetDirectoryCount;
using installer::window_program::TargetDirectoryField;
using L = installer::language::PackageContextLayout;
namespace rows = installer::window_program::directory_rows;

std::string_view NextLine(std::string_view& input) {
  const std::size_t end = std::min(input.find('\n'), input.size());
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(std::min(end + 1, input.size()));
  return line;
}

bool StandsAlone(std::string_view list, std::string_view keyword) {
  for (std::size_t at = list.find(keyword); at != std::string_view::npos;
       at = list.find(keyword, at + 1)) {
    const std::size_t after = at + keyword.size();
    if (after == list.size() || list[after] == ' ')
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::byte> bytes(installer::shared::InstBlockLayout::kSize);
  const installer::shared::InstBlock block(bytes);
  const installer::foundation::FixedRecord r = block.record();
  std::ignore = r.setText(L::kDriveOnly, NextLine(input));  // cut as the package reader cuts
  for (std::size_t n = 0; n < kTargetDirectoryCount && !input.empty(); ++n)
    std::ignore = r.setText(TargetDirectoryField(n), NextLine(input));
  const std::string list(r.text(L::kDriveOnly));
  std::vector<std::string> before;
  for (std::size_t n = 0; n < kTargetDirectoryCount; ++n)
    before.emplace_back(r.text(TargetDirectoryField(n)));

  const std::vector<rows::DirectoryRow> shown = rows::BuildRows(block);
  if (shown.empty() || shown.front().directory != 0)
    std::abort();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const rows::DirectoryRow& row = shown[i];
    if (i > 0 && (row.directory <= shown[i - 1].directory || before[row.directory].empty()))
      std::abort();
    if (row.directory >= 2 &&
        row.driveOnly != StandsAlone(list, "AUX" + std::to_string(row.directory - 1)))
      std::abort();
    const std::string_view now = r.text(TargetDirectoryField(row.directory));
    const bool widened = !row.driveOnly && before[row.directory].size() == 2;
    if (now != (widened ? before[row.directory] + "\\" : before[row.directory]))
      std::abort();
  }
  return 0;
}
