// The main window with its users: New, Change, Delete, Save, Exit and the notebook's checks, run
// through the real windows.
#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>

#include "editor/windows/main_window.h"
#include "editor/windows/setup_windows.h"
#include "editor/windows/user_container.h"
#include "editor/windows/user_name_page.h"
#include "editor/windows/user_notebook.h"
#include "editor_test_support.h"

namespace editor::app::windows::testing {
namespace {

// Each test starts the whole program through run(), acts on its main window from a hook, and
// compares what was typed with what reached the settings store. A test first writes an INI with
// makeEditorIni, queues logons and message answers, then hands its steps to runWith and checks the
// stored users once the run has returned. Changes travel from the notebook's controls to the user
// container when the notebook closes storing, and from there to the file on Save. messages_ and
// answers_ outlast a single run, so tests with several runs clear or refill them in between.
class UsersTest : public EditorTest {
 protected:
  using EditorTest::EditorTest;

  // Runs the program; `steps` act on the main window, which is closed afterwards (Exit).
  int runWith(std::function<void(MainWindow&)> steps) {
    // The hook keeps its own copy of the steps and does not refer to runWith's parameter. A failed
    // ASSERT inside the steps leaves only the steps, so Exit is still sent afterwards.
    SetMainWindowHook([steps](MainWindow& window) {
      steps(window);
      // This is the ordinary Exit command, so changes the steps left unsaved raise the question
      // here. A test that leaves some must have its reply waiting in answers_.
      window.command(command_id::kExit);
    });
    return run();
  }

  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  // With no notebook the result is nullptr; with several, the failure is recorded and the first
  // one is returned.
  static UserNotebookFrame* OnlyNotebook(MainWindow& window) {
    const auto notebooks = window.openNotebooks();
    EXPECT_EQ(notebooks.size(), 1u);
    return notebooks.empty() ? nullptr : notebooks.front();
  }

  // The cast is unchecked and the result is dereferenced at once, so the frame must already hold
  // its name page under this id.
  static UserNamePage& NamePage(UserNotebookFrame& frame) {
    return *static_cast<UserNamePage*>(frame.notebook().page(window_id::kUserNamePage));
  }

  // Fills the controls only; the user object keeps its old values until the notebook is stored. A
  // second call on the same page replaces the earlier text, which ExitWaitsForANotebookThatRefuses
  // relies on to correct a password.
  static void FillNamePage(UserNotebookFrame& frame, const QString& name, const QString& password,
                           const QString& repeat, bool administrator) {
    UserNamePage& page = NamePage(frame);
    Type(page, control_id::kUserName, name);
    Type(page, control_id::kPassword, password);
    Type(page, control_id::kPasswordRepeat, repeat);
    page.control<QCheckBox>(control_id::kAdministrator)->setChecked(administrator);
  }

  // Compares whole titles and counts everything since messages_ was last cleared, not just the
  // latest run. The cast lets the result be compared with plain int literals.
  int countMessages(std::string_view title) const {
    return static_cast<int>(
        std::count_if(messages_.begin(), messages_.end(),
                      [&](const MessageRequest& m) { return m.title == title; }));
  }
};

TEST_F(UsersTest, NewAdministratorIsSavedAndFoundAfterARestart) {
  // An INI without users needs no scripted logon. The second run below does, because by then an
  // administrator is stored.
  makeEditorIni();
  EXPECT_EQ(runWith([](MainWindow& window) {
              window.command(command_id::kNewUser);
              UserNotebookFrame* frame = OnlyNotebook(window);
              ASSERT_NE(frame, nullptr);
              EXPECT_EQ(window.userContainer().users().front()->text(), "<New>");
              // The differing case is deliberate: "pass" and "PASS" must count as equal, and the
              // name typed as "boss" must come back as "BOSS".
              FillNamePage(*frame, "boss", "pass", "PASS", true);
              EXPECT_TRUE(frame->closeStoring());
              // The container shows the new name as soon as the notebook has closed, before
              // anything is written to the file.
              EXPECT_EQ(window.userContainer().users().front()->text(), "BOSS");
              window.command(command_id::kSave);
              // Save has to clear the changed state, otherwise the Exit sent by runWith would ask
              // a question for which no answer is queued.
              EXPECT_FALSE(window.userContainer().isChanged());
            }),
            0);
  EXPECT_EQ(StoredUserNames(), std::vector<std::string>{"BOSS"});
  const auto stored = StoredUser("BOSS");
  ASSERT_NE(stored, nullptr);
  std::string password;
  EXPECT_TRUE(stored->password(password));
  EXPECT_EQ(password, "PASS");
  EXPECT_TRUE(stored->isAdministrator());
  IconPosition position;
  EXPECT_TRUE(stored->iconPosition(position));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  // The same holds for the lists of several names further down.
  EXPECT_EQ(position, (IconPosition{20, 20}));

  // The next start asks for the logon and then shows the user where it was.
  scriptLogon("boss", "pass");
  // Names and position are copied out within the hook, because the users and icons belong to the
  // window and it is closed before the checks run.
  std::vector<std::string> shown;
  QPoint shownAt;
  EXPECT_EQ(runWith([&](MainWindow& window) {
              for (UserObject* user : window.userContainer().users())
                shown.push_back(user->text());
              UserContainer& container = window.userContainer();
              shownAt = container.containerControl().iconPosition(
                  container.itemOf(container.users().front()));
            }),
            0);
  EXPECT_EQ(framesShownWithId(1024), 1);
  EXPECT_EQ(shown, std::vector<std::string>{"BOSS"});
  EXPECT_EQ(shownAt, QPoint(20, 20));
}

class UsersOnDoubleByteMachine : public UsersTest {
 protected:
  // TEST_F creates the fixture without arguments, so a different code page needs a fixture of its
  // own. The drives stay the usual ones.
  UsersOnDoubleByteMachine() : UsersTest(UsualDrives(), 932) {}
};

// An administrator who gives a password of double-byte characters, longer than a stored password
// can hold, logs on with it at the next start.
TEST_F(UsersOnDoubleByteMachine, LongDoubleBytePasswordStillLogsOn) {
  // Twenty characters at two bytes each make 40 bytes in this code page, though the QString counts
  // only 20.
  QString password;
  for (int i = 0; i < 20; ++i)
    password += QString::fromUtf8("\xE3\x81\x82");  // two bytes in code page 932
  makeEditorIni();
  EXPECT_EQ(runWith([&](MainWindow& window) {
              window.command(command_id::kNewUser);
              UserNotebookFrame* frame = OnlyNotebook(window);
              ASSERT_NE(frame, nullptr);
              UserNamePage& page = NamePage(*frame);
              Type(page, control_id::kUserName, "kanri");
              // Both fields get the same text in the same way, so if a field shortens it, both are
              // shortened alike and still compare equal.
              for (ResourceId id : {control_id::kPassword, control_id::kPasswordRepeat})
                TypeKeys(*page.control<QLineEdit>(id), password);
              page.control<QCheckBox>(control_id::kAdministrator)->setChecked(true);
              EXPECT_TRUE(frame->closeStoring());
              window.command(command_id::kSave);
            }),
            0);
  // Stops here if the administrator was not stored, since the second run would then prove nothing
  // about logging on.
  ASSERT_EQ(StoredUserNames(), std::vector<std::string>{"KANRI"});

  // The full 20 characters are given again, not the part that was kept. Logon must therefore
  // shorten a password just as storing does, or the two would differ.
  scriptLogon("KANRI", password);
  // Becomes true only when the main window's hook runs, which shows that the program got past the
  // logon.
  bool opened = false;
  EXPECT_EQ(runWith([&](MainWindow&) { opened = true; }), 0);
  EXPECT_EQ(framesShownWithId(1024), 1);
  EXPECT_TRUE(opened) << "the administrator is locked out";
  EXPECT_FALSE(messageShown("Access Denied"));
}

TEST_F(UsersTest, ExitWithUnsavedChangesAsks) {
  std::vector<std::unique_ptr<UserObject>> users;
  users.push_back(MakeUser("ANNA", "A", false));
  makeEditorIni(users);

  // Exit right after the start asks nothing.
  EXPECT_EQ(runWith([](MainWindow&) {}), 0);
  EXPECT_EQ(countMessages("TALVIREN: Not Saved"), 0);
  {
    // The block ends the store's life before the next run of the program begins.
    SettingsStore store;
    WindowRect rect;
    EXPECT_TRUE(store.loadWindowRect(rect)) << "Exit keeps the window's place";
  }

  // No keeps the file as it was.
  answers_ = {MessageAnswer::No};
  // The notebook is left open and never stored by the steps, so Exit itself has to notice the
  // pending input and ask.
  EXPECT_EQ(runWith([](MainWindow& window) {
              window.command(command_id::kNewUser);
              FillNamePage(*OnlyNotebook(window), "BERT", "", "", false);
            }),
            0);
  EXPECT_EQ(countMessages("TALVIREN: Not Saved"), 1);
  EXPECT_EQ(StoredUserNames(), std::vector<std::string>{"ANNA"});

  // Yes saves what the still open notebook holds.
  messages_.clear();
  answers_ = {MessageAnswer::Yes};
  EXPECT_EQ(runWith([](MainWindow& window) {
              window.command(command_id::kNewUser);
              FillNamePage(*OnlyNotebook(window), "bert", "", "", false);
            }),
            0);
  EXPECT_EQ(countMessages("TALVIREN: Not Saved"), 1);
  EXPECT_EQ(StoredUserNames(), (std::vector<std::string>{"ANNA", "BERT"}));

  // Opening a notebook and closing it unchanged still counts as a change.
  messages_.clear();
  answers_ = {MessageAnswer::No};
  EXPECT_EQ(runWith([](MainWindow& window) {
              UserContainer& container = window.userContainer();
              // Change acts on the user under the cursor, so the cursor has to be set before the
              // command is sent.
              container.setCursoredUser(container.users().front());
              window.command(command_id::kPopupChange);
              EXPECT_TRUE(OnlyNotebook(window)->closeStoring());
            }),
            0);
  EXPECT_EQ(countMessages("TALVIREN: Not Saved"), 1);
}

TEST_F(UsersTest, NotebookRefusesWhatItCannotStore) {
  std::vector<std::unique_ptr<UserObject>> users;
  users.push_back(MakeUser("ANNA", "A", false));
  makeEditorIni(users);
  // One row of input for the name page with the outcome expected from closing it.
  struct Case {
    const char* what;
    QString name, password, repeat;
    bool administrator;
    const char* message;  // text shown; nullptr: stored
  };
  // The accepted row must stay last. It leaves a user BERT in the container, and an earlier place
  // would make the other BERT rows clash with that name. In the rows that test names both
  // passwords are "X", so only the name can be refused; "anna" must be found equal to the stored
  // "ANNA".
  const Case cases[] = {
      {"passwords differ", "BERT", "ONE", "TWO", false,
       "Passwords do not compare or password hasn't been entered for an administrator !"},
      {"administrator without password", "BERT", "", "", true,
       "Passwords do not compare or password hasn't been entered for an administrator !"},
      {"empty name", "", "X", "X", false, "Please enter a user name."},
      {"reserved name", "_System", "X", "X", false, "A user name must not begin with \"_\"."},
      {"name of another user", "anna", "X", "X", false, "Another user already has this name."},
      {"passwords differing in case only", "BERT", "Secret", "SECRET", true, nullptr},
  };
  EXPECT_EQ(runWith([&](MainWindow& window) {
              for (const Case& c : cases) {
                // Adds the row's description to any failure below, as all rows share the same
                // checks.
                SCOPED_TRACE(c.what);
                messages_.clear();
                window.command(command_id::kNewUser);
                UserNotebookFrame* frame = window.openNotebooks().back();
                FillNamePage(*frame, c.name, c.password, c.repeat, c.administrator);
                const bool closed = frame->closeStoring();
                if (c.message == nullptr) {
                  EXPECT_TRUE(closed);
                  EXPECT_TRUE(messages_.empty());
                  continue;
                }
                EXPECT_FALSE(closed);
                // Must be an ASSERT, because front() on an empty vector is undefined.
                ASSERT_EQ(messages_.size(), 1u);
                EXPECT_EQ(messages_.front().text, c.message);
                // What was typed stays.
                UserNamePage& page = NamePage(*frame);
                EXPECT_EQ(page.control<QLineEdit>(control_id::kPassword)->text(), c.password);
                EXPECT_EQ(page.control<QCheckBox>(control_id::kAdministrator)->isChecked(),
                          c.administrator);
                // Deleting the user closes its notebook without storing.
                window.userContainer().setCursoredUser(frame->user());
                window.command(command_id::kPopupDelete);
                // Each refused row ends with its user and notebook gone, so the next one starts
                // again with ANNA alone.
                EXPECT_TRUE(window.openNotebooks().empty());
              }
              // Only the accepted row is left to write. Saving here also spares the following Exit
              // its question.
              window.command(command_id::kSave);
            }),
            0);
  EXPECT_EQ(StoredUserNames(), (std::vector<std::string>{"ANNA", "BERT"}));
  const auto bert = StoredUser("BERT");
  std::string password;
  ASSERT_NE(bert, nullptr);
  EXPECT_TRUE(bert->password(password));
  // "Secret" was typed first and "SECRET" as the repeat; the stored form is upper case whichever
  // field it is taken from.
  EXPECT_EQ(password, "SECRET");
  EXPECT_TRUE(bert->isAdministrator());
}

TEST_F(UsersTest, ExitWaitsForANotebookThatRefuses) {
  makeEditorIni();
  bool stillOpen = false;
  // Sets the hook directly instead of using runWith, because the test sends Exit twice itself and
  // looks at the window in between.
  SetMainWindowHook([&](MainWindow& window) {
    window.command(command_id::kNewUser);
    FillNamePage(*OnlyNotebook(window), "BERT", "ONE", "TWO", false);
    // The passwords "ONE" and "TWO" differ, so the notebook cannot be stored and Exit has to be
    // given up.
    window.command(command_id::kExit);
    stillOpen = window.isVisible() && window.openNotebooks().size() == 1;
    FillNamePage(*OnlyNotebook(window), "BERT", "TWO", "TWO", false);
    // Queued only now, for the question that the second Exit asks once the notebook can be stored.
    answers_ = {MessageAnswer::Yes};
    window.command(command_id::kExit);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(StoredUserNames(), std::vector<std::string>{"BERT"});
}

TEST_F(UsersTest, SaveThatCannotWriteKeepsTheChanges) {
  makeEditorIni();
  bool changedAfterFailure = false;
  EXPECT_EQ(runWith([&](MainWindow& window) {
              window.command(command_id::kNewUser);
              FillNamePage(*OnlyNotebook(window), "BERT", "", "", false);
              // Storing into the container needs no file, so it comes before the directory is
              // removed and leaves a change that only Save can fail on.
              OnlyNotebook(window)->closeStoring();
              // The editor INI's directory is gone: nothing can be written there.
              std::filesystem::remove_all(machine_.hostPath(kEditorDirectory));
              window.command(command_id::kSave);
              // Read straight after the failed Save. If that Save cleared the changed state, Exit
              // would drop BERT without asking.
              changedAfterFailure = window.userContainer().isChanged();
              // Exit asks, Yes fails again and the window stays; then No ends it.
              answers_ = {MessageAnswer::Yes, MessageAnswer::Ok, MessageAnswer::No};
              // This Exit uses up two answers: Yes to the question and Ok to the failure report.
              // The No remains for the Exit that runWith sends after the steps, which then ends
              // the program without saving.
              window.command(command_id::kExit);
              EXPECT_TRUE(window.isVisible());
            }),
            0);
  EXPECT_TRUE(changedAfterFailure);
  EXPECT_EQ(countMessages("TALVIREN: Not Saved"), 4);  // failure, question, failure, question
}

TEST_F(UsersTest, ContainerCommands) {
  std::vector<std::unique_ptr<UserObject>> users;
  users.push_back(MakeUser("ZED", "", false));
  users.push_back(MakeUser("AMY", "", false));
  users.push_back(MakeUser("KIM", "", true));
  // KIM is the administrator here and needs a password that the scripted logon can give.
  users.back()->setPassword("K");
  makeEditorIni(users);
  scriptLogon("KIM", "K");
  EXPECT_EQ(
      runWith([&](MainWindow& window) {
        UserContainer& container = window.userContainer();
        // No stored positions: arranged, not piled up.
        const auto all = container.users();
        EXPECT_NE(container.containerControl().iconPosition(container.itemOf(all[0])),
                  container.containerControl().iconPosition(container.itemOf(all[1])));
        window.command(command_id::kSort);
        std::vector<std::string> texts;
        for (UserObject* user : container.users())
          texts.push_back(user->text());
        // Sort reorders the user list itself, not just the icons: ZED, AMY, KIM becomes AMY, KIM,
        // ZED. The indexes used further down depend on this order.
        EXPECT_EQ(texts, (std::vector<std::string>{"AMY", "KIM", "ZED"}));
        EXPECT_TRUE(container.isChanged());

        // Popup over empty space: New, Sort, Arrange; New goes where it was asked for.
        container.showPopupMenu(QPoint(300, 200), QPoint(300, 200));
        // showPopupMenu returns while the menu is still there, so it can be looked up by its
        // object name and operated from here.
        auto* menu = container.findChild<QMenu*>(Canvas::ObjectName(500));
        ASSERT_NE(menu, nullptr);
        QStringList items;
        for (QAction* action : menu->actions())
          items << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        EXPECT_EQ(items, (QStringList{"501", "-", "504", "505"}));
        // The first action is "501", New. Triggering it from code does not close the menu, hence
        // the close() that follows.
        menu->actions().front()->trigger();
        menu->close();
        UserNotebookFrame* frame = OnlyNotebook(window);
        FillNamePage(*frame, "NEW", "", "", false);
        frame->closeStoring();
        // A new user goes to the end of the list even after a sort, giving AMY, KIM, ZED, NEW.
        UserObject* added = container.users().back();
        EXPECT_EQ(container.containerControl().iconPosition(container.itemOf(added)),
                  QPoint(300, 200));

        // A user icon dropped on the discard target is deleted.
        UserObject* zed = container.users()[2];
        // Makes sure index 2 is still ZED before that user is deleted.
        ASSERT_EQ(zed->text(), "ZED");
        auto* item = new UserDragItem(&container, zed);
        // The events are built by hand and sent directly, so no real drag with its own event loop
        // is needed. Both carry the same item, as one drag would.
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, item, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window.discardTarget(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::MoveAction, item, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window.discardTarget(), &drop);
        // Drag and drop events only point to their data and do not own it, so the item is freed
        // here, after both have been handled.
        delete item;
        // Lets anything the drop has posted run before the container is examined.
        QCoreApplication::processEvents();
        EXPECT_EQ(container.itemOf(zed), nullptr);
        EXPECT_EQ(container.users().size(), 3u);

        // Enter or double click on a user opens its notebook.
        emit container.containerControl().itemActivated(container.itemOf(container.users()[0]));
        // NEW's notebook was closed earlier, so the one counted here can only come from the
        // activation.
        ASSERT_EQ(window.openNotebooks().size(), 1u);
        EXPECT_EQ(window.openNotebooks().front()->user()->text(), "AMY");
        window.command(command_id::kSave);
      }),
      0);
  EXPECT_EQ(StoredUserNames(), (std::vector<std::string>{"AMY", "KIM", "NEW"}));
}

TEST_F(UsersTest, ArrangedLabelsNeverOverlap) {
  // Twelve times nine letters and blanks plus eleven separators give 119 characters, about as long
  // as the 120 W's below, but with places where the label can wrap.
  std::string spaced;
  for (int i = 0; i < 12; ++i)
    spaced += i == 0 ? "LONG NAME" : " LONG NAME";
  const std::vector<std::string> names = {
      "AMY", "ADMINISTRATORJOHANNSEN", "VERWALTUNG DER BENUTZERPROFILE",
      "KIM", std::string(120, 'W'),    spaced,
      "BO"};
  std::vector<std::unique_ptr<UserObject>> users;
  for (const std::string& name : names)
    users.push_back(MakeUser(name, "", false));
  makeEditorIni(users);
  EXPECT_EQ(runWith([&](MainWindow& window) {
              UserContainer& container = window.userContainer();
              UserIconView& view = container.containerControl();
              // Arrange runs first, while the users are still in the order given; Sort then
              // changes which labels are neighbours, so both layouts are checked.
              for (const bool sorted : {false, true}) {
                SCOPED_TRACE(sorted ? "sorted" : "arranged");
                window.command(sorted ? command_id::kSort : command_id::kArrange);
                // Pending layout work must be done before the rectangles are measured.
                QCoreApplication::processEvents();
                std::vector<std::pair<QString, QRect>> labels;
                for (int row = 0; row < view.count(); ++row)
                  labels.emplace_back(view.item(row)->text(), view.visualItemRect(view.item(row)));
                ASSERT_EQ(labels.size(), names.size());
                for (std::size_t i = 0; i < labels.size(); ++i) {
                  // Starting at i + 1 compares each pair once and never a label with itself: 21
                  // pairs for the seven names.
                  for (std::size_t j = i + 1; j < labels.size(); ++j) {
                    EXPECT_FALSE(labels[i].second.intersects(labels[j].second))
                        << labels[i].first.toStdString() << " runs into "
                        << labels[j].first.toStdString();
                  }
                }
                // The cells grow for a long name without blanks, but not without bound.
                for (const auto& [text, rect] : labels) {
                  // A name with blanks can be broken over several lines, so its full text width
                  // says nothing about the cell.
                  if (text.contains(' '))
                    continue;
                  const int textWidth = view.fontMetrics().horizontalAdvance(text);
                  // A short name such as "KIM" must fit completely, while the 120 W's need only
                  // reach 150. The next check keeps even those below 400.
                  EXPECT_GE(rect.width(), std::min(textWidth, 150)) << text.toStdString();
                  EXPECT_LT(rect.width(), 400) << text.toStdString();
                }
              }
            }),
            0);
}

// Stands for the setup files window: moves the administrative path and says so.
TEST_F(UsersTest, MovedAdministrativePathSavesIntoTheOldIniAndShowsTheNewOne) {
  ASSERT_FALSE(platform::Failed(platform::CreateDirectory("C:\\MOVED")));
  {
    // OTTO exists only in the INI at the new path, so seeing that name later proves which file was
    // loaded.
    SettingsStore moved("C:\\MOVED\\TALVIREN.INI");
    ASSERT_TRUE(moved.writeUser(*MakeUser("OTTO", "", false), kDefaultCipherKey));
  }
  makeEditorIni();
  // The script has to be queued before the run, because it acts when the setup command opens the
  // frame.
  frameScripts_[window_id::kSetupFilesFrame].push_back([](ModalFrame& frame) {
    Type(frame, control_id::kAdminPath, "C:\\MOVED");
    Press(frame, control_id::kOk);
  });
  // Moved, and the files not copied along: the new path has an INI of its own.
  answers_ = {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Ok};
  std::vector<std::string> shownAfterMove;
  EXPECT_EQ(runWith([&](MainWindow& window) {
              // Only the setup windows the program holds are offered.
              EXPECT_TRUE(window.action(command_id::kSetupFiles)->isEnabled());
              EXPECT_TRUE(window.action(command_id::kSetupLogonScripts)->isEnabled());
              window.command(command_id::kNewUser);
              // BERT is typed but neither stored nor saved by the steps. The move itself must
              // close the notebook, take over its input and write it before the other INI is
              // loaded.
              FillNamePage(*OnlyNotebook(window), "BERT", "", "", false);
              window.command(command_id::kSetupFiles);
              EXPECT_TRUE(window.openNotebooks().empty());
              for (UserObject* user : window.userContainer().users())
                shownAfterMove.push_back(user->text());
            }),
            0);
  EXPECT_EQ(shownAfterMove, std::vector<std::string>{"OTTO"});
  EXPECT_EQ(StoredUserNames(), std::vector<std::string>{"BERT"}) << "the old INI got the users";
}

}  // namespace
}  // namespace editor::app::windows::testing
