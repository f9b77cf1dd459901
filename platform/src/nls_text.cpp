// Case mapping by the code page's case map, and conversion between code-page bytes and UTF-8.
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "iconv_handle.h"
#include "platform/nls.h"

namespace platform::nls {

namespace {

using detail::Direction;
using detail::IconvHandle;

using CaseMap = std::array<unsigned char, 256>;

std::bitset<256> LeadBytesOf(std::uint16_t codePage) {
  LeadByteTable table{};
  std::ignore = QueryLeadByteRanges(codePage, table);  // an unknown page leaves it empty
  std::bitset<256> lead;
  for (std::size_t at = 0; at + 1 < table.size() && table[at] != 0; at += 2) {
    for (unsigned byte = table[at]; byte <= table[at + 1]; ++byte) {
      lead.set(byte);
    }
  }
  return lead;
}

CaseMap AsciiCaseMap() {
  CaseMap map;
  for (unsigned byte = 0; byte < 256; ++byte) {
    map[byte] = static_cast<unsigned char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
  }
  return map;
}

// The Unicode case rules, independent of the process's locale.
wint_t UnicodeUpper(wint_t c) {
  static const locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return utf8Locale != locale_t{} ? towupper_l(c, utf8Locale) : towupper(c);
}

// A byte maps to the upper-case form of its character when that form has a one-byte code in
// the same code page; otherwise it stays as it is.
CaseMap SingleByteCaseMap(std::uint16_t codePage) {
  CaseMap map = AsciiCaseMap();
  IconvHandle toWide = detail::OpenCodePageConverter(codePage, Direction::ToWide);
  IconvHandle fromWide = detail::OpenCodePageConverter(codePage, Direction::FromWide);
  if (!toWide.valid() || !fromWide.valid()) {
    return map;
  }
  for (unsigned byte = 0x80; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    wchar_t wide = 0;
    char* inPtr = &in;
    std::size_t inLeft = 1;
    char* widePtr = reinterpret_cast<char*>(&wide);
    std::size_t wideLeft = sizeof wide;
    toWide.resetState();
    if (iconv(toWide.get(), &inPtr, &inLeft, &widePtr, &wideLeft) == static_cast<std::size_t>(-1) ||
        wideLeft != 0) {
      continue;
    }
    wchar_t upper = static_cast<wchar_t>(UnicodeUpper(static_cast<wint_t>(wide)));
    if (upper == wide) {
      continue;
    }
    char out[8];
    char* upperPtr = reinterpret_cast<char*>(&upper);
    std::size_t upperLeft = sizeof upper;
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    fromWide.resetState();
    if (iconv(fromWide.get(), &upperPtr, &upperLeft, &outPtr, &outLeft) !=
            static_cast<std::size_t>(-1) &&
        outPtr - out == 1) {
      map[byte] = static_cast<unsigned char>(out[0]);
    }
  }
  return map;
}

struct CodePageCase {
  CaseMap map;
  std::bitset<256> lead;  // empty for single-byte code pages
};

// Built once per code page and kept for the life of the process.
const CodePageCase& CaseOf(std::uint16_t codePage) {
  static std::mutex mutex;
  static std::map<std::uint16_t, std::unique_ptr<CodePageCase>> cache;
  std::lock_guard lock(mutex);
  std::unique_ptr<CodePageCase>& entry = cache[codePage];
  if (!entry) {
    entry = std::make_unique<CodePageCase>();
    entry->lead = LeadBytesOf(codePage);
    // Double-byte code pages: only the ASCII letters have case here.
    entry->map = entry->lead.any() ? AsciiCaseMap() : SingleByteCaseMap(codePage);
  }
  return *entry;
}

std::uint16_t Resolve(std::uint16_t codePage) {
  return codePage != 0 ? codePage : CurrentCodePage();
}

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char first = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (first < 0x80) {
    return 1;
  } else if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    low = first == 0xE0 ? 0xA0 : 0x80;
    high = first == 0xED ? 0x9F : 0xBF;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    low = first == 0xF0 ? 0x90 : 0x80;
    high = first == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t at = 2; at < length; ++at) {
    if (byte(at) < 0x80 || byte(at) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// Converts with `converter`; at every byte sequence it cannot convert, appends `substitute` and
// skips as many bytes as `skip` says (at least one).
template <typename SkipLength>
std::string Convert(IconvHandle& converter, std::string_view in, std::string_view substitute,
                    SkipLength skip) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char buffer[512];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(converter.get(), &inPtr, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (result != static_cast<std::size_t>(-1) || error == E2BIG) {
      continue;
    }
    // EILSEQ (cannot convert) or EINVAL (a sequence cut off by the end of the input).
    const std::size_t skipped =
        error == EINVAL ? inLeft : std::max<std::size_t>(1, skip(std::string_view(inPtr, inLeft)));
    out.append(substitute);
    inPtr += skipped;
    inLeft -= skipped;
    converter.resetState();
  }
  char* outPtr = buffer;
  std::size_t outLeft = sizeof buffer;
  iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
  return out;
}

// Without a converter only ASCII survives.
std::string AsciiOnly(std::string_view in, std::string_view substitute, bool fromUtf8) {
  std::string out;
  for (std::size_t at = 0; at < in.size();) {
    const auto byte = static_cast<unsigned char>(in[at]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    out.append(substitute);
    at += fromUtf8 ? std::max<std::size_t>(1, Utf8SequenceLength(in.substr(at))) : 1;
  }
  return out;
}

}  // namespace

std::span<char> UpperCase(std::span<char> text, std::uint16_t codePage) {
  const CodePageCase& cases = CaseOf(Resolve(codePage));
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (cases.lead.test(byte) && at + 1 < text.size()) {
      ++at;  // a double-byte character keeps both bytes
      continue;
    }
    text[at] = static_cast<char>(cases.map[byte]);
  }
  return text;
}

char UpperCaseChar(char c, std::uint16_t codePage) {
  UpperCase(std::span<char>(&c, 1), codePage);
  return c;
}

std::string ToUtf8(std::string_view codePageText, std::uint16_t codePage) {
  IconvHandle converter = detail::OpenCodePageConverter(Resolve(codePage), Direction::ToUtf8);
  if (!converter.valid()) {
    return AsciiOnly(codePageText, kReplacementUtf8, false);
  }
  return Convert(converter, codePageText, kReplacementUtf8, [](std::string_view) { return 1; });
}

std::string FromUtf8(std::string_view utf8, std::uint16_t codePage) {
  IconvHandle converter = detail::OpenCodePageConverter(Resolve(codePage), Direction::FromUtf8);
  if (!converter.valid()) {
    return AsciiOnly(utf8, "?", true);
  }
  // A well-formed character the code page lacks is skipped whole; a malformed byte alone.
  return Convert(converter, utf8, "?",
                 [](std::string_view rest) { return Utf8SequenceLength(rest); });
}

}  // namespace platform::nls
