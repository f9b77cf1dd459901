// The access-profile list and the profile window: which files are profiles, what the buttons
// offer for a typed name, what New, Change and Delete leave on disk, and how the profile window
// keeps its rows and rewrites the file.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <array>

#include "editor/windows/editor_help.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/object_settings_window.h"
#include "editor/windows/profile_list_window.h"
#include "editor/windows/profile_window.h"
#include "editor/windows/qt_text.h"
#include "editor/windows/user_container.h"
#include "editor_test_support.h"
#include "profiles/profile_file.h"

namespace editor::app::windows::testing {
namespace {

using profiles::ProfileEntry;
using Strings = std::vector<std::string>;

// Joins the editor directory, a backslash, the name and ".qvh", so "Sales" becomes Sales.qvh in
// that directory. The name is not checked, so callers pass a bare file name.
std::string ProfilePath(std::string_view name) {
  return std::string(kEditorDirectory) + "\\" + std::string(name) + ".qvh";
}

// Derives every text from the title, so equal titles give equal entries and files can be compared
// byte for byte. Entry("Mail") has the physical name C:\DESKTOP\Mail; the restriction words stay
// as the constructor sets them.
ProfileEntry Entry(std::string_view title) {
  ProfileEntry entry;
  entry.setTitle(title);
  entry.setObjectClass("TrvFolder");
  entry.setPhysicalName(std::string("C:\\DESKTOP\\") + std::string(title));
  return entry;
}

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
// After a failed encoding the test goes on with whatever was written into contents.
std::string Encoded(const std::vector<ProfileEntry>& entries) {
  std::string contents;
  EXPECT_TRUE(profiles::EncodeProfile(entries, contents).encoded);
  return contents;
}

// Passes on just the entries, so a test that needs to know whether the whole file was readable has
// to check that another way.
std::vector<ProfileEntry> Decoded(const std::string& contents) {
  return profiles::LoadProfile(std::as_bytes(std::span(contents))).entries;
}

// Keeps the order of the entries, so comparing the result with a list of titles checks their
// positions as well as their presence.
Strings Titles(const std::vector<ProfileEntry>& entries) {
  Strings titles;
  for (const ProfileEntry& entry : entries)
    titles.push_back(entry.iconText());
  return titles;
}

// Fixture for every test in these groups: an editor INI is in place, the settings have been
// reloaded and holder_ serves as parent for the windows. The helpers read a window through its
// control ids, so the tests see what a user would see.
class ProfileListTest : public EditorTest {
 protected:
  ProfileListTest() = default;
  // For derived fixtures that need other drives or another code page, which have to be known
  // before SetUp runs.
  ProfileListTest(std::vector<platform::DriveConfig> drives, std::uint16_t codePage)
      : EditorTest(std::move(drives), codePage) {}

  // The INI has to be written before ReplaceSettings, or the settings would not hold its
  // directory. A test that writes a different INI later must call ReplaceSettings again, as the
  // one about users who still name a profile does.
  void SetUp() override {
    EditorTest::SetUp();
    makeEditorIni();
    ReplaceSettings();  // the administrative directory is the editor INI's
    holder_ = std::make_unique<QWidget>();
  }

  // Returns the texts in row order, so the expectations also pin down how the list is sorted.
  static Strings Items(const QListWidget& list) {
    Strings items;
    for (int i = 0; i < list.count(); ++i)
      items.push_back(FromQString(list.item(i)->text()));
    return items;
  }
  static QListWidget& List(const Canvas& window) {
    return *window.control<QListWidget>(control_id::kProfileList);
  }
  static std::string NameField(const Canvas& window) {
    return FromQString(window.control<QLineEdit>(control_id::kProfileName)->text());
  }
  // Which of New, Change and Delete are enabled.
  static std::array<bool, 3> Actions(const Canvas& window) {
    // The order is fixed: {true, false, false} means the name is free and can be created, {false,
    // true, true} means it names a listed profile.
    return {window.control<QPushButton>(control_id::kProfileNew)->isEnabled(),
            window.control<QPushButton>(control_id::kProfileChange)->isEnabled(),
            window.control<QPushButton>(control_id::kProfileDelete)->isEnabled()};
  }

  // Windows built on the stack of a test body are destroyed before this parent, and a destroyed
  // widget leaves its parent's child list. The parent therefore never deletes a stack object.
  std::unique_ptr<QWidget> holder_;
};

TEST_F(ProfileListTest, ListsProfileFilesByNameOnly) {
  for (const char* file : {"Sales.qvh", "admin.qvh", "notes.txt"})
    machine_.writeFile(std::string(kEditorDirectory) + "\\" + file, "");
  ProfileListWindow window(holder_.get());
  // The extension is stripped and notes.txt is left out. Sales comes before admin, which fits an
  // order by character code, where S (0x53) is below a (0x61); an order ignoring case would
  // reverse them.
  EXPECT_EQ(Items(List(window)), (Strings{"Sales", "admin"}));
  // Nothing has been typed or picked yet, so even New is off in a freshly opened window.
  EXPECT_EQ(Actions(window), (std::array{false, false, false}));
}

TEST_F(ProfileListTest, TypedNameSelectsTheWholeMatchIgnoringCase) {
  for (const char* file : {"Sales.qvh", "admin.qvh"})
    machine_.writeFile(std::string(kEditorDirectory) + "\\" + file, "");
  // A selectedRow of -1 stands for no selected item.
  struct Case {
    const char* typed;
    int selectedRow;
    std::array<bool, 3> actions;  // New, Change, Delete
  };
  // "SALES" matches row 0 whatever its case; "Sal" is just the start of a name, so it selects
  // nothing and can be created. The cases share one window, so "Sal" also proves that the
  // selection left by "SALES" is dropped.
  const Case cases[] = {
      {"SALES", 0, {false, true, true}},
      {"Sal", -1, {true, false, false}},
      {"Admin", 1, {false, true, true}},
  };
  ProfileListWindow window(holder_.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(window, control_id::kProfileName, c.typed);
    const QList<QListWidgetItem*> selected = List(window).selectedItems();
    // The row is looked up only when something is selected, because front() on an empty list is
    // not allowed.
    EXPECT_EQ(selected.isEmpty() ? -1 : List(window).row(selected.front()), c.selectedRow);
    EXPECT_EQ(Actions(window), c.actions);
  }
}

TEST_F(ProfileListTest, PickedItemFillsTheNameField) {
  for (const char* file : {"Sales.qvh", "admin.qvh"})
    machine_.writeFile(std::string(kEditorDirectory) + "\\" + file, "");
  ProfileListWindow window(holder_.get());
  // "x" matches no profile, so the selection and the field text checked below can only come from
  // the pick.
  Type(window, control_id::kProfileName, "x");
  List(window).item(1)->setSelected(true);
  EXPECT_EQ(NameField(window), "admin");
  EXPECT_EQ(Actions(window), (std::array{false, true, true}));
}

TEST_F(ProfileListTest, NewThenCancelLeavesAnEmptyListedProfile) {
  ProfileListWindow window(holder_.get());
  Type(window, control_id::kProfileName, "Lab");
  Press(window, control_id::kProfileNew);
  // The profile window was opened once and has closed again by the time Press returns.
  EXPECT_EQ(framesShownWithId(window_id::kProfileWindowFrame), 1);
  ASSERT_TRUE(machine_.exists(ProfilePath("Lab")));
  // New creates the file before the profile window opens, and cancelling does not take it away.
  // What stays is a profile of zero bytes, which the list shows like any other.
  EXPECT_EQ(machine_.readFile(ProfilePath("Lab")), "");
  EXPECT_EQ(Items(List(window)), (Strings{"Lab"}));
}

TEST_F(ProfileListTest, ChangeThenCancelLeavesTheFileByteForByte) {
  // A record of another type after the objects: a rewrite would drop it.
  std::string contents = Encoded({Entry("Mail"), Entry("Games")});
  // The length is given because the bytes include zeros; without it the string would end after the
  // first byte.
  contents += std::string("\x02\x00\x06\x00\xAB\xCD", 6);
  machine_.writeFile(ProfilePath("Sales"), contents);
  ProfileListWindow window(holder_.get());
  // Typed in small letters although the file is Sales.qvh: Change has to reach the existing file,
  // not one spelled as typed.
  Type(window, control_id::kProfileName, "sales");
  Strings shown;
  // The script must be queued before Change is pressed, because it runs while the frame is open
  // inside that Press. For the same reason it may write to shown by reference.
  frameScripts_[window_id::kProfileWindowFrame].push_back([&shown](ModalFrame& frame) {
    // Casting to a reference throws if the frame holds some other client, so a wrong window cannot
    // pass unnoticed.
    shown = Titles(dynamic_cast<ProfileWindow&>(*frame.client()).entries());
    Press(frame, control_id::kCancel);
  });
  Press(window, control_id::kProfileChange);
  EXPECT_EQ(shown, (Strings{"Mail", "Games"}));
  // Comparing the raw bytes, not the decoded entries, catches a rewrite that would lose the extra
  // record yet keep both titles.
  EXPECT_EQ(machine_.readFile(ProfilePath("Sales")), contents);
}

TEST_F(ProfileListTest, OpenFailuresAreReportedAndOpenNoWindow) {
  machine_.writeFile(ProfilePath("Sales"), "");
  struct Case {
    const char* name;
    ResourceId button;
  };
  // New of an existing profile, Change of a missing one.
  for (const Case& c :
       {Case{"Sales", control_id::kProfileNew}, Case{"Gone", control_id::kProfileChange}}) {
    SCOPED_TRACE(c.name);
    ProfileListWindow window(holder_.get());
    Type(window, control_id::kProfileName, c.name);
    messages_.clear();
    // The command is sent directly because the button is disabled in both cases: New is off for
    // the listed Sales, Change is off for the unknown Gone. The handler thus has to report the
    // failure itself, without relying on the button states.
    window.command(c.button);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].icon, MessageIcon::Error);
    // Only the start is compared, since the rest of the text depends on the error.
    EXPECT_TRUE(messages_[0].text.starts_with("Open: ")) << messages_[0].text;
  }
  // Counted over both cases: a failed open has to stop before a profile window is created.
  EXPECT_EQ(framesShownWithId(window_id::kProfileWindowFrame), 0);
}

TEST_F(ProfileListTest, ProfileBeingEditedCannotBeOpenedForWritingAgain) {
  machine_.writeFile(ProfilePath("Sales"), Encoded({Entry("Mail")}));
  ProfileListWindow window(holder_.get());
  Type(window, control_id::kProfileName, "Sales");
  // Runs while the first profile window is open and still holds the file, which is the state under
  // test.
  frameScripts_[window_id::kProfileWindowFrame].push_back([this](ModalFrame& frame) {
    // A second editor on the same profile is refused instead of overwriting the first one's save.
    ProfileListWindow second(&frame);
    Type(second, control_id::kProfileName, "Sales");
    messages_.clear();
    second.command(control_id::kProfileChange);
    // An EXPECT, because a failing ASSERT would return from the lambda before frame.done(2) and
    // leave the modal frame open.
    EXPECT_EQ(messages_.size(), 1u);
    // Ends the first window as Cancel would, so that the command that opened it can return.
    frame.done(2);
  });
  window.command(control_id::kProfileChange);
  // The one frame is the first editor's; the refused second attempt added none.
  EXPECT_EQ(framesShownWithId(window_id::kProfileWindowFrame), 1);
}

TEST_F(ProfileListTest, NamesThatAreNotOneFileOfTheDirectoryAreRefused) {
  ProfileListWindow window(holder_.get());
  // One name for each way out of the directory: no name at all, a step up, a subdirectory with
  // either separator, a drive prefix and both wildcards.
  for (const char* name : {"", "..\\Up", "sub\\x", "a/b", "C:x", "*", "a?"}) {
    SCOPED_TRACE(name);
    Type(window, control_id::kProfileName, name);
    messages_.clear();
    // Sent as a command so that the name check in the handler is reached whatever state the New
    // button is in.
    window.command(control_id::kProfileNew);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, Text(text_id::kProfileNameInvalid));
  }
  EXPECT_EQ(framesShownWithId(window_id::kProfileWindowFrame), 0);
  // The empty name would have become a file called just ".qvh", and "..\Up" would have landed in
  // the directory above. Both are looked for on disk, since a message alone does not prove that
  // nothing was created.
  EXPECT_FALSE(machine_.exists(std::string(kEditorDirectory) + "\\.qvh"));
  EXPECT_FALSE(machine_.exists("C:\\Up.qvh"));
}

TEST_F(ProfileListTest, DeleteAsksAndClearsTheNameEitherWay) {
  // The content is not a readable profile, which does not matter here: deleting goes by the name.
  machine_.writeFile(ProfilePath("Sales"), "x");
  ProfileListWindow window(holder_.get());
  Type(window, control_id::kProfileName, "Sales");
  // Queued before the command, because the question is asked and answered while the command runs.
  answers_ = {MessageAnswer::No};
  window.command(control_id::kProfileDelete);
  EXPECT_TRUE(machine_.exists(ProfilePath("Sales")));
  EXPECT_EQ(NameField(window), "");
  EXPECT_EQ(Items(List(window)), (Strings{"Sales"}));
  // The emptied field counts as a changed name that matches no profile, so New is on here, unlike
  // in a window that has just opened.
  EXPECT_EQ(Actions(window), (std::array{true, false, false}));

  // The name has to be typed again, as the declined deletion cleared the field.
  Type(window, control_id::kProfileName, "Sales");
  answers_ = {MessageAnswer::Yes};
  messages_.clear();
  window.command(control_id::kProfileDelete);
  EXPECT_FALSE(machine_.exists(ProfilePath("Sales")));
  EXPECT_EQ(Items(List(window)), Strings{});
  // With no user naming the profile there is just the one question.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Text(text_id::kAreYouSure));
}

TEST_F(ProfileListTest, DeletingAProfileUsersStillNameWarnsFirst) {
  auto user = MakeUser("ANNA", "PW", false);
  // Stored in capitals and with the extension, while the file is Sales.qvh and the typed name is
  // Sales. The search for users has to bridge both differences.
  user->setGroupProfile("SALES.QVH");
  std::vector<std::unique_ptr<UserObject>> users;
  users.push_back(std::move(user));
  // Replaces the INI made in SetUp by one that contains the user; the settings are then reloaded,
  // or they would still know no users.
  makeEditorIni(users);
  ReplaceSettings();
  machine_.writeFile(ProfilePath("Sales"), "x");
  ProfileListWindow window(holder_.get());
  Type(window, control_id::kProfileName, "Sales");
  answers_ = {MessageAnswer::No};
  window.command(control_id::kProfileDelete);
  ASSERT_EQ(messages_.size(), 1u);  // No to the warning: no second question
  EXPECT_EQ(messages_[0].text, Text(text_id::kProfileInUse));
  EXPECT_TRUE(machine_.exists(ProfilePath("Sales")));

  Type(window, control_id::kProfileName, "Sales");
  // The first Yes answers the warning that the profile is in use, the second the usual question
  // whether to delete.
  answers_ = {MessageAnswer::Yes, MessageAnswer::Yes};
  window.command(control_id::kProfileDelete);
  EXPECT_FALSE(machine_.exists(ProfilePath("Sales")));
}

TEST_F(ProfileListTest, FailedDeleteIsReported) {
  machine_.writeFile(ProfilePath("Sales"), "x");
  // With this attribute set the file cannot be deleted, so the failure comes after the question
  // has been answered Yes.
  ASSERT_FALSE(platform::Failed(platform::SetPathAttributes(ProfilePath("Sales"), 0x01)));
  ProfileListWindow window(holder_.get());
  Type(window, control_id::kProfileName, "Sales");
  answers_ = {MessageAnswer::Yes};
  window.command(control_id::kProfileDelete);
  // The first message is the question, the second the error, which is why the checks below look at
  // index 1.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].icon, MessageIcon::Error);
  EXPECT_TRUE(messages_[1].text.starts_with(Text(text_id::kProfileNotDeleted)));
  // A file that could not be removed has to stay in the list.
  EXPECT_EQ(Items(List(window)), (Strings{"Sales"}));
}

TEST_F(ProfileListTest, DirectoryEndingInASeparatorGetsNoSecondOne) {
  // Set before the window is built, because the window fills its list from this directory when it
  // opens.
  ASSERT_TRUE(Settings().setAdminPath("C:\\PROFILES\\"));
  machine_.writeFile("C:\\PROFILES\\Old.qvh", "");
  ProfileListWindow window(holder_.get());
  EXPECT_EQ(Items(List(window)), (Strings{"Old"}));
  Type(window, control_id::kProfileName, "Lab");
  window.command(control_id::kProfileNew);
  EXPECT_TRUE(machine_.exists("C:\\PROFILES\\Lab.qvh"));
  // Lab was created after Old but is listed first, so the rows follow the names and not the order
  // of creation.
  EXPECT_EQ(Items(List(window)), (Strings{"Lab", "Old"}));
}

// Asked of the machine's own path rules, which step over double-byte characters.
bool ExistsOnMachine(std::string_view path) {
  std::uint32_t attributes = 0;
  // The attributes themselves are not used; a query that succeeds is the proof that the path
  // exists.
  return !platform::Failed(platform::QueryPathAttributes(path, attributes));
}

// In code page 932 the second byte of a character may be "\\": "表" is 95 5C.
class ProfileListOnDoubleByteMachine : public ProfileListTest {
 protected:
  ProfileListOnDoubleByteMachine() : ProfileListTest(UsualDrives(), 932) {}
};

TEST_F(ProfileListOnDoubleByteMachine, DirectoryAndNameAreTestedACharacterAtATime) {
  // The last byte is 5C, the same value as a backslash, yet it is the second half of one
  // character. A test of the last byte alone would take the directory for one that already ends in
  // a separator.
  const std::string directory = "C:\\\x95\x5C";  // C:\表
  ASSERT_FALSE(platform::Failed(platform::CreateDirectory(directory)));
  ASSERT_TRUE(Settings().setAdminPath(directory));
  ProfileListWindow window(holder_.get());
  Type(window, control_id::kProfileName, "Sales");
  window.command(control_id::kProfileNew);
  EXPECT_TRUE(ExistsOnMachine(directory + "\\Sales.qvh"));
  // Without the separator the file would be C:\表Sales.qvh, next to the directory instead of inside
  // it.
  EXPECT_FALSE(ExistsOnMachine(directory + "Sales.qvh"));

  // In code page 932 this name is the bytes 95 5C 8E A6. A search byte by byte would find a
  // backslash in it and refuse the name, so an empty message list shows that whole characters are
  // examined.
  Type(window, control_id::kProfileName, QString::fromUtf8("\xE8\xA1\xA8\xE7\xA4\xBA"));  // 表示
  messages_.clear();
  window.command(control_id::kProfileNew);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(ExistsOnMachine(directory + "\\\x95\x5C\x8E\xA6.qvh"));
}

TEST_F(ProfileListTest, WithoutADirectoryTheActionsDoNothing) {
  machine_.writeFile(ProfilePath("Sales"), "x");
  // The file stays behind in the former directory, so the last check can tell whether any of the
  // commands still reached it.
  ASSERT_TRUE(Settings().setAdminPath(""));
  ProfileListWindow window(holder_.get());
  EXPECT_EQ(Items(List(window)), Strings{});
  Type(window, control_id::kProfileName, "Sales");
  // A Yes is ready so that a deletion that did ask would go through and be caught by the missing
  // file, instead of being stopped by the answer.
  answers_ = {MessageAnswer::Yes};
  for (ResourceId button :
       {control_id::kProfileNew, control_id::kProfileChange, control_id::kProfileDelete})
    window.command(button);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(framesShownWithId(window_id::kProfileWindowFrame), 0);
  EXPECT_TRUE(machine_.exists(ProfilePath("Sales")));
}

// --- help ---------------------------------------------------------------------------------------

TEST_F(ProfileListTest, FramesShowTheirTitlesAndHelpButtonsThePanelOfTheFocusedControl) {
  HelpInstance help(holder_.get(), window_id::kHelpTable, "TALVIREN.HLP", "TALVIREN");
  std::vector<std::uint16_t> panels;
  // The viewer is replaced by one that records the panel number instead of showing help. The
  // former viewer is kept because the setting is shared by all instances.
  const HelpInstance::Viewer previous = HelpInstance::SetViewer(
      [&panels](const HelpInstance&, std::uint16_t panel) { panels.push_back(panel); });
  struct Case {
    ResourceId frame;
    int page;  // of the object notebook; -1 for the other windows
    ResourceId focused;
    ResourceId helpButton;
    std::uint16_t panel;
    const char* title;
  };
  // The panel follows the focused control, not the window: with the list or the name field
  // focused, button 502 asks for panel 506, but with OK focused the same button asks for panel 1.
  // In the notebook every page has its own help button.
  const Case cases[] = {
      {window_id::kProfileListFrame, -1, control_id::kProfileList, 502, 506, "access profiles"},
      {window_id::kProfileListFrame, -1, control_id::kProfileName, 502, 506, "access profiles"},
      {window_id::kProfileListFrame, -1, control_id::kOk, 502, 1, "access profiles"},
      {window_id::kProfileWindowFrame, -1, control_id::kProfileObjects, 512, 1101,
       "User access profile"},
      {window_id::kProfileWindowFrame, -1, control_id::kCancel, 512, 2, "User access profile"},
      {window_id::kObjectSettingsFrame, 0, control_id::kObjectTitle, 617, 612, "User objects"},
      {window_id::kObjectSettingsFrame, 1, 625, 633, 625, "User objects"},
      {window_id::kObjectSettingsFrame, 2, 652, 653, 616, "User objects"},
      {window_id::kObjectSettingsFrame, 3, 670, 673, 670, "User objects"},
  };
  // Declared outside the loop so that it outlives the settings windows that are loaded from it.
  ProfileEntry entry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused);
    ModalFrame frame(c.frame, holder_.get());
    if (c.frame == window_id::kProfileListFrame) {
      frame.setClient(new ProfileListWindow(&frame));
    } else if (c.frame == window_id::kProfileWindowFrame) {
      frame.setClient(new ProfileWindow(&frame));
    } else {
      auto* window = new ObjectSettingsWindow(&frame);
      window->loadPages(entry);
      // The page is turned before the control is focused, because a control on a hidden page
      // cannot take the focus.
      window->notebook().setCurrentIndex(c.page);
      frame.setClient(window);
    }
    frame.show();
    EXPECT_EQ(frame.windowTitle(), c.title);
    // The search covers the whole frame, so it also finds controls that sit inside a notebook
    // page.
    auto* focused = frame.findChild<QWidget*>(Canvas::ObjectName(c.focused));
    ASSERT_NE(focused, nullptr);
    focused->setFocus();
    // Cleared right before the press, so that the comparison covers this press alone.
    panels.clear();
    Press(frame, c.helpButton);
    EXPECT_EQ(panels, (std::vector<std::uint16_t>{c.panel}));
  }
  // The recording viewer refers to the local panels vector, so it must not stay installed after
  // the test ends.
  HelpInstance::SetViewer(previous);
}

// --- the profile window -------------------------------------------------------------------------

class ProfileWindowTest : public ProfileListTest {
 protected:
  // A window over the profile with these entries, opened as Change opens it.
  std::unique_ptr<ProfileWindow> open(const std::vector<ProfileEntry>& entries) {
    // The file is written first and then opened through file_, which stays open for the window to
    // save into. Tests close file_ before they compare the final contents.
    machine_.writeFile(ProfilePath("Sales"), Encoded(entries));
    EXPECT_FALSE(
        platform::Failed(file_.open(ProfilePath("Sales"), platform::Disposition::OpenExisting)));
    auto window = std::make_unique<ProfileWindow>(holder_.get());
    // There is no modal frame around the window here, so the result it would end the frame with is
    // stored in result_.
    window->setDismisser([this](int result) { result_ = result; });
    window->loadEntries(file_);
    return window;
  }
  // Closes the file before reading it back, which also frees file_ for the next open() when a test
  // loops over cases. It is therefore called after the window has been told OK.
  std::vector<ProfileEntry> saved() {
    file_.close();
    return Decoded(machine_.readFile(ProfilePath("Sales")));
  }
  static QTreeWidget& Objects(const ProfileWindow& window) {
    return *window.control<QTreeWidget>(control_id::kProfileObjects);
  }
  static void Cursor(const ProfileWindow& window, int row) {
    // A row of -1 has no item, and making a null item current clears the cursor. Tests use this to
    // start with no cursored row.
    Objects(window).setCurrentItem(Objects(window).topLevelItem(row));
  }
  // The object settings window answers OK (1) or Cancel (2).
  void objectSettingsAnswer(int result) {
    // Queues one script, to be called before the command that opens the settings window. A test
    // that opens it repeatedly queues one answer each time.
    frameScripts_[window_id::kObjectSettingsFrame].push_back(
        [result](ModalFrame& frame) { frame.done(result); });
  }

  // A member, so that it outlives the windows that the test bodies create over it.
  profiles::ProfileFile file_;
  // Stays 0 until the window is dismissed, then holds 1 for OK or 2 for Cancel; 0 after a command
  // thus means that the window is still open.
  int result_ = 0;
};

TEST_F(ProfileWindowTest, UnchangedOkRewritesTheSameRecords) {
  const std::vector<ProfileEntry> entries = {Entry("Mail"), Entry("Games"), Entry("Tools")};
  auto window = open(entries);
  // Column 1 shows the title of an entry.
  EXPECT_EQ(Objects(*window).topLevelItem(1)->text(1), "Games");
  window->command(control_id::kOk);
  EXPECT_EQ(result_, 1);
  file_.close();
  EXPECT_EQ(machine_.readFile(ProfilePath("Sales")), Encoded(entries));
}

TEST_F(ProfileWindowTest, NewObjectGoesInFrontOfTheCursoredRowOrAtTheEnd) {
  // A cursored value of -1 stands for no cursor; answer is what the settings window returns.
  struct Case {
    int cursored;
    int answer;
    Strings titles;
  };
  // With the cursor on Tools (row 2) the new entry takes index 2 and Tools moves to 3, giving
  // Mail, Games, "", Tools. Without a cursor it goes to the end, and a cancelled settings window
  // adds nothing. The new title is empty because the script types none.
  const Case cases[] = {
      {2, 1, {"Mail", "Games", "", "Tools"}},
      {0, 1, {"", "Mail", "Games", "Tools"}},
      {-1, 1, {"Mail", "Games", "Tools", ""}},
      {1, 2, {"Mail", "Games", "Tools"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursored);
    auto window = open({Entry("Mail"), Entry("Games"), Entry("Tools")});
    Cursor(*window, c.cursored);
    objectSettingsAnswer(c.answer);
    window->command(command_id::kObjectNew);
    EXPECT_EQ(Titles(window->entries()), c.titles);
    // Entries and tree rows are kept separately, so both are checked to have changed together.
    EXPECT_EQ(Objects(*window).topLevelItemCount(), static_cast<int>(c.titles.size()));
    window->command(control_id::kOk);
    const std::vector<ProfileEntry> written = saved();
    EXPECT_EQ(Titles(written), c.titles);
    // A new entry keeps every restriction: none of its words differs from a new entry's.
    for (const ProfileEntry& entry : written) {
      // The empty title picks out the new entry, as the three existing ones all have titles.
      if (entry.iconText().empty()) {
        EXPECT_EQ(entry.restrictionWords(), profiles::kNewEntryRestrictionWords);
      }
    }
  }
}

TEST_F(ProfileWindowTest, DeleteThenCancelLeavesTheFile) {
  const std::string before = Encoded({Entry("Mail"), Entry("Games")});
  auto window = open({Entry("Mail"), Entry("Games")});
  window->command(command_id::kObjectDelete);  // nothing cursored: nothing happens
  EXPECT_EQ(window->entries().size(), 2u);
  Cursor(*window, 0);
  window->command(command_id::kObjectDelete);
  EXPECT_EQ(Titles(window->entries()), (Strings{"Games"}));
  // The rows close up after a deletion, so Games is now row 0.
  EXPECT_EQ(Objects(*window).topLevelItem(0)->text(1), "Games");
  window->command(control_id::kCancel);
  EXPECT_EQ(result_, 2);
  file_.close();
  // The deletion took place in the window's own entries; the file is rewritten on OK and not
  // before.
  EXPECT_EQ(machine_.readFile(ProfilePath("Sales")), before);
}

TEST_F(ProfileWindowTest, PartlyReadProfileIsOverwrittenOnlyWhenConfirmed) {
  std::string contents = Encoded({Entry("Mail")});
  contents += std::string("\x01\x00\x40", 3);  // cut short inside a record
  machine_.writeFile(ProfilePath("Sales"), contents);
  // The steps of open() are repeated here because that helper writes a complete profile, without
  // the damaged tail this test needs.
  ASSERT_FALSE(
      platform::Failed(file_.open(ProfilePath("Sales"), platform::Disposition::OpenExisting)));
  ProfileWindow window(holder_.get());
  window.setDismisser([this](int result) { result_ = result; });
  window.loadEntries(file_);
  // The record before the damage is still loaded, so the user sees what could be read.
  EXPECT_EQ(Titles(window.entries()), (Strings{"Mail"}));
  answers_ = {MessageAnswer::No};
  window.command(control_id::kOk);
  EXPECT_EQ(result_, 0);  // still open
  // Answering No must leave the unreadable tail on disk as well as keep the window open, so
  // nothing is lost until the user agrees.
  EXPECT_EQ(machine_.readFile(ProfilePath("Sales")), contents);
  answers_ = {MessageAnswer::Yes};
  window.command(control_id::kOk);
  EXPECT_EQ(result_, 1);
  file_.close();
  // After Yes the file holds just the entries that could be read; the three stray bytes are gone.
  EXPECT_EQ(machine_.readFile(ProfilePath("Sales")), Encoded({Entry("Mail")}));
}

TEST_F(ProfileWindowTest, PopupOverEmptySpaceOffersOnlyNew) {
  auto window = open({Entry("Mail")});
  window->resize(window->size());
  window->show();
  QTreeWidget& objects = Objects(*window);
  // The point lies in the lower right corner, far below the single row, and two pixels in so that
  // it is still inside the viewport.
  emit objects.customContextMenuRequested(objects.viewport()->rect().bottomRight() - QPoint(2, 2));
  auto* menu = window->findChild<QMenu*>(Canvas::ObjectName(window_id::kProfileObjectMenu));
  // The menu can be found here only because opening it does not block: the emit returns while the
  // menu is still up.
  ASSERT_NE(menu, nullptr);
  std::vector<bool> enabled;
  for (QAction* action : menu->actions())
    enabled.push_back(action->isEnabled());
  // The first action is New, which needs no row; the other two act on an entry and there is none
  // under the pointer.
  EXPECT_EQ(enabled, (std::vector{true, false, false}));
  menu->close();
}

TEST_F(ProfileWindowTest, RowBeingChangedIsMarkedInUseUntilItsSettingsClose) {
  using Emphasis = ProfileWindow::Emphasis;
  struct Case {
    const char* how;
    bool opened;  // double click or Enter rather than the Change command
    int answer;
  };
  const Case cases[] = {
      {"Change, OK", false, 1}, {"Change, Cancel", false, 2}, {"opened, Cancel", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto window = open({Entry("Mail"), Entry("Games")});
    window->show();
    QTreeWidget& objects = Objects(*window);
    Cursor(*window, 1);
    // Taken after the cursor is set, so that the mark is the one difference between this picture
    // and the one taken while the settings are open.
    const QImage plain = objects.viewport()->grab().toImage();
    std::array<bool, 3> whileOpen{};  // in use, source, the other row in use
    QImage marked;
    // Captures the locals by reference, which is fine because the script runs inside the emit or
    // command below, while they still exist.
    frameScripts_[window_id::kObjectSettingsFrame].push_back([&](ModalFrame& frame) {
      whileOpen = {window->hasEmphasis(1, Emphasis::InUse),
                   window->hasEmphasis(1, Emphasis::Source),
                   window->hasEmphasis(0, Emphasis::InUse)};
      marked = objects.viewport()->grab().toImage();
      frame.done(c.answer);
    });
    if (c.opened)
      emit objects.itemActivated(objects.topLevelItem(1), 1);
    else
      window->command(command_id::kObjectChange);
    // The row is in use however the settings were opened, but it is a source as well only when it
    // was activated directly. Row 0 never gets the mark.
    EXPECT_EQ(whileOpen, (std::array{true, c.opened, false}));
    EXPECT_NE(marked, plain);  // the mark is drawn, not only recorded
    EXPECT_FALSE(window->hasEmphasis(1, Emphasis::InUse));
    EXPECT_FALSE(window->hasEmphasis(1, Emphasis::Source));
    // An identical picture shows that the mark was erased from the screen, not merely from the
    // record.
    EXPECT_EQ(objects.viewport()->grab().toImage(), plain);
  }
}

TEST_F(ProfileWindowTest, RowsShowSeparatorLinesOverTheWorkspaceColour) {
  auto window = open({Entry("Mail"), Entry("Games")});
  window->show();
  QTreeWidget& objects = Objects(*window);
  const QImage shown = objects.viewport()->grab().toImage();
  const QColor workspace = objects.palette().color(QPalette::Dark);
  const QColor line = objects.palette().color(QPalette::Mid);
  // The first row's cell in column 2, used to find both the line under the row and the line
  // between the columns.
  const QRect classCell = objects.visualRect(objects.model()->index(0, 2));
  struct Case {
    const char* where;
    QPoint at;
    QColor colour;
  };
  // bottom() and right() of a QRect are the last pixels inside it: a cell 20 pixels high from y 0
  // has its bottom at 19. The lines are thus expected on the last pixel row and column of the cell
  // itself.
  const Case cases[] = {
      {"below the rows", objects.viewport()->rect().bottomRight() - QPoint(3, 3), workspace},
      {"under a row", QPoint(classCell.center().x(), classCell.bottom()), line},
      {"between two columns", QPoint(classCell.right(), classCell.center().y()), line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Compared as rgb() values because QColor equality also takes the alpha and the colour model
    // into account.
    EXPECT_EQ(shown.pixelColor(c.at).rgb(), c.colour.rgb());
  }
}

TEST_F(ProfileWindowTest, PopupMenuMarksItsRowUntilItCloses) {
  using Emphasis = ProfileWindow::Emphasis;
  auto window = open({Entry("Mail"), Entry("Games")});
  window->show();
  QTreeWidget& objects = Objects(*window);
  // The centre of the second row, so the menu is asked for over Games while the cursor is not set
  // by the test.
  const QPoint overGames = objects.visualItemRect(objects.topLevelItem(1)).center();
  emit objects.customContextMenuRequested(overGames);
  auto* menu = window->findChild<QMenu*>(Canvas::ObjectName(window_id::kProfileObjectMenu));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(window->hasEmphasis(1, Emphasis::Source));
  EXPECT_FALSE(window->hasEmphasis(0, Emphasis::Source));
  // Asking for the menu moves the cursor to the row under the pointer, since the menu's commands
  // act on the cursored row.
  EXPECT_EQ(window->cursoredRow(), 1);
  menu->close();
  EXPECT_FALSE(window->hasEmphasis(1, Emphasis::Source));
  EXPECT_EQ(window->cursoredRow(), 1);  // Change and Delete still act on it
}

TEST_F(ProfileWindowTest, LargerWindowGrowsTheListAndKeepsTheButtonsInPlace) {
  auto window = open({});
  holder_->show();  // a hidden widget hears of its new size only when shown
  const int listWidth = Objects(*window).width();
  window->resize(window->width() * 2, window->height() * 2);
  // The margins do not grow, so the list does not double exactly. Half as much again is the lower
  // bound: a list 100 pixels wide has to become wider than 150.
  EXPECT_GT(Objects(*window).width(), listWidth * 3 / 2);
  auto* cancel = window->control<QPushButton>(control_id::kCancel);
  auto* help = window->control<QPushButton>(control_id::kProfileWindowHelp);
  EXPECT_NEAR(cancel->geometry().center().x(), window->width() / 2, 4);
  // The help button keeps a fixed distance of 5/4 of an average character width from the right
  // edge; the 4 pixels of tolerance absorb rounding.
  EXPECT_NEAR(help->geometry().right(),
              window->width() - DialogUnitsRect::averageCharWidth() * 5 / 4, 4);
  // bottom() is the last pixel inside, hence the 1. Below the list a strip of 25/8 character
  // heights stays free for the buttons whatever the window's height; with characters 16 pixels
  // high that is 50 pixels.
  EXPECT_EQ(Objects(*window).geometry().bottom() + 1 + DialogUnitsRect::maxCharHeight() * 25 / 8,
            window->height());
}

// --- dropped desktop objects --------------------------------------------------------------------

TEST_F(ProfileWindowTest, DroppedObjectsAreAppendedWithTheirLongNames) {
  // Longer than the 255 characters a title may keep, so that the cut is exercised.
  const std::string longName(300, 'L');
  // Builds the attribute value as two fixed bytes, the text length with its low byte first, then
  // the text. "Mail box" has length bytes 08 00; the 300 characters of longName need both, 2C 01.
  const auto ascii = [](std::string_view text) {
    std::string value = {'\xFD', '\xFF', static_cast<char>(text.size() & 0xFF),
                         static_cast<char>(text.size() >> 8)};
    return value + std::string(text);
  };
  // The files can be empty, as the drop uses their names and their long-name attribute but not
  // their contents.
  machine_.writeFile("C:\\DESK\\MAIL", "");
  machine_.writeFile("C:\\DESK\\LONG", "");
  machine_.writeFile("C:\\DESK\\PLAIN", "");
  ASSERT_FALSE(platform::Failed(
      platform::WriteExtendedAttribute("C:\\DESK\\MAIL", ".LONGNAME", ascii("Mail box"))));
  ASSERT_FALSE(platform::Failed(
      platform::WriteExtendedAttribute("C:\\DESK\\LONG", ".LONGNAME", ascii(longName))));
  auto window = open({Entry("Games"), Entry("Tools")});
  Cursor(*window, 0);  // a drop appends whatever is cursored
  // Each line of the data is one object: its folder, a tab and its name.
  QMimeData dropped;
  // Three files, one of them without a long name, and an object that has no file behind it.
  dropped.setData(ProfileWindow::kObjectFormat,
                  "C:\\DESK\\\tMAIL\nC:\\DESK\\\tLONG\nC:\\DESK\\\tPLAIN\n<WP_DESKTOP>\tPrinter");
  ASSERT_TRUE(window->dropObjects(dropped));
  const std::vector<ProfileEntry>& entries = window->entries();
  ASSERT_EQ(entries.size(), 6u);
  // Mail box comes from the attribute, the long name is cut from 300 to 255 characters, and PLAIN
  // and Printer fall back to the name in the data. Games was cursored, yet all four stand after
  // Tools.
  EXPECT_EQ(Titles(entries),
            (Strings{"Games", "Tools", "Mail box", longName.substr(0, 255), "PLAIN", "Printer"}));
  std::string physical;
  entries[2].physicalName(physical);
  EXPECT_EQ(physical, "C:\\DESK\\MAIL");
  entries[5].physicalName(physical);
  // Folder and name are joined as they are. The folder of a file already ends in a backslash, and
  // a folder such as <WP_DESKTOP> gets none.
  EXPECT_EQ(physical, "<WP_DESKTOP>Printer");
  EXPECT_EQ(entries[4].restrictionWords(), profiles::kNewEntryRestrictionWords);

  // The same path offered as plain text is refused, because the format decides and not the
  // content.
  QMimeData other;
  other.setText("C:\\DESK\\MAIL");
  EXPECT_FALSE(window->dropObjects(other));
}

TEST_F(ProfileWindowTest, EntryDraggedToTheShredderLeavesTheProfileOnly) {
  const std::string before = Encoded({Entry("Mail"), Entry("Games")});
  auto window = open({Entry("Mail"), Entry("Games")});
  // Made for row 1, which is Games, before the rows shift.
  ProfileDragItem item(*window, 1);
  EXPECT_TRUE(item.hasFormat(UserDragItem::kDiscardFormat));
  Cursor(*window, 0);
  // The new entry goes in front of the cursored row 0, so the rows become New, Mail, Games. An
  // item that had remembered the number 1 would now remove Mail, so it has to remember the entry.
  window->insertEntry(Entry("New"));  // rows move before the drop arrives
  item.discard();
  // The removal is not finished when discard() returns, so the test waits for it.
  ASSERT_TRUE(WaitUntil([&] { return window->entries().size() == 2; }));
  EXPECT_EQ(Titles(window->entries()), (Strings{"New", "Mail"}));
  window->command(control_id::kCancel);
  file_.close();
  EXPECT_EQ(machine_.readFile(ProfilePath("Sales")), before);
}

// The window system's drag loop does not run on the offscreen platform (a drag ends at once,
// ignored), so these tests hand the drag's events to the targets as the loop would.
TEST_F(ProfileWindowTest, DraggedDesktopObjectsAreTakenOnlyAsLinks) {
  struct Case {
    const char* what;
    const char* format;
    Qt::DropActions offered;
    bool taken;
  };
  // Two things have to hold for a drag to be taken: the object format, and a link among the
  // offered actions. Each refused case lacks exactly one of them.
  const Case cases[] = {
      {"objects that may be linked", ProfileWindow::kObjectFormat,
       Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, true},
      {"objects that may only be copied or moved", ProfileWindow::kObjectFormat,
       Qt::CopyAction | Qt::MoveAction, false},
      {"plain text", "text/plain", Qt::LinkAction, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = open({Entry("Games")});
    window->show();
    QWidget& viewport = *Objects(*window).viewport();
    QMimeData dragged;
    dragged.setData(c.format, "<WP_DESKTOP>\tPrinter\nC:\\DESK\\\tMAIL");
    const QPoint at = viewport.rect().center();
    QDragEnterEvent enter(at, c.offered, &dragged, Qt::LeftButton, Qt::NoModifier);
    // The events go to the viewport because an item view receives its drags there and not on the
    // outer widget.
    QCoreApplication::sendEvent(&viewport, &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken);
    if (c.taken) {
      EXPECT_EQ(enter.dropAction(), Qt::LinkAction);  // the desktop object stays where it is
    }
    // Sent even when the entering drag was refused, so the drop itself must also turn it down and
    // leave the entries alone.
    QDropEvent drop(QPointF(at), c.offered, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&viewport, &drop);
    EXPECT_EQ(Titles(window->entries()),
              c.taken ? (Strings{"Games", "Printer", "MAIL"}) : (Strings{"Games"}));
  }
}

TEST_F(ProfileWindowTest, EntryDraggedOntoTheShredderLeavesTheContainer) {
  auto window = open({Entry("Mail"), Entry("Games")});
  QTreeWidget& objects = Objects(*window);
  // What the container hands the drag for the entry under the pointer.
  std::unique_ptr<QMimeData> dragged(objects.model()->mimeData({objects.model()->index(1, 0)}));
  ASSERT_NE(dragged, nullptr);
  // The object format is absent, so an entry dropped back on a profile list is not mistaken for a
  // new desktop object.
  EXPECT_EQ(dragged->formats(), QStringList{UserDragItem::kDiscardFormat});
  DiscardTarget shredder;
  shredder.show();
  const QPoint at = shredder.rect().center();
  QDragEnterEvent enter(at, Qt::LinkAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&shredder, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::LinkAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&shredder, &drop);
  // As with a direct discard, the entry goes a little later, so the test waits.
  ASSERT_TRUE(WaitUntil([&] { return window->entries().size() == 1; }));
  EXPECT_EQ(Titles(window->entries()), (Strings{"Mail"}));
  EXPECT_EQ(objects.topLevelItemCount(), 1);
}

// --- the object settings notebook ---------------------------------------------------------------

class ObjectSettingsTest : public ProfileListTest {
 protected:
  static std::vector<RestrictionBox*> Boxes(const ObjectSettingsWindow& window) {
    std::vector<RestrictionBox*> boxes;
    // Three ranges of 11 ids: 621 to 631, 641 to 651 and 661 to 671, which makes 33.
    for (int first : {621, 641, 661}) {
      for (int id = first; id < first + 11; ++id) {
        // An id without a restriction box gives null and is skipped. The notebook has 32 boxes, so
        // one of the 33 ids is such a gap.
        if (auto* box = window.control<RestrictionBox>(id))
          boxes.push_back(box);
      }
    }
    return boxes;
  }
  static std::string BoxText(const QCheckBox& box) { return FromQString(box.text()); }
  static QLineEdit& Field(const Canvas& window, ResourceId id) {
    return *window.control<QLineEdit>(id);
  }
};

TEST_F(ObjectSettingsTest, NewEntryKeepsEverythingAndOkChangesNoWord) {
  ProfileEntry entry;
  ObjectSettingsWindow window(holder_.get());
  int result = 0;
  window.setDismisser([&result](int r) { result = r; });
  window.loadPages(entry);
  const std::vector<RestrictionBox*> boxes = Boxes(window);
  ASSERT_EQ(boxes.size(), 32u);
  for (RestrictionBox* box : boxes) {
    // The third state of the box stands for Keep, which leaves a restriction as it is.
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked) << FromQString(box->objectName());
    EXPECT_EQ(BoxText(*box), "(Keep)");
  }
  EXPECT_EQ(window.notebook().count(), 4);
  window.command(control_id::kOk);
  EXPECT_EQ(result, 1);
  // Pressing OK with nothing changed must not turn Keep into stored values, so the entry still
  // equals a new one.
  EXPECT_EQ(entry, ProfileEntry());
}

TEST_F(ObjectSettingsTest, ClicksCycleUncheckedCheckedKeep) {
  ProfileEntry entry;
  ObjectSettingsWindow window(holder_.get());
  window.loadPages(entry);
  // Fetched from a freshly loaded entry, so the cycle starts at Keep and the first click leads to
  // Disallow.
  RestrictionBox* box = window.control<RestrictionBox>(645);
  ASSERT_NE(box, nullptr);
  Strings texts;
  for (int click = 0; click < 3; ++click) {
    box->click();
    texts.push_back(BoxText(*box));
  }
  EXPECT_EQ(texts, (Strings{"(Disallow)", "(Allow)", "(Keep)"}));
  EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
}

TEST_F(ObjectSettingsTest, StoredBoxesReachTheEntryOnlyOnOk) {
  ProfileEntry entry;
  // Both passes share one entry and Cancel comes first, so anything it let through would disturb
  // the second pass. If 621 had been stored as disallowed, the click after it would yield Allow;
  // if 661 had been stored as allowed, its two clicks would end at Disallow.
  for (int answer : {control_id::kCancel, control_id::kOk}) {
    ObjectSettingsWindow window(holder_.get());
    window.setDismisser([](int) {});
    window.loadPages(entry);
    window.control<RestrictionBox>(621)->click();  // disallowed
    window.control<RestrictionBox>(661)->click();
    window.control<RestrictionBox>(661)->click();  // allowed
    Type(window, control_id::kObjectTitle, "Mail");
    window.command(answer);
  }
  ProfileEntry expected;
  expected.setDisallowed(621);
  expected.setAllowed(661);
  expected.setTitle("Mail");
  EXPECT_EQ(entry, expected);
}

TEST_F(ObjectSettingsTest, UndoRestoresItsOwnPageOnly) {
  ProfileEntry entry = Entry("Mail");
  entry.setAllowed(622);
  ObjectSettingsWindow window(holder_.get());
  window.loadPages(entry);
  // Moves 622 from Allow to Keep, while the click on 641, which is on another page, moves it from
  // Keep to Disallow.
  window.control<RestrictionBox>(622)->click();
  window.control<RestrictionBox>(641)->click();
  Type(window, control_id::kObjectTitle, "Post");
  Type(window, control_id::kObjectType, "typed");  // the entry has no type
  Press(window, control_id::kStyleUndo);
  // The style page goes back to the entry's stored values; the box on the other page and the typed
  // title keep their changes.
  EXPECT_EQ(BoxText(*window.control<RestrictionBox>(622)), "(Allow)");
  EXPECT_EQ(BoxText(*window.control<RestrictionBox>(641)), "(Disallow)");
  EXPECT_EQ(Field(window, control_id::kObjectTitle).text(), "Post");
  Press(window, control_id::kIdentificationUndo);
  EXPECT_EQ(Field(window, control_id::kObjectTitle).text(), "Mail");
  // Undo puts back what the entry holds, and for a text the entry lacks it leaves the field as
  // typed.
  EXPECT_EQ(Field(window, control_id::kObjectType).text(), "typed");
}

TEST_F(ObjectSettingsTest, LongestTextARecordHoldsIsShownAndStoredWhole) {
  // Worked out backwards from the largest record that may be written: its size less the header and
  // two more bytes. The assertion on encodedSize below confirms that a text of this length fills
  // the record exactly.
  const std::size_t longest =
      profiles::ProfileRecord::kMaxWrittenSize - profiles::ProfileRecord::kHeaderSize - 2;
  ProfileEntry entry;
  entry.setPhysicalName(std::string(longest, 'p'));
  ASSERT_EQ(profiles::ProfileRecord::encodedSize(entry), profiles::ProfileRecord::kMaxWrittenSize);
  ObjectSettingsWindow window(holder_.get());
  window.setDismisser([](int) {});
  window.loadPages(entry);
  window.command(control_id::kOk);
  std::string stored;
  entry.physicalName(stored);
  // The text went through the field and back on OK without being touched, so a field with a lower
  // limit would have cut it.
  EXPECT_EQ(stored.size(), longest);
}

TEST_F(ObjectSettingsTest, TabsAreSizedForTheLongestTabTextInTheNotebookFont) {
  ObjectSettingsWindow window(holder_.get());
  holder_->show();  // tabs are laid out when shown
  // Must be the font the notebook uses, or the widths computed here would not fit the tabs.
  const QFontMetrics metrics(QFont(QStringLiteral("Helvetica"), 10));
  // "Object Context" and "Object Special" have 14 characters, the most of the four.
  EXPECT_EQ(window.tabSize().width(), (metrics.averageCharWidth() + 4) * 14);
  const QTabBar& tabs = *window.notebook().tabBar();
  for (int i = 0; i < tabs.count(); ++i) {
    SCOPED_TRACE(FromQString(tabs.tabText(i)));
    EXPECT_EQ(tabs.tabRect(i).size(), window.tabSize());
    // The width comes from averages, so each text is also measured to show that it fits.
    EXPECT_LE(metrics.horizontalAdvance(tabs.tabText(i)), window.tabSize().width());
  }
}

TEST_F(ObjectSettingsTest, TurningToAPageShowsItsStatusAndFocusesIt) {
  ProfileEntry entry;
  ObjectSettingsWindow window(holder_.get());
  window.loadPages(entry);
  holder_->show();
  // The application has a focus widget only while one of its windows is active, so the test waits
  // for that before it looks at the focus.
  holder_->activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return holder_->isActiveWindow(); }));
  EXPECT_EQ(window.statusText(), "Enter object identification.");
  // Page 0 is in front at the start, and choosing the current page again changes nothing. It
  // therefore comes last, and no page follows itself.
  const std::pair<int, const char*> pages[] = {{2, "Select object context restrictions"},
                                               {1, "Select object style restrictions"},
                                               {3, "Select object restrictions"},
                                               {0, "Enter object identification."}};
  for (const auto& [index, status] : pages) {
    SCOPED_TRACE(index);
    window.notebook().setCurrentIndex(index);
    EXPECT_EQ(window.statusText(), status);
    QWidget* focus = QApplication::focusWidget();
    // Any control will do as long as it lies on the page just turned to.
    EXPECT_TRUE(focus != nullptr && window.notebook().widget(index)->isAncestorOf(focus));
  }
}

TEST_F(ObjectSettingsTest, NewTitleShowsInTheProfileWindowAfterOk) {
  machine_.writeFile(ProfilePath("Sales"), Encoded({Entry("Mail")}));
  // Declared before the window so that it is destroyed after it.
  profiles::ProfileFile file;
  ASSERT_FALSE(
      platform::Failed(file.open(ProfilePath("Sales"), platform::Disposition::OpenExisting)));
  ProfileWindow window(holder_.get());
  window.loadEntries(file);
  frameScripts_[window_id::kObjectSettingsFrame].push_back([](ModalFrame& frame) {
    Type(frame, control_id::kObjectTitle, "Post");
    Press(frame, control_id::kOk);
  });
  auto& objects = *window.control<QTreeWidget>(control_id::kProfileObjects);
  // Change acts on the cursored row, so the row has to be made current before the command is sent.
  objects.setCurrentItem(objects.topLevelItem(0));
  window.command(command_id::kObjectChange);
  // The row text and the entry are separate copies of the title, so both are checked after the
  // settings window has closed.
  EXPECT_EQ(objects.topLevelItem(0)->text(1), "Post");
  EXPECT_EQ(window.entries().front().iconText(), "Post");
}

}  // namespace
}  // namespace editor::app::windows::testing
