#include "host_names.h"

#include <algorithm>
#include <array>

#include "platform/nls.h"

namespace platform::detail {
namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsLeadByte(unsigned char byte, std::uint16_t codePage) {
  // The table is asked for once per code page and thread: this runs for every byte of a path.
  thread_local std::uint16_t cachedCodePage = 0;
  thread_local std::array<bool, 256> leadBytes{};
  if (cachedCodePage != codePage) {
    leadBytes.fill(false);
    nls::LeadByteTable table{};
    if (nls::IsDoubleByteCodePage(codePage) && !Failed(nls::QueryLeadByteRanges(codePage, table))) {
      for (std::size_t i = 0; i + 1 < table.size() && table[i] != 0; i += 2) {
        for (unsigned b = table[i]; b <= table[i + 1]; ++b)
          leadBytes[b] = true;
      }
    }
    cachedCodePage = codePage;
  }
  return leadBytes[byte];
}

}  // namespace

bool ToHostName(std::string_view name, std::uint16_t codePage, std::string& out) {
  if (IsAscii(name))
    out.assign(name);  // into the room the caller's string already has
  else
    out = nls::ToUtf8(name, codePage);
  if (out.empty() || out == "." || out == "..")
    return false;
  for (const char c : out) {
    if (c == '/' || c == '\0')
      return false;
  }
  return true;
}

bool FromHostName(std::string_view hostName, std::uint16_t codePage, std::string& out) {
  if (IsAscii(hostName)) {
    out.assign(hostName);
    return true;
  }
  out = nls::FromUtf8(hostName, codePage);
  // A name that does not survive the round trip cannot be reached by its code-page form.
  return nls::ToUtf8(out, codePage) == hostName;
}

std::string FoldName(std::string_view name, std::uint16_t codePage) {
  std::string folded;
  AppendFoldedName(folded, name, codePage);
  return folded;
}

void AppendFoldedName(std::string& out, std::string_view name, std::uint16_t codePage) {
  const std::size_t start = out.size();
  out.append(name);
  const std::span<char> added(out.data() + start, name.size());
  // An ASCII name folds letter by letter; the first other byte hands the whole name to the code
  // page's case map.
  for (char& c : added) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::copy(name.begin(), name.end(), added.begin());
      nls::UpperCase(added, codePage);
      return;
    }
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
}

std::size_t CharLength(std::string_view text, std::size_t pos, std::uint16_t codePage) {
  if (pos + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[pos]), codePage)) {
    return 2;
  }
  return 1;
}

}  // namespace platform::detail
