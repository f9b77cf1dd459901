// Dialog 403 over the real processing program: the bar, the elapsed time, the end messages, Stop
// with and without an undo, the engine's questions, and the scratch directories it leaves.
#include <map>
#include <regex>

#include <filesystem>
#include "foundation/variables.h"
#include "platform/filesystem.h"
#include "progress_fixture.h"
#include "shared/message_ids.h"
#include "window_program/insert_disk.h"
#include "window_program/progress_bar.h"

namespace installer::window_program::testing {
namespace {

using win::BoxAnswer;

class InstallProgress : public ProgressTest {
 protected:
  void WriteSources() {
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"})
      w.machine().writeFile(std::string("D:\\PKG\\") + name, "new");
  }
  // Every target exists and may not simply be replaced: the engine asks 356 for the first one
  // and waits.
  void HoldAtFirstQuestion() {
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"})
      w.machine().writeFile(std::string("C:\\PROD\\") + name, "old");
    w.block().record().setI32(5874, 0);
  }
  // Stop is pressed while the engine waits at its first question.
  void StopAtQuestion() {
    intercept = [](win::WindowHandle dialog, win::MessageId message, win::Param, win::Param) {
      if (message != PRG_QUESTION)
        return false;
      win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, progress::ID_STOP, 0));
      return true;
    };
  }
  // The files come from diskette drive A:, on the disk "DISK2", which is not in the drive yet.
  void ReadDiskettePackage() {
    const std::string package =
        "PATH FILE='C:\\PROD'\r\n"
        "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
        "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS', VOLUME='DISK2'\r\n";
    w.machine().writeFile("A:\\PKG\\A.DAT", "from disk 2");
    ReadPackage(package, language::ActionMode::Install);
    w.block().record().setText({4897, 3}, "A");
    w.block().record().setText({5294, 256}, "TRV:A:\\PKG");
    w.block().record().setI16(5156, 4);  // removable
  }
  // What `tarvo-machine insert A: DISK2` does.
  static void InsertDisk2() {
    ASSERT_EQ(platform::SetDriveMedium('A', true), platform::Error::None);
    ASSERT_EQ(platform::SetVolumeLabel('A', "DISK2"), platform::Error::None);
  }
  void RunNonInteractive() {
    const foundation::FixedRecord options({Program().options.data(), Program().options.size()});
    options.setU16(shared::CommandLineOptionsLayout::kFlags,
                   shared::CommandLineOptionsLayout::kFlagNonInteractive);
  }
  bool EngineGone() const {
    return Program().processors.currentEngine == 0 && Program().block.engineReady() == 0;
  }
};

TEST_F(InstallProgress, InstallPaintsTheBarCountsTheTimeAndEndsWithItsMessage) {
  WriteSources();
  ReadPackage(kThreeFiles, language::ActionMode::Install);
  EXPECT_EQ(RunInstallProgress(), 1);

  const std::vector<Seen> resets = SeenOf(shared::INSTM_PROGRESS_RESET);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].position, "0");
  const std::vector<Seen> steps = SeenOf(shared::INSTM_PROGRESS_STEP);
  ASSERT_FALSE(steps.empty());
  std::int64_t last = 0;
  for (const Seen& s : steps) {
    EXPECT_GT(std::stoll(s.position), last);
    last = std::stoll(s.position);
  }
  EXPECT_LE(last, std::stoll(resets[0].length));
  EXPECT_GT(last, std::stoll(resets[0].length) * 9 / 10);

  // The end message names the elapsed time the dialog showed and the product.
  ASSERT_EQ(boxes, std::vector<int>{shared::kMessageInstallEnded});
  const std::vector<Seen> ends = SeenOf(shared::INSTM_INSTALL_ENDED);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(std::regex_match(ends[0].elapsed, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}")));
  EXPECT_NE(boxTexts[0].find(ends[0].elapsed), std::string::npos) << boxTexts[0];
  EXPECT_NE(boxTexts[0].find("Product"), std::string::npos) << boxTexts[0];
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\C.DAT"), "new");
  EXPECT_TRUE(EngineGone());
}

TEST_F(InstallProgress, AnUpdateEndsWithItsOwnMessage) {
  WriteSources();
  ReadPackage(kThreeFiles, language::ActionMode::Update);
  components.component(0).setInstalled(1);
  answers[shared::kMessageSameLevel] = BoxAnswer::Yes;
  EXPECT_EQ(RunInstallProgress(), 1);
  EXPECT_EQ(boxes, (std::vector<int>{shared::kMessageSameLevel, shared::kMessageUpdateEnded}));
  EXPECT_TRUE(EngineGone());
}

TEST_F(InstallProgress, AHookResultKeepsTheEndMessageBack) {
  WriteSources();
  ReadPackage(kThreeFiles, language::ActionMode::Install);
  Program().block.setHook3Result(1);
  EXPECT_EQ(RunInstallProgress(), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(SeenOf(shared::INSTM_INSTALL_ENDED).size(), 1u);
}

TEST_F(InstallProgress, TheReplaceQuestionIsAskedInItsDialogAndAnswered) {
  WriteSources();
  HoldAtFirstQuestion();
  ReadPackage(kThreeFiles, language::ActionMode::Install);
  intercept = [](win::WindowHandle dialog, win::MessageId message, win::Param, win::Param) {
    if (message == PRG_QUESTION)  // pressed once dialog 423 runs
      win::WindowMayBeGone(win::PostToWindow(dialog, 0x7001, 0, 0));
    if (message != 0x7001)
      return false;
    const win::WindowHandle question = win::FindTopLevelWindow(DLG_ASK_YES_NO_ALL);
    EXPECT_NE(question, win::kNoWindow);
    EXPECT_NE(progress::Field(question, window::ask_yes_no_all_dialog::ID_QUESTION_TEXT)
                  .find("C:\\PROD\\A.DAT"),
              std::string::npos);
    win::WindowMayBeGone(
        win::PostToWindow(question, win::msg::kCommand, shared::ANSWER_REPLACE_YES_TO_ALL, 0));
    return true;
  };
  EXPECT_EQ(RunInstallProgress(), 1);
  EXPECT_EQ(SeenOf(PRG_QUESTION).size(), 1u);  // "to all" answered the rest
  EXPECT_EQ(Program().block.requestBlock().answer(), shared::ANSWER_REPLACE_YES_TO_ALL);
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT"})
    EXPECT_EQ(w.machine().readFile(std::string("C:\\PROD\\") + name), "new") << name;
}

TEST_F(InstallProgress, StopOfAnUpdateWithoutBackupTellsThereIsNoUndo) {
  WriteSources();
  HoldAtFirstQuestion();
  ReadPackage(kThreeFiles, language::ActionMode::Update);
  components.component(0).setInstalled(1);
  Program().block.record().setI32(5880, 0);
  StopAtQuestion();
  answers[shared::kMessageSameLevel] = BoxAnswer::Yes;  // update to the level the product has
  EXPECT_EQ(RunInstallProgress(), 2);
  EXPECT_EQ(boxes, (std::vector<int>{shared::kMessageSameLevel, shared::kMessageNoBackup}));
  EXPECT_TRUE(SeenOf(shared::INSTM_DELETE_ENDED).empty());
  EXPECT_TRUE(SeenOf(shared::INSTM_RESTORE_ENDED).empty());
  EXPECT_TRUE(EngineGone());
}

TEST_F(InstallProgress, StopOfAnInstallAsksAndUndoesWhatWasPlaced) {
  WriteSources();
  HoldAtFirstQuestion();
  ReadPackage(kThreeFiles, language::ActionMode::Install);
  StopAtQuestion();
  answers[shared::kMessageUndoInstall] = BoxAnswer::Yes;
  intercept = [stop = intercept](win::WindowHandle dialog, win::MessageId message, win::Param p1,
                                 win::Param p2) {
    if (message == win::msg::kCommand) {
      // The processing program cannot undo an install yet: once the dialog has handed it the
      // undo, the test reports the undo's end in its place.
      win::WindowMayBeGone(win::PostToWindow(dialog, shared::INSTM_DELETE_ENDED, 0, 0));
    }
    return stop(dialog, message, p1, p2);
  };
  EXPECT_EQ(RunInstallProgress(), 2);
  EXPECT_EQ(boxes, std::vector<int>{shared::kMessageUndoInstall});
  // The undo reported to the dialog, which stayed open until its end.
  const std::vector<Seen> undone = SeenOf(shared::INSTM_DELETE_ENDED);
  ASSERT_EQ(undone.size(), 1u);
  EXPECT_EQ(undone[0].p1, 0u);
  const std::vector<Seen> stops = SeenOf(win::msg::kCommand);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].status, progress::LoadString(progress::STR_DELETING_FILES));
  EXPECT_EQ(Program().block.actionCode(), shared::ACTION_UNDO_INSTALL);
  EXPECT_TRUE(EngineGone());
}

TEST_F(InstallProgress, ACancelledQuestionShowsTheErrorAndStops) {
  for (const char* name : {"A.DAT", "C.DAT"})  // B.DAT cannot be fetched
    w.machine().writeFile(std::string("D:\\PKG\\") + name, "new");
  ReadPackage(kThreeFiles, language::ActionMode::Install);
  answers[shared::kMessageUndoInstall] = BoxAnswer::No;
  otherAnswer = BoxAnswer::Cancel;
  EXPECT_EQ(RunInstallProgress(), 2);
  const std::vector<Seen> questions = SeenOf(shared::INSTM_REQUEST);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].status, progress::LoadString(progress::STR_ERROR_OCCURRED));
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), shared::kMessageUndoInstall);
  EXPECT_TRUE(EngineGone());
}

TEST_F(InstallProgress, AnUpdateToTheLevelAlreadyInstalledCanBeRefused) {
  WriteSources();
  ReadPackage(kThreeFiles, language::ActionMode::Update);
  answers[shared::kMessageSameLevel] = BoxAnswer::No;
  EXPECT_EQ(RunInstallProgress(), 2);
  EXPECT_EQ(boxes, std::vector<int>{shared::kMessageSameLevel});
  EXPECT_TRUE(seen.empty() || SeenOf(shared::INSTM_PROGRESS_RESET).empty());
  EXPECT_TRUE(EngineGone());
}

// Only scratch directories that the action made are emptied and removed at the end; one that was
// there before keeps what a user put into it.
TEST_F(InstallProgress, ScratchDirectoriesGoOnlyWhenTheActionMadeThem) {
  WriteSources();
  w.machine().writeFile("C:\\PROD\\TMPBACK\\MINE.TXT", "a user's file");
  ReadPackage(kThreeFiles, language::ActionMode::Install);
  intercept = [this](win::WindowHandle, win::MessageId message, win::Param, win::Param) {
    if (message == shared::INSTM_PROGRESS_RESET)  // what a stopped run leaves behind
      w.machine().writeFile("C:\\PROD\\TMPPACK\\PACKFILE.$$T", "partial");
    return false;
  };
  EXPECT_EQ(RunInstallProgress(), 1);
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\TMPBACK\\MINE.TXT"), "a user's file");
  EXPECT_FALSE(std::filesystem::exists(w.machine().hostPath("C:\\PROD\\TMPPACK")));
}

}  // namespace
}  // namespace installer::window_program::testing

namespace installer::window_program::testing {
namespace {

constexpr win::MessageId kUser = 0x7002;

TEST_F(InstallProgress, AnInstallFromADisketteAsksForTheDiskUntilItIsIn) {
  ReadDiskettePackage();
  std::string prompt;
  int asked = 0;
  intercept = [&](win::WindowHandle dialog, win::MessageId message, win::Param, win::Param) {
    if (message == shared::INSTM_INSERT_DISK)  // acted on once dialog 417 runs
      win::WindowMayBeGone(win::PostToWindow(dialog, kUser, 0, 0));
    if (message != kUser)
      return false;
    const win::WindowHandle insert = win::FindTopLevelWindow(DLG_INSERT_DISK);
    EXPECT_NE(insert, win::kNoWindow);
    prompt = progress::Field(insert, window::insert_disk_dialog::ID_PROMPT);
    if (++asked == 2)  // the first Continue finds the drive empty
      InsertDisk2();
    win::WindowMayBeGone(
        win::PostToWindow(insert, win::msg::kCommand, window::insert_disk_dialog::ID_CONTINUE, 0));
    return true;
  };
  EXPECT_EQ(RunInstallProgress(), 1);
  EXPECT_EQ(asked, 2);
  EXPECT_NE(prompt.find("DISK2"), std::string::npos) << prompt;
  EXPECT_EQ(boxes, std::vector<int>{shared::kMessageInstallEnded});
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\A.DAT"), "from disk 2");
  EXPECT_EQ(Program().block.transferRequest().session(), "A");
}

TEST_F(InstallProgress, ACancelledDiskStopsTheInstall) {
  ReadDiskettePackage();
  answers[shared::kMessageUndoInstall] = BoxAnswer::No;
  intercept = [](win::WindowHandle dialog, win::MessageId message, win::Param, win::Param) {
    if (message == shared::INSTM_INSERT_DISK)
      win::WindowMayBeGone(win::PostToWindow(dialog, kUser, 0, 0));
    if (message != kUser)
      return false;
    win::WindowMayBeGone(win::PostToWindow(win::FindTopLevelWindow(DLG_INSERT_DISK),
                                           win::msg::kCommand,
                                           window::insert_disk_dialog::ID_CANCEL, 0));
    return true;
  };
  EXPECT_EQ(RunInstallProgress(), 2);
  EXPECT_EQ(Program().block.requestBlock().answer(), shared::ANSWER_DISK_CANCEL);
  EXPECT_FALSE(w.machine().exists("C:\\PROD\\A.DAT"));
  EXPECT_TRUE(EngineGone());
}

// Nobody is there to insert a disk: the drive is tried as it is, the engine gives up on a disk
// that does not come, and the wait ends.
TEST_F(InstallProgress, ANonInteractiveRunDoesNotWaitForADisk) {
  ReadDiskettePackage();
  RunNonInteractive();
  // Unattended, the undo question answers itself; the run keeps what it placed (nothing).
  ASSERT_EQ(foundation::SetVariable("VKOISUPPRESSDELMSG", "TRUE"), 1);
  bool dialogShown = false;
  intercept = [&](win::WindowHandle, win::MessageId message, win::Param, win::Param) {
    if (message == shared::INSTM_INSERT_DISK)
      dialogShown = dialogShown || win::FindTopLevelWindow(DLG_INSERT_DISK) != win::kNoWindow;
    return false;
  };
  EXPECT_EQ(RunInstallProgress(), 2);
  EXPECT_FALSE(SeenOf(shared::INSTM_INSERT_DISK).empty());
  EXPECT_FALSE(dialogShown);
  EXPECT_FALSE(w.machine().exists("C:\\PROD\\A.DAT"));
  EXPECT_TRUE(EngineGone());
}

}  // namespace
}  // namespace installer::window_program::testing
