// Renders the main window, the user notebook and its pages and the setup windows into docs/.
// Skipped unless asked for:
//   EDITOR_RENDER_DOCS=1 editor_windows_render_docs_test
#include <QPixmap>
#include <QTabWidget>
#include <cstdlib>

#include "editor/windows/main_window.h"
#include "editor/windows/object_settings_window.h"
#include "editor/windows/profile_window.h"
#include "editor/windows/script_editor_window.h"
#include "editor/windows/setup_windows.h"
#include "editor/windows/user_container.h"
#include "editor/windows/user_name_page.h"
#include "editor/windows/user_notebook.h"
#include "editor_test_support.h"
#include "profiles/profile_file.h"

namespace editor::app::windows::testing {
namespace {

// Takes the editor's windows through short scripted sessions and saves grabs of them as PNG files
// under EDITOR_DOCS_DIR. A test fills the machine or the settings with sample data, brings the
// window up, lets Qt handle pending events and then grabs it. Windows that run modally, and the
// main window, are reached through a callback queued before the run starts: the grab happens
// inside the run, and the callback also has to end it. The profile and object windows are instead
// built in frames the test owns, so they need no callback.
class RenderDocs : public EditorTest {};

TEST_F(RenderDocs, MainWindowAndUserNotebook) {
  if (std::getenv("EDITOR_RENDER_DOCS") == nullptr)
    GTEST_SKIP() << "renders into the source tree only when EDITOR_RENDER_DOCS is set";
  // The order matters: index 1 is BAUER, who gets a profile, a desktop and logins below, and the
  // hook later picks the same index to open a notebook with filled pages.
  std::vector<std::unique_ptr<UserObject>> users;
  for (const char* name : {"ADMIN", "BAUER", "CARSTENS", "DIETRICH", "EHLERS"})
    users.push_back(MakeUser(name, "", false));
  users[1]->setUserProfile("SALES.QVH");
  users[1]->setDesktop("OFFICE");
  for (const char* login : {"Mail", "Files", "Host"})
    users[1]->addLogin(std::make_unique<LoginParameters>(login));
  makeEditorIni(users);
  {
    // The block ends the store's life before run() starts the editor.
    SettingsStore store(kEditorIni);
    // SALES.QVH matches the profile given to BAUER. The files are empty, as here they only need to
    // exist by name.
    for (const char* file : {"SALES.QVH", "STAFF.QVH", "GUEST.QVH"})
      machine_.writeFile(std::string(kEditorDirectory) + "\\" + file, "");
    ASSERT_TRUE(store.addWorkplace("OFFICE", "OFFICE.RC"));
    ASSERT_TRUE(store.addWorkplace("WORKSHOP", "SHOP.RC"));
  }
  const QString docs = QString::fromUtf8(EDITOR_DOCS_DIR);
  // The hook runs during run(), while this function is still active, so capturing docs by
  // reference holds.
  SetMainWindowHook([&](MainWindow& window) {
    window.resize(520, 300);
    window.userContainer().arrange();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(docs + "/editor-main-window.png"));

    // The cursor is set before the command, because the command carries no user of its own. The
    // notebook must be open when command() returns, since front() needs a list that is not empty.
    UserContainer& container = window.userContainer();
    container.setCursoredUser(container.users()[1]);
    window.command(command_id::kPopupChange);
    UserNotebookFrame* frame = window.openNotebooks().front();
    Type(*frame, control_id::kPassword, "SECRET");
    Type(*frame, control_id::kPasswordRepeat, "SECRET");
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(docs + "/editor-user-notebook.png"));
    const char* pages[] = {"editor-access-profiles-page.png", "editor-workplace-page.png",
                           "editor-user-logins-page.png"};
    // Tab 0 is the picture saved just above, so the loop starts at 1 and the name index is one
    // lower: tab 3 is saved under pages[2], editor-user-logins-page.png.
    for (int tab = 1; tab <= 3; ++tab) {
      frame->notebook().tabs().setCurrentIndex(tab);
      QCoreApplication::processEvents();
      EXPECT_TRUE(frame->grab().save(docs + "/" + pages[tab - 1]));
    }
    // The notebook is closed before the main window that opened it, and closing the main window
    // lets run() return.
    frame->closeStoring();
    window.close();
  });
  // Queued ahead of run(), because a message that comes up inside it has to find its answer
  // waiting.
  answers_ = {MessageAnswer::No};
  EXPECT_EQ(run(), 0);
}

// Each setup window with the values of a typical installation, in the frame the program shows.
TEST_F(RenderDocs, SetupWindows) {
  if (std::getenv("EDITOR_RENDER_DOCS") == nullptr)
    GTEST_SKIP() << "renders into the source tree only when EDITOR_RENDER_DOCS is set";
  makeEditorIni();
  ReplaceSettings();
  ASSERT_TRUE(Settings().setDesktopPath("C:\\DESKTOPS"));
  ASSERT_TRUE(Settings().setLocalStoragePath("C:\\HALVEX\\LOCAL"));
  // Unescaped this is \\SERVER\HALVEX, a network path, while the local storage path above has a
  // drive letter.
  ASSERT_TRUE(Settings().setServerStoragePath("\\\\SERVER\\HALVEX"));
  ASSERT_TRUE(Settings().setIconSource("C:\\VELOMAR\\ICONS"));
  ASSERT_TRUE(Settings().setPrelogonDomain("NT:OFFICE"));
  ASSERT_TRUE(Settings().setPrelogonUser("PRELOGON"));
  ASSERT_TRUE(Settings().setPrelogonPassword("SECRET"));
  ASSERT_TRUE(Settings().addWorkplace("OFFICE", "OFFICE.RC"));
  ASSERT_TRUE(Settings().addWorkplace("WORKSHOP", "SHOP.RC"));
  // RunSetupWindow is given nothing but a frame id, so the windows have to be registered under
  // their ids first.
  RegisterProgramWindows();
  const QString docs = QString::fromUtf8(EDITOR_DOCS_DIR);
  const struct {
    ResourceId frame;
    const char* file;
  } windows[] = {{window_id::kSetupFilesFrame, "editor-setup-files.png"},
                 {window_id::kSetupOptionsFrame, "editor-setup-options.png"},
                 {window_id::kPasswordSettingsFrame, "editor-password-settings.png"},
                 {window_id::kServerAccessFrame, "editor-server-access.png"},
                 {window_id::kSetupWorkplaceFrame, "editor-setup-workplace.png"}};
  for (const auto& w : windows) {
    // The callback is queued under the frame's own id and runs inside the RunSetupWindow call of
    // the same pass, so the references to w and docs are still valid.
    frameScripts_[w.frame].push_back([&](ModalFrame& frame) {
      QCoreApplication::processEvents();
      EXPECT_TRUE(frame.grab().save(docs + "/" + w.file));
      // Ends the modal run with 2, which RunSetupWindow hands back below. Without it the call
      // would wait for somebody to press a button.
      frame.done(2);
    });
    EXPECT_EQ(RunSetupWindow(w.frame, nullptr), 2) << w.file;
  }
}

TEST_F(RenderDocs, ProfileWindowAndObjectNotebook) {
  if (std::getenv("EDITOR_RENDER_DOCS") == nullptr)
    GTEST_SKIP() << "renders into the source tree only when EDITOR_RENDER_DOCS is set";
  const QString docs = QString::fromUtf8(EDITOR_DOCS_DIR);
  // The size matches the rows of titles, which the loop reads by the same index, so a fourth entry
  // needs a fourth row.
  std::vector<profiles::ProfileEntry> entries(3);
  const char* titles[][2] = {{"Mail", "C:\\DESKTOP\\MAIL"},
                             {"Host session", "C:\\DESKTOP\\HOST"},
                             {"Games", "C:\\DESKTOP\\GAMES"}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].setTitle(titles[i][0]);
    entries[i].setObjectClass("TrvFolder");
    entries[i].setPhysicalName(titles[i][1]);
  }
  // The third entry is the one shown in the object notebook further down, so it alone gets a
  // disallowed value.
  entries[2].setDisallowed(641);
  std::string contents;
  // The entries go through the encoder and a file on the test machine, so the profile window loads
  // them as it would a real profile. The entries in memory stay in use for the object notebook.
  ASSERT_TRUE(profiles::EncodeProfile(entries, contents).encoded);
  machine_.writeFile("C:\\TALVIREN\\SALES.qvh", contents);
  profiles::ProfileFile file;
  ASSERT_FALSE(
      platform::Failed(file.open("C:\\TALVIREN\\SALES.qvh", platform::Disposition::OpenExisting)));
  {
    // The block destroys the first frame before the second is made. The window inside is created
    // with new and has the frame as its parent, so it goes with the frame and must not be deleted
    // here.
    ModalFrame frame(window_id::kProfileWindowFrame, nullptr);
    auto* window = new ProfileWindow(&frame);
    frame.setClient(window);
    window->loadEntries(file);
    frame.show();
    // show() does not run an event loop, so the pending layout and paint events are handled here
    // before the grab.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(docs + "/editor-profile-window.png"));
  }
  ModalFrame frame(window_id::kObjectSettingsFrame, nullptr);
  auto* window = new ObjectSettingsWindow(&frame);
  window->loadPages(entries[2]);
  frame.setClient(window);
  frame.show();
  const char* pages[] = {"editor-object-identification-page.png", "editor-object-style-page.png",
                         "editor-object-context-page.png", "editor-object-special-page.png"};
  // All four tabs are saved here, so the tab number is also the index of the file name, unlike in
  // the user notebook above.
  for (int tab = 0; tab < 4; ++tab) {
    window->notebook().setCurrentIndex(tab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(docs + "/" + pages[tab]));
  }
}

// The logon scripts window with a script picked, and the script editor on it.
TEST_F(RenderDocs, LogonScriptsAndScriptEditor) {
  if (std::getenv("EDITOR_RENDER_DOCS") == nullptr)
    GTEST_SKIP() << "renders into the source tree only when EDITOR_RENDER_DOCS is set";
  makeEditorIni();
  ReplaceSettings();
  // The adjacent literals join into one script of three lines, each ended by CR LF.
  ASSERT_TRUE(Settings().writeScript("LOGON",
                                     "REM connect the drives of the office\r\n"
                                     "NET USE S: \\\\SERVER\\SHARED\r\n"
                                     "NET USE H: \\\\SERVER\\HOME\r\n"));
  ASSERT_TRUE(Settings().writeScript("LOGOFF", "NET USE S: /DELETE\r\n"));
  ASSERT_TRUE(Settings().writeScript("PASSWORD", "REM\r\n"));
  RegisterProgramWindows();
  const QString docs = QString::fromUtf8(EDITOR_DOCS_DIR);
  // Both callbacks are queued before the run because the windows nest: pressing Change opens the
  // script editor, whose callback runs and ends it, and then Press returns here for done(1).
  frameScripts_[window_id::kLogonScriptsFrame].push_back([&](ModalFrame& frame) {
    Type(frame, control_id::kScriptName, "LOGON");
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(docs + "/editor-logon-scripts.png"));
    Press(frame, control_id::kScriptChange);
    frame.done(1);
  });
  frameScripts_[window_id::kScriptEditor].push_back([&](ModalFrame& frame) {
    frame.resize(420, 200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(docs + "/editor-script-editor.png"));
    // Closes the inner window with the result for a script that was not saved, which returns
    // control to the scripts window.
    frame.done(ScriptEditorWindow::kNotSaved);
  });
  // The 1 comes from the outer callback's done(1), not from the script editor's result.
  EXPECT_EQ(RunSetupWindow(window_id::kLogonScriptsFrame, nullptr), 1);
}

}  // namespace
}  // namespace editor::app::windows::testing
