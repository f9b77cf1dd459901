// The setup files window: its paths as stored, OK with and without a moved administrative path,
// and the directories it creates.
#include <QLineEdit>
#include <QPushButton>

#include "editor/windows/qt_text.h"
#include "editor/windows/setup_files_window.h"
#include "editor/windows/setup_windows.h"
#include "editor_test_support.h"

namespace editor::app::windows::testing {
namespace {

// Covers the setup files window and the directory creation behind its OK button. The window tests
// open a fresh store, queue a callback that types paths and presses buttons, run the window, and
// compare its result with the settings, the messages and the directories on the test machine. A
// moved administrative path brings up questions, whose answers are queued in answers_ before the
// run. The double-byte fixture repeats parts of this under code page 932, where a character's
// second byte can equal the backslash.
constexpr ResourceId kFrame = 1004;
constexpr ResourceId kAdmin = 355, kDesktop = 352, kLocal = 353, kServer = 354, kIcons = 356;

class SetupFilesTest : public EditorTest {
 protected:
  SetupFilesTest() = default;
  // Lets a derived fixture choose the machine's drives and code page, while the default
  // constructor keeps the base fixture's.
  SetupFilesTest(std::vector<platform::DriveConfig> drives, std::uint16_t codePage)
      : EditorTest(std::move(drives), codePage) {}

  // No store is opened here: the directory tests do without one, and the moved path test opens a
  // new one for each case.
  void SetUp() override {
    EditorTest::SetUp();
    SetupFilesWindow::Register();
  }

  void openStore() {
    makeEditorIni();
    ReplaceSettings();
  }

  // "<absent>" survives when the reader writes nothing, which is how the tests tell that a path
  // was not stored at all.
  static std::string Stored(bool (SettingsStore::*read)(std::string&) const) {
    std::string value = "<absent>";
    (Settings().*read)(value);
    return value;
  }

  static QString Entry(QWidget& window, ResourceId id) {
    return window.findChild<QLineEdit*>(Canvas::ObjectName(id))->text();
  }

  // Runs the window with the paths typed (the administrative path as given) and OK pressed;
  // after Cancel in the question the window is still up and is cancelled.
  int runWithPaths(const QString& adminPath, bool* stayedOpen = nullptr) {
    frameScripts_[kFrame].push_back([adminPath, stayedOpen](ModalFrame& frame) {
      Type(frame, kAdmin, adminPath);
      Type(frame, kDesktop, "C:\\DESK");
      Type(frame, kLocal, "C:\\LOCAL\\STORE");
      Type(frame, kServer, "\\\\SERVER\\STORE");
      Type(frame, kIcons, "C:\\ICONS");
      Press(frame, 1);
      // Still visible after OK means the question was cancelled. Button 2 then ends the run, which
      // would otherwise keep waiting.
      if (frame.isVisible()) {
        // Set to true only if the typed path is still in the field, so this also checks that the
        // input survived. If the window closed, the caller's value is left as it was.
        if (stayedOpen)
          *stayedOpen = Entry(frame, kAdmin) == adminPath;
        Press(frame, 2);
      }
    });
    // A run without a result becomes -1, which matches none of the expected results.
    return RunSetupWindow(kFrame, nullptr).value_or(-1);
  }
};

TEST_F(SetupFilesTest, CreateDirectoryPathMakesEveryMissingLevel) {
  Application();
  EXPECT_TRUE(CreateDirectoryPath("C:\\A\\B\\C"));
  for (const char* level : {"C:\\A", "C:\\A\\B", "C:\\A\\B\\C"})
    EXPECT_TRUE(std::filesystem::is_directory(machine_.hostPath(level))) << level;
  EXPECT_TRUE(CreateDirectoryPath("C:\\A\\B\\C")) << "an existing directory";
  // The separator at the end adds no further level: the directory made is C:\T\U.
  EXPECT_TRUE(CreateDirectoryPath("C:\\T\\U\\"));
  EXPECT_TRUE(std::filesystem::is_directory(machine_.hostPath("C:\\T\\U")));

  machine_.writeFile("C:\\A\\PLAIN.TXT", "x");
  // A path that already exists counts as success even if it is a plain file, and the file is left
  // as it is.
  EXPECT_TRUE(CreateDirectoryPath("C:\\A\\PLAIN.TXT"));
  EXPECT_TRUE(std::filesystem::is_regular_file(machine_.hostPath("C:\\A\\PLAIN.TXT")));

  // A bare drive succeeds with or without its separator, as there is nothing to create. Empty,
  // network and relative paths give false.
  const struct {
    const char* path;
    bool result;
  } roots[] = {{"C:", true},
               {"C:\\", true},
               {"Q:\\NEW", false},
               {"", false},
               {"\\\\SERVER\\SHARE", false},
               {"RELATIVE\\DIR", false}};
  for (const auto& c : roots)
    EXPECT_EQ(CreateDirectoryPath(c.path), c.result) << '"' << c.path << '"';
}

// Asked of the machine's own path rules, which step over double-byte characters.
bool ExistsOnMachine(std::string_view path) {
  std::uint32_t attributes = 0;
  // The attributes are not looked at, as a successful query already proves that the path exists.
  return !platform::Failed(platform::QueryPathAttributes(path, attributes));
}

class SetupFilesOnDoubleByteMachine : public SetupFilesTest {
 protected:
  SetupFilesOnDoubleByteMachine() : SetupFilesTest(UsualDrives(), 932) {}
};

// "表" is 95 5C in code page 932: its second byte is no separator.
TEST_F(SetupFilesOnDoubleByteMachine, CreateDirectoryPathCutsBetweenCharacters) {
  Application();
  // In bytes the path after the drive is 95 5C 8E A6 5C 41. The first 5C belongs to a character
  // and the second is a separator, so a search byte by byte would cut too early and create a
  // directory named 95.
  EXPECT_TRUE(CreateDirectoryPath("C:\\\x95\x5C\x8E\xA6\\A"));  // C:\表示\A
  EXPECT_TRUE(ExistsOnMachine("C:\\\x95\x5C\x8E\xA6\\A"));
  EXPECT_FALSE(ExistsOnMachine("C:\\\x95")) << "no directory of the lead byte alone";
  // Here the path ends in 95 5C 5C. Just the last byte may be taken off, or the character before
  // it would lose its second half.
  EXPECT_TRUE(CreateDirectoryPath("C:\\\x95\x5C\\"));  // a trailing separator
  EXPECT_TRUE(ExistsOnMachine("C:\\\x95\x5C"));
}

// The desktop path is stored in 30 bytes: 15 double-byte characters.
TEST_F(SetupFilesOnDoubleByteMachine, DesktopPathTakesWholeCharactersUpTo30Bytes) {
  openStore();
  const QString wide = QString::fromUtf8("\xE3\x81\x82");  // 82 A0 in code page 932
  frameScripts_[kFrame].push_back([&](ModalFrame& frame) {
    auto* desktop = frame.findChild<QLineEdit*>(Canvas::ObjectName(kDesktop));
    // Typed are 3 single-byte and 20 double-byte characters, 43 bytes in code page 932, well over
    // the limit.
    TypeKeys(*desktop, "C:\\" + wide.repeated(20));
    Press(frame, 1);
  });
  EXPECT_EQ(RunSetupWindow(kFrame, nullptr), 1);
  std::string expected = "C:\\";
  for (int i = 0; i < 13; ++i)
    expected += "\x82\xA0";
  EXPECT_EQ(Stored(&SettingsStore::desktopPath), expected);
}

TEST_F(SetupFilesTest, OpensWithTheStoredPathsOrEmpty) {
  openStore();
  // Proves that the callback ran, since the expectations inside it would otherwise be skipped
  // without a failure.
  bool checked = false;
  frameScripts_[kFrame].push_back([&](ModalFrame& frame) {
    EXPECT_EQ(Entry(frame, kAdmin), "C:\\TALVIREN");
    for (const ResourceId id : {kDesktop, kLocal, kServer, kIcons})
      EXPECT_EQ(Entry(frame, id), "") << id;
    auto* desktop = frame.findChild<QLineEdit*>(Canvas::ObjectName(kDesktop));
    // One character more than fits, so the last D is dropped.
    TypeKeys(*desktop, QString(31, 'D'));
    EXPECT_EQ(desktop->text().size(), 30) << "the desktop path takes 30 characters";
    EXPECT_EQ(frame.findChild<QPushButton*>(Canvas::ObjectName(2))->text(), "&Cancel");
    checked = true;
    Press(frame, 2);
  });
  EXPECT_EQ(RunSetupWindow(kFrame, nullptr), 2);
  EXPECT_TRUE(checked);
  EXPECT_EQ(Stored(&SettingsStore::desktopPath), "<absent>") << "Cancel writes nothing";

  ASSERT_TRUE(Settings().setDesktopPath("C:\\DESKTOPS"));
  ASSERT_TRUE(Settings().setIconSource("C:\\VELOMAR\\ICONS"));
  frameScripts_[kFrame].push_back([&](ModalFrame& frame) {
    EXPECT_EQ(Entry(frame, kDesktop), "C:\\DESKTOPS");
    EXPECT_EQ(Entry(frame, kIcons), "C:\\VELOMAR\\ICONS");
    Press(frame, 2);
  });
  RunSetupWindow(kFrame, nullptr);
}

TEST_F(SetupFilesTest, OkWritesThePathsAndAsksOnlyForAMovedAdministrativePath) {
  openStore();
  // The typed path equals the one already stored, so the window closes with OK's own result 1 and
  // asks nothing.
  EXPECT_EQ(runWithPaths("C:\\TALVIREN"), 1);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Stored(&SettingsStore::desktopPath), "C:\\DESK");
  EXPECT_EQ(Stored(&SettingsStore::localStoragePath), "C:\\LOCAL\\STORE");
  EXPECT_EQ(Stored(&SettingsStore::serverStoragePath), "\\\\SERVER\\STORE");
  EXPECT_EQ(Stored(&SettingsStore::iconSource), "C:\\ICONS");
  // The storage path has two levels, and both are created along with the desktop directory.
  EXPECT_TRUE(machine_.exists("C:\\LOCAL\\STORE"));
  EXPECT_TRUE(machine_.exists("C:\\DESK"));
  EXPECT_FALSE(machine_.exists("C:\\ICONS")) << "the icon source is only read from";
}

TEST_F(SetupFilesTest, MovedAdministrativePathAnswers) {
  // The result tells how the window ended: 7 after No, 6 after Yes. The 2 in the Cancel case comes
  // from the helper, which closes the window that stayed open.
  const struct {
    const char* name;
    // Taken from front to back: the first answers whether to move, the second whether to copy the
    // files, and the last Ok closes the warning that follows when they are not copied.
    std::vector<MessageAnswer> answers;
    int result;
    bool moved, copied, createdDirectories;
  } cases[] = {
      {"Cancel keeps the window open", {MessageAnswer::Cancel}, 2, false, false, false},
      {"No keeps the old path", {MessageAnswer::No}, 7, false, false, true},
      {"Yes and copy", {MessageAnswer::Yes, MessageAnswer::Yes}, 6, true, true, true},
      {"Yes without copy",
       {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Ok},
       6,
       true,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openStore();
    // Gives the old directory a profile beside the INI file, so the copy can be checked on both.
    machine_.writeFile("C:\\TALVIREN\\USERS.QVH", "profile");
    answers_.assign(c.answers.begin(), c.answers.end());
    messages_.clear();
    bool stayedOpen = false;
    EXPECT_EQ(runWithPaths("C:\\ADMIN\\NEW", &stayedOpen), c.result);
    EXPECT_EQ(stayedOpen, c.result == 2);
    EXPECT_TRUE(answers_.empty()) << "every scripted question was asked";
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_[0].title, "Administrative Path Changed");
    EXPECT_EQ(messages_[0].buttons, MessageButtons::YesNoCancel);

    std::string adminPath;
    Settings().adminPath(adminPath);
    EXPECT_EQ(adminPath, c.moved ? "C:\\ADMIN\\NEW" : "C:\\TALVIREN");
    // After No the typed directory is still created, although the stored administrative path stays
    // the old one.
    EXPECT_EQ(machine_.exists("C:\\ADMIN\\NEW"), c.createdDirectories);
    EXPECT_EQ(machine_.exists("C:\\LOCAL\\STORE"), c.createdDirectories);
    // Cancel in the question holds back the other paths as well, not just the administrative one.
    EXPECT_EQ(Stored(&SettingsStore::desktopPath), c.result == 2 ? "<absent>" : "C:\\DESK");
    EXPECT_EQ(machine_.exists("C:\\ADMIN\\NEW\\TALVIREN.INI"), c.copied);
    EXPECT_EQ(machine_.exists("C:\\ADMIN\\NEW\\USERS.QVH"), c.copied);
    if (c.moved && !c.copied) {
      EXPECT_EQ(messages_.back().icon, MessageIcon::Warning) << "the files stay: said so";
    }

    ResetProgram();
    // Directories left from one case would satisfy the existence checks of the next, and the INI
    // file would bring along its moved path and stored desktop path.
    std::filesystem::remove_all(machine_.hostPath("C:\\ADMIN"));
    std::filesystem::remove_all(machine_.hostPath("C:\\LOCAL"));
    std::filesystem::remove_all(machine_.hostPath("C:\\DESK"));
    std::filesystem::remove(machine_.hostPath(kEditorIni));
  }
}

TEST_F(SetupFilesTest, InSetupModeTheSecondButtonGoesBack) {
  openStore();
  Program().setupMode = true;
  frameScripts_[kFrame].push_back([](ModalFrame& frame) {
    // Only the caption differs in setup mode; the button keeps id 2 and the result 2.
    EXPECT_EQ(frame.findChild<QPushButton*>(Canvas::ObjectName(2))->text(), "<< Back");
    Press(frame, 2);
  });
  EXPECT_EQ(RunSetupWindow(kFrame, nullptr), 2);
}

}  // namespace
}  // namespace editor::app::windows::testing
