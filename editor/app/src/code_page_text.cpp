/*
 * Cuts and searches text in code pages where a character may take two bytes. Every scan steps
 * forward from the start of the text, because a byte seen alone does not tell whether it is the
 * second half of a character. The path helpers build on the same scan, so a trail byte equal to a
 * backslash is not taken for a separator.
 */
#include "editor/code_page_text.h"

#include <bitset>

#include "platform/nls.h"

namespace editor::app {
namespace {

class CharacterSteps {
 public:
  explicit CharacterSteps(std::uint16_t codePage) {
    platform::nls::LeadByteTable table{};
    // If the query fails the set stays empty and each byte counts as a character of its own.
    if (platform::Failed(platform::nls::QueryLeadByteRanges(codePage, table)))
      return;
    // The table holds pairs of first and last lead byte, ended by a zero.
    for (std::size_t i = 0; i + 1 < table.size() && table[i] != 0; i += 2) {
      for (unsigned byte = table[i]; byte <= table[i + 1]; ++byte)
        lead_.set(byte);
    }
  }

  // Bytes of the character at `position`; a lead byte at the very end stands alone.
  std::size_t length(std::string_view text, std::size_t position) const {
    const auto byte = static_cast<unsigned char>(text[position]);
    return lead_.test(byte) && position + 1 < text.size() ? 2 : 1;
  }

 private:
  std::bitset<256> lead_;
};

}  // namespace

std::string_view CutAtCharacter(std::string_view text, std::size_t maxBytes,
                                std::uint16_t codePage) {
  if (text.size() <= maxBytes)
    return text;
  const CharacterSteps steps(codePage);
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + steps.length(text, end);
    // A character that would cross the limit is dropped whole: with one single-byte and one
    // double-byte character and maxBytes 2, the result is 1 byte.
    if (next > maxBytes)
      break;
    end = next;
  }
  return text.substr(0, end);
}

std::size_t FindFirstCharacter(std::string_view text, std::string_view characters,
                               std::uint16_t codePage) {
  const CharacterSteps steps(codePage);
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t length = steps.length(text, position);
    if (length == 1 && characters.find(text[position]) != std::string_view::npos)
      return position;
    position += length;
  }
  return std::string_view::npos;
}

std::size_t FindLastCharacter(std::string_view text, std::string_view characters,
                              std::uint16_t codePage) {
  const CharacterSteps steps(codePage);
  std::size_t last = std::string_view::npos;
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t length = steps.length(text, position);
    if (length == 1 && characters.find(text[position]) != std::string_view::npos)
      last = position;
    position += length;
  }
  return last;
}

std::size_t LastPathSeparator(std::string_view path, std::uint16_t codePage) {
  return FindLastCharacter(path, "\\/", codePage);
}

bool EndsWithPathSeparator(std::string_view path, std::uint16_t codePage) {
  // The empty check is needed: size() - 1 would wrap to npos, which is also the result for no
  // separator found.
  return !path.empty() && LastPathSeparator(path, codePage) == path.size() - 1;
}

std::string WithPathSeparator(std::string directory, std::uint16_t codePage) {
  // An empty directory stays empty, as a lone backslash would name the root.
  if (!directory.empty() && !EndsWithPathSeparator(directory, codePage))
    directory += '\\';
  return directory;
}

}  // namespace editor::app
