// The install and update dialogs: the product shown, the CONFIG.SYS box for the product's three
// settings and the question when it is unchecked, the backup box of an update and its question,
// and the fetch of the package that OK prepares.
#include "install_dialogs_fixture.h"
#include "shared/message_ids.h"

namespace installer::window_program::testing {
namespace {

// Runs the InstSetup dialog procedure for the install and update dialogs without a processing
// program behind it. A test stores its settings in the shared block, opens a dialog through
// OpenFor, may change a check box, and then presses OK through Command. The outcome is read from
// the message boxes shown, the block's record, the environment variables and the work directory.
// Answers to the boxes must be set before the press, because they are used while OK is handled.
// Cancel is tested in a modal run, since its check is the value the dialog returns.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

using window::DID_CANCEL;
using window::DID_OK;
using window::install_dialog::ID_CONFIG_SYS;
using window::install_dialog::ID_PRODUCT_FEATURE;
using window::install_dialog::ID_PRODUCT_NAME;
using window::install_dialog::ID_PRODUCT_NUMBER;
using window::install_dialog::ID_PRODUCT_VERSION;
using window::install_dialog::ID_QUESTION;
using window::install_dialog::ID_SAVE_BACKUP;

class InstSetupTest : public InstallDialogTest {
 protected:
  // Both values are stored before Open, because the state checked right after opening already
  // depends on them: the box, the choice copied into the record and the overwrite flag. The
  // setting goes into catalog entry 0, the product the dialogs show.
  win::WindowHandle OpenFor(language::ActionMode mode, std::uint8_t configSetting) {
    block().record().setI32(L::kUserActionMode, language::ActionModeValue(mode));
    block().catalogEntry(0).record().setU8(shared::CatalogEntryLayout::kConfigChoice,
                                           configSetting);
    return Open(mode == language::ActionMode::Install ? DLG_INSTALL : DLG_UPDATE, InstSetup);
  }
};

TEST_F(InstSetupTest, ShowsTheSelectedProduct) {
  const win::WindowHandle dialog = OpenFor(language::ActionMode::Install, 0);
  EXPECT_EQ(win::TextOf(Control(dialog, ID_PRODUCT_NAME)), "Product");
  EXPECT_EQ(win::TextOf(Control(dialog, ID_PRODUCT_NUMBER)), "77");
  EXPECT_EQ(win::TextOf(Control(dialog, ID_PRODUCT_VERSION)), "01.02.03");
  EXPECT_EQ(win::TextOf(Control(dialog, ID_PRODUCT_FEATURE)), "0000");
}

TEST_F(InstSetupTest, ConfigSysBoxFollowsTheProductsSetting) {
  struct Case {
    std::uint8_t setting;
    int checked;
    bool enabled;
  };
  // 0 and 1 fix the box unchecked or checked and disable it; 53 starts it checked and leaves it to
  // the user.
  for (const Case c : {Case{0, 0, false}, Case{1, 1, false}, Case{53, 1, true}}) {
    SCOPED_TRACE(c.setting);
    for (const language::ActionMode mode :
         {language::ActionMode::Install, language::ActionMode::Update}) {
      const win::WindowHandle dialog = OpenFor(mode, c.setting);
      const win::WindowHandle box = Control(dialog, ID_CONFIG_SYS);
      EXPECT_EQ(win::CheckStateOf(box), c.checked);
      EXPECT_EQ(win::IsEnabled(box), c.enabled);
      EXPECT_EQ(block().record().u8(L::kConfigSysChoice), c.setting);
      EXPECT_EQ(block().record().i32(L::kConfigSysInPlace), c.checked);
      // The cases share one block, so the order of modes matters: the update of one case leaves 1
      // here, and the install of the next must set it back to 0.
      EXPECT_EQ(block().record().i32(L::kOverwrite), mode == language::ActionMode::Update ? 1 : 0);
    }
  }
}

TEST_F(InstSetupTest, UncheckingAPromptedConfigSysAsksFirst) {
  const win::WindowHandle dialog = OpenFor(language::ActionMode::Install, 53);
  // Setting 53 opens with the box checked, so the question depends on this change.
  win::WindowMayBeGone(win::SetCheckState(Control(dialog, ID_CONFIG_SYS), 0));

  answers_ = {win::BoxAnswer::No};
  Command(dialog, DID_OK);
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageConfigSys});
  EXPECT_TRUE(win::IsEnabled(Control(dialog, DID_OK))) << "No leaves the dialog ready";
  EXPECT_EQ(win::TextOf(Control(dialog, ID_QUESTION)), "Install this product?");
  // The missing work directory shows that the question comes before any preparation of the fetch.
  EXPECT_FALSE(machine_.exists("C:\\TRV\\SYSTEM\\$VKOINST")) << "nothing fetched";

  // Yes goes on to the package read; without a processing program its start fails and the
  // dialog is ready again.
  boxes_.clear();
  // The list of boxes was emptied first, so the check below sees only what the second press shows.
  answers_ = {win::BoxAnswer::Yes};
  Command(dialog, DID_OK);
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageConfigSys});
  EXPECT_EQ(block().record().text(L::kPackageFileName), "D:\\PKG\\PRODUCT.PKG");
  // Opening stored 1 here for setting 53; OK with the box unchecked has turned it into 0.
  EXPECT_EQ(block().record().i32(L::kConfigSysInPlace), 0);
  EXPECT_TRUE(win::IsEnabled(Control(dialog, DID_OK)));
}

TEST_F(InstSetupTest, ConfigSysThatMayNotBeChangedAsksNothing) {
  // With setting 0 the box is unchecked too, but disabled. The question therefore depends on the
  // product's setting and not only on the state of the box.
  const win::WindowHandle dialog = OpenFor(language::ActionMode::Install, 0);
  Command(dialog, DID_OK);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(block().record().text(L::kPackageFileName), "D:\\PKG\\PRODUCT.PKG");
}

TEST_F(InstSetupTest, BackupBoxStartsCheckedWithoutAnAnswerOnTheCommandLine) {
  const win::WindowHandle dialog = OpenFor(language::ActionMode::Update, 0);
  EXPECT_EQ(win::CheckStateOf(Control(dialog, ID_SAVE_BACKUP)), 1);
  EXPECT_EQ(block().record().i32(L::kSaveBackup), 1);

  // The first dialog left 1 in the record. Option and record are both set to 0, so the second
  // dialog has an answer from the command line and must not fall back to checked.
  foundation::FixedRecord(block().commandLineOptions())
      .setI16(shared::CommandLineOptionsLayout::kSaveBackup, 0);
  block().record().setI32(L::kSaveBackup, 0);
  const win::WindowHandle answered = OpenFor(language::ActionMode::Update, 0);
  EXPECT_EQ(win::CheckStateOf(Control(answered, ID_SAVE_BACKUP)), 0);
}

TEST_F(InstSetupTest, UpdateWithoutBackupAsksAndNoKeepsTheDialog) {
  // A known value is set beforehand so that an unwanted write after No would show.
  std::ignore = foundation::SetVariable("VKOISAVEBACKUP", "YES");
  const win::WindowHandle dialog = OpenFor(language::ActionMode::Update, 0);
  win::WindowMayBeGone(win::SetCheckState(Control(dialog, ID_SAVE_BACKUP), 0));

  answers_ = {win::BoxAnswer::No};
  Command(dialog, DID_OK);
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageKeepBackup});
  EXPECT_EQ(Variable("VKOISAVEBACKUP"), "YES") << "No changes nothing";
  EXPECT_TRUE(win::IsEnabled(Control(dialog, DID_OK)));
  EXPECT_EQ(win::TextOf(Control(dialog, ID_QUESTION)), "Update this product?");

  boxes_.clear();
  answers_ = {win::BoxAnswer::Yes};
  Command(dialog, DID_OK);
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageKeepBackup});
  // Only after Yes does the unchecked box reach the variable and the record.
  EXPECT_EQ(Variable("VKOISAVEBACKUP"), "NO");
  EXPECT_EQ(block().record().i32(L::kSaveBackup), 0);
}

TEST_F(InstSetupTest, UpdateWithBackupAsksNothing) {
  const win::WindowHandle dialog = OpenFor(language::ActionMode::Update, 0);
  Command(dialog, DID_OK);
  EXPECT_TRUE(Shown().empty());
  // The box is left as it opened, checked, and OK passes that state on to both the variable and
  // the record.
  EXPECT_EQ(Variable("VKOISAVEBACKUP"), "YES");
  EXPECT_EQ(block().record().i32(L::kSaveBackup), 1);
}

TEST_F(InstSetupTest, OkPreparesTheFetchIntoAnEmptiedWorkDirectory) {
  // A package from an earlier run lies in the work directory; OK must clear it before the new
  // fetch.
  machine_.writeFile("C:\\TRV\\SYSTEM\\$VKOINST\\OLD.PKG", "left over");
  const win::WindowHandle dialog = OpenFor(language::ActionMode::Install, 0);
  Command(dialog, DID_OK);

  EXPECT_FALSE(machine_.exists("C:\\TRV\\SYSTEM\\$VKOINST\\OLD.PKG"));
  const foundation::FixedRecord r = block().record();
  EXPECT_EQ(r.text(L::kPackageFileName), "D:\\PKG\\PRODUCT.PKG");
  EXPECT_EQ(r.text(L::kProductName), "Product");
  EXPECT_EQ(r.text(L::kProductPackageFile), "PRODUCT.PKG");
  EXPECT_EQ(r.text(L::kFileLabel), "File directory:");
  // The index counts from zero, so element 17 is the label numbered 18.
  EXPECT_EQ(r.text(foundation::TextArrayField(L::kAuxLabel1, 17)), "Auxiliary directory 18:");
  EXPECT_EQ(r.i16(L::kSourceDriveKind), 1) << "D is a local fixed disk";
  const shared::TransferRequest request = block().transferRequest();
  EXPECT_EQ(request.window(), dialog);
  EXPECT_EQ(request.session(), "D");
  // The source is the product's directory plus its package file name. The local side keeps only
  // PRODUCT.PKG and puts it below the work directory.
  EXPECT_EQ(request.sourceName(), "D:\\PKG\\PRODUCT.PKG");
  EXPECT_EQ(request.localName(), "PRODUCT.PKG");
  EXPECT_EQ(request.localPath(), "C:\\TRV\\SYSTEM\\$VKOINST\\PRODUCT.PKG");
}

TEST_F(InstSetupTest, CancelEndsWithTwoAndRemovesTheWorkDirectory) {
  machine_.writeFile("C:\\TRV\\SYSTEM\\$VKOINST\\OLD.PKG", "left over");
  win::DialogTemplate dialog;
  ASSERT_EQ(Program().resources.loadDialog(DLG_INSTALL, dialog),
            platform::res::ResourceError::None);
  block().record().setI32(L::kUserActionMode,
                          language::ActionModeValue(language::ActionMode::Install));
  // RunModalDialog returns only when the dialog has ended, so Cancel has to be queued from inside.
  // It is posted after InstSetup has handled the init message and so reaches a dialog that is set
  // up.
  struct Cancelling {
    static win::MessageResult Proc(win::WindowHandle w, win::MessageId m, win::Param p1,
                                   win::Param p2) {
      if (m == win::msg::kInitDialog) {
        const win::MessageResult r = InstSetup(w, m, p1, p2);
        win::WindowMayBeGone(win::PostToWindow(w, win::msg::kCommand, DID_CANCEL, 0));
        return r;
      }
      return InstSetup(w, m, p1, p2);
    }
  };
  EXPECT_EQ(win::RunModalDialog(win::kNoWindow, dialog, Cancelling::Proc), 2u);
  // The directory itself must go, although it still held a file when the dialog opened.
  EXPECT_FALSE(machine_.exists("C:\\TRV\\SYSTEM\\$VKOINST"));
}

}  // namespace
}  // namespace installer::window_program::testing
