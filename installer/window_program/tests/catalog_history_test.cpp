// The catalog history file: the three kinds of source it knows, its line form, how a catalog
// opened again keeps its place, and the last names per source type in the INI file.
#include "window_program/catalog_history.h"
#include "install_dialogs_fixture.h"
#include "platform/file.h"
#include "platform/ini_profile.h"

namespace installer::window_program::testing {
namespace {

// GoogleTest sets the environment up once, before the first test, so it is there for the text-only
// tests too.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

using foundation::SourceType;

// The tests write and read through the block's INI directory; this is the path that must result.
constexpr char kHistoryFile[] = "C:\\TRV\\SYSTEM\\VKOIHCNF.CNF";

TEST(CatalogHistoryText, ReadsTheKnownKindsOfLine) {
  struct Case {
    std::string_view line;
    SourceType type;
    std::string_view name;
    std::string_view description;
  };
  // The kind is recognised in either case and after leading blanks, and trv is read as a drive.
  // Blanks around name and description are dropped, but those within a name stay. Only the first
  // semicolon separates: ";;kept" leaves ";kept". Without a semicolon the description is empty.
  const Case cases[] = {
      {"KRO: INST.CATALOG.ICF ;Host products", SourceType::Kro, "INST.CATALOG.ICF",
       "Host products"},
      {"zro:ZCAT  ;  spaced", SourceType::Zro, "ZCAT", "spaced"},
      {"   JQ: SAMPLE ICF A", SourceType::Jq, "SAMPLE ICF A", ""},
      {"DRIVE: \\CAT\\SAMPLE.ICF ;Sample", SourceType::Drive, "\\CAT\\SAMPLE.ICF", "Sample"},
      {"trv: \\OLD.ICF ;;kept", SourceType::Drive, "\\OLD.ICF", ";kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const CatalogHistory history = ParseCatalogHistory(std::string(c.line) + "\n");
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history[0].type, c.type);
    EXPECT_EQ(history[0].name, c.name);
    EXPECT_EQ(history[0].description, c.description);
  }
}

// An unknown kind, an empty line and a word without a colon are skipped without ending the read.
// The last line counts although no line end follows it.
TEST(CatalogHistoryText, DropsUnknownLinesAndKeepsTheFileOrder) {
  const CatalogHistory history =
      ParseCatalogHistory("JQ: FIRST ;1\nFTP: ELSEWHERE ;x\n\nKROX\nKRO: SECOND ;2");
  ASSERT_EQ(history.size(), 2U);
  EXPECT_EQ(history[0].name, "FIRST");
  EXPECT_EQ(history[1].name, "SECOND");
  EXPECT_EQ(FormatCatalogHistory(history), "JQ: FIRST ;1\nKRO: SECOND ;2\n")
      << "a dropped line is gone when the history is written back";
}

TEST(CatalogHistoryText, CutsLongNamesAndLines) {
  const std::string longName(300, 'N');
  // Both lines are 307 characters long and so below the line limit; what cuts them is the limit of
  // 255 for a name and for a description. The text after the long name is still found.
  const CatalogHistory cut =
      ParseCatalogHistory("JQ: " + longName + " ;d\nJQ: N ;" + std::string(300, 'D'));
  ASSERT_EQ(cut.size(), 2U);
  EXPECT_EQ(cut[0].name, std::string(255, 'N'));
  EXPECT_EQ(cut[1].description, std::string(255, 'D'));

  // What lies beyond a line's 511 characters is read as a line of its own.
  const CatalogHistory split =
      ParseCatalogHistory("JQ: A ;" + std::string(504, 'x') + "ZRO: TAIL ;t\n");
  // "JQ: A ;" has 7 characters and the 504 that follow fill the line to 511, so ZRO starts exactly
  // where the next line is taken to begin.
  ASSERT_EQ(split.size(), 2U);
  EXPECT_EQ(split[1].type, SourceType::Zro);
  EXPECT_EQ(split[1].name, "TAIL");
}

TEST(CatalogHistoryText, WritesEachKindInItsLineForm) {
  // The last entry has a type outside the four kinds. It is written as DRIVE, so reading the file
  // again would turn it into a drive catalog.
  const CatalogHistory history = {
      {SourceType::Kro, "K.ICF", "host"},
      {SourceType::Zro, "Z.ICF", ""},
      {SourceType::Jq, "J ICF A", "jq"},
      {SourceType::Drive, "\\CAT\\D.ICF", "drive"},
      {static_cast<SourceType>(9), "ODD", "other"},
  };
  EXPECT_EQ(FormatCatalogHistory(history),
            "KRO: K.ICF ;host\nZRO: Z.ICF ;\nJQ: J ICF A ;jq\nDRIVE: \\CAT\\D.ICF ;drive\n"
            "DRIVE: ODD ;other\n");
}

// An entry is known if both type and name agree, the name without regard to case. It then keeps
// its place and its spelling and gets the new description; otherwise a new entry goes to the top
// and the others move down.
TEST(CatalogHistoryList, AddingReplacesAKnownCatalogInPlaceAndPutsANewOneFirst) {
  CatalogHistory history = {{SourceType::Jq, "FIRST", "old"}, {SourceType::Kro, "SAME", "kro"}};

  ASSERT_EQ(AddCatalogHistory(history, SourceType::Kro, "same", "new text"), HistoryResult::Done);
  ASSERT_EQ(history.size(), 2U) << "no line added";
  EXPECT_EQ(history[1].description, "new text");
  EXPECT_EQ(history[1].name, "SAME") << "the known entry keeps its name";

  ASSERT_EQ(AddCatalogHistory(history, SourceType::Zro, "SAME", "zro"), HistoryResult::Done);
  ASSERT_EQ(history.size(), 3U);
  EXPECT_EQ(history[0].type, SourceType::Zro) << "another type is another catalog, at the top";
  EXPECT_EQ(history[2].description, "new text") << "the other type's entry stays as it is";

  // The search goes by name alone and ignores case. The result points into the list itself: after
  // the ZRO entry was put first, FIRST is at index 1.
  EXPECT_EQ(FindCatalogHistory(history, "first"), &history[1]);
  EXPECT_EQ(FindCatalogHistory(history, "NONE"), nullptr);
}

class CatalogHistoryFileTest : public InstallDialogTest {};

TEST_F(CatalogHistoryFileTest, ReadsWhatItWroteAndAMissingFileIsEmpty) {
  // Starts with an entry so that the test shows the list being emptied even when there is no file
  // to read.
  CatalogHistory history = {{SourceType::Drive, "STALE", ""}};
  EXPECT_EQ(ReadCatalogHistory(history), HistoryResult::FileMissing);
  EXPECT_TRUE(history.empty());

  ASSERT_EQ(AddCatalogHistory(history, SourceType::Drive, "\\CAT\\A.ICF", "A"),
            HistoryResult::Done);
  // Added last and therefore expected as the first line of the file.
  ASSERT_EQ(AddCatalogHistory(history, SourceType::Jq, "B", "B"), HistoryResult::Done);
  ASSERT_EQ(WriteCatalogHistory(history), HistoryResult::Done);
  std::string text;
  ASSERT_EQ(platform::ReadWholeFile(kHistoryFile, text), platform::Error::None);
  EXPECT_EQ(text, "JQ: B ;B\nDRIVE: \\CAT\\A.ICF ;A\n");

  CatalogHistory again;
  ASSERT_EQ(ReadCatalogHistory(again), HistoryResult::Done);
  EXPECT_EQ(FormatCatalogHistory(again), text);
}

TEST_F(CatalogHistoryFileTest, HistoryThatCannotBeWrittenSaysSo) {
  // The directory does not exist, so the file cannot be created and the caller must be told.
  std::ignore = block().setIniDirectory("C:\\NO\\SUCH");
  EXPECT_EQ(WriteCatalogHistory({{SourceType::Jq, "B", ""}}), HistoryResult::CannotWrite);
}

// The INI file keeps one name per source type and, apart from the latest choice, the last host and
// the last drive. Saving one kind must therefore not wipe out what was saved for the other.
TEST_F(CatalogHistoryFileTest, HostDefaultsRoundTripPerSourceType) {
  std::uint16_t type = 0;
  std::string session;
  HostDefaults defaults;
  // Nothing has been saved yet, so these are the built-in values: type 2, session A and drive A:.
  ASSERT_EQ(LoadHostDefaults(type, session, defaults), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(session, "A");
  EXPECT_EQ(defaults.lastDrive, "A:");
  EXPECT_EQ(defaults.lastHostType, 2);
  EXPECT_TRUE(LastCatalogName(defaults, 1).empty());

  ASSERT_EQ(SaveHostDefaults(3, "B", "", "ZRO.CAT"), 0);
  // A drive save changes the current type, the session and the last drive; session B and type 3 of
  // the host save before it have to survive.
  ASSERT_EQ(SaveHostDefaults(4, "D:", "D:\\CAT", "\\CAT\\A.ICF"), 0);
  ASSERT_EQ(LoadHostDefaults(type, session, defaults), 0);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(session, "D:");
  EXPECT_EQ(defaults.lastDrive, "D:");
  EXPECT_EQ(defaults.lastHostSession, "B") << "a drive catalog leaves the host's last values";
  EXPECT_EQ(defaults.lastHostType, 3);
  EXPECT_EQ(LastCatalogName(defaults, 3), "ZRO.CAT");
  EXPECT_EQ(LastCatalogName(defaults, 4), "\\CAT\\A.ICF");
  // Type 2 was the initial type, but no name was ever saved for it.
  EXPECT_TRUE(LastCatalogName(defaults, 2).empty());

  platform::IniProfile ini;
  ASSERT_EQ(ini.open(block().iniPath()), platform::Error::None);
  EXPECT_EQ(ini.read("VKOINST_DEFAULTS", "CatalogPath"), std::string("D:\\CAT") + '\0');
  // The length is given because the value contains a zero, at which a plain literal would end.
  // Type 4 is stored with its low byte first.
  EXPECT_EQ(ini.read("VKOINST_DEFAULTS", "HostOS"), std::string("\x04\x00", 2));
}

}  // namespace
}  // namespace installer::window_program::testing
