// The German language library replaces the visible texts; a missing library leaves English.
#include <QMenuBar>
#include <filesystem>

#include "editor/windows/editor_resources.h"
#include "editor/windows/main_window.h"
#include "editor_test_support.h"
#include "platform/process.h"
#include "platform/testing/built_files.h"

namespace editor::app::windows::testing {
namespace {

// The test program stands for the editor: drive P is its own directory, where the build puts
// the German library beside it.
std::vector<platform::DriveConfig> DrivesWithTheProgram() {
  std::vector<platform::DriveConfig> drives = UsualDrives();
  drives.push_back({'P', platform::ProgramHostPath().parent_path(), platform::DriveKind::Fixed,
                    "PROGRAM", true});
  return drives;
}

class LanguageTest : public EditorTest {
 protected:
  LanguageTest() : EditorTest(DrivesWithTheProgram(), 850) {}

  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_TRUE(
        std::filesystem::equivalent(platform::testing::BuiltFile("TALVIREG.DLL").parent_path(),
                                    platform::ProgramHostPath().parent_path()))
        << "the German library is not built beside the test program";
  }

  struct Seen {
    QString title;
    QStringList menus;
  };
  Seen runAndLook() {
    Seen seen;
    SetMainWindowHook([&seen](MainWindow& window) {
      seen.title = window.windowTitle();
      for (QAction* action : window.menuBar()->actions())
        seen.menus << action->text();
      window.close();
    });
    EXPECT_EQ(run(), 0);
    return seen;
  }
};

TEST_F(LanguageTest, GermanLibraryChangesTheTexts) {
  makeEditorIni();
  std::filesystem::copy_file(platform::testing::BuiltFile("TALVIREG.DLL"),
                             machine_.hostPath("C:\\TALVIREN\\TALVIREG.DLL"));
  machine_.writeFile("C:\\TALVIREN\\TALVIREG.HLP", kHelpFile);
  {
    SettingsStore store;
    ASSERT_TRUE(store.setLanguage("TALVIREG"));
  }
  const Seen german = runAndLook();
  EXPECT_EQ(german.title, QString::fromUtf8("Benutzerprofil-Verwaltung"));
  EXPECT_EQ(german.menus, (QStringList{"&Datei", "&Benutzer", "&Einrichten", "&Hilfe"}));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Text(1022),
            "\x9A"
            "ber Talviren");  // code page 850

  {
    SettingsStore store;
    ASSERT_TRUE(store.setLanguage("TALVIREN"));
  }
  const Seen english = runAndLook();
  EXPECT_EQ(english.title, QStringLiteral("User Profile Manager"));
  EXPECT_EQ(english.menus, (QStringList{"&File", "&User", "&Setup", "&Help"}));
}

TEST_F(LanguageTest, MissingLibraryIsToldOnceAndEnglishStays) {
  makeEditorIni();
  {
    SettingsStore store;
    ASSERT_TRUE(store.setLanguage("TALVIREF"));
  }
  machine_.writeFile("C:\\TALVIREN\\TALVIREF.HLP", kHelpFile);
  const Seen seen = runAndLook();
  EXPECT_EQ(seen.title, QStringLiteral("User Profile Manager"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_.front().title, "TALVIREN: Language DLL Problem");
  EXPECT_EQ(messages_.front().text, "Selected language not found, proceeding in English !");
}

// A language library runs before the administrator logs on: only the program's own directory
// may supply it. A library beside the editor INI, or a setting that names a path, leaves English.
TEST_F(LanguageTest, LibraryComesOnlyFromTheProgramsOwnDirectory) {
  makeEditorIni();
  // German libraries under another name where whoever can write the data directory could put one.
  for (const char* planted : {"C:\\TALVIREN\\TALVIREX.DLL", "C:\\TALVIREX.DLL"})
    std::filesystem::copy_file(platform::testing::BuiltFile("TALVIREG.DLL"),
                               machine_.hostPath(planted));
  for (const char* setting :
       {"TALVIREX", "C:\\TALVIREN\\TALVIREX", "C:/TALVIREN/TALVIREX.DLL", "TALVIREN\\TALVIREX",
        "TALVIREN/TALVIREX", "..\\TALVIREN\\TALVIREX", "C:TALVIREX", "P:\\TALVIREG"}) {
    SCOPED_TRACE(setting);
    {
      SettingsStore store;
      ASSERT_TRUE(store.setLanguage(setting));
    }
    messages_.clear();
    const Seen seen = runAndLook();
    EXPECT_EQ(seen.title, QStringLiteral("User Profile Manager"));
    EXPECT_EQ(Text(1022), "About Talviren");
    EXPECT_TRUE(messageShown("TALVIREN: Language DLL Problem"));
  }
}

TEST_F(LanguageTest, MissingHelpFileIsTold) {
  makeEditorIni();
  std::filesystem::remove(machine_.hostPath("C:\\TALVIREN\\TALVIREN.HLP"));
  runAndLook();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_.front().title, "TALVIREN: Help Problem");
  EXPECT_EQ(messages_.front().text, "Help file not found, proceeding without Help !");
}

}  // namespace
}  // namespace editor::app::windows::testing
