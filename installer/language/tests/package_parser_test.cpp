/*
 * Checks how package and catalog text becomes a list of typed statement records, a filled context
 * and a list of numbered errors. The early tests hand text straight to the parser through
 * ParseText; the fixture tests go through files, where INCLUDE statements pull in further texts
 * and hooks replace reading, fetching, waiting and asking the user. One context and one error list
 * are passed through a whole read, so counts, limits and texts add up over its included files. The
 * tests at the end work on the context itself: its bytes, field lengths and component limit.
 */
#include "language/package_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "testing/temp_machine.h"

namespace installer::language {
namespace {

using L = PackageContextLayout;

// Keeps the context and the errors together so that both outlive the parse. The -1 is none of the
// results that the tests expect from a parse, so a value that was never set shows.
struct Parsed {
  PackageContext context;
  PackageErrorList errors;
  int result = -1;
};

// The error tests rely on the name T.PKG passed here, since each error must carry it. The fixed
// false leaves comments out of the records; catalog decides whether PACKAGE or FILE statements are
// the ones allowed.
Parsed ParseText(std::string_view text, bool catalog = false) {
  Parsed p;
  p.result = ParsePackageText(text, "T.PKG", p.context, p.errors, false, catalog);
  return p;
}

// The reference points into p.context, so p has to stay alive while it is used. Call it for texts
// that must give exactly one record.
const PackageStatement& Only(const Parsed& p) {
  EXPECT_EQ(p.context.statements.size(), 1u);
  return p.context.statements.front();
}

// ---- records and their defaults ------------------------------------------------------------

TEST(PackageStatements, DefaultsOfEachStatement) {
  // Beside the statement names the text gives little more than keywords such as NAME, SIZE and
  // VOLUME, without which some statements report an error. Whatever else the records hold
  // afterwards is a default.
  Parsed p = ParseText(
      "FILE NAME='X.DLL'\nPATH\nAPPLTYPE\nWINDOW\nEXIT\nCOMPONENT NAME='C', SIZE=1\nPACKFILE\n"
      "ADDCONFIG\nUPDATECONFIG VAR='PATH'\nOPTIONS\nDISK NAME='D', VOLUME='V'\n");
  EXPECT_EQ(p.result, 0);
  ASSERT_EQ(p.context.statements.size(), 11u);
  // Records stand in the order of the text, and each accessor has to match the type of its record.
  // Adding a statement to the text therefore means adding its step at the same place below.
  auto it = p.context.statements.begin();
  const FileStatement& file = (it++)->file();
  EXPECT_EQ(file.name, "X.DLL");
  EXPECT_EQ(file.downloadMode, 2);
  EXPECT_EQ(file.condition, "OUTOFDATE");
  EXPECT_EQ(file.exitCondition, "install || update || restore");
  EXPECT_EQ(file.unpack, "NO");
  EXPECT_EQ(file.targetDirectoryKind, 0);
  EXPECT_EQ(file.size, 0u);
  const PathStatement& path = (it++)->path();
  // A directory that was not given is an empty string, while a label that was not given is absent.
  // The two must stay distinct, because an empty label could also be written in the text.
  EXPECT_EQ(path.fileDirectory, "");
  EXPECT_FALSE(path.fileLabel.has_value());
  EXPECT_FALSE(path.workLabel.has_value());
  for (const auto& label : path.auxLabels)
    EXPECT_FALSE(label.has_value());
  EXPECT_FALSE(path.description.has_value());
  const ApplTypeStatement& appl = (it++)->applType();
  EXPECT_EQ(appl.hostWindowSystem, 1);
  EXPECT_EQ(appl.mfi, 1);
  EXPECT_EQ(appl.programType, 31);
  EXPECT_EQ(appl.show, 1);
  EXPECT_EQ(appl.workstationOnly, 0);
  const WindowStatement& window = (it++)->window();
  EXPECT_EQ(window.size, 17);
  EXPECT_EQ(window.visible, 1);
  EXPECT_EQ(window.autoClose, 0);
  EXPECT_EQ((it++)->exit().library, "");
  const ComponentStatement& component = (it++)->component();
  EXPECT_EQ(component.display, 1);
  EXPECT_EQ(component.deleteOnRemove, 1);
  EXPECT_EQ(component.shared, 0);
  EXPECT_EQ(component.deferCondition, "NEVER");
  const PackFileStatement& pack = (it++)->packFile();
  EXPECT_EQ(pack.unpack, "YES");
  EXPECT_EQ(pack.exitCondition, "install || update");
  EXPECT_EQ(pack.fetched, 0u);
  const AddConfigStatement& add = (it++)->addConfig();
  EXPECT_EQ(add.addCondition, " INSTALL || UPDATE ");
  EXPECT_EQ(add.deleteCondition, " NEVER ");
  EXPECT_EQ(add.fileName, "CONFIG.SYS");
  EXPECT_EQ(add.writeNow, 0);
  const UpdateConfigStatement& update = (it++)->updateConfig();
  EXPECT_EQ(update.delimiter, ";");
  EXPECT_EQ(update.fileName, "CONFIG.SYS");
  EXPECT_EQ(update.addCondition, " INSTALL || UPDATE ");
  EXPECT_EQ((it++)->options().installMessage, "");
  EXPECT_EQ((it++)->disk().volume, "V");
  // Of the eleven records only FILE counts as a file; PACKFILE does not raise the count.
  EXPECT_EQ(p.context.fileCount(), 1);
  EXPECT_EQ(p.context.componentCount(), 1);
}

TEST(PackageStatements, InitAddAndUpdateConfigRestoreDefaults) {
  // The fields are changed first, so the checks below pass only if the init function really writes
  // its defaults over old values.
  AddConfigStatement add;
  add.fileName = "X";
  add.writeNow = 1;
  EXPECT_EQ(InitAddConfigStatement(add), 0);
  EXPECT_EQ(add.fileName, "CONFIG.SYS");
  EXPECT_EQ(add.writeNow, 0);
  UpdateConfigStatement update;
  update.delimiter = ",";
  EXPECT_EQ(InitUpdateConfigStatement(update), 0);
  EXPECT_EQ(update.delimiter, ";");
}

TEST(PackageStatements, StoredValues) {
  // Covers what storing does to a value. Slashes become backslashes and trailing spaces go, so
  // HOST='a/b  ' is stored as a\b with its case kept, while PATH and INCLUDE values are also put
  // in upper case. Words are matched without regard to case and stored as codes: PWSPATH='aux3'
  // gives 29, 'WORK' gives 26, and both 'PWSFILE' and 'yes' give 1.
  Parsed p = ParseText(
      "FILE NAME='A', PWSPATH='aux3', DOWNLOAD='dynamic', EXIT='X//Y', HOST='a/b  ', "
      "PWS='c/d', WHEN='EXIST', EXITWHEN='iu', SIZE=123, HIDDEN='yes', UNPACK='U//V'\n"
      "FILE PWSPATH='PWSFILE'\nFILE PWSPATH='yes'\nFILE PWSPATH='WORK'\n"
      "PATH FILE='c:/prog', FILELABEL='Lbl', AUX2='d:/x'\n"
      "INCLUDE NAME='sub/x.pkg  '\n"
      "COMPONENT NAME='C', SIZE=5, SHARED='yes', DELETE='NO', REQUIRES='A B'\n"
      "ADDCONFIG DELETELINE='YES', PARTIALSTRING='no', LOCATION='end'\n"
      "APPLTYPE PROGRAM='wvio', PWSONLY='RUN'\nWINDOW SIZE='max'\n");
  // The text after << is evaluated only when the check fails, so entries[0] is read only when
  // there is an error to show.
  ASSERT_EQ(p.errors.count, 0) << p.errors.entries[0].message;
  auto it = p.context.statements.begin();
  const FileStatement& f = (it++)->file();
  EXPECT_EQ(f.targetDirectoryKind, 29);
  EXPECT_EQ(f.downloadMode, 3);
  EXPECT_EQ(f.exit, "X\\Y");
  EXPECT_EQ(f.sourceName, "a\\b");
  EXPECT_EQ(f.targetName, "c\\d");
  EXPECT_EQ(f.condition, "EXIST");
  EXPECT_EQ(f.exitCondition, "INSTALL || UPDATE");
  EXPECT_EQ(f.size, 123u);
  EXPECT_EQ(f.hidden, 1);
  EXPECT_EQ(f.unpack, "U\\V");
  EXPECT_EQ((it++)->file().targetDirectoryKind, 1);
  EXPECT_EQ((it++)->file().targetDirectoryKind, 1);
  EXPECT_EQ((it++)->file().targetDirectoryKind, 26);
  const PathStatement& path = (it++)->path();
  EXPECT_EQ(path.fileDirectory, "C:\\PROG");
  EXPECT_EQ(path.fileLabel, std::optional<std::string>("Lbl"));
  // The array counts from 0, so AUX2 is found at index 1.
  EXPECT_EQ(path.auxDirectories[1], "D:\\X");
  EXPECT_EQ((it++)->include().fileName, std::optional<std::string>("SUB\\X.PKG"));
  const ComponentStatement& c = (it++)->component();
  EXPECT_EQ(c.shared, 1);
  EXPECT_EQ(c.deleteOnRemove, 0);
  EXPECT_EQ(c.requiredIds, "A B");
  const AddConfigStatement& a = (it++)->addConfig();
  EXPECT_EQ(a.deleteLine, 1);
  EXPECT_EQ(a.partialString, 0);
  EXPECT_EQ(a.location, "end");
  // The iterator stays put here because the next line reads a second field of the same record.
  EXPECT_EQ((it)->applType().programType, 13);
  EXPECT_EQ((it++)->applType().workstationOnly, 16);
  EXPECT_EQ((it++)->window().size, 19);
}

TEST(PackageStatements, CatalogStatementsFillTheContext) {
  // The last argument is true because PACKAGE is an error outside a catalog. Each PACKAGE runs
  // over two lines: the comma at the end of a line keeps the statement open for the keywords on
  // the next.
  Parsed p = ParseText(
      "CATALOG NAME='Cat'\n"
      "PACKAGE NAME='Prod', NUMBER='5622', FEATURE='0001', VRM='010200', SIZE=10,\n"
      "  PACKAGEFILE='x/p.pkg ', HOSTLOC='h/l', UPDATECONFIGSYS='prompt', UNPACKPKGFILE='YES'\n"
      "PACKAGE NAME='Q', NUMBER='1', FEATURE='2', VRM='000001', SIZE=1, PACKAGEFILE='Q',\n"
      "  UPDATECONFIGSYS='NO'\n",
      true);
  ASSERT_EQ(p.errors.count, 0) << p.errors.entries[0].message;
  // Skips the CATALOG record, which comes first in the list.
  auto it = std::next(p.context.statements.begin());
  const PackageDefinition& first = (it++)->package();
  EXPECT_EQ(first.configSysUpdate, 53);
  // The slash is turned and the trailing space cut, but the case stays as written, unlike the file
  // name of an INCLUDE.
  EXPECT_EQ(first.packageFile, "x\\p.pkg");
  EXPECT_EQ(first.hostLocation, "h\\l");
  EXPECT_EQ(it->package().configSysUpdate, 0);
  // The records keep the values of both packages, but the context has room for one: it holds the
  // catalog name and the values of the last PACKAGE.
  EXPECT_EQ(p.context.text(L::kCatalogName), "Cat");
  EXPECT_EQ(p.context.text(L::kProductName), "Q");
  EXPECT_EQ(p.context.text(L::kFeature), "2");
  EXPECT_EQ(p.context.text(L::kHostLocation), "");  // reset by the second PACKAGE
  EXPECT_EQ(p.context.configSysChoice(), 0);
  // The first PACKAGE said YES and the second does not name the keyword, so a 0 here proves that
  // the flag does not carry over from one package to the next.
  EXPECT_EQ(p.context.unpackFlag(), 0);
}

TEST(PackageStatements, ServiceLevelsAppendInTheContext) {
  PackageContext context;
  PackageErrorList errors;
  // The starting value must leave no trace in the result, which is just the two levels in file
  // order with nothing between them.
  context.setText(L::kServiceLevel, kInitialServiceLevel);
  ParsePackageText("SERVICELEVEL LEVEL='L1'\nSERVICELEVEL LEVEL='L2'\n", "T", context, errors,
                   false, false);
  EXPECT_EQ(context.text(L::kServiceLevel), "L1L2");
  ParsePackageText("SERVICELEVEL LEVEL='ABCDEFGHIJKLMNOPQRSTU'\nSERVICELEVEL LEVEL='X'\n", "T",
                   context, errors, false, false);
  // The two new levels alone have 21 and 1 characters, 22 together. The field holds 21 at most, so
  // the rest is dropped instead of running into what follows.
  EXPECT_EQ(context.text(L::kServiceLevel).size(), 21u);
}

TEST(PackageStatements, IncludeWithoutNameKeepsItsFileNameAbsent) {
  // The record is made although its required keyword is missing. Absent, not empty, is how later
  // code can tell that no name was given.
  Parsed p = ParseText("INCLUDE\n");
  EXPECT_FALSE(Only(p).include().fileName.has_value());
  ASSERT_EQ(p.errors.entries.size(), 1u);
  EXPECT_EQ(p.errors.entries[0].message, 109);
}

// Builds values of an exact length, such as 100 times 8 characters for the 800 character limit of
// REQUIRES. A count of zero gives an empty string.
std::string Repeat(std::string_view part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += part;
  return text;
}

// ---- value checks ------------------------------------------------------------------------

struct ValueCase {
  std::string_view statement;
  std::string_view keyword;
  std::string value;
  // True stands for a return value of 1 from ValidateKeywordValue, false for 0.
  bool accepted;
  std::string rewritten = "";  // the value afterwards, when it changes
};

TEST(PackageParser, ValueChecks) {
  // Most rules are shown by a pair on either side of a limit. DATE is read as year, month and day,
  // so 991231 passes while 991301 fails on month 13 and 991232 on day 32; TIME stops at 2359. SIZE
  // takes up to nine digits, or nothing. The order of the WHEN rows matters: '4/2 == 2' is
  // accepted for DEFERWHEN between two refusals for FILE WHEN, so an answer remembered for one
  // keyword must not be used for the other.
  const std::vector<ValueCase> cases = {
      {"FILE", "DATE", "991231", true},
      {"FILE", "DATE", "991301", false},
      {"FILE", "DATE", "991232", false},
      {"FILE", "DATE", "99123", false},
      {"FILE", "DATE", "9912a1", false},
      {"FILE", "TIME", "2359", true},
      {"FILE", "TIME", "2400", false},
      {"FILE", "TIME", "2360", false},
      {"FILE", "SIZE", "123456789", true},
      {"FILE", "SIZE", "1234567890", false},
      {"FILE", "SIZE", "12a", false},
      {"FILE", "SIZE", "", true},
      {"COMPONENT", "REQUIRES", "ABCDEFGH B  C", true},
      {"COMPONENT", "REQUIRES", "ABCDEFGHI", false},
      {"COMPONENT", "REQUIRES", Repeat("ABCDEFG ", 100), true},         // 800 characters
      {"COMPONENT", "REQUIRES", Repeat("ABCDEFG ", 100) + "A", false},  // 801: no room left
      {"COMPONENT", "ID", "ABCDEFGH", true},
      {"COMPONENT", "ID", "A B", false},
      {"COMPONENT", "ID", "ABCDEFGHI", false},
      {"PACKFILE", "ID", "ABCDEFGHI", false},
      {"FILE", "PACKID", "P\t1", false},
      {"COMPONENT", "VRM", "010203", true},
      {"COMPONENT", "VRM", "01020", false},
      {"COMPONENT", "VRM", "01020a", false},
      {"PATH", "DRIVEONLY", "file\taux3 ", true, "FILE\tAUX3 "},
      {"PATH", "DRIVEONLY", "FILE AUX19", false},
      {"PATH", "DRIVEONLY", "  ", false},
      {"FILE", "REPLACEINUSE", "i u D r", true},
      {"FILE", "REPLACEINUSE", "ix", false},
      {"FILE", "WHEN", "EXIST || %X% == 1", true},
      {"FILE", "WHEN", "a b", false},
      {"FILE", "WHEN", "4/2 == 2", false},  // stored and compiled as 4\2 == 2
      {"COMPONENT", "DEFERWHEN", "4/2 == 2", true},
      {"FILE", "WHEN", "4/2 == 2", false},  // a text seen valid before, but not as FILE stores it
      {"FILE", "WHEN", "EXIST || %X% == 1", true},
      {"FILE", "WHEN", "EXIST || %X% == 1)", false},
      {"FILE", "EXITWHEN", "iu", true, "INSTALL || UPDATE"},
      {"FILE", "EXITWHEN", "d R", true, "DELETE || RESTORE"},
      {"PACKFILE", "EXITWHEN", "iu", false},
      {"PACKFILE", "EXITWHEN", "i", true, "INSTALL"},
      {"FILE", "DOWNLOAD", "dynamic", true},
      {"FILE", "DOWNLOAD", "dynamics", false},
      {"FILE", "PWSPATH", "aux18", true},
      {"FILE", "PWSPATH", "AUX19", false},
      {"WINDOW", "XORGIN", "1", false},
      {"WINDOW", "HEIGHT", "", false},
      {"CATALOG", "NAME", std::string(60, 'n'), true},
      {"CATALOG", "NAME", std::string(61, 'n'), false},
      {"COMPONENT", "PKGFILE", std::string(255, 'p'), true},
      {"COMPONENT", "PKGFILE", std::string(256, 'p'), false},
      {"PACKAGE", "MIFFILE", std::string(256, 'm'), false},
      {"PACKAGE", "SIZE", "12", true},
      {"EXIT", "DLL", std::string(255, 'd'), true},
      {"EXIT", "DLL", std::string(256, 'd'), false},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.statement) + "." + std::string(c.keyword) + "=" +
                 c.value.substr(0, 20));
    const StatementEntry* s = FindStatement(c.statement);
    // A keyword is looked up within its statement because the same name can follow other rules
    // elsewhere: EXITWHEN='iu' is accepted under FILE and refused under PACKFILE.
    const KeywordEntry* k = FindKeyword(s, c.keyword);
    ASSERT_NE(k, nullptr);
    // The check may rewrite its argument in place, for example 'iu' into 'INSTALL || UPDATE', so
    // it works on a copy and the table row stays as it is.
    std::string value = c.value;
    EXPECT_EQ(ValidateKeywordValue(s, k, value), c.accepted ? 1 : 0);
    if (!c.rewritten.empty()) {
      EXPECT_EQ(value, c.rewritten);
    }
  }
  std::string value = "x";
  // Null entries are what a failed lookup would pass on; they give 0, a refusal, and are not
  // followed.
  EXPECT_EQ(ValidateKeywordValue(nullptr, nullptr, value), 0);
}

TEST(PackageParser, ExpandActionLetters) {
  // A text is expanded only if everything in it besides spaces is one of the letters i, u, d and r
  // in either case. One other character, as in 'i ux', leaves the whole text untouched, and so
  // does a text of nothing but spaces. Letters keep their order and repeats are kept, so
  // 'iudrIUDR' gives eight words joined by ' || '.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"i u", "INSTALL || UPDATE"},
      {"R", "RESTORE"},
      {"", ""},
      {"  ", "  "},
      {"ix", "ix"},
      {"i ux", "i ux"},
      {"install", "install"},
      {"      d      ", "DELETE"},
      {"iudrIUDR",
       "INSTALL || UPDATE || DELETE || RESTORE || INSTALL || UPDATE || DELETE || RESTORE"}};
  for (const auto& [in, out] : cases) {
    std::string v = in;
    ExpandActionLetters(v);
    EXPECT_EQ(v, out) << in;
  }
}

// ---- parser errors -------------------------------------------------------------------------

struct Expected {
  int message;
  // Lines count from 1. A 0 appears when the error belongs to no line that was read, or to the
  // line before the first one.
  std::uint32_t line;
  // Left empty, an insert is still compared, so a row without inserts demands that the error has
  // none.
  std::string insert1 = "";
  std::string insert2 = "";
};

struct ErrorCase {
  std::string name;
  std::string text;
  bool catalog;
  // Compared one by one, so the order in which the parser reports them is part of the expectation.
  std::vector<Expected> errors;
};

TEST(PackageParser, Errors) {
  // One character more than the value buffer can take would do; what counts is that the error
  // insert shows only the first 255 of these 1,024.
  const std::string a1024(1024, 'a');
  const std::vector<ErrorCase> cases = {
      {"valid", "FILE NAME='A', PWS='B'\n", false, {}},
      {"PACKAGE in a package file",
       "FILE NAME='A'\nPACKAGE NAME='X', VRM='010000'\n",
       false,
       {{100, 2, "PACKAGE"}, {122, 2}, {101, 2, "VRM"}}},
      {"FILE in a catalog", "FILE NAME='A'\n", true, {{100, 1, "FILE"}, {100, 1, "NAME"}}},
      {"stray word then a comma", "FILE NAME='A' junk, PWS='B'\n", false, {{100, 1, "junk"}}},
      {"stray word after a comma", "FILE NAME='A', junk\n", false, {{101, 1, "junk"}}},
      {"star after a comma", "FILE NAME='A', *\n", false, {{101, 1, "*"}}},
      {"equals after a comma", "FILE NAME='A', = 'B'\n", false, {{103, 1}}},
      {"star inside a line", "FILE NAME='A' *\n", false, {{100, 1, "*"}}},
      {"keyword before a statement", "NAME='A'\n", false, {{100, 1, "NAME"}}},
      {"bad value", "FILE DATE='991301'\n", false, {{102, 1, "DATE", "991301"}}},
      {"keyword twice", "FILE NAME='A',\n NAME='B'\n", false, {{105, 2, "NAME", "FILE"}}},
      {"required keyword missing",
       "COMPONENT NAME='C'\n\nFILE NAME='A'\n",
       false,
       {{109, 2, "SIZE", "COMPONENT"}}},
      {"required keyword missing at the end",
       "COMPONENT NAME='C'",
       false,
       {{109, 1, "SIZE", "COMPONENT"}}},
      {"two required keywords missing",
       "DISK\n",
       false,
       {{109, 1, "NAME", "DISK"}, {109, 1, "VOLUME", "DISK"}}},
      {"no equals", "FILE NAME 'A'\n", false, {{118, 1, "NAME", "'A'"}}},
      {"comma after a statement name", "FILE , NAME='A'\n", false, {{119, 1}}},
      {"statement after a comma", "FILE NAME='A',\nFILE NAME='B'\n", false, {{119, 2}, {122, 2}}},
      {"value too long",
       "FILE NAME='" + a1024 + "'\nFILE NAME='B'\n",
       false,
       {{120, 3, "NAME", std::string(255, 'a')}}},  // recorded once the next line is read
      {"end of file in a value", "FILE NAME='abc\n", false, {{121, 2, "NAME", "abc"}}},
      {"missing comma", "FILE NAME='A'\n  PWS='B'\n", false, {{123, 1}}},
      {"missing comma on the first line", "FILE NAME='A' PWS='B'\n", false, {{123, 0}}},
      {"end mark after the last line end", "FILE NAME='A'\r\n\x1A", false, {}},
      {"end mark before a line end is a character",
       "FILE NAME='A'\n\x1A\n",
       false,
       {{100, 2, "\x1A"}}},
      {"end mark ends a last line without line end",
       "FILE NAME='A',\n PWS='B'\x1A"
       "FILE",
       false,
       {}},
      {"end mark in a catalog",
       "PACKAGE NAME='P', NUMBER='1', FEATURE='0', VRM='010000', PACKAGEFILE='P', SIZE=1\r\n\x1A",
       true,
       {}},
      {"window position", "WINDOW XORGIN=10\n", false, {{102, 1, "XORGIN", "10"}}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = ParseText(c.text, c.catalog);
    // The result says only whether there were errors: 1 stands for one as well as for three.
    EXPECT_EQ(p.result, c.errors.empty() ? 0 : 1);
    // ASSERT leaves the test on a mismatch, so the loop below never indexes past the end of the
    // reported errors.
    ASSERT_EQ(p.errors.entries.size(), c.errors.size());
    for (std::size_t i = 0; i < c.errors.size(); ++i) {
      const PackageError& e = p.errors.entries[i];
      EXPECT_EQ(e.message, c.errors[i].message) << i;
      EXPECT_EQ(e.line, c.errors[i].line) << i;
      EXPECT_EQ(e.insert1, c.errors[i].insert1) << i;
      EXPECT_EQ(e.insert2, c.errors[i].insert2) << i;
      EXPECT_EQ(e.fileName, "T.PKG");
    }
  }
}

TEST(PackageParser, MissingCommaStillStoresTheSecondValue) {
  // Error 123 reports the missing comma, yet the FILE statement stays open and takes the keyword
  // on the second line. Had the parser dropped the keyword, targetName would not be B.
  Parsed p = ParseText("FILE NAME='A'\n  PWS='B'\n");
  EXPECT_EQ(Only(p).file().targetName, "B");
}

TEST(PackageParser, HundredAndFirstComponentEndsTheParse) {
  std::string text;
  for (int i = 0; i < 101; ++i)
    text += "COMPONENT NAME='C" + std::to_string(i) + "', SIZE=1\n";
  // Would become a record if the parse merely skipped the component that is too many. The count of
  // 100 records below shows that it stops there.
  text += "FILE NAME='AFTER'\n";
  Parsed p = ParseText(text);
  EXPECT_EQ(p.result, 1);
  ASSERT_EQ(p.errors.entries.size(), 1u);
  EXPECT_EQ(p.errors.entries[0].message, 126);
  EXPECT_EQ(p.errors.entries[0].line, 101u);
  // The insert is the limit, not the number of components found.
  EXPECT_EQ(p.errors.entries[0].insert1, "100");
  EXPECT_EQ(p.context.componentCount(), 100);
  EXPECT_EQ(p.context.statements.size(), 100u);
}

TEST(PackageParser, ReadErrorGives117AndResultOne) {
  PackageContext context;
  PackageErrorList errors;
  // The last argument tells the parser that reading the text ended in an error. What was read is
  // still parsed, so the FILE record exists beside error 117, and the result is 1 although the
  // text itself has no mistake.
  EXPECT_EQ(ParsePackageText("FILE NAME='A'\n", "T", context, errors, false, false, true), 1);
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 117);
  EXPECT_EQ(context.statements.size(), 1u);
}

TEST(PackageParser, KeepsCommentsWhenAsked) {
  PackageContext context;
  PackageErrorList errors;
  // The second comment stands between the two lines of one FILE statement. It must not close that
  // statement, so PWS still lands in the FILE record, and the comment gets its own record after
  // it.
  ParsePackageText("* head\nFILE NAME='A',\n* inside\n PWS='B'\n", "T", context, errors, true,
                   false);
  ASSERT_EQ(context.statements.size(), 3u);
  auto it = context.statements.begin();
  EXPECT_EQ((it++)->id, StatementId::Comment);
  EXPECT_EQ(it->id, StatementId::File);
  EXPECT_EQ((it++)->file().targetName, "B");
  // The text is kept with its leading star.
  EXPECT_EQ(it->comment().text, "* inside");
}

// ---- files and INCLUDE ---------------------------------------------------------------------

class PackageFiles : public ::testing::Test {
 protected:
  // Gives the tests files under drive paths such as C:\PKG, written through writeFile.
  platform::testing::TempMachine machine;
  PackageContext context;
  PackageErrorList errors;
  // Passed to every read of the fixture. A test changes single members before it reads, and an
  // empty readFile means that the files of machine are used.
  PackageReadHooks hooks;
  std::vector<std::pair<int, std::string>> questions;  // message, first insert
  std::int32_t total = 0;
  // A failing read sets this to 1. A test that checks it over several reads has to put it back to
  // 0 itself, as ReadStopsAtItsLimits does.
  int errorFlag = 0;
  std::vector<std::string> packageFiles;

  void SetUp() override {
    // This value reaches the fetch hook as its type argument, where a test below expects 4.
    context.setSourceType(4);
    // A retry after a failed fetch would otherwise hold the test up for real time.
    hooks.wait = [](int) {};
    hooks.askUser = [this](std::uint32_t, int message, std::string_view i1, std::string_view,
                           std::string_view, int) {
      // The insert arrives as a view, so it is copied to be compared after the read is over.
      // Returning 2 declines each question, which makes the read give up instead of trying again.
      questions.emplace_back(message, std::string(i1));
      return 2;
    };
  }

  int Read(std::string_view file, bool fetch = false) {
    // The 7 is the window that questions are shown for, and a test below checks that it arrives
    // there. With fetch set, included files come through hooks.fetchFile before they are read.
    return ReadPackageWithIncludes(7, file, context, errors, fetch, false, false, total, errorFlag,
                                   packageFiles, hooks);
  }

  // Reduces the list to its types, so a test can compare the order of a whole read, markers
  // included, in one step.
  std::vector<StatementId> Ids() const {
    std::vector<StatementId> ids;
    for (const PackageStatement& s : context.statements)
      ids.push_back(s.id);
    return ids;
  }
};

TEST_F(PackageFiles, FileThatCannotBeOpenedGives107) {
  EXPECT_EQ(ParsePackageFile("C:\\PKG\\NONE.PKG", "NONE.PKG", context, errors, false, false, hooks),
            2);
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 107);
  EXPECT_EQ(errors.entries[0].line, 0u);
  EXPECT_EQ(errors.entries[0].fileName, "NONE.PKG");
}

TEST_F(PackageFiles, UndoReadsTheSavedCopy) {
  // Both files exist with different contents, so the stored name tells which was read. With action
  // code 6 the read takes the copy with the other extension although it was given P.PKG.
  machine.writeFile("C:\\PKG\\P.$)(", "FILE NAME='SAVED'\n");
  machine.writeFile("C:\\PKG\\P.PKG", "FILE NAME='PLAIN'\n");
  hooks.actionCode = 6;
  ASSERT_EQ(ParsePackageFile("C:\\PKG\\P.PKG", "P", context, errors, false, false, hooks), 0);
  EXPECT_EQ(context.statements.front().file().name, "SAVED");
}

TEST_F(PackageFiles, IncludedRecordsFollowTheirIncludeStatement) {
  machine.writeFile("C:\\PKG\\MAIN.PKG",
                    "COMPONENT NAME='M', SIZE=1\nINCLUDE NAME='sub.pkg'\nFILE NAME='C'\r\n");
  // The last line has no line end and must still give its record. PATH and OPTIONS stand only in
  // this file, so their texts in the context show that an included file fills the same context as
  // the main one.
  machine.writeFile("C:\\PKG\\SUB.PKG",
                    "PATH FILE='c:/app', WORKLABEL='W'\nOPTIONS SUCCESSINSMSG='done'\n"
                    "COMPONENT NAME='S', SIZE=2\nFILE NAME='B'");
  EXPECT_EQ(Read("C:\\PKG\\MAIN.PKG"), 0);
  EXPECT_EQ(errorFlag, 0);
  // The included records lie between Include and EndOfInclude, and the last File is the one that
  // follows the INCLUDE line in MAIN.PKG. Without the end marker nobody could tell where the
  // included part stops.
  const std::vector<StatementId> expected = {
      StatementId::Component, StatementId::Include, StatementId::Path,         StatementId::Options,
      StatementId::Component, StatementId::File,    StatementId::EndOfInclude, StatementId::File};
  EXPECT_EQ(Ids(), expected);
  EXPECT_EQ(context.fileCount(), 2);
  EXPECT_EQ(context.componentCount(), 2);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(context.text(L::kFileDirectory), "C:\\APP");
  EXPECT_EQ(context.text(L::kWorkLabel), "W");
  EXPECT_EQ(context.text(L::kInstallMessage), "done");
  EXPECT_EQ(packageFiles, (std::vector<std::string>{"MAIN.PKG", "SUB.PKG"}));
}

TEST_F(PackageFiles, SelfIncludeAsks169AndFails) {
  machine.writeFile("C:\\PKG\\SELF.PKG", "FILE NAME='A'\nINCLUDE NAME='SELF.PKG'\n");
  // The file is found to be in the chain already, so it is not read a second time. The question
  // shows the full path, while the error gives the name with a leading backslash. The whole read
  // fails, so even the FILE record from before the INCLUDE is gone.
  EXPECT_EQ(Read("C:\\PKG\\SELF.PKG"), 1);
  EXPECT_EQ(errorFlag, 1);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].first, 169);
  EXPECT_EQ(questions[0].second, "C:\\PKG\\SELF.PKG");
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 110);
  EXPECT_EQ(errors.entries[0].line, 0u);
  EXPECT_EQ(errors.entries[0].insert1, "\\SELF.PKG");
  EXPECT_TRUE(context.statements.empty());
}

// Writes L1.PKG, L2.PKG and so on, each with one FILE and an INCLUDE of the next. The last has no
// INCLUDE, so files is also the depth of the chain.
void WriteChain(const platform::testing::TempMachine& machine, int files) {
  for (int i = 1; i <= files; ++i) {
    std::string text = "FILE NAME='F" + std::to_string(i) + "'\n";
    if (i < files)
      text += "INCLUDE NAME='L" + std::to_string(i + 1) + ".PKG'\n";
    machine.writeFile("C:\\PKG\\L" + std::to_string(i) + ".PKG", text);
  }
}

TEST_F(PackageFiles, ChainOfFiveFilesReads) {
  WriteChain(machine, 5);
  EXPECT_EQ(Read("C:\\PKG\\L1.PKG"), 0);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(context.fileCount(), 5);
  // Five FILE records, plus an INCLUDE and an EndOfInclude for each of the four files below the
  // first: 13 in all.
  EXPECT_EQ(context.statements.size(), 5u + 4u + 4u);
}

TEST_F(PackageFiles, SixthLevelAsks169) {
  WriteChain(machine, 6);
  EXPECT_EQ(Read("C:\\PKG\\L1.PKG"), 1);
  // The question comes once, for the file that would be the sixth level, and is not repeated by
  // the five files above it.
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].first, 169);
  EXPECT_EQ(questions[0].second, "C:\\PKG\\L6.PKG");
  ASSERT_GE(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 110);
  EXPECT_EQ(errors.entries[0].insert1, "\\L6.PKG");
  EXPECT_EQ(errorFlag, 1);
  // A second read starts with a clean chain.
  questions.clear();
  // Writes L5.PKG again without its INCLUDE. L6.PKG stays on the disk, but nothing leads to it any
  // more.
  WriteChain(machine, 5);
  EXPECT_EQ(Read("C:\\PKG\\L1.PKG"), 0);
}

TEST_F(PackageFiles, MissingIncludeGives110) {
  machine.writeFile("C:\\PKG\\M.PKG", "FILE NAME='A'\nINCLUDE NAME='GONE.PKG'\n");
  EXPECT_EQ(Read("C:\\PKG\\M.PKG"), 1);
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 110);
  // An included file that cannot be had drops all records of the read, unlike one that was read
  // and had errors in its text, where the records of the including file stay.
  EXPECT_TRUE(context.statements.empty());
}

TEST_F(PackageFiles, ErrorsOfAnEarlierIncludeAreNotForgotten) {
  // The faulty file comes first and the good one last. If the result of the last include simply
  // replaced the earlier one, this read would end with 0.
  machine.writeFile("C:\\PKG\\M.PKG", "INCLUDE NAME='BAD.PKG'\nINCLUDE NAME='GOOD.PKG'\n");
  machine.writeFile("C:\\PKG\\BAD.PKG", "FILE DATE='991399'\n");
  machine.writeFile("C:\\PKG\\GOOD.PKG", "FILE NAME='G'\n");
  EXPECT_EQ(Read("C:\\PKG\\M.PKG"), 1);
  EXPECT_EQ(errorFlag, 1);
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 102);
  EXPECT_EQ(errors.entries[0].fileName, "\\BAD.PKG");
  // This file's records stay; the faulty include's records are gone with its read.
  EXPECT_EQ(Ids(), (std::vector<StatementId>{StatementId::Include, StatementId::EndOfInclude,
                                             StatementId::Include, StatementId::File,
                                             StatementId::EndOfInclude}));
}

TEST_F(PackageFiles, ComponentsAreCountedOverTheWholeRead) {
  std::string main;
  std::string sub;
  for (int i = 0; i < 60; ++i) {
    main += "COMPONENT NAME='M" + std::to_string(i) + "', SIZE=1\n";
    sub += "COMPONENT NAME='S" + std::to_string(i) + "', SIZE=1\n";
  }
  machine.writeFile("C:\\PKG\\M.PKG", main + "INCLUDE NAME='S.PKG'\n");
  machine.writeFile("C:\\PKG\\S.PKG", sub);
  EXPECT_EQ(Read("C:\\PKG\\M.PKG"), 1);
  EXPECT_EQ(errorFlag, 1);
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 126);
  EXPECT_EQ(errors.entries[0].insert1, "100");
  EXPECT_EQ(errors.entries[0].line, 41u);  // the 101st of the read
  EXPECT_EQ(errors.entries[0].fileName, "\\S.PKG");
}

struct LimitCase {
  std::string name;
  std::string main;      // M.PKG
  std::string included;  // every other file
  // The first number limits the characters of text and the second the records, each summed over
  // all files of the read.
  ReadAllowance limits;
  bool keepComments;
  Expected error;
  std::string fileName;
};

// One read, its included files with it, stops at its limits with 104: a package set that fans
// out or a huge file never takes the engine's memory.
TEST_F(PackageFiles, ReadStopsAtItsLimits) {
  const std::string twentyFiles = [] {
    std::string text;
    for (int i = 0; i < 20; ++i)
      text += "FILE NAME='F" + std::to_string(i) + "'\n";
    return text;
  }();
  const std::string threeIncludes =
      "INCLUDE NAME='S.PKG'\nINCLUDE NAME='S.PKG'\n"
      "INCLUDE NAME='S.PKG'\n";
  const std::vector<LimitCase> cases = {
      // 3 INCLUDE records and 2 x 20 FILE records leave 7 for the third include.
      {"statements over all files",
       threeIncludes,
       twentyFiles,
       {1000, 50, 100},
       false,
       {104, 8},
       "\\S.PKG"},
      {"text over all files",
       threeIncludes,
       std::string(60, ' ') + "FILE\n",
       {200, 1000, 100},
       false,
       {104, 0},
       "\\S.PKG"},
      {"text of the first file", std::string(300, ' '), "", {200, 1000, 100}, false, {104, 0}, "M"},
      {"kept comments", "* one\n* two\n* three\nFILE\n", "", {1000, 2, 100}, true, {104, 3}, "M"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    hooks.limits = c.limits;
    // Serves the texts from the row without touching the disk. It is set anew in each round
    // because it holds that round's row by reference.
    hooks.readFile = [&c](std::string_view path, std::string& contents) {
      contents = path == "C:\\PKG\\M.PKG" ? c.main : c.included;
      return FileReadResult::Read;
    };
    // Errors in the outermost file carry this name from the context, not its path; included files
    // are named by their own name with a backslash.
    context.setText(L::kPackageFileName, "M");
    errorFlag = 0;
    EXPECT_EQ(ReadPackageWithIncludes(7, "C:\\PKG\\M.PKG", context, errors, false, false,
                                      c.keepComments, total, errorFlag, packageFiles, hooks),
              1);
    EXPECT_EQ(errorFlag, 1);
    ASSERT_FALSE(errors.entries.empty());
    // The error that stops the read is the last one, since nothing is parsed after it.
    const PackageError& last = errors.entries.back();
    EXPECT_EQ(last.message, c.error.message);
    EXPECT_EQ(last.line, c.error.line);
    EXPECT_EQ(last.fileName, c.fileName);
    EXPECT_LE(context.statements.size(), c.limits.statements);
  }
}

// A text past the bound of a read is refused whole before a record is made of it.
TEST(PackageParser, TextPastTheReadBoundIsRefused) {
  // One character past the bound. Spaces alone give no statement and no other error, so 104 can
  // come only from the length.
  Parsed p = ParseText(std::string(kMaxReadTextBytes + 1, ' '));
  EXPECT_EQ(p.result, 1);
  ASSERT_EQ(p.errors.entries.size(), 1u);
  EXPECT_EQ(p.errors.entries[0].message, 104);
}

TEST_F(PackageFiles, RunningOutOfMemoryGives104AndNoRecords) {
  // The same text is written to the disk and returned by the hook: the hook serves the first two
  // reads, and the file serves the last one, after the hook is cleared.
  machine.writeFile("C:\\PKG\\M.PKG", "FILE NAME='A'\nINCLUDE NAME='S.PKG'\n");
  hooks.readFile = [](std::string_view path, std::string& contents) {
    // Memory runs out while the included file is read. The exception must not leave the read: it
    // becomes error 104 under the name of the outermost file, and the records already made are
    // dropped.
    if (path != "C:\\PKG\\M.PKG")
      throw std::bad_alloc();
    contents = "FILE NAME='A'\nINCLUDE NAME='S.PKG'\n";
    return FileReadResult::Read;
  };
  context.setText(L::kPackageFileName, "M");
  EXPECT_EQ(Read("C:\\PKG\\M.PKG"), 1);
  EXPECT_EQ(errorFlag, 1);
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 104);
  EXPECT_EQ(errors.entries[0].fileName, "M");
  EXPECT_TRUE(context.statements.empty());

  // A file read on its own: the same.
  EXPECT_EQ(ParsePackageFile("C:\\PKG\\S.PKG", "S", context, errors, false, false, hooks), 1);
  // One error, not two: a new read starts with an empty list, so the error from the read before is
  // gone.
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 104);
  EXPECT_TRUE(context.statements.empty());

  // The next read starts with its full allowance.
  hooks.readFile = {};
  // This gives 0 although S.PKG is not on the disk, because ParsePackageFile records an INCLUDE
  // without following it.
  EXPECT_EQ(ParsePackageFile("C:\\PKG\\M.PKG", "M", context, errors, false, false, hooks), 0);
}

TEST_F(PackageFiles, IncludesThatMultiplyStopAtTheReadBudget) {
  // File Lk includes L(k+1) 40 times: 40 + 1,600 + 64,000 + ... reads without a budget.
  int reads = 0;
  hooks.readFile = [&](std::string_view path, std::string& contents) {
    ++reads;
    // The level is the one character before '.PKG', five from the end. Level 5 includes nothing,
    // so the chain stays within the five files allowed and only the number of reads can stop it.
    const char level = path[path.size() - 5];  // "...\Lk.PKG"
    contents.clear();
    for (int i = 0; i < 40 && level < '5'; ++i) {
      contents += "INCLUDE NAME='L" + std::string(1, static_cast<char>(level + 1)) + ".PKG'\n";
    }
    contents += "FILE NAME='X'\n";
    return FileReadResult::Read;
  };
  EXPECT_EQ(Read("C:\\PKG\\L1.PKG"), 1);
  // The one extra read is the outermost file, which is not itself an included read.
  EXPECT_LE(reads, kMaxIncludedReads + 1);
  EXPECT_EQ(errorFlag, 1);
  EXPECT_EQ(errors.entries.back().message, 110);

  // The budget belongs to one outermost read: the next one has all of it.
  hooks.readFile = nullptr;
  machine.writeFile("C:\\PKG\\M.PKG", "INCLUDE NAME='S.PKG'\n");
  machine.writeFile("C:\\PKG\\S.PKG", "FILE NAME='S'\n");
  EXPECT_EQ(Read("C:\\PKG\\M.PKG"), 0);
  EXPECT_EQ(context.fileCount(), 1);
}

TEST_F(PackageFiles, FetchedIncludeIsRetriedUntilItArrives) {
  machine.writeFile("C:\\PKG\\M.PKG", "INCLUDE NAME='S.PKG'\n");
  // The session name is taken from the context and must reach both the fetch hook and the
  // question.
  context.setText(L::kHostSession, "B");
  // Fetched files are stored below this directory, in $VKOINST, and read from there, not from the
  // directory of the including file.
  hooks.installDirectory = "C:\\INST";
  int calls = 0;
  // The first call fails with 112 and the second writes the file to the local path it was given,
  // as a real transfer would. If the read did not open that same path, the include would be
  // missing in spite of the result 0.
  hooks.fetchFile = [&](std::string_view local, std::string& source, std::string_view session,
                        std::uint8_t, std::uint16_t type, int kind) {
    EXPECT_EQ(source, "\\S.PKG");
    EXPECT_EQ(session, "B");
    EXPECT_EQ(type, 4);
    EXPECT_EQ(kind, 1);
    if (++calls == 1)
      return 112;
    machine.writeFile(local, "FILE NAME='FETCHED'\n");
    return 0;
  };
  std::vector<std::string> inserts;
  hooks.askUser = [&](std::uint32_t window, int message, std::string_view i1, std::string_view i2,
                      std::string_view i3, int style) {
    EXPECT_EQ(window, 7u);
    // The code 112 has a question of its own, 219, which names the session, the source and the
    // local path. The next test shows a code that is used as the message number itself.
    EXPECT_EQ(message, 219);
    EXPECT_EQ(style, 8258);
    inserts = {std::string(i1), std::string(i2), std::string(i3)};
    return 4;  // Retry
  };
  EXPECT_EQ(Read("C:\\PKG\\M.PKG", true), 0);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(inserts, (std::vector<std::string>{"B", "\\S.PKG", "C:\\INST\\$VKOINST\\S.PKG"}));
  // The INCLUDE, the fetched FILE and the end marker. The failed first attempt leaves no record
  // behind.
  EXPECT_EQ(context.statements.size(), 3u);
}

TEST_F(PackageFiles, CancelledFetchGives110) {
  machine.writeFile("C:\\PKG\\M.PKG", "FILE NAME='A'\nINCLUDE NAME='S.PKG'\n");
  hooks.installDirectory = "C:\\INST";
  // Always fails with 5, and the fixture's askUser answers 2. The single question shows that this
  // answer ends the attempts.
  hooks.fetchFile = [](std::string_view, std::string&, std::string_view, std::uint8_t,
                       std::uint16_t, int) { return 5; };
  EXPECT_EQ(Read("C:\\PKG\\M.PKG", true), 1);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].first, 5);
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, 110);
  EXPECT_TRUE(context.statements.empty());
}

}  // namespace
}  // namespace installer::language

namespace installer::language {
namespace {

TEST(PackageContextBytes, ContextOverOutsideBytesWritesThemInPlace) {
  // Starts as zeros and is 10 bytes longer than the layout needs, so a context must also accept a
  // larger block. The context works on these bytes without owning them, so block has to outlive
  // it.
  std::array<std::byte, PackageContextLayout::kSize + 10> block{};
  PackageContext context{std::span<std::byte>(block)};
  PackageErrorList errors;
  ParsePackageText("OPTIONS SUCCESSDELMSG='Gone'\nFILE NAME='A'\n", "T", context, errors, false,
                   false);
  EXPECT_EQ(context.fileCount(), 1);
  // Read from the block itself, which shows that the count is not kept in a separate member.
  EXPECT_EQ(block[PackageContextLayout::kFileCount], std::byte{1});
  EXPECT_EQ(std::string(
                reinterpret_cast<const char*>(&block[PackageContextLayout::kDeleteMessage.offset])),
            "Gone");
  // The list fields of the bytes stay 0: the list itself is process-local.
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(block[i], std::byte{0});

  // The copy has its own bytes and takes no statements along. Changing a text in it must leave the
  // original, and with it the outside block, as it was.
  PackageContext copy = context.CopyBytes();
  EXPECT_TRUE(copy.statements.empty());
  EXPECT_EQ(copy.text(PackageContextLayout::kDeleteMessage), "Gone");
  copy.setText(PackageContextLayout::kDeleteMessage, "Other");
  EXPECT_EQ(context.text(PackageContextLayout::kDeleteMessage), "Gone");
}

TEST(PackageContextBytes, TextsLongerThanTheirFieldAreCut) {
  PackageContext context;
  // Setting 40 characters keeps the first 20 and reports nothing, so a caller that needs the whole
  // text has to check the length beforehand.
  context.setText(PackageContextLayout::kFeature, std::string(40, 'f'));
  EXPECT_EQ(context.text(PackageContextLayout::kFeature), std::string(20, 'f'));
}

TEST(PackageContextBytes, NewStatementStopsAtOneHundredComponents) {
  PackageContext context;
  // Raises only the counter and makes no records, which is why the list holds just 2 at the end:
  // one component and one file.
  context.setComponentCount(99);
  EXPECT_NE(NewStatement(StatementId::Component, 1, context), nullptr);
  // The refused component changes nothing: the count stays at 100 and no record is added. Callers
  // have to check for null before they use the record.
  EXPECT_EQ(NewStatement(StatementId::Component, 2, context), nullptr);
  EXPECT_EQ(context.componentCount(), 100);
  // The limit concerns components alone, so a FILE is still made after one has been refused.
  PackageStatement* file = NewStatement(StatementId::File, 3, context);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->line, 3u);
  EXPECT_EQ(ApplyKeyword(*file, context, KeywordId::Level, "x"), 1);  // not a FILE keyword
  EXPECT_EQ(context.statements.size(), 2u);
  // Returns 0 and empties the list. The pointer file refers to a record of that list and must not
  // be used after this.
  EXPECT_EQ(FreeStatements(context.statements), 0);
  EXPECT_TRUE(context.statements.empty());
}

}  // namespace
}  // namespace installer::language
