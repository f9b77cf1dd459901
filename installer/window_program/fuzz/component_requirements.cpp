// The required-component rules over any component records a package can give: both checks end,
// an install takes every hidden component its selection needs, and a delete asks at most once
// per component.
//
// Input: one record per line, "FID REQ1 REQ2 ...", F a flag character (bit 0 displayed,
// bit 1 installed, bit 2 selected), ID up to the first blank, the rest the REQUIRES value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "foundation/fixed_record.h"
#include "platform/win/message_box.h"
#include "shared/component_block.h"
#include "window_program/component_lists.h"

namespace {

using installer::shared::ComponentBlock;
using installer::shared::ComponentBlockLayout;
using installer::shared::ComponentRecord;
using L = installer::shared::ComponentRecordLayout;

std::size_t ReadRecords(std::string_view input, const ComponentBlock& block) {
  std::size_t count = 0;
  while (!input.empty() && count < ComponentBlockLayout::kRecordCount) {
    const std::size_t end = std::min(input.find('\n'), input.size());
    std::string_view line = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
    if (line.empty())
      continue;
    const ComponentRecord r = block.component(count++);
    const auto flags = static_cast<unsigned char>(line[0]);
    line.remove_prefix(1);
    const std::size_t blank = std::min(line.find(' '), line.size());
    std::ignore = r.record().setText(L::kId, line.substr(0, blank));  // cut as a package would
    std::ignore = r.record().setText(L::kName, line.substr(0, blank));
    std::ignore = r.record().setText(L::kRequires, line.substr(blank));
    r.record().setU8(L::kDisplay, flags & 1);
    r.setInstalled((flags >> 1) & 1);
    r.setSelected((flags >> 2) & 1);
  }
  return count;
}

// Every hidden component that a selected one names and that is not installed is selected.
bool HiddenRequirementsSelected(const ComponentBlock& block, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const ComponentRecord r = block.component(i);
    if (r.selected() == 0)
      continue;
    std::string_view words = r.requirements();
    while (!words.empty()) {
      const std::size_t start = words.find_first_not_of(' ');
      if (start == std::string_view::npos)
        break;
      words.remove_prefix(start);
      const std::size_t end = std::min(words.find(' '), words.size());
      const std::string_view word = words.substr(0, end);
      words.remove_prefix(end);
      for (std::size_t j = 0; j < count; ++j) {
        const ComponentRecord needed = block.component(j);
        if (needed.id() != word)
          continue;
        if (needed.display() == 0 && needed.installed() == 0 && needed.selected() == 0)
          return false;
        break;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::byte> bytes(ComponentBlockLayout::kSize);
  const ComponentBlock block(bytes);
  const std::size_t count = ReadRecords(input, block);
  const std::vector<std::byte> original(bytes);

  using installer::window_program::CheckDeleteDependencies;
  using installer::window_program::ResolveRequiredComponents;
  if (ResolveRequiredComponents(platform::kNoWindow, block, count) != 0 ||
      !HiddenRequirementsSelected(block, count)) {
    __builtin_trap();
  }

  std::copy(original.begin(), original.end(), bytes.begin());
  std::size_t questions = 0;
  std::ignore = platform::win::SetBoxResponder([&](const platform::win::BoxRequest&) {
    ++questions;
    return platform::win::BoxAnswer::Yes;
  });
  if (CheckDeleteDependencies(1, block, count) != 0 || questions > count)
    __builtin_trap();
  std::ignore = platform::win::SetBoxResponder({});
  return 0;
}
