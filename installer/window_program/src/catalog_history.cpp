/*
 * Keeps a list of catalogs as a text file, one line per entry, and the last used source type,
 * session and catalog names as values of an INI file. Reading turns each line into an entry and
 * drops lines with no known prefix; writing formats the whole list again, so dropped lines do not
 * survive a read and a later write. The list belongs to the caller: adding an entry changes only
 * memory until the list is written. The INI functions open and close the profile within one call,
 * and loading expects the encodings that saving produces.
 */
#include "window_program/catalog_history.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <tuple>
#include <utility>

#include "dialog_kit.h"
#include "foundation/dbcs.h"
#include "platform/byte_io.h"
#include "platform/file.h"
#include "platform/ini_profile.h"
#include "shared/ini_names.h"
#include "window/vkoipii_ids.h"
#include "window_program/program_state.h"

namespace installer::window_program {
namespace {

using foundation::SourceType;

using window::STR_HISTORY_FILE;
// A line is read in pieces of at most this many characters; the rest comes as the next line.
constexpr std::size_t kLineLimit = 511;

// The text must be upper case, because StartsWithNoCase raises only the line before it compares.
struct Prefix {
  std::string_view text;
  SourceType type;
};
// Two prefixes lead to Drive, but PrefixOf knows only one of them, so an entry read as "TRV:" is
// written back as "DRIVE:".
constexpr std::array kPrefixes = {
    Prefix{"KRO:", SourceType::Kro},   Prefix{"ZRO:", SourceType::Zro},
    Prefix{"JQ:", SourceType::Jq},     Prefix{"DRIVE:", SourceType::Drive},
    Prefix{"TRV:", SourceType::Drive},
};

std::string_view SkipBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view DropTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  foundation::UpperCaseNls(upper);
  return upper;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Upper(text.substr(0, prefix.size())) == prefix;
}

std::string_view Limited(std::string_view text) {
  return text.substr(0, std::min(text.size(), kHistoryTextLimit));
}

// Takes "KRO: MYCAT ;Payroll" apart into type Kro, name "MYCAT" and description "Payroll". Blank
// lines and lines without a known prefix give nullopt.
std::optional<CatalogHistoryEntry> ParseLine(std::string_view line) {
  line = SkipBlanks(line);
  const auto prefix = std::find_if(kPrefixes.begin(), kPrefixes.end(), [line](const Prefix& p) {
    return StartsWithNoCase(line, p.text);
  });
  if (prefix == kPrefixes.end())
    return std::nullopt;
  line = SkipBlanks(line.substr(prefix->text.size()));
  const std::size_t semicolon = line.find(';');
  CatalogHistoryEntry entry;
  entry.type = prefix->type;
  // With no semicolon the position is npos, so substr takes the rest of the line as the name and
  // the description stays empty. The limit is applied before the trailing blanks go, so a cut that
  // ends in blanks is trimmed too.
  entry.name = DropTrailingBlanks(Limited(line.substr(0, semicolon)));
  // Only the first semicolon separates; later ones stay part of the description.
  if (semicolon != std::string_view::npos)
    entry.description = Limited(SkipBlanks(line.substr(semicolon + 1)));
  return entry;
}

std::string_view PrefixOf(SourceType type) {
  switch (type) {
    case SourceType::Kro:
      return "KRO:";
    case SourceType::Zro:
      return "ZRO:";
    case SourceType::Jq:
      return "JQ:";
    default:
      return "DRIVE:";
  }
}

// A string value as the profile store keeps it, up to its terminator and cut to its field.
std::string IniText(platform::IniProfile& ini, std::string_view key, std::string_view fallback,
                    std::size_t width) {
  // The width counts the terminator: a field of 3 holds two characters, enough for "A:", and a
  // field of 256 holds 255. The fallback applies only when the key has no value; a stored empty
  // string stays empty.
  const std::optional<std::string> value = ini.read(shared::kDefaultsApp, key);
  std::string text = value ? value->substr(0, value->find('\0')) : std::string(fallback);
  if (text.size() >= width)
    text.resize(width - 1);
  return text;
}

// A missing value or one shorter than two bytes leaves the type as the caller set it, so the
// default must be in place before the call. The number read is not checked against the known
// types.
void ReadType(platform::IniProfile& ini, std::string_view key, std::uint16_t& type) {
  if (const auto value = ini.read(shared::kDefaultsApp, key); value && value->size() >= 2)
    type = platform::LoadLittleEndian<std::uint16_t>(std::string_view(*value), 0);
}

// The inverse of ReadType, low byte first: type 2 becomes the bytes 02 00.
std::string TypeBytes(std::uint16_t type) {
  std::string bytes(2, '\0');
  platform::StoreLittleEndian<std::uint16_t>(std::span<char>(bytes), 0, type);
  return bytes;
}

}  // namespace

CatalogHistory ParseCatalogHistory(std::string_view text) {
  CatalogHistory history;
  while (!text.empty()) {
    // Without a newline find returns npos, so the limit wins. A last line of 600 characters gives
    // pieces of 511 and 89, and the second yields an entry only if it starts with a prefix itself.
    const std::size_t end = std::min(text.find('\n'), kLineLimit);
    std::string_view piece = text.substr(0, end);
    // The newline is consumed with its piece, even when it stands right at the limit. An empty
    // line therefore still advances by one character and the loop ends. The outer min keeps
    // remove_prefix within the text when the limit lies beyond its end.
    text.remove_prefix(
        std::min(text.size(), end < text.size() && text[end] == '\n' ? end + 1 : end));
    if (std::optional<CatalogHistoryEntry> entry = ParseLine(piece))
      history.push_back(std::move(*entry));
  }
  return history;
}

std::string FormatCatalogHistory(const CatalogHistory& history) {
  std::string text;
  for (const CatalogHistoryEntry& entry : history) {
    text += PrefixOf(entry.type);
    text += ' ';
    text += entry.name;
    // The blank before the semicolon does not become part of the name, since ParseLine trims it
    // when the line is read back.
    text += " ;";
    text += entry.description;
    text += '\n';
  }
  return text;
}

std::string CatalogHistoryPath() {
  return std::string(Program().block.iniDirectory()) + "\\" +
         dialog_kit::LoadText(STR_HISTORY_FILE);
}

// The list is emptied first, so a caller gets an empty list, not its former entries, when the file
// cannot be read or the parse runs out of memory.
HistoryResult ReadCatalogHistory(CatalogHistory& history) {
  history.clear();
  std::string text;
  if (platform::Failed(platform::ReadWholeFile(CatalogHistoryPath(), text)))
    return HistoryResult::FileMissing;
  try {
    history = ParseCatalogHistory(text);
  } catch (const std::bad_alloc&) {
    return HistoryResult::NoMemory;
  }
  return HistoryResult::Done;
}

HistoryResult WriteCatalogHistory(const CatalogHistory& history) {
  return platform::Failed(
             platform::ReplaceFileAtomically(CatalogHistoryPath(), FormatCatalogHistory(history)))
             ? HistoryResult::CannotWrite
             : HistoryResult::Done;
}

// Compares names without regard to case or source type and returns the first match, or null. The
// pointer refers into the list and is invalid once an insertion moves its entries.
const CatalogHistoryEntry* FindCatalogHistory(const CatalogHistory& history,
                                              std::string_view name) {
  const std::string wanted = Upper(name);
  const auto found = std::find_if(history.begin(), history.end(), [&wanted](const auto& entry) {
    return Upper(entry.name) == wanted;
  });
  return found == history.end() ? nullptr : &*found;
}

HistoryResult AddCatalogHistory(CatalogHistory& history, SourceType type, std::string_view name,
                                std::string_view description) {
  const CatalogHistoryEntry* known = FindCatalogHistory(history, name);
  if (known != nullptr && known->type == type) {
    // The lookup returns a const pointer, so its index is used to reach the entry for writing. The
    // entry keeps its place and the spelling of its name.
    history[static_cast<std::size_t>(known - history.data())].description = Limited(description);
    return HistoryResult::Done;
  }
  try {
    // New entries go to the front, so a later lookup by name finds this one before an older entry
    // of the same name but another type.
    history.insert(history.begin(), CatalogHistoryEntry{type, std::string(Limited(name)),
                                                        std::string(Limited(description))});
  } catch (const std::bad_alloc&) {
    return HistoryResult::NoMemory;
  }
  return HistoryResult::Done;
}

const std::string& LastCatalogName(const HostDefaults& defaults, std::uint16_t type) {
  switch (static_cast<SourceType>(type)) {
    case SourceType::Kro:
      return defaults.kroName;
    case SourceType::Zro:
      return defaults.zroName;
    case SourceType::Jq:
      return defaults.jqName;
    default:
      return defaults.driveName;
  }
}

std::string& LastCatalogName(HostDefaults& defaults, std::uint16_t type) {
  // The cast is valid because the object came in as non-const; the const overload only picks the
  // member.
  return const_cast<std::string&>(LastCatalogName(std::as_const(defaults), type));
}

std::uint16_t LoadHostDefaults(std::uint16_t& sourceType, std::string& hostSession,
                               HostDefaults& defaults) {
  // Defaults are set before the profile is opened, so each output has a value on the early return
  // too. The result is 0 in both cases.
  sourceType = 2;
  defaults = HostDefaults{};
  platform::IniProfile ini;
  // An INI file that cannot be opened leaves every default standing.
  const bool open = !platform::Failed(ini.open(Program().block.iniPath()));
  hostSession = open ? IniText(ini, shared::defaults_key::kHostSession, "A", 3) : "A";
  if (!open)
    return 0;
  ReadType(ini, shared::defaults_key::kHostType, sourceType);
  defaults.lastHostSession = IniText(ini, shared::defaults_key::kLastHostSession, "A", 3);
  ReadType(ini, shared::defaults_key::kLastHostType, defaults.lastHostType);
  defaults.lastDrive = IniText(ini, shared::defaults_key::kLastDrive, "A:", 3);
  defaults.kroName = IniText(ini, shared::defaults_key::kKroCatalogName, "", 256);
  defaults.zroName = IniText(ini, shared::defaults_key::kZroCatalogName, "", 256);
  defaults.jqName = IniText(ini, shared::defaults_key::kJqCatalogName, "", 256);
  defaults.driveName = IniText(ini, shared::defaults_key::kDriveCatalogName, "", 256);
  std::ignore = ini.close();  // read only
  return 0;
}

std::uint16_t SaveHostDefaults(std::uint16_t type, std::string_view session,
                               std::string_view catalogPath, std::string_view name) {
  platform::IniProfile ini;
  if (platform::Failed(ini.open(Program().block.iniPath())))
    return 5;
  bool failed = false;
  // A failed write does not stop the following ones; the failure is remembered and turns the final
  // result into 5.
  const auto write = [&](std::string_view key, std::string_view value) {
    failed |= platform::Failed(ini.write(shared::kDefaultsApp, key, value));
  };
  // Text is stored with its terminator, where IniText ends the value on reading.
  const auto writeText = [&](std::string_view key, std::string_view text) {
    write(key, std::string(text) + '\0');
  };
  writeText(shared::defaults_key::kHostSession, session);
  write(shared::defaults_key::kHostType, TypeBytes(type));
  writeText(shared::defaults_key::kCatalogPath, catalogPath);
  // Host types record the session as the last host session, a drive records it as the last drive,
  // so neither overwrites the other's. Another type value stores just the three common keys above.
  switch (static_cast<SourceType>(type)) {
    case SourceType::Kro:
    case SourceType::Zro:
    case SourceType::Jq:
      writeText(type == 2   ? shared::defaults_key::kKroCatalogName
                : type == 3 ? shared::defaults_key::kZroCatalogName
                            : shared::defaults_key::kJqCatalogName,
                name);
      writeText(shared::defaults_key::kLastHostSession, session);
      write(shared::defaults_key::kLastHostType, TypeBytes(type));
      break;
    case SourceType::Drive:
      writeText(shared::defaults_key::kDriveCatalogName, name);
      writeText(shared::defaults_key::kLastDrive, session);
      break;
  }
  // Closing counts as part of saving: if it fails, the result is 5 even when each write succeeded.
  failed |= platform::Failed(ini.close());
  return failed ? 5 : 0;
}

}  // namespace installer::window_program
