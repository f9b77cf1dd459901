/*
 * Checks the tables of package statements and their keywords, then the lookups that search them.
 * StatementTable lists the statements, each with its own keywords, so FindKeyword needs the
 * statement first and the same word may have different entries under different statements. The
 * order of the tables is tested on its own because the lookups depend on it; an entry out of place
 * could be missed although it is there.
 */
#include "language/package_keywords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace installer::language {
namespace {

TEST(PackageKeywords, EveryTableIsInTheOrderTheLookupsRelyOn) {
  const auto statements = StatementTable();
  // Each name is compared with the one before it, hence the start at 1. Strictly less also rules
  // out duplicates, including names that differ only in case.
  for (std::size_t i = 1; i < statements.size(); ++i) {
    EXPECT_LT(CompareNoCase(statements[i - 1].name, statements[i].name), 0) << statements[i].name;
  }
  for (const StatementEntry& s : statements) {
    for (std::size_t i = 1; i < s.keywords.size(); ++i) {
      EXPECT_LT(CompareNoCase(s.keywords[i - 1].name, s.keywords[i].name), 0)
          << s.name << " " << s.keywords[i].name;
    }
  }
}

TEST(PackageKeywords, StatementTable) {
  struct Row {
    std::string_view name;
    StatementId id;
    std::size_t keywords;
  };
  // The last column counts the statement's keywords, so adding or removing one means changing its
  // number here. The Comment and EndOfInclude ids have no row, as no statement name leads to them.
  const std::vector<Row> expected = {
      {"ADDCONFIG", StatementId::AddConfig, 15},
      {"APPLTYPE", StatementId::ApplType, 7},
      {"CATALOG", StatementId::Catalog, 2},
      {"COMPONENT", StatementId::Component, 13},
      {"DISK", StatementId::Disk, 2},
      {"EXIT", StatementId::Exit, 1},
      {"FILE", StatementId::File, 20},
      {"INCLUDE", StatementId::Include, 1},
      {"OPTIONS", StatementId::Options, 4},
      {"PACKAGE", StatementId::Package, 15},
      {"PACKFILE", StatementId::PackFile, 7},
      {"PATH", StatementId::Path, 42},
      {"SERVICELEVEL", StatementId::ServiceLevel, 1},
      {"UPDATECONFIG", StatementId::UpdateConfig, 16},
      {"WINDOW", StatementId::Window, 7},
  };
  const auto table = StatementTable();
  // Stops here when the sizes differ, because the loop uses one index for both lists.
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].name);
    EXPECT_EQ(table[i].id, expected[i].id);
    EXPECT_EQ(table[i].keywords.size(), expected[i].keywords) << table[i].name;
  }
}

TEST(PackageKeywords, RequiredKeywords) {
  // A set makes the comparison independent of table order and reports a flag that is missing as
  // well as one that is extra.
  std::set<std::string> required;
  for (const StatementEntry& s : StatementTable()) {
    for (const KeywordEntry& k : s.keywords) {
      if (k.required)
        required.insert(std::string(s.name) + "." + std::string(k.name));
    }
  }
  const std::set<std::string> expected = {
      "COMPONENT.NAME",      "COMPONENT.SIZE",  "DISK.NAME",    "DISK.VOLUME",
      "INCLUDE.NAME",        "PACKAGE.FEATURE", "PACKAGE.NAME", "PACKAGE.NUMBER",
      "PACKAGE.PACKAGEFILE", "PACKAGE.SIZE",    "PACKAGE.VRM",  "SERVICELEVEL.LEVEL",
      "UPDATECONFIG.VAR"};
  EXPECT_EQ(required, expected);
}

struct KeywordRow {
  std::string_view statement;
  std::string_view keyword;
  KeywordId id;
  std::uint32_t maximumLength;
  std::size_t valueWords;
};

TEST(PackageKeywords, SelectedEntries) {
  // A word's limits depend on its statement: DLL has two value words under FILE but a maximum
  // length of 255 under EXIT, and EXITWHEN allows 1024 under FILE but 10 under PACKFILE. In these
  // rows no entry has both a length and value words. An id need not follow the spelling, as
  // PKGFILE gives PackageFile.
  const std::vector<KeywordRow> rows = {
      {"FILE", "PWSPATH", KeywordId::PwsPath, 0, 23},
      {"FILE", "DLL", KeywordId::Dll, 0, 2},
      {"EXIT", "DLL", KeywordId::Dll, 255, 0},
      {"FILE", "EXITWHEN", KeywordId::ExitWhen, 1024, 0},
      {"PACKFILE", "EXITWHEN", KeywordId::ExitWhen, 10, 0},
      {"PACKFILE", "ID", KeywordId::Id, 128, 0},
      {"PACKAGE", "NAME", KeywordId::PackageName, 60, 0},
      {"PACKAGE", "SIZE", KeywordId::Size, 256, 0},
      {"PACKAGE", "UPDATECONFIGSYS", KeywordId::UpdateConfigSys, 0, 3},
      {"COMPONENT", "PKGFILE", KeywordId::PackageFile, 256, 0},
      {"COMPONENT", "REQUIRES", KeywordId::Requires, 801, 0},
      {"PATH", "AUX10LABEL", AuxLabelKeyword(10), 30, 0},
      {"PATH", "AUX18", KeywordId::Aux18, 128, 0},
      {"UPDATECONFIG", "LINELOCATION", KeywordId::LineLocation, 0, 3},
      {"WINDOW", "XORGIN", KeywordId::XOrgin, 0, 0},
  };
  for (const KeywordRow& r : rows) {
    SCOPED_TRACE(std::string(r.statement) + "." + std::string(r.keyword));
    // FindKeyword returns null for a null statement, so an unknown statement name also ends at the
    // assertion below.
    const KeywordEntry* k = FindKeyword(FindStatement(r.statement), r.keyword);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->id, r.id);
    EXPECT_EQ(k->maximumLength, r.maximumLength);
    EXPECT_EQ(k->valueWords.size(), r.valueWords);
  }
  // These fix the numeric values of the numbered AUX ids, so a change to the enumeration that
  // moves them fails here.
  EXPECT_EQ(static_cast<int>(AuxLabelKeyword(10)), 81);
  EXPECT_EQ(static_cast<int>(AuxDirectoryKeyword(3)), 56);
}

TEST(PackageKeywords, LookupsIgnoreCase) {
  ASSERT_NE(FindStatement("component"), nullptr);
  EXPECT_EQ(FindStatement("CoMpOnEnT")->id, StatementId::Component);
  // The whole name has to match; a longer word that begins with a statement's name is not found.
  EXPECT_EQ(FindStatement("COMPONENTS"), nullptr);
  EXPECT_EQ(FindStatement(""), nullptr);
  EXPECT_EQ(FindStatement("ZZZ"), nullptr);
  EXPECT_EQ(FindKeyword(nullptr, "NAME"), nullptr);
  EXPECT_EQ(FindKeyword(FindStatement("file"), "pwsPath")->id, KeywordId::PwsPath);
  EXPECT_EQ(FindKeyword(FindStatement("FILE"), "LEVEL"), nullptr);
  // Every entry is found by its own name in lower case: nothing is hidden by the order.
  for (const StatementEntry& s : StatementTable()) {
    std::string lower(s.name);
    // tolower is defined only for EOF and unsigned char values, so each character is cast before
    // the call.
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Comparing addresses shows that the lookup returns the table's own entry and not merely one
    // with an equal name.
    EXPECT_EQ(FindStatement(lower), &s);
    for (const KeywordEntry& k : s.keywords) {
      std::string kl(k.name);
      for (char& c : kl)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(FindKeyword(&s, kl), &k) << s.name << "." << k.name;
    }
  }
  // Neither "_" nor the byte 0xC9 is an ASCII letter, and 0xC9 is negative where char is signed. A
  // search that misplaced either must still end in a miss.
  EXPECT_EQ(FindStatement("_FILE"), nullptr);
  EXPECT_EQ(FindStatement("\xC9"
                          "FILE"),
            nullptr);
  // An entry that is not one of the table's own is looked up as well.
  const StatementEntry copy = *FindStatement("PATH");
  ASSERT_NE(FindKeyword(&copy, "aux1label"), nullptr);
  EXPECT_EQ(FindKeyword(&copy, "aux1label")->id, AuxLabelKeyword(1));
}

TEST(PackageKeywords, AuxDirectoryNumbers) {
  // Zero means the word is not one of AUX1 to AUX18. The number has to be written plainly: a
  // leading zero (AUX01), a third digit (AUX100) or a trailing blank gives 0.
  const std::vector<std::pair<std::string, int>> cases = {
      {"AUX1", 1}, {"aux18", 18}, {"Aux9", 9},  {"AUX19", 0}, {"AUX0", 0},   {"AUX01", 0},
      {"AUX", 0},  {"AUXA", 0},   {"XAUX1", 0}, {"AUX1 ", 0}, {"AUX100", 0}, {"", 0},
  };
  for (const auto& [word, n] : cases)
    EXPECT_EQ(AuxDirectoryNumber(word), n) << word;
}

}  // namespace
}  // namespace installer::language
