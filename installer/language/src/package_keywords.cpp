/*
 * Holds the vocabulary of package files: a table of statements, each with a table of its keywords,
 * and the lookups that ignore case. Hash indexes are built from these tables at compile time, so a
 * lookup hashes the word, probes a few slots and confirms the match by comparing. A caller finds a
 * statement first and hands its entry to the keyword lookup, which picks the index from the
 * entry's position in the statement table. An entry from elsewhere has its keywords walked in
 * order instead, so keyword tables have to stay sorted by name. An unknown word gives null.
 */
#include "language/package_keywords.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>

namespace installer::language {
namespace {

using Words = std::span<const std::string_view>;

// These lists hold the words a keyword's value may be chosen from. The upper-case assertion
// further down covers statement and keyword names only, not these words.
constexpr std::string_view kYesNo[] = {"YES", "NO"};
constexpr std::string_view kBeginEnd[] = {"BEGIN", "END"};
constexpr std::string_view kBeforeAfter[] = {"BEFORE", "AFTER"};
constexpr std::string_view kFirstLast[] = {"FIRST", "LAST"};
constexpr std::string_view kFirstLastAll[] = {"FIRST", "LAST", "ALL"};
constexpr std::string_view kLineLocations[] = {"BEGIN", "END", "BEFORELAN"};
constexpr std::string_view kPrograms[] = {"FULLSCREEN", "REALMODE", "WVIO", "QY", "DETACHED"};
constexpr std::string_view kPwsOnly[] = {"RUN", "DOWNLOAD", "NO"};
constexpr std::string_view kDownloadModes[] = {"STATIC", "DYNAMIC", "DELETE"};
constexpr std::string_view kConfigSysChoices[] = {"YES", "NO", "PROMPT"};
constexpr std::string_view kWindowSizes[] = {"MIN", "MAX", "NORMAL"};
constexpr std::string_view kTargetDirectories[] = {
    "YES",   "NO",    "FILE",  "WORK",  "PWSFILE", "AUX1",  "AUX2",  "AUX3",
    "AUX4",  "AUX5",  "AUX6",  "AUX7",  "AUX8",    "AUX9",  "AUX10", "AUX11",
    "AUX12", "AUX13", "AUX14", "AUX15", "AUX16",   "AUX17", "AUX18"};

using K = KeywordId;

// Rows here and in the keyword tables below go by name in CompareNoCase order, because
// FindInSortedTable gives up at the first name greater than the word. A new row belongs at its
// sorted place, not at the end.
constexpr KeywordEntry kAddConfigKeywords[] = {
    {"ADDSTR", K::AddStr, false, 1024, {}},
    {"ADDWHEN", K::AddWhen, false, 1024, {}},
    {"CASESENSITIVE", K::CaseSensitive, false, 0, kYesNo},
    {"DELETELINE", K::DeleteLine, false, 0, kYesNo},
    {"DELETEWHEN", K::DeleteWhen, false, 1024, {}},
    {"FILESEARCHPOS", K::FileSearchPos, false, 0, kBeforeAfter},
    {"FILESEARCHSTR", K::FileSearchStr, false, 1024, {}},
    {"FILESEARCHSTROCC", K::FileSearchStrOcc, false, 0, kFirstLast},
    {"LOCATION", K::Location, false, 0, kBeginEnd},
    {"NAME", K::Name, false, 1024, {}},
    {"PARTIALSTRING", K::PartialString, false, 0, kYesNo},
    {"REPLACEOCC", K::ReplaceOcc, false, 0, kFirstLastAll},
    {"TARGETDIR", K::TargetDir, false, 1024, {}},
    {"UNIQUE", K::Unique, false, 0, kYesNo},
    {"VAR", K::Var, false, 1024, {}},
};

constexpr KeywordEntry kApplTypeKeywords[] = {
    {"GULCOMMAND", K::GulCommand, false, 0, kYesNo},
    {"HOSTQY", K::HostQy, false, 0, kYesNo},
    {"MFI", K::Mfi, false, 0, kYesNo},
    {"PROGRAM", K::Program, false, 0, kPrograms},
    {"PWSONLY", K::PwsOnly, false, 0, kPwsOnly},
    {"SHOW", K::Show, false, 0, kYesNo},
    {"UPDATE", K::Update, false, 0, kYesNo},
};

constexpr KeywordEntry kCatalogKeywords[] = {
    {"DESCRIPTION", K::Description, false, 512, {}},
    {"NAME", K::Name, false, 60, {}},
};

// PKGFILE yields the same id as PACKAGEFILE of the PACKAGE statement, so code that switches on the
// id handles both spellings alike.
constexpr KeywordEntry kComponentKeywords[] = {
    {"DEFERWHEN", K::DeferWhen, false, 1024, {}},
    {"DELETE", K::Delete, false, 0, kYesNo},
    {"DESCRIPTION", K::Description, false, 512, {}},
    {"DISPLAY", K::Display, false, 0, kYesNo},
    {"FEATURE", K::Feature, false, 20, {}},
    {"ID", K::Id, false, 8, {}},
    {"NAME", K::Name, true, 60, {}},
    {"NUMBER", K::Number, false, 20, {}},
    {"PKGFILE", K::PackageFile, false, 256, {}},
    {"REQUIRES", K::Requires, false, 801, {}},
    {"SHARED", K::Shared, false, 0, kYesNo},
    {"SIZE", K::Size, true, 0, {}},
    {"VRM", K::Vrm, false, 6, {}},
};

constexpr KeywordEntry kDiskKeywords[] = {
    {"NAME", K::Name, true, 60, {}},
    {"VOLUME", K::Volume, true, 11, {}},
};

constexpr KeywordEntry kExitKeywords[] = {
    {"DLL", K::Dll, false, 255, {}},
};

// An id does not fix the form of the value: DLL is a YES or NO choice here but has no word list
// under EXIT. Take the form from the entry found, not from the id.
constexpr KeywordEntry kFileKeywords[] = {
    {"DATE", K::Date, false, 0, {}},
    {"DLL", K::Dll, false, 0, kYesNo},
    {"DOWNLOAD", K::Download, false, 0, kDownloadModes},
    {"EXIT", K::Exit, false, 1024, {}},
    {"EXITIGNOREERR", K::ExitIgnoreErr, false, 0, kYesNo},
    {"EXITWHEN", K::ExitWhen, false, 1024, {}},
    {"HIDDEN", K::Hidden, false, 0, kYesNo},
    {"HOST", K::Host, false, 190, {}},
    {"NAME", K::Name, false, 32, {}},
    {"PACKID", K::PackId, false, 8, {}},
    {"PWS", K::Pws, false, 128, {}},
    {"PWSPATH", K::PwsPath, false, 0, kTargetDirectories},
    {"READONLY", K::ReadOnly, false, 0, kYesNo},
    {"REPLACEINUSE", K::ReplaceInUse, false, 10, {}},
    {"SIZE", K::Size, false, 0, {}},
    {"SOURCE", K::Source, false, 190, {}},
    {"TIME", K::Time, false, 0, {}},
    {"UNPACK", K::Unpack, false, 512, {}},
    {"VOLUME", K::Volume, false, 11, {}},
    {"WHEN", K::When, false, 1024, {}},
};

constexpr KeywordEntry kIncludeKeywords[] = {
    {"NAME", K::Name, true, 256, {}},
};

constexpr KeywordEntry kOptionsKeywords[] = {
    {"SUCCESSDELMSG", K::SuccessDelMsg, false, 256, {}},
    {"SUCCESSINSMSG", K::SuccessInsMsg, false, 256, {}},
    {"SUCCESSRESMSG", K::SuccessResMsg, false, 256, {}},
    {"SUCCESSUPDMSG", K::SuccessUpdMsg, false, 256, {}},
};

// NAME and NUMBER map to PackageName and PackageNumber here, whereas COMPONENT maps the same words
// to Name and Number. The id therefore depends on the statement the word was looked up under.
constexpr KeywordEntry kPackageKeywords[] = {
    {"ADMIN", K::Admin, false, 256, {}},
    {"APPENDFILE", K::AppendFile, false, 256, {}},
    {"FEATURE", K::Feature, true, 20, {}},
    {"HOSTLOC", K::HostLoc, false, 255, {}},
    {"LICENSEFILE", K::LicenseFile, false, 256, {}},
    {"MIFFILE", K::MifFile, false, 256, {}},
    {"NAME", K::PackageName, true, 60, {}},
    {"NUMBER", K::PackageNumber, true, 20, {}},
    {"PACKAGEFILE", K::PackageFile, true, 256, {}},
    {"PKGDESCRFILE", K::PkgDescrFile, false, 255, {}},
    {"SIZE", K::Size, true, 256, {}},
    {"UNPACKPKGFILE", K::UnpackPkgFile, false, 0, kYesNo},
    {"UPDATE", K::Update, false, 0, kYesNo},
    {"UPDATECONFIGSYS", K::UpdateConfigSys, false, 0, kConfigSysChoices},
    {"VRM", K::Vrm, true, 6, {}},
};

// Some rows hold two entries; the sorted order reads across each row, then down.
constexpr KeywordEntry kPackFileKeywords[] = {
    {"EXIT", K::Exit, false, 255, {}},        {"EXITIGNOREERR", K::ExitIgnoreErr, false, 0, kYesNo},
    {"EXITWHEN", K::ExitWhen, false, 10, {}}, {"ID", K::Id, false, 128, {}},
    {"SOURCE", K::Source, false, 128, {}},    {"UNPACK", K::Unpack, false, 512, {}},
    {"VOLUME", K::Volume, false, 11, {}},
};

constexpr KeywordId Aux(int n) {
  return AuxDirectoryKeyword(n);
}
constexpr KeywordId AuxLabel(int n) {
  return AuxLabelKeyword(n);
}

// AUX10 .. AUX18 sort between AUX1 and AUX1LABEL: the order is that of the names, not the ids.
constexpr KeywordEntry kPathKeywords[] = {
    {"AUX1", Aux(1), false, 128, {}},
    {"AUX10", Aux(10), false, 128, {}},
    {"AUX10LABEL", AuxLabel(10), false, 30, {}},
    {"AUX11", Aux(11), false, 128, {}},
    {"AUX11LABEL", AuxLabel(11), false, 30, {}},
    {"AUX12", Aux(12), false, 128, {}},
    {"AUX12LABEL", AuxLabel(12), false, 30, {}},
    {"AUX13", Aux(13), false, 128, {}},
    {"AUX13LABEL", AuxLabel(13), false, 30, {}},
    {"AUX14", Aux(14), false, 128, {}},
    {"AUX14LABEL", AuxLabel(14), false, 30, {}},
    {"AUX15", Aux(15), false, 128, {}},
    {"AUX15LABEL", AuxLabel(15), false, 30, {}},
    {"AUX16", Aux(16), false, 128, {}},
    {"AUX16LABEL", AuxLabel(16), false, 30, {}},
    {"AUX17", Aux(17), false, 128, {}},
    {"AUX17LABEL", AuxLabel(17), false, 30, {}},
    {"AUX18", Aux(18), false, 128, {}},
    {"AUX18LABEL", AuxLabel(18), false, 30, {}},
    {"AUX1LABEL", AuxLabel(1), false, 30, {}},
    {"AUX2", Aux(2), false, 128, {}},
    {"AUX2LABEL", AuxLabel(2), false, 30, {}},
    {"AUX3", Aux(3), false, 128, {}},
    {"AUX3LABEL", AuxLabel(3), false, 30, {}},
    {"AUX4", Aux(4), false, 128, {}},
    {"AUX4LABEL", AuxLabel(4), false, 30, {}},
    {"AUX5", Aux(5), false, 128, {}},
    {"AUX5LABEL", AuxLabel(5), false, 30, {}},
    {"AUX6", Aux(6), false, 128, {}},
    {"AUX6LABEL", AuxLabel(6), false, 30, {}},
    {"AUX7", Aux(7), false, 128, {}},
    {"AUX7LABEL", AuxLabel(7), false, 30, {}},
    {"AUX8", Aux(8), false, 128, {}},
    {"AUX8LABEL", AuxLabel(8), false, 30, {}},
    {"AUX9", Aux(9), false, 128, {}},
    {"AUX9LABEL", AuxLabel(9), false, 30, {}},
    {"DESCRIPTION", K::Description, false, 512, {}},
    {"DRIVEONLY", K::DriveOnly, false, 0, {}},
    {"FILE", K::FileDirectory, false, 128, {}},
    {"FILELABEL", K::FileLabel, false, 30, {}},
    {"WORK", K::WorkDirectory, false, 128, {}},
    {"WORKLABEL", K::WorkLabel, false, 30, {}},
};

constexpr KeywordEntry kServiceLevelKeywords[] = {
    {"LEVEL", K::Level, true, 21, {}},
};

constexpr KeywordEntry kUpdateConfigKeywords[] = {
    {"ADDSTR", K::AddStr, false, 1024, {}},
    {"ADDWHEN", K::AddWhen, false, 1024, {}},
    {"CASESENSITIVE", K::CaseSensitive, false, 0, kYesNo},
    {"DELETEWHEN", K::DeleteWhen, false, 1024, {}},
    {"DELIMITER", K::Delimiter, false, 1024, {}},
    {"FILESEARCHPOS", K::FileSearchPos, false, 0, kBeforeAfter},
    {"FILESEARCHSTR", K::FileSearchStr, false, 1024, {}},
    {"FILESEARCHSTROCC", K::FileSearchStrOcc, false, 0, kFirstLast},
    {"LINELOCATION", K::LineLocation, false, 0, kLineLocations},
    {"LINESEARCHPOS", K::LineSearchPos, false, 0, kBeforeAfter},
    {"LINESEARCHSTR", K::LineSearchStr, false, 1024, {}},
    {"NAME", K::Name, false, 1024, {}},
    {"TARGETDIR", K::TargetDir, false, 1024, {}},
    {"VAR", K::Var, true, 1024, {}},
    {"VAROCC", K::VarOcc, false, 0, kFirstLast},
    {"VARVALUE", K::VarValue, false, 1024, {}},
};

constexpr KeywordEntry kWindowKeywords[] = {
    {"AUTOCLOSE", K::AutoClose, false, 0, kYesNo},
    {"HEIGHT", K::Height, false, 0, {}},
    {"SIZE", K::Size, false, 0, kWindowSizes},
    {"VISIBLE", K::Visible, false, 0, kYesNo},
    {"WIDTH", K::Width, false, 0, {}},
    {"XORGIN", K::XOrgin, false, 0, {}},
    {"YORGIN", K::YOrgin, false, 0, {}},
};

using S = StatementId;

// The position of a row matters: FindKeyword turns an entry's address into a row number and uses
// it to select the keyword index. Both indexes are derived from this array, so a row added here is
// picked up by them without further edits.
constexpr StatementEntry kStatements[] = {
    {"ADDCONFIG", S::AddConfig, kAddConfigKeywords},
    {"APPLTYPE", S::ApplType, kApplTypeKeywords},
    {"CATALOG", S::Catalog, kCatalogKeywords},
    {"COMPONENT", S::Component, kComponentKeywords},
    {"DISK", S::Disk, kDiskKeywords},
    {"EXIT", S::Exit, kExitKeywords},
    {"FILE", S::File, kFileKeywords},
    {"INCLUDE", S::Include, kIncludeKeywords},
    {"OPTIONS", S::Options, kOptionsKeywords},
    {"PACKAGE", S::Package, kPackageKeywords},
    {"PACKFILE", S::PackFile, kPackFileKeywords},
    {"PATH", S::Path, kPathKeywords},
    {"SERVICELEVEL", S::ServiceLevel, kServiceLevelKeywords},
    {"UPDATECONFIG", S::UpdateConfig, kUpdateConfigKeywords},
    {"WINDOW", S::Window, kWindowKeywords},
};

// Folds A to Z only and ignores the locale; bytes from 128 up come back unchanged.
constexpr unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Maps each byte value to its upper case, 'a' (97) to 'A' (65) for instance, and all others to
// themselves, so that hashing and comparing need no branch per character.
constexpr auto kUpperAscii = [] {
  std::array<char, 256> upper{};
  for (std::size_t c = 0; c < upper.size(); ++c)
    upper[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return upper;
}();

constexpr char UpperAscii(char c) {
  // The cast matters where char is signed: a byte above 127 would otherwise become a negative
  // number and index outside the table.
  return kUpperAscii[static_cast<unsigned char>(c)];
}

// Every word of a package is looked up, most of them twice: each table has a small hash table
// of its names beside it. The hash reads the length and three characters of the word in upper
// case, the names are upper case, so a word meets only the names it may equal.
constexpr std::size_t kSlots = 128;  // a power of two, well above the longest table (42)

// An open-addressing table. At least one slot has to stay empty, since both building and searching
// stop only at an empty slot or a match; a table of 128 names or more would break that.
struct NameIndex {
  std::array<std::uint8_t, kSlots> slot{};  // entry number + 1, 0 for an empty slot
};

// The word must not be empty, as its first and last characters are read. For "disk" the sum is
// 4*37 + 68*7 + 83*3 + 75 = 948, and the mask leaves slot 52; "DISK" gives the same slot, because
// the characters are folded first.
constexpr std::size_t NameHash(std::string_view word) {
  const auto at = [&word](std::size_t i) {
    return static_cast<std::size_t>(static_cast<unsigned char>(UpperAscii(word[i])));
  };
  return (word.size() * 37 + at(0) * 7 + at(word.size() / 2) * 3 + at(word.size() - 1)) &
         (kSlots - 1);
}

template <typename Entry>
constexpr NameIndex IndexOf(std::span<const Entry> table) {
  NameIndex index;
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::size_t h = NameHash(table[i].name);
    // On a collision the entry moves to the next free slot, wrapping from 127 to 0. CATALOG and
    // WINDOW both hash to 98 and COMPONENT to 99, so WINDOW, inserted last, passes two taken slots
    // and settles in 100.
    while (index.slot[h] != 0)
      h = (h + 1) & (kSlots - 1);
    index.slot[h] = static_cast<std::uint8_t>(i + 1);
  }
  return index;
}

// The word's upper case is the name.
bool IsName(std::string_view name, std::string_view word) {
  // Only the word is folded below, so the name has to be in upper case already; a lower-case
  // letter in a name could never match.
  if (name.size() != word.size())
    return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (UpperAscii(word[i]) != name[i])
      return false;
  }
  return true;
}

// The index must have been built from this same table, since its slots hold entry numbers. Names
// are never removed from an index, so reaching an empty slot proves that the word is absent.
template <typename Entry>
const Entry* FindByIndex(std::span<const Entry> table, const NameIndex& index,
                         std::string_view word) {
  // NameHash would read before the start of an empty word.
  if (word.empty())
    return nullptr;
  for (std::size_t h = NameHash(word); index.slot[h] != 0; h = (h + 1) & (kSlots - 1)) {
    const Entry& entry = table[index.slot[h] - 1u];
    if (IsName(entry.name, word))
      return &entry;
  }
  return nullptr;
}

// The walk in order, for a statement entry that is not one of the table's.
template <typename Entry>
const Entry* FindInSortedTable(std::span<const Entry> table, std::string_view word) {
  for (const Entry& entry : table) {
    const int order = CompareNoCase(entry.name, word);
    if (order == 0)
      return &entry;
    // The names are sorted, so once one is past the word no later one can match. Looking for MODE
    // among the DISK keywords ends at NAME, the first entry.
    if (order > 0)
      return nullptr;
  }
  return nullptr;
}

constexpr NameIndex kStatementIndex = IndexOf<StatementEntry>(kStatements);

// Element i belongs to the keywords of row i of kStatements; FindKeyword relies on the two running
// in step.
constexpr auto kKeywordIndexes = [] {
  std::array<NameIndex, std::size(kStatements)> all{};
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = IndexOf<KeywordEntry>(kStatements[i].keywords);
  return all;
}();

// The names are upper case, as the index compares them.
template <typename Entry>
constexpr bool NamesAreUpperCase(std::span<const Entry> table) {
  for (const Entry& entry : table) {
    for (char c : entry.name) {
      if (UpperAscii(c) != c)
        return false;
    }
  }
  return true;
}

constexpr bool AllNamesAreUpperCase() {
  if (!NamesAreUpperCase<StatementEntry>(kStatements))
    return false;
  for (const StatementEntry& statement : kStatements) {
    if (!NamesAreUpperCase<KeywordEntry>(statement.keywords))
      return false;
  }
  return true;
}
// Stops the build when a name holds a lower-case letter. Without it such a name would get a slot
// in the index and yet never be found.
static_assert(AllNamesAreUpperCase());

}  // namespace

// Returns -1, 0 or 1. When one text is the start of the other, the shorter comes first, so EXIT
// sorts before EXITWHEN. The keyword tables depend on this order.
int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Comparing as unsigned places bytes above 127 after all ASCII characters, whether or not char
    // is signed.
    const unsigned char ca = LowerAscii(static_cast<unsigned char>(a[i]));
    const unsigned char cb = LowerAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Texts of different lengths are rejected without looking at their characters.
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Gives 1 to 18 for AUX1 to AUX18 in any case, and 0 for everything else, so 0 is free to mean "no
// such directory". For "aux12" the digits "12" build up as 1, then 1*10 + 2 = 12.
int AuxDirectoryNumber(std::string_view word) {
  // The length test leaves one or two characters after AUX, so digits[0] below exists and n cannot
  // exceed 99. It also turns away label names such as AUX1LABEL.
  if (word.size() < 4 || word.size() > 5 || !EqualsNoCase(word.substr(0, 3), "AUX"))
    return 0;
  const std::string_view digits = word.substr(3);
  // Rejects AUX0 as well as padded forms such as AUX01, so each number has a single spelling.
  if (digits[0] == '0')
    return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return 0;
    n = n * 10 + (c - '0');
  }
  // Two digits can still be too large: AUX19 ends here as 0.
  return n <= 18 ? n : 0;
}

// The span views the static table, so it and pointers to its entries stay valid for the life of
// the program.
std::span<const StatementEntry> StatementTable() {
  return kStatements;
}

const StatementEntry* FindStatement(std::string_view word) {
  return FindByIndex<StatementEntry>(kStatements, kStatementIndex, word);
}

const KeywordEntry* FindKeyword(const StatementEntry* statement, std::string_view word) {
  // With no current statement there are no keywords to search, so each word counts as unknown.
  if (statement == nullptr)
    return nullptr;
  const std::span<const StatementEntry> table = kStatements;
  // std::less orders pointers even into unrelated objects, where the built-in < gives no specified
  // result. The statement may come from outside the table, so the range test needs that.
  const std::less<const StatementEntry*> before;
  if (before(statement, table.data()) || !before(statement, table.data() + table.size()))
    return FindInSortedTable<KeywordEntry>(statement->keywords, word);
  // The subtraction is valid only because the test above has shown that the pointer lies within
  // the table. A copy of a row fails that test and takes the sorted walk, with the same result.
  const auto index = static_cast<std::size_t>(statement - table.data());
  return FindByIndex<KeywordEntry>(statement->keywords, kKeywordIndexes[index], word);
}

// Null is a normal answer for an id without a row, such as StatementId::Comment, which the lexer
// gives to the comment lines it keeps.
const StatementEntry* StatementEntryById(StatementId id) {
  for (const StatementEntry& entry : kStatements) {
    if (entry.id == id)
      return &entry;
  }
  return nullptr;
}

}  // namespace installer::language
