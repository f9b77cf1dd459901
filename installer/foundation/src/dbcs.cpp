/*
 * Classifies, trims, searches and changes the case of text in which a character is either one byte
 * or a lead byte followed by a trail byte. The lead bytes come from the platform's ranges, read on
 * first use by InitDbcs and published through one atomic pointer that Table() reads. Searches walk
 * forward from the start of the text, because a trail byte can have the value of a lead byte or an
 * ASCII character and only its place in the walk tells them apart. If the ranges cannot be read,
 * an empty table stands in and bytes count as characters of their own.
 */
#include "foundation/dbcs.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/nls.h"

namespace installer::foundation {

namespace {

// The pair 0x81 0x40 counts as a blank two bytes long, but only while the table has lead bytes;
// otherwise these are two ordinary characters.
constexpr unsigned char kDbcsBlankLead = 0x81;
constexpr unsigned char kDbcsBlankTrail = 0x40;

struct LeadTable {
  std::bitset<256> lead;
  // Equals lead.any(). It is kept apart so that trimming can choose the quick backward scan
  // without testing the set.
  bool hasRanges = false;
};

// Stands in when the table cannot be read. It is never stored in g_table, so the next call to
// Table() queries the platform again.
const LeadTable kNoRanges{};

// The table in use. Tables once published are kept until the process ends, so a reader never
// sees one freed under it, even when a test re-reads the table.
std::atomic<const LeadTable*> g_table{nullptr};

std::mutex& TableMutex() {
  static std::mutex mutex;
  return mutex;
}

// Change this only under TableMutex(). The vector holds pointers, so its growth moves those and
// not the tables, and an address already in g_table stays valid.
std::vector<std::unique_ptr<const LeadTable>>& PublishedTables() {
  static std::vector<std::unique_ptr<const LeadTable>> tables;
  return tables;
}

const LeadTable& Table() {
  const LeadTable* table = g_table.load(std::memory_order_acquire);
  if (table == nullptr) {
    InitDbcs();
    table = g_table.load(std::memory_order_acquire);
  }
  return table != nullptr ? *table : kNoRanges;
}

unsigned char Byte(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// A view ends at its first NUL as a terminated text does.
std::string_view Terminated(std::string_view text) {
  // Without a NUL, find returns npos and substr then keeps the whole text.
  return text.substr(0, text.find('\0'));
}

// Length of the character that starts at `at` (which is inside the text).
std::size_t CharLength(const LeadTable& table, std::string_view text, std::size_t at) {
  // A lead byte that is the last byte counts as a character of one byte, so a walk that adds this
  // length never steps past the end of the text.
  return table.lead.test(Byte(text, at)) && at + 1 < text.size() ? 2 : 1;
}

// Returns 0 at the end of the text as well as at a non-blank, which is what ends the loops that
// add up blanks.
int BlankLength(const LeadTable& table, std::string_view text, std::size_t at) {
  if (at >= text.size()) {
    return 0;
  }
  if (text[at] == ' ' || text[at] == '\t') {
    return 1;
  }
  if (table.hasRanges && at + 1 < text.size() && Byte(text, at) == kDbcsBlankLead &&
      Byte(text, at + 1) == kDbcsBlankTrail) {
    return 2;
  }
  return 0;
}

// Undoes the sign extension of a plain char passed as a 16-bit value: 0xC4 may arrive as 0xFFC4
// and becomes 0xC4 again.
std::uint16_t Normalized(std::uint16_t character) {
  return character >= 0xFF80 ? static_cast<std::uint16_t>(character & 0xFF) : character;
}

// A value below 256 matches only a one-byte character, and a larger one only a pair, high byte
// first: 0x8140 matches the bytes 0x81 0x40. The length test is what keeps a trail byte 0x5C from
// being taken for a backslash.
bool MatchesAt(std::string_view text, std::size_t at, std::size_t length, std::uint16_t character) {
  if (character < 256) {
    return length == 1 && Byte(text, at) == character;
  }
  return length == 2 && Byte(text, at) == (character >> 8) &&
         Byte(text, at + 1) == (character & 0xFF);
}

std::size_t TrimmedRightLength(const LeadTable& table, std::string_view text) {
  if (!table.hasRanges) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
      --end;
    }
    return end;
  }
  // End of the last non-blank character so far. The walk has to start at the front: if 0x83 is a
  // lead byte, 0x83 0x81 0x40 is a pair followed by "@", while a look from the back would see the
  // blank 0x81 0x40.
  std::size_t keep = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (const int blank = BlankLength(table, text, at)) {
      at += static_cast<std::size_t>(blank);
      continue;
    }
    at += CharLength(table, text, at);
    keep = at;
  }
  return keep;
}

std::size_t LeadingBlankLength(const LeadTable& table, std::string_view text) {
  std::size_t at = 0;
  while (const int blank = BlankLength(table, text, at)) {
    at += static_cast<std::size_t>(blank);
  }
  return at;
}

// Text of ASCII bytes alone reads the same in every code page: no lead byte lies below 0x80, and
// there only the letters a to z have an upper case. Such text (most names and paths are) is
// upper-cased here without looking the current code page's case map up.
void UpperCaseText(std::span<char> text) {
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (!std::all_of(text.begin(), text.end(), ascii)) {
    platform::nls::UpperCase(text, 0);
    return;
  }
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
}

void LowerAscii(std::span<char> text) {
  const LeadTable& table = Table();
  const std::string_view view(text.data(), text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharLength(table, view, at);
    // A trail byte may lie in the range of A to Z, so only one-byte characters are changed;
    // altering a trail byte would turn the pair into another character.
    if (length == 1 && text[at] >= 'A' && text[at] <= 'Z') {
      text[at] = static_cast<char>(text[at] + 32);
    }
    at += length;
  }
}

}  // namespace

// Returns 0 when a table is in place, whether new or published earlier, and otherwise the
// platform's error code with nothing published. In the failing case *hasRanges is set to 0; the
// pointer may be null.
std::uint16_t InitDbcs(int* hasRanges) {
  auto report = [hasRanges](const LeadTable* table) {
    if (hasRanges != nullptr) {
      *hasRanges = table != nullptr && table->hasRanges ? 1 : 0;
    }
  };
  if (const LeadTable* table = g_table.load(std::memory_order_acquire)) {
    report(table);
    return 0;
  }
  std::lock_guard lock(TableMutex());
  // Another thread may have published a table while this one waited for the lock, so the pointer
  // is tested again before the platform is asked.
  if (const LeadTable* table = g_table.load(std::memory_order_acquire)) {
    report(table);
    return 0;
  }
  platform::nls::LeadByteTable ranges{};
  const platform::Error error = platform::nls::QueryLeadByteRanges(0, ranges);
  if (platform::Failed(error)) {
    report(nullptr);
    return platform::Code(error);
  }
  auto table = std::make_unique<LeadTable>();
  // The ranges are pairs of first and last byte, both included, ended by a first byte of 0. A pair
  // 0x81, 0x9F sets 31 bits. The inner counter is wider than a byte, so a range that ends at 0xFF
  // still comes to an end.
  for (std::size_t at = 0; at + 1 < ranges.size() && ranges[at] != 0; at += 2) {
    for (unsigned byte = ranges[at]; byte <= ranges[at + 1] && byte < 256; ++byte) {
      table->lead.set(byte);
    }
  }
  table->hasRanges = table->lead.any();
  // The table must be filled and owned by the list before its address is stored. The release store
  // pairs with the acquire loads, so a reader that sees the pointer also sees the finished bits.
  PublishedTables().push_back(std::move(table));
  g_table.store(PublishedTables().back().get(), std::memory_order_release);
  report(PublishedTables().back().get());
  return 0;
}

void ResetDbcsForTesting() {
  std::lock_guard lock(TableMutex());
  // Only the pointer is cleared. The old table stays in PublishedTables() for readers that still
  // hold it, and the next use reads the ranges anew.
  g_table.store(nullptr, std::memory_order_release);
}

int IsDbcsLeadByte(unsigned char byte) {
  return Table().lead.test(byte) ? 1 : 0;
}

int IsAsciiLower(unsigned char byte) {
  return byte >= 'a' && byte <= 'z' ? 1 : 0;
}

int BlankLengthAt(const char* position) {
  if (position[0] == ' ' || position[0] == '\t') {
    return 1;
  }
  const auto lead = static_cast<unsigned char>(position[0]);
  // The second byte is read only after the first proved to be 0x81 and so not the terminator; at
  // worst the read meets the terminator itself.
  if (lead == kDbcsBlankLead && static_cast<unsigned char>(position[1]) == kDbcsBlankTrail) {
    return Table().hasRanges ? 2 : 0;
  }
  return 0;
}

int BlankLengthAt(std::string_view text) {
  return BlankLength(Table(), Terminated(text), 0);
}

// Walks whole characters up to the index. Stepping over it means that the index is the second byte
// of a pair: for index 1 in 0x81 0x40 the walk goes from 0 to 2. An index at or past the end gives
// Single.
DbcsKind DbcsByteType(std::string_view text, std::size_t index) {
  const LeadTable& table = Table();
  text = Terminated(text);
  if (index >= text.size()) {
    return DbcsKind::Single;
  }
  std::size_t at = 0;
  while (at < index) {
    at += CharLength(table, text, at);
  }
  if (at > index) {
    return DbcsKind::Trail;
  }
  // A lead byte at the very end, with no trail byte after it, is still reported as Lead, although
  // the walks count it as one byte.
  return table.lead.test(Byte(text, index)) ? DbcsKind::Lead : DbcsKind::Single;
}

DbcsKind DbcsByteType(const char* text, std::size_t index) {
  return DbcsByteType(std::string_view(text), index);
}

std::size_t TrimRight(char* text) {
  const std::size_t length = TrimmedRightLength(Table(), text);
  text[length] = '\0';
  return length;
}

std::size_t TrimRight(std::string& text) {
  // The resize also drops whatever stood behind the first NUL, so size and terminated length agree
  // afterwards.
  text.resize(TrimmedRightLength(Table(), Terminated(text)));
  return text.size();
}

std::size_t TrimLeft(char* text) {
  const std::size_t length = std::strlen(text);
  const std::size_t skip = LeadingBlankLength(Table(), std::string_view(text, length));
  if (skip > 0) {
    // The added 1 moves the terminator along with the text. Source and target overlap, which
    // memmove allows.
    std::memmove(text, text + skip, length - skip + 1);
  }
  return length - skip;
}

std::size_t TrimLeft(std::string& text) {
  text.resize(Terminated(text).size());
  text.erase(0, LeadingBlankLength(Table(), text));
  return text.size();
}

std::size_t DbcsStrChr(std::string_view text, std::uint16_t character) {
  const LeadTable& table = Table();
  text = Terminated(text);
  character = Normalized(character);
  // As with strchr, searching for 0 finds the terminator, so the result is the text's length and
  // not npos.
  if (character == 0) {
    return text.size();
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharLength(table, text, at);
    if (MatchesAt(text, at, length, character)) {
      return at;
    }
    at += length;
  }
  return std::string_view::npos;
}

std::size_t DbcsStrRChr(std::string_view text, std::uint16_t character) {
  const LeadTable& table = Table();
  text = Terminated(text);
  character = Normalized(character);
  std::size_t last = std::string_view::npos;
  // Unlike DbcsStrChr, a search for 0 finds nothing here.
  if (character == 0) {
    return last;
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharLength(table, text, at);
    if (MatchesAt(text, at, length, character)) {
      last = at;
    }
    at += length;
  }
  return last;
}

const char* DbcsStrChr(const char* text, std::uint16_t character) {
  const std::size_t at = DbcsStrChr(std::string_view(text), character);
  return at == std::string_view::npos ? nullptr : text + at;
}

char* DbcsStrChr(char* text, std::uint16_t character) {
  return const_cast<char*>(DbcsStrChr(static_cast<const char*>(text), character));
}

const char* DbcsStrRChr(const char* text, std::uint16_t character) {
  const std::size_t at = DbcsStrRChr(std::string_view(text), character);
  return at == std::string_view::npos ? nullptr : text + at;
}

char* DbcsStrRChr(char* text, std::uint16_t character) {
  return const_cast<char*>(DbcsStrRChr(static_cast<const char*>(text), character));
}

// Returns the length of the leading part that holds no character of the set, as strcspn does, but
// by whole characters. With no match, or an empty set, that is the whole text.
std::size_t DbcsSpan(std::string_view text, std::string_view set) {
  text = Terminated(text);
  set = Terminated(set);
  if (set.empty() || text.empty()) {
    return text.size();
  }
  const LeadTable& table = Table();

  // Most bytes of the text are rejected by one bit test before the pair list is searched.
  std::bitset<256> singles;
  std::bitset<256> leads;
  std::bitset<256> trails;
  constexpr std::size_t kMaxPairs = 256;
  std::uint16_t pairs[kMaxPairs];
  std::size_t pairCount = 0;
  for (std::size_t at = 0; at < set.size();) {
    const std::size_t length = CharLength(table, set, at);
    if (length == 1) {
      singles.set(Byte(set, at));
    } else if (pairCount < kMaxPairs) {
      leads.set(Byte(set, at));
      trails.set(Byte(set, at + 1));
      pairs[pairCount++] = static_cast<std::uint16_t>(Byte(set, at) << 8 | Byte(set, at + 1));
    }
    at += length;
  }

  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = CharLength(table, text, at);
    if (length == 1) {
      if (singles.test(Byte(text, at))) {
        break;
      }
    } else if (leads.test(Byte(text, at)) && trails.test(Byte(text, at + 1))) {
      const auto pair = static_cast<std::uint16_t>(Byte(text, at) << 8 | Byte(text, at + 1));
      bool found = false;
      for (std::size_t i = 0; i < pairCount && !found; ++i) {
        found = pairs[i] == pair;
      }
      if (found) {
        break;
      }
    }
    at += length;
  }
  return at;
}

std::size_t DbcsSpan(const char* text, const char* set) {
  return DbcsSpan(std::string_view(text), std::string_view(set));
}

char* LowerAsciiLetters(char* text) {
  LowerAscii(std::span<char>(text, std::strlen(text)));
  return text;
}

std::string& LowerAsciiLetters(std::string& text) {
  // Bytes behind the first NUL are left as they are, whereas the std::string form of UpperCaseNls
  // works on the full size.
  LowerAscii(std::span<char>(text.data(), Terminated(text).size()));
  return text;
}

char* UpperCaseNls(char* text) {
  UpperCaseText(std::span<char>(text, std::strlen(text)));
  return text;
}

std::string& UpperCaseNls(std::string& text) {
  UpperCaseText(std::span<char>(text.data(), text.size()));
  return text;
}

char UpperCaseCharNls(char byte) {
  return platform::nls::UpperCaseChar(byte, 0);
}

}  // namespace installer::foundation
