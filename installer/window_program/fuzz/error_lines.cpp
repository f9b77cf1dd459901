// The cutting of any error text into list and printer lines: a head ends in the colon it was cut
// at and the body keeps every byte after it; a printed body loses no byte to its wrap, and its
// first line holds at most 75 bytes.
//
// Input: the first byte chooses the form (list, printer, log), the rest is the error text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "window_program/package_errors_dialog.h"

namespace {

using installer::window_program::ErrorListForm;

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// A body of up to 75 bytes goes as it is; a longer one is cut once, before a blank or after its
// 74th byte, and its rest follows on a second line behind the indentation.
void CheckWrap(std::string_view body, std::size_t indent) {
  const std::string printed = installer::window_program::PrinterBodyLines(body, indent);
  if (body.size() <= 75) {
    Check(printed == std::string(body) + "\r\n");
    return;
  }
  bool found = false;
  for (std::size_t cut = 0; cut <= 74 && !found; ++cut) {
    if (cut != 74 && body[cut] != ' ')
      continue;
    found = printed == std::string(body.substr(0, cut)) + "\r\n" + std::string(indent, ' ') +
                           std::string(body.substr(cut)) + "\r\n";
  }
  Check(found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const auto form = static_cast<ErrorListForm>(data[0] % 3 + 1);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t indent = 3;
  const auto lines = installer::window_program::SplitErrorText(text, form, indent);
  if (lines.head.empty()) {
    Check(lines.body == text && indent == 3);
  } else {
    Check(lines.head.back() == ':' && lines.head.size() != 50);
    Check(text.substr(0, lines.head.size()) == lines.head);
    Check(lines.body.substr(0, indent) == std::string(indent, ' '));
    Check(lines.body.substr(indent) == text.substr(lines.head.size()));
  }
  CheckWrap(lines.body, indent);
  return 0;
}
