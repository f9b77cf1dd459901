// The restore and delete dialogs over the real processing program and the real backup library: a
// product is installed and updated with a backup through a stand-in, then the window program
// takes over and the user confirms dialog 405 or 410.
#include <filesystem>

#include "platform/win/controls.h"
#include "platform/win/user_actions.h"
#include "progress_fixture.h"
#include "shared/message_ids.h"
#include "window/inst_message.h"
#include "window_program/restore_delete_dialogs.h"

namespace installer::window_program::testing {
namespace {

using window::DID_OK;
using window::delete_dialog::ID_BACKUP_ONLY;
using namespace std::chrono_literals;
using CEL = shared::CatalogEntryLayout;

constexpr const char* kKept = "C:\\PROD\\PRODUCT.$BK";

// The targets cover the product directory, a directory below it and the work directory on another
// drive. Levels other than v1 have one more file, NEW.DAT, so an update also adds something.
std::string Package(std::string_view level) {
  std::string package =
      "PATH FILE='C:\\PROD\\BIN', WORK='D:\\DATA'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='SUB\\B.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='W', HOST='W.DAT', PWS='D:\\DATA\\W.DAT', WHEN='ALWAYS'\r\n";
  if (level != "v1")
    package += "FILE NAME='N', HOST='NEW.DAT', PWS='NEW.DAT', WHEN='ALWAYS'\r\n";
  return package;
}

// What the dialog under test does before the user's confirmation.
std::function<void(win::WindowHandle)> thePrepare;
// A window procedure is a plain function and can carry no data of its own, so Run leaves the
// procedure under test here for ConfirmAtOnce to call.
win::WindowProc theProcedure = nullptr;

// The user confirms the dialog as soon as it is up.
win::MessageResult ConfirmAtOnce(win::WindowHandle dialog, win::MessageId message, win::Param p1,
                                 win::Param p2) {
  // The dialog's own procedure goes first, so its controls are set up by the time thePrepare uses
  // them.
  const win::MessageResult result = theProcedure(dialog, message, p1, p2);
  if (message == win::msg::kInitDialog) {
    if (thePrepare)
      thePrepare(dialog);
    // Posted and not sent, so OK is handled after the dialog has finished its initialisation. The
    // window may already have closed itself by then, and a failed post is accepted.
    win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, DID_OK, 0));
  }
  return result;
}

// SetUp leaves v2 installed with v1 as its backup. A test then calls Run, which takes over, shows
// the dialog and confirms it, and compares the files afterwards.
class ThroughDialogs : public ProgressTest {
 protected:
  ThroughDialogs() : ProgressTest({.backupLibrary = engine::testing::BackupLibrary::Real}) {}

  void SetUp() override {
    ProgressTest::SetUp();
    for (const char* name : {"VKOIUPK2.EXE", "VKOIPACK.EXE"}) {
      // This form of copy_file throws if the target exists, so it counts on a machine without
      // these two programs.
      std::filesystem::copy_file(platform::testing::BuiltFile(name),
                                 w.machine().hostPath(std::string("C:\\VKOI\\") + name));
    }
    // The same name LoadPackage gives to the package it writes.
    w.block().catalogEntry(0).record().setText(CEL::kPackageFile, "PRODUCT.PKG");
    Install("v1");
    // Set between the two installs: v1 goes in without a backup, and the update to v2 then saves
    // v1.
    w.block().record().setI32(5880, 1);  // keep a backup
    Install("v2");
    // Both dialogs need a saved level to work on, so a missing one fails here and not later in the
    // dialog.
    ASSERT_EQ(w.block().catalogEntry(0).flag(CEL::kRestorable), 1);
    ASSERT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v2 A.DAT");
  }

  void TearDown() override {
    // The function is global, so one test's preparation would otherwise run in the next test's
    // dialog.
    thePrepare = nullptr;
    ProgressTest::TearDown();
  }

  // The level's package read and its install (an update once the product is there), through the
  // stand-in.
  void Install(std::string_view level) {
    // Each file holds its level and name, such as "v2 A.DAT", so a later read tells which level is
    // on the disk. NEW.DAT is also written for v1, whose package does not mention it.
    for (const char* name : {"A.DAT", "B.DAT", "W.DAT", "NEW.DAT"})
      w.machine().writeFile(std::string("D:\\PKG\\") + name, std::string(level) + " " + name);
    ASSERT_NO_FATAL_FAILURE(LoadPackage(Package(level)));
    platform::PortMessage got;
    components.component(0).setSelected(1);
    const std::int32_t action = level == "v1" ? shared::ACTION_INSTALL : shared::ACTION_UPDATE;
    ASSERT_EQ(w.Start(action, w.dialog()), 0);
    // Requests are answered with Cancel and other messages are passed over until the end is
    // reported. If Receive returns false first, the loop falls through to the failure.
    while (w.Receive(got)) {
      if (got.message == shared::INSTM_INSTALL_ENDED)
        return;
      if (got.message == shared::INSTM_REQUEST)
        w.Answer(window::MBID_CANCEL);
    }
    FAIL() << "the install of " << level << " did not end";
  }

  std::string Read(std::string_view path) { return w.machine().readFile(path); }
  bool Exists(std::string_view path) { return std::filesystem::exists(w.machine().hostPath(path)); }

  win::MessageResult Run(std::uint16_t id, win::WindowProc procedure, language::ActionMode mode) {
    // Comes first because it fills Program().block, which the next statement writes to.
    TakeOver();
    Program().block.record().setI32(language::PackageContextLayout::kUserActionMode,
                                    language::ActionModeValue(mode));
    Program().components = components;
    theProcedure = procedure;
    win::DialogTemplate dialog;
    EXPECT_EQ(Program().resources.loadDialog(id, dialog), platform::res::ResourceError::None);
    return win::RunModalDialog(win::kNoWindow, dialog, ConfirmAtOnce,
                               reinterpret_cast<win::Param>(&Program().block));
  }
};

TEST_F(ThroughDialogs, ARestoreBringsThePreviousLevelBack) {
  // Read before the restore, which removes kKept. Below that folder the saved file keeps its full
  // path without the drive: C:\PROD\BIN becomes PROD\BIN.
  const std::string package = Read(std::string(kKept) + "\\PROD\\BIN\\PRODUCT.PKG");
  EXPECT_EQ(Run(DLG_RESTORE, UndoFix, language::ActionMode::Restore), 0);
  EXPECT_EQ(boxes, std::vector<int>{shared::kMessageRestoreEnded});
  EXPECT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v1 A.DAT");
  EXPECT_EQ(Read("C:\\PROD\\BIN\\SUB\\B.DAT"), "v1 B.DAT");
  EXPECT_EQ(Read("D:\\DATA\\W.DAT"), "v1 W.DAT");
  EXPECT_EQ(Read("C:\\PROD\\BIN\\PRODUCT.PKG"), package);
  EXPECT_FALSE(Exists(kKept));
  // The engine was taken over as a running one, so 0 shows that the dialog ended it.
  EXPECT_EQ(Program().processors.currentEngine, 0);
}

TEST_F(ThroughDialogs, DeletingOnlyTheBackupVersionsWaitsInThePleaseWaitDialog) {
  // Runs before OK is posted, so the choice is made by the time the dialog is confirmed.
  thePrepare = [](win::WindowHandle dialog) {
    ASSERT_TRUE(win::IsEnabled(win::ControlOf(dialog, ID_BACKUP_ONLY)));
    ASSERT_EQ(win::ClickControl(win::ControlOf(dialog, ID_BACKUP_ONLY)), platform::Error::None);
  };
  EXPECT_EQ(Run(DLG_DELETE, DeleteDlgProc, language::ActionMode::Delete), 0);
  EXPECT_EQ(boxes,
            std::vector<int>{shared::kMessageBackupDeleted});  // the backup versions are deleted
  EXPECT_EQ(Program().block.record().i32(5884), 1);
  EXPECT_FALSE(Exists(kKept));
  // The backup is gone, but the installed files stay at v2, and below the catalog entry loses its
  // restorable flag while it keeps the installed one.
  EXPECT_EQ(Read("C:\\PROD\\BIN\\A.DAT"), "v2 A.DAT");
  EXPECT_EQ(Read("C:\\PROD\\BIN\\NEW.DAT"), "v2 NEW.DAT");
  EXPECT_EQ(Program().block.catalogEntry(0).flag(CEL::kRestorable), 0);
  EXPECT_EQ(Program().block.catalogEntry(0).flag(CEL::kInstalled), 1);
  EXPECT_EQ(Program().processors.currentEngine, 0);
}

}  // namespace
}  // namespace installer::window_program::testing
