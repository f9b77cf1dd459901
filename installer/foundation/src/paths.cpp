/*
 * Takes apart and builds paths and source names that may hold double-byte characters, mostly
 * writing into buffers of the caller's size. BuildSourcePath chooses a location and joins a name
 * to it by the rules of the source type; HostNameToLocal goes the other way and reduces a source
 * name to a plain local file name. Separators are looked for character by character through the
 * DBCS helpers, since a trail byte may equal a backslash.
 */
#include "foundation/paths.h"

#include <array>
#include <string>

#include "foundation/dbcs.h"
#include "platform/filesystem.h"

namespace installer::foundation {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::string_view Terminated(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

std::size_t CharLength(std::string_view text, std::size_t at) {
  return IsDbcsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// Asks for the last place where c stands as a character, so a final trail byte that happens to
// equal c does not count.
bool EndsWith(std::string_view text, char c) {
  return !text.empty() && DbcsStrRChr(text, static_cast<unsigned char>(c)) == text.size() - 1;
}

// Stores text into out, terminated, dropping what does not fit; a double-byte character that
// does not fit whole is dropped whole.
void Store(std::span<char> out, std::string_view text) {
  if (out.empty()) {
    return;
  }
  std::size_t length = 0;
  while (length < text.size()) {
    const std::size_t next = length + CharLength(text, length);
    // One byte stays free for the terminator. With 4 bytes of room, "ab" and a pair give "ab": the
    // pair would end at 4, past the 3 usable bytes.
    if (next > out.size() - 1) {
      break;
    }
    length = next;
  }
  text.copy(out.data(), length);
  out[length] = '\0';
}

// Index of the first character start at which `lowerPrefix` (lower-case ASCII) stands, ignoring
// the case of A to Z.
std::size_t FindIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t at = 0; at < text.size(); at += CharLength(text, at)) {
    // Too little text is left for the prefix here and at any later start. This also keeps text[at
    // + matched] inside the text.
    if (text.size() - at < lowerPrefix.size()) {
      break;
    }
    std::size_t matched = 0;
    while (matched < lowerPrefix.size() && lower(text[at + matched]) == lowerPrefix[matched]) {
      ++matched;
    }
    if (matched == lowerPrefix.size()) {
      return at;
    }
  }
  return kNone;
}

std::span<const std::string_view> PrefixesOf(SourceType type) {
  static constexpr std::string_view kJq[] = {"jq:"};
  static constexpr std::string_view kKro[] = {"kro:"};
  static constexpr std::string_view kZro[] = {"zro:"};
  // The order counts: "drive:" is looked for only if "trv:" is nowhere in the text.
  static constexpr std::string_view kDrive[] = {"trv:", "drive:"};
  switch (type) {
    case SourceType::Jq:
      return kJq;
    case SourceType::Kro:
      return kKro;
    case SourceType::Zro:
      return kZro;
    case SourceType::Drive:
      return kDrive;
  }
  return {};
}

// At most 7 bytes, one less when that would cut a double-byte character.
std::string_view CutToSeven(std::string_view text) {
  constexpr std::size_t kKeep = 7;
  if (text.size() <= kKeep) {
    return text;
  }
  return text.substr(0, DbcsByteType(text, kKeep) == DbcsKind::Trail ? kKeep - 1 : kKeep);
}

std::string_view CutIfLongerThanEight(std::string_view text) {
  return text.size() > 8 ? CutToSeven(text) : text;
}

// The name ends at its first blank, however long that part is; only a name without blanks is cut
// to seven bytes.
std::string_view JqBaseName(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); at += CharLength(name, at)) {
    if (BlankLengthAt(name.substr(at)) > 0) {
      return name.substr(0, at);
    }
  }
  return CutToSeven(name);
}

// Prefers what stands in the last parentheses, then what follows the last dot, then the last eight
// bytes: "A.B(MEM)" gives "MEM" and "A.B.C" gives "C".
std::string_view KroBaseName(std::string_view name) {
  if (const std::size_t open = DbcsStrRChr(name, '('); open != kNone) {
    const std::string_view member = name.substr(open + 1);
    const std::size_t close = DbcsStrChr(member, ')');
    return close == kNone ? CutToSeven(member) : CutIfLongerThanEight(member.substr(0, close));
  }
  if (const std::size_t dot = DbcsStrRChr(name, '.'); dot != kNone) {
    return CutIfLongerThanEight(name.substr(dot + 1));
  }
  constexpr std::size_t kKeep = 8;
  if (name.size() <= kKeep) {
    return name;
  }
  std::size_t start = name.size() - kKeep;
  // The tail would begin with half a pair, so it starts one byte later and keeps seven bytes.
  if (DbcsByteType(name, start) == DbcsKind::Trail) {
    ++start;
  }
  return name.substr(start);
}

// Yields the part before the last dot, back to the dot before that: "A.B.C" gives "B" and "A.B"
// gives "A". A name without a dot is kept whole.
std::string_view ZroBaseName(std::string_view name) {
  const std::size_t last = DbcsStrRChr(name, '.');
  if (last == kNone) {
    return name;
  }
  const std::string_view before = name.substr(0, last);
  const std::size_t previous = DbcsStrRChr(before, '.');
  return previous == kNone ? before : before.substr(previous + 1);
}

// Host data must not steer the local name into another directory or drive. "/" and ":" are
// never the trail byte of a double-byte character in any code page the system knows, so they
// go wherever they stand; "\" goes where it is a character of its own (0x5C is a common trail
// byte).
std::string PlainName(std::string_view base) {
  std::string plain(base);
  for (std::size_t at = 0; at < plain.size();) {
    const std::size_t length = CharLength(plain, at);
    for (std::size_t i = at; i < at + length; ++i) {
      if (plain[i] == '/' || plain[i] == ':' || (length == 1 && plain[i] == '\\')) {
        plain[i] = '_';
      }
    }
    at += length;
  }
  return plain;
}

}  // namespace

int FileExists(std::string_view path) {
  path = Terminated(path);
  if (path.empty()) {
    return 0;
  }
  platform::DirectorySearch search;
  platform::FileInfo info;
  const platform::Error error = search.first(
      path, platform::attr::kHidden | platform::attr::kSystem | platform::attr::kReadOnly, info);
  search.close();
  // Any failure of the search counts as "not there", not just a missing file.
  return !platform::Failed(error) ? 1 : 0;
}

std::string_view FileNamePart(std::string_view path) {
  path = Terminated(path);
  std::size_t cut = DbcsStrRChr(path, '\\');
  if (cut == kNone) {
    // The colon matters only when no backslash is present: "C:\a\b" gives "b" and "C:x" gives "x".
    // A path that ends in its separator gives an empty name.
    cut = DbcsStrRChr(path, ':');
  }
  return cut == kNone ? path : path.substr(cut + 1);
}

const char* FileNamePart(const char* path) {
  const std::string_view whole(path);
  // The name part is always the tail of the path, so the difference in length is its offset.
  return path + (whole.size() - FileNamePart(whole).size());
}

char* FileNamePart(char* path) {
  return const_cast<char*>(FileNamePart(static_cast<const char*>(path)));
}

void JoinPath(std::string_view directory, std::string_view name, std::span<char> out) {
  // The result is put together apart from out, so out may be the buffer that directory or name
  // points into.
  std::string joined(Terminated(directory));
  joined += '\\';
  joined += Terminated(name);
  Store(out, joined);
}

char* StripFileName(char* path) {
  char* lastSeparator = DbcsStrRChr(path, '\\');
  // Strips only when the last part has a dot and so looks like a file: "C:\a\b.c" becomes "C:\a",
  // while "C:\a\b" stays as it is.
  if (lastSeparator != nullptr && DbcsStrChr(lastSeparator + 1, '.') != nullptr) {
    *lastSeparator = '\0';
  }
  return path;
}

// Returns the place in source where copying ended. The stop character is tested at character
// starts only, so an equal trail byte does not end the copy.
const char* CopyUntil(const char* source, char stop, std::span<char> out) {
  const std::size_t size = out.size();
  std::size_t count = 0;
  std::size_t lastStart = 0;
  const char* at = source;
  while (*at != '\0' && *at != stop && count < size) {
    const std::size_t length =
        IsDbcsLeadByte(static_cast<unsigned char>(*at)) && at[1] != '\0' ? 2 : 1;
    if (count + length > size) {
      break;  // the pair does not fit: leave it to the next copy
    }
    lastStart = count;
    for (std::size_t i = 0; i < length; ++i) {
      out[count++] = *at++;
    }
  }
  if (count < size) {
    out[count] = '\0';
  } else if (size > 0) {
    // Full: the last byte makes room for the terminator, and a pair cut by it goes whole.
    const bool pairAtEnd = count - lastStart == 2;
    out[pairAtEnd ? size - 2 : size - 1] = '\0';
  }
  return at;
}

// Empty text counts as all digits, since no character speaks against it.
int IsAllDigits(std::string_view text) {
  text = Terminated(text);
  for (std::size_t at = 0; at < text.size(); at += CharLength(text, at)) {
    if (CharLength(text, at) != 1 || text[at] < '0' || text[at] > '9') {
      return 0;
    }
  }
  return 1;
}

// Takes what follows the type's prefix up to the next ";", or the whole text if no prefix is
// found. For Jq, "jq: X.Y ;zro:Z" is read from offset 4, past the blank, cut to "X.Y " and trimmed
// to "X.Y".
void SelectSourceLocation(SourceType type, std::string_view locationText, std::span<char> out) {
  locationText = Terminated(locationText);
  std::string_view location = locationText;
  for (std::string_view prefix : PrefixesOf(type)) {
    const std::size_t found = FindIgnoringCase(locationText, prefix);
    if (found == kNone) {
      continue;
    }
    std::size_t at = found + prefix.size();
    while (const int blank = BlankLengthAt(locationText.substr(at))) {
      at += static_cast<std::size_t>(blank);
    }
    location = locationText.substr(at);
    const std::size_t end = DbcsStrChr(location, ';');
    if (end != kNone) {
      location = location.substr(0, end);
    }
    break;
  }
  Store(out, location);
  if (!out.empty()) {
    TrimRight(out.data());
  }
}

void BuildSourcePath(const SourcePathInputs& inputs, std::string_view name, std::span<char> out) {
  std::array<char, FILE_NAME_SIZE> locationBuffer{};
  SelectSourceLocation(inputs.sourceType, inputs.hostLocation, locationBuffer);
  // A source directory that is set replaces the location taken from the host text.
  if (const std::string_view directory = Terminated(inputs.sourceDirectory); !directory.empty()) {
    Store(locationBuffer, directory);
  }
  const std::string_view location(locationBuffer.data());
  name = Terminated(name);

  std::string path;
  switch (inputs.sourceType) {
    case SourceType::Drive: {
      // A name with a drive or a leading backslash is used alone. The size test comes first
      // because name[1] is read.
      const bool absolute = name.size() > 1 && (name[1] == ':' || name[0] == '\\');
      if (!absolute) {
        const std::string_view directory =
            location.empty() ? Terminated(inputs.catalogPath) : location;
        path = directory;
        if (!EndsWith(directory, '\\')) {
          path += '\\';
        }
      }
      break;
    }
    case SourceType::Kro:
      if (!location.empty()) {
        // A name that begins with "(" joins without a dot, any other name with exactly one: "A.B."
        // and "(M)" give "A.B(M)", "A.B" and "C" give "A.B.C".
        const bool member = !name.empty() && name.front() == '(';
        const bool endsWithDot = EndsWith(location, '.');
        path = location;
        if (endsWithDot && member) {
          path.pop_back();
        } else if (!endsWithDot && !member) {
          path += '.';
        }
      }
      break;
    case SourceType::Zro:
      if (!location.empty()) {
        path = location;
        if (!EndsWith(location, '.')) {
          path += '.';
        }
      }
      break;
    case SourceType::Jq:
      path = location;
      break;
  }
  path += name;
  Store(out, path);
}

void HostNameToLocal(std::string_view name, SourceType type, std::string_view extension,
                     std::span<char> out) {
  name = Terminated(name);
  std::string_view base;
  switch (type) {
    case SourceType::Jq:
      base = JqBaseName(name);
      break;
    case SourceType::Kro:
      base = KroBaseName(name);
      break;
    case SourceType::Zro:
      base = ZroBaseName(name);
      break;
    case SourceType::Drive:
    default:
      base = FileNamePart(name);
      break;
  }
  // Cuts at the first dot, so the given extension replaces all that followed: "readme.v1.txt" with
  // ".cpy" becomes "readme.cpy".
  if (const std::size_t dot = DbcsStrChr(base, '.'); dot != kNone) {
    base = base.substr(0, dot);
  }
  Store(out, PlainName(base) + std::string(Terminated(extension)));
}

}  // namespace installer::foundation
