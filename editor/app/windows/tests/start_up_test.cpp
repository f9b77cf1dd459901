// Start-up: the INI location, the administrator logon and setup mode, run through the real
// windows.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>

#include "editor/windows/access_manager_link.h"
#include "editor/windows/canvas.h"
#include "editor/windows/main_window.h"
#include "editor/windows/setup_windows.h"
#include "editor/windows/start_windows.h"
#include "editor_test_support.h"
#include "platform/shared_memory.h"

namespace editor::app::windows::testing {
namespace {

// Runs the whole start-up through run() and checks which windows came up and whether the main
// window was reached. A hook closes the main window as soon as it is shown, so run() returns and
// only a flag tells that it was there. Modal windows are answered by scripts queued under their
// frame id: 1024 is the logon, 1004 the Setup Files window and 1025 the first window of setup
// mode. Scripts are used up in order, while messages and shown frames pile up, so a test with
// several runs has to mind what the last one left. The access manager's shared block is tested
// both through run() and on the link alone.
class StartUpTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    SetMainWindowHook([this](MainWindow& window) {
      mainWindowShown_ = true;
      window.close();
    });
  }

  // CHIEF is the administrator and CLERK an ordinary user. An administrator in the INI is what
  // makes run() ask for a logon; the INI from a plain makeEditorIni() opens without one.
  void makeIniWithAdministrator() {
    std::vector<std::unique_ptr<UserObject>> users;
    users.push_back(MakeUser("CHIEF", "SECRET", true));
    users.push_back(MakeUser("CLERK", "PLAIN", false));
    makeEditorIni(users);
  }

  // Set by the hook and not reset by run(), so a test must clear it before a second run that it
  // wants to judge.
  bool mainWindowShown_ = false;
};

TEST_F(StartUpTest, WithoutAdministratorTheMainWindowOpensWithoutLogon) {
  makeEditorIni();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(mainWindowShown_);
  EXPECT_EQ(framesShownWithId(1024), 0);
  EXPECT_FALSE(platform::SharedMemory::Exists(AccessManagerBlock::kName));
}

TEST_F(StartUpTest, AdministratorLogonAttempts) {
  struct Case {
    const char* what;
    std::vector<std::pair<QString, QString>> attempts;  // name, password; empty name: Cancel
    bool opens;
    int denials;  // "Access Denied" messages
  };
  // The limit is four attempts. In the case of four failures a fifth, correct pair is queued and
  // must stay unused: the program ends after "D". Empty names count towards the same limit but
  // bring no message.
  const Case cases[] = {
      {"right at once, in lower case", {{"chief", "secret"}}, true, 0},
      {"wrong, then right", {{"CHIEF", "WRONG"}, {"CHIEF", "SECRET"}}, true, 1},
      {"not an administrator", {{"CLERK", "PLAIN"}, {"CHIEF", "SECRET"}}, true, 1},
      {"unknown user", {{"NOBODY", "SECRET"}, {"CHIEF", "SECRET"}}, true, 1},
      {"four failures end the program",
       {{"CHIEF", "A"}, {"CHIEF", "B"}, {"CHIEF", "C"}, {"CHIEF", "D"}, {"CHIEF", "SECRET"}},
       false,
       4},
      {"four empty names end it without a message",
       {{"", ""}, {"", ""}, {"", ""}, {"", ""}},
       false,
       0},
  };
  makeIniWithAdministrator();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All four are left over from the case before. The scripts matter most: the unused
    // CHIEF/SECRET of the four failures would otherwise answer the first logon of the next case
    // and open the main window.
    mainWindowShown_ = false;
    messages_.clear();
    framesShown_.clear();
    frameScripts_.clear();
    for (const auto& [name, password] : c.attempts)
      scriptLogon(name, password);
    // The exit code is 0 whether the logon succeeds or not, so the flag and the counts have to
    // tell the cases apart.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mainWindowShown_, c.opens);
    // A successful case shows one frame for each attempt. A failing one shows 4, even where five
    // attempts are queued.
    const int expectedFrames = c.opens ? static_cast<int>(c.attempts.size()) : 4;
    EXPECT_EQ(framesShownWithId(1024), expectedFrames);
    int denials = 0;
    // The condition adds 1 or 0, so messages with another title or text do not count.
    for (const MessageRequest& m : messages_)
      denials += m.title == "Access Denied" && m.text == "Wrong Adminstrative Password";
    EXPECT_EQ(denials, c.denials);
    // The block is held only around the logon.
    EXPECT_FALSE(platform::SharedMemory::Exists(AccessManagerBlock::kName));
  }
}

TEST_F(StartUpTest, CancelInTheLogonEndsTheProgram) {
  makeIniWithAdministrator();
  // One press of button 2 ends the program at once, without using up the four attempts.
  frameScripts_[1024].push_back([](ModalFrame& frame) { Press(frame, 2); });
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(mainWindowShown_);
  EXPECT_EQ(framesShownWithId(1024), 1);
}

// The access manager runs in another process and grants access in its block.
TEST_F(StartUpTest, GrantFromTheAccessManagerSkipsTheLogon) {
  makeIniWithAdministrator();
  // Two pipes keep the processes in step: a byte in "ready" says the block is in place before
  // run() starts, and a byte in "done" lets the manager look at the block only after run() is
  // over.
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t manager = fork();
  ASSERT_GE(manager, 0);
  // The child answers only through the pipe and its exit status, because a test failure recorded
  // here would stay in the child's own copy of the memory. It leaves with _exit, which skips the
  // exit handlers inherited from the parent.
  if (manager == 0) {
    platform::SharedMemory block;
    char result = 'x';
    if (block.create(AccessManagerBlock::kName, AccessManagerBlock::kSize) ==
        platform::Error::None) {
      std::uint32_t grant = AccessManagerBlock::kGrantBit;
      // memcpy writes the word into raw bytes without asking anything of their alignment.
      std::memcpy(block.data() + AccessManagerBlock::kGrantWordOffset, &grant, sizeof grant);
      result = 'r';
    }
    (void)!write(ready[1], &result, 1);
    (void)!read(done[0], &result, 1);
    // What the editor left in the holder word.
    std::uint32_t holder = 0;
    std::memcpy(&holder, block.data() + AccessManagerBlock::kHolderWordOffset, sizeof holder);
    _exit(holder == 0 ? 0 : 1);
  }
  char state = 0;
  // This blocks until the manager has written its byte. An 'x' means the block could not be
  // created, and the test stops before run().
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  ASSERT_EQ(state, 'r');

  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(mainWindowShown_);
  EXPECT_EQ(framesShownWithId(1024), 0);

  (void)!write(done[1], &state, 1);
  int status = 0;
  // Waiting both fetches the verdict on the holder word and reaps the child.
  ASSERT_EQ(waitpid(manager, &status, 0), manager);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "holder bit left set";
  for (int fd : {ready[0], ready[1], done[0], done[1]})
    close(fd);
}

TEST_F(StartUpTest, IniLocationWindowCreatesTheIniOrEndsOnCancel) {
  // No editor INI is recorded: the window comes, titled "Setup Files".
  frameScripts_[1004].push_back([](ModalFrame& frame) {
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Setup Files"));
    Press(frame, 2);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(mainWindowShown_);
  EXPECT_EQ(framesShownWithId(1004), 1);

  // The cancelled run recorded no INI, so the second run asks again. 402 is the field for the
  // path.
  frameScripts_[1004].push_back([](ModalFrame& frame) {
    Type(frame, 402, QStringLiteral("C:\\TALVIREN\\NEW.INI"));
    Press(frame, 1);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(mainWindowShown_);
  EXPECT_TRUE(machine_.exists("C:\\TALVIREN\\NEW.INI"));
  SettingsStore store;
  std::string file;
  // The store answers with the file name alone: C:\TALVIREN\NEW.INI is typed and NEW.INI comes
  // back.
  EXPECT_TRUE(store.queryIniFile(file));
  EXPECT_EQ(file, "NEW.INI");
}

TEST_F(StartUpTest, IniPathTypedWithSlashesIsFoundAtTheNextStart) {
  for (const char* typed : {"C:/TALVIREN/SLASH.INI", "C:\\TALVIREN/MIXED.INI"}) {
    SCOPED_TRACE(typed);
    {
      platform::IniProfile system;
      ASSERT_FALSE(platform::Failed(system.openSystem()));
      // The pass before has recorded an INI. Without this deletion the second spelling would never
      // be asked for. The result is ignored because on the first pass there need be nothing to
      // delete.
      std::ignore = system.deleteApplication("Halvex");  // no editor INI recorded yet
      ASSERT_FALSE(platform::Failed(system.close()));
    }
    framesShown_.clear();
    frameScripts_[1004].push_back([typed](ModalFrame& frame) {
      Type(frame, 402, QString::fromLatin1(typed));
      Press(frame, 1);
    });
    EXPECT_EQ(run(), 0);
    // The flag is cleared between the runs so that it speaks for the second one only. The frames
    // are not cleared: the 1 expected below covers both runs, and the first has already used it.
    mainWindowShown_ = false;
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(mainWindowShown_);
    EXPECT_EQ(framesShownWithId(1004), 1) << "asked for the INI again";
  }
}

TEST_F(StartUpTest, SetupModeRunsServerAccessAndFilesInTurn) {
  makeEditorIni();
  // Button 2 in the first setup window ends setup with an exit code of its own, not with the 0 of
  // a normal end.
  frameScripts_[1025].push_back([](ModalFrame& frame) {
    EXPECT_EQ(frame.findChild<QPushButton*>(Canvas::ObjectName(1))->text(), "Next >>");
    Press(frame, 2);
  });
  EXPECT_EQ(run({"-E"}), kSetupCancelledExitCode);

  // The second run goes forward from 1025, back from 1004, forward from 1025 again and then
  // finishes in 1004, so each window needs two scripts.
  for (int i = 0; i < 2; ++i)
    frameScripts_[1025].push_back([](ModalFrame& frame) { Press(frame, 1); });
  frameScripts_[1004].push_back([](ModalFrame& frame) {
    EXPECT_EQ(frame.findChild<QPushButton*>(Canvas::ObjectName(2))->text(), "<< Back");
    Press(frame, 2);
  });
  frameScripts_[1004].push_back([](ModalFrame& frame) { Press(frame, 1); });
  EXPECT_EQ(run({"-e"}), 0);
  EXPECT_FALSE(mainWindowShown_);
  // Empty queues show that each window really came back a second time.
  EXPECT_TRUE(frameScripts_[1025].empty());
  EXPECT_TRUE(frameScripts_[1004].empty());
}

TEST_F(StartUpTest, SetupModeOptionsNameTheIniAndTheLanguage) {
  makeEditorIni();
  // One pair of windows for each of the two runs below.
  for (const ResourceId frameId : {1025, 1004, 1025, 1004})
    frameScripts_[frameId].push_back([](ModalFrame& frame) { Press(frame, 1); });
  // -L before -E is ignored; after -E with a path it is written into that INI.
  EXPECT_EQ(run({"-l:g", "-E"}), 0);
  {
    SettingsStore store;
    std::string language;
    EXPECT_FALSE(store.language(language));
  }
  // Here the language follows the path, written with a slash, an equals sign and a capital. What
  // is stored is TALVIREG, not the bare letter.
  EXPECT_EQ(run({"-E", "C:\\TALVIREN\\OTHER.INI", "/L=G"}), 0);
  SettingsStore store;
  std::string file;
  std::string language;
  EXPECT_TRUE(store.queryIniFile(file));
  EXPECT_EQ(file, "OTHER.INI");
  EXPECT_TRUE(store.language(language));
  EXPECT_EQ(language, "TALVIREG");
}

TEST_F(StartUpTest, SetupModeOnAnIniWithAnAdministratorAsksForTheLogon) {
  makeIniWithAdministrator();
  frameScripts_[1024].push_back([](ModalFrame& frame) { Press(frame, 2); });
  // Cancel in the logon gives 0; kSetupCancelledExitCode belongs to Cancel in the setup window,
  // which is not reached here.
  EXPECT_EQ(run({"-E"}), 0);
  EXPECT_EQ(framesShownWithId(1024), 1);
}

TEST_F(StartUpTest, AccessManagerBlockWords) {
  // A block the editor creates: owner only, the path bounded, its grant bit never trusted.
  const char* saved = std::getenv("SYSTEM_INI");
  // The value is copied because a later setenv may invalidate the pointer from getenv. The empty
  // optional keeps "not set" apart from "set to nothing" for the restore at the end.
  const std::optional<std::string> savedSystemIni =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  // A path of 3000 characters that ran past its room would leave X bytes in the grant word, and
  // the check for 0 below would fail.
  const std::string longPath(3000, 'X');
  setenv("SYSTEM_INI", longPath.c_str(), 1);
  {
    AccessManagerLink link;
    link.attach();
    ASSERT_TRUE(link.holdsBlock());
    EXPECT_TRUE(link.createdBlock());
    // A second mapping opened by name sees the block as another process would.
    platform::SharedMemory other;
    ASSERT_EQ(other.open(AccessManagerBlock::kName), platform::Error::None);
    std::uint32_t word = 0;
    std::memcpy(&word, other.data() + AccessManagerBlock::kGrantWordOffset, 4);
    EXPECT_EQ(word, 0u) << "the path reached the grant word";
    // A path that is too long is not stored cut off: the text in the block is empty.
    EXPECT_EQ(other.data()[0], std::byte{0});
    std::memcpy(&word, other.data() + AccessManagerBlock::kHolderWordOffset, 4);
    // attach() alone has set the editor's bit, and no other bit is set in the word.
    EXPECT_EQ(word, AccessManagerBlock::kEditorHoldsBit);
    word = AccessManagerBlock::kGrantBit;
    std::memcpy(other.data() + AccessManagerBlock::kGrantWordOffset, &word, 4);
    EXPECT_FALSE(link.managerGrantsAccess());
  }
  setenv("SYSTEM_INI", "C:\\TRV\\SYSTEM\\TRVSYS.INI", 1);
  {
    AccessManagerLink link;
    link.attach();
    platform::SharedMemory other;
    ASSERT_EQ(other.open(AccessManagerBlock::kName), platform::Error::None);
    EXPECT_STREQ(reinterpret_cast<const char*>(other.data()), "C:\\TRV\\SYSTEM\\TRVSYS.INI");
    // The manager's other bits in the holder word stay as they are.
    std::uint32_t word = 0x101 | AccessManagerBlock::kEditorHoldsBit;
    // The word becomes 0x101 plus the editor's bit, and detach() has to take away that bit alone,
    // leaving 0x101.
    std::memcpy(other.data() + AccessManagerBlock::kHolderWordOffset, &word, 4);
    link.detach();
    std::memcpy(&word, other.data() + AccessManagerBlock::kHolderWordOffset, 4);
    EXPECT_EQ(word, 0x101u);
  }
  // The environment belongs to the whole process, so later tests would see the changed value.
  if (savedSystemIni)
    setenv("SYSTEM_INI", savedSystemIni->c_str(), 1);
  else
    unsetenv("SYSTEM_INI");
}

}  // namespace
}  // namespace editor::app::windows::testing
