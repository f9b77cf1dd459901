// A whole install through the dialogs over the real processing program: the install dialog reads
// the package (action 0), hands over to the directories dialog, whose "Install..." runs the
// progress dialog to the end of the install.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/product_prefix.h"
#include "language/package_context.h"
#include "platform/ini_profile.h"
#include "platform/process.h"
#include "platform/testing/built_files.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "shared/process_table.h"
#include "window/field_frame.h"
#include "window/kit_context.h"
#include "window_program/install_dialogs.h"
#include "window_program/package_errors_dialog.h"
#include "window_program/program_state.h"
#include "window_stand_in.h"

namespace installer::window_program::testing {
namespace {

namespace win = platform::win;
using L = language::PackageContextLayout;
using CEL = shared::CatalogEntryLayout;

// Runs the install and update dialogs from the first OK to the installed file, with the real
// processing program doing the work. SetUp fills the shared block with one product and connects
// this program to it; a test then writes a package and runs the dialog modally with User as its
// procedure. User passes the dialog's messages to InstSetup and plays the person in front of it:
// OK at the start, then a button in the directories dialog or a retry in the file-errors dialog.
// Static fields tell User what to press, and the tests that change the dialog or the button put
// them back at their end.
constexpr win::MessageId kPressInstall = 0x7001;
// Like the message above, this one is posted and not acted on at once, so that it arrives when the
// next dialog already exists and can be found.
constexpr win::MessageId kRetryErrors = 0x7002;
using window::DID_OK;
using window::file_errors_dialog::ID_ERROR_LIST;

class InstallThroughDialogs : public ::testing::Test {
 protected:
  // The message file and the resource library are installed before TakeOver, which loads the
  // library from C:\VKOI.
  void SetUp() override {
    // Qt reads this when its application object is created, so it must be set before TakeOver
    // builds the window system. With "offscreen" no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const char* name : {"VKOIMSG.MSG", "VKOIPII.DLL"})
      platform::testing::InstallBuiltFile(w.machine(), name, std::string("C:\\VKOI\\") + name);
    const shared::InstBlock& b = w.block();
    std::ignore = b.setIniDirectory("C:\\TRV\\SYSTEM");
    std::ignore = b.setIniPath("C:\\TRV\\SYSTEM\\VKOIS.INI");
    const foundation::FixedRecord e = b.catalogEntry(0).record();
    std::ignore = e.setText(CEL::kName, "Product");
    std::ignore = e.setText(CEL::kVersion, "020");
    std::ignore = e.setText(CEL::kNumber, "77");
    std::ignore = e.setText(CEL::kFeature, "0000");
    std::ignore = e.setText(CEL::kPackageFile, "PRODUCT.PKG");
    // Together with the package file name this leads to D:\PKG\PRODUCT.PKG, where the tests write
    // their package.
    std::ignore = e.setText(CEL::kHostLocation, "TRV:D:\\PKG");
    b.setLastCatalogIndex(0);
    b.setSelectedIndex(0);
    b.record().setU16(L::kSourceType, 4);
    std::ignore = b.record().setText(L::kHostSession, "D");
    b.record().setI32(L::kUserActionMode, language::ActionModeValue(language::ActionMode::Install));
    // 3 stands for no choice given. TakeOver stores the same value in this program's own options,
    // which are separate from those in the block.
    foundation::FixedRecord(b.commandLineOptions())
        .setI16(shared::CommandLineOptionsLayout::kSaveBackup, 3);
    TakeOver();
  }

  // Program() outlives the fixture, so everything put into it is cleared for the next test. The
  // responder goes first because it holds a pointer to this fixture.
  void TearDown() override {
    std::ignore = win::SetBoxResponder({});
    ProgramState& p = Program();
    // Nonzero when a test ended before its processing program did. It is stopped while the process
    // table is still filled, as the call needs that table.
    if (p.processors.currentEngine != 0) {
      std::ignore = shared::KillChildProcess(p.processors, shared::KillKind::ProcessTree,
                                             p.processors.currentEngine);
    }
    p.resources.unload();
    p.startEvent = {};
    p.answerEvent = {};
    p.block = {};
    p.components = {};
    p.processors = {};
    window::WindowKit() = window::KitContext{};
    system_.reset();
  }

  // This program's window system takes the stand-in's place.
  void TakeOver() {
    // Called last in SetUp: a failing ASSERT only leaves this function, and googletest then skips
    // the test body. The old window system is given up before the new one is created.
    w.HandOverWindows();
    system_ = std::make_unique<win::WindowSystem>();
    ASSERT_TRUE(system_->hasMessagePort());
    window::RegisterFieldFrameClass(0);
    ProgramState& p = Program();
    p.block = w.block();
    p.processors.block = w.block();
    p.processors.programDirectory = "C:\\VKOI";
    // The component block and both events are opened by names built from this prefix, so it must
    // be the one they were created under.
    const std::string prefix = foundation::GetProductPrefix();
    ASSERT_EQ(componentMemory_.open(shared::ComponentBlockName(prefix)), platform::Error::None);
    p.components = shared::ComponentBlock({componentMemory_.data(), componentMemory_.size()});
    ASSERT_EQ(p.startEvent.open(shared::StartEventName(prefix)), platform::Error::None);
    ASSERT_EQ(p.answerEvent.open(shared::AnswerEventName(prefix)), platform::Error::None);
    ASSERT_EQ(p.resources.load("C:\\VKOI\\VKOIPII.DLL"), platform::Error::None);
    // Overwrites what an earlier test left but keeps the size, so that the records laid over these
    // bytes still fit.
    p.options.assign(p.options.size(), std::byte{0});
    const foundation::FixedRecord options(p.options);
    using OL = shared::CommandLineOptionsLayout;
    std::ignore = options.setText(OL::kProgramDirectory, "C:\\VKOI\\");
    // As the command line leaves them: no choice given, so the user answers the dialogs.
    for (std::size_t choice :
         {OL::kConfigUpdate, OL::kOverwrite, OL::kSaveBackup, OL::kDeleteBackup})
      options.setI16(choice, 3);
    window::WindowKit() = window::KitContext{};
    window::WindowKit().options = p.options;
    window::WindowKit().block = p.block;
    window::WindowKit().resources = &p.resources;
    // No box waits for a person: its number is noted and the default button of its style is taken.
    // The tests compare the numbers in order.
    std::ignore = win::SetBoxResponder([this](const win::BoxRequest& box) {
      boxes_.push_back(box.windowId);
      return win::DefaultBoxAnswer(box.style);
    });
  }

  // The user's part: OK in the install dialog, "Install..." in the directories dialog once it
  // runs (the install dialog's own queue delivers the press while the directories dialog runs).
  static win::MessageResult User(win::WindowHandle dialog, win::MessageId message, win::Param p1,
                                 win::Param p2) {
    switch (message) {
      case win::msg::kInitDialog: {
        // InstSetup prepares the dialog first; the OK queued afterwards then meets a dialog that
        // is ready.
        const win::MessageResult result = InstSetup(dialog, message, p1, p2);
        win::WindowMayBeGone(win::PostToWindow(dialog, win::msg::kCommand, DID_OK, 0));
        return result;
      }
      case shared::INSTM_CATALOG_LOADED:
        // For an update no directories dialog opens, and a press would look for a window that does
        // not exist. The press is queued before InstSetup gets the message, so it is already
        // waiting when the next dialog runs.
        if (thePress != 0)
          win::WindowMayBeGone(win::PostToWindow(dialog, kPressInstall, 0, 0));
        return InstSetup(dialog, message, p1, p2);
      case shared::INSTM_CATALOG_FAILED:
        win::WindowMayBeGone(win::PostToWindow(dialog, kRetryErrors, 0, 0));
        return InstSetup(dialog, message, p1, p2);
      case kRetryErrors: {
        // The user reads the errors, corrects the package and reads it again.
        const win::WindowHandle errors = win::FindTopLevelWindow(DLG_FILE_ERRORS);
        EXPECT_NE(errors, win::kNoWindow);
        const win::WindowHandle list = win::ControlOf(errors, ID_ERROR_LIST);
        // The lines are copied while the dialog is open, because the test looks at them only after
        // everything has ended.
        for (int i = 0; i < win::ListItemCount(list); ++i)
          theErrorLines.push_back(win::ListItemText(list, i).value_or(""));
        // The corrected package must be in place before OK is posted, since that press starts the
        // second read.
        theMachine->writeFile("D:\\PKG\\PRODUCT.PKG", theCorrectedPackage);
        win::WindowMayBeGone(win::PostToWindow(errors, win::msg::kCommand, DID_OK, 0));
        return 0;
      }
      case kPressInstall: {
        const win::WindowHandle directories = win::FindTopLevelWindow(theDirectoriesDialog);
        EXPECT_NE(directories, win::kNoWindow);
        win::WindowMayBeGone(win::PostToWindow(directories, win::msg::kCommand, thePress, 0));
        return 0;
      }
      default:
        return InstSetup(dialog, message, p1, p2);
    }
  }

  // These fields are static because a dialog procedure is a plain function without access to the
  // fixture. This one must name the dialog that the package will lead to, or User finds no window.
  static inline std::uint16_t theDirectoriesDialog = DLG_DIRECTORIES;
  // The button pressed in the directories dialog; 0: none follows (an update).
  static inline std::uint16_t thePress = 1;
  // What a Retry in the file-errors dialog reads, and the lines the dialog showed before.
  static inline const platform::testing::TempMachine* theMachine = nullptr;
  static inline std::string theCorrectedPackage;
  static inline std::vector<std::string> theErrorLines;

  // Declared first and so destroyed last, after the shared memory and the window system below it.
  engine::testing::WindowStandIn w;
  platform::SharedMemory componentMemory_;
  std::unique_ptr<win::WindowSystem> system_;
  std::vector<std::uint16_t> boxes_;
};

TEST_F(InstallThroughDialogs, InstallDialogToDirectoriesToProgressInstallsTheProduct) {
  // Without a COMPONENT line the package leads to the plain directories dialog, the default User
  // looks for.
  w.machine().writeFile("D:\\PKG\\PRODUCT.PKG",
                        "PATH FILE='C:\\PROD'\r\n"
                        "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n");
  w.machine().writeFile("D:\\PKG\\A.DAT", "new");
  win::DialogTemplate dialog;
  ASSERT_EQ(Program().resources.loadDialog(DLG_INSTALL, dialog),
            platform::res::ResourceError::None);

  EXPECT_EQ(win::RunModalDialog(win::kNoWindow, dialog, User), 1u);
  // This field holds the number of the directories dialog that was chosen; the update test expects
  // 0 there.
  EXPECT_EQ(Program().block.record().i32(28), DLG_DIRECTORIES);
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\A.DAT"), "new");
  EXPECT_EQ(boxes_, std::vector<std::uint16_t>{shared::kMessageInstallEnded}) << "the end message";
  platform::IniProfile ini;
  ASSERT_EQ(ini.open("C:\\TRV\\SYSTEM\\VKOIS.INI"), platform::Error::None);
  // The section name is made of the product's name, number and feature: "Product", "77" and
  // "0000". The version "020" is not part of it.
  EXPECT_TRUE(ini.hasApplication("VKOINST_Product_77_0000"));
}

TEST_F(InstallThroughDialogs, PackageAndProductRecordChooseTheDirectoriesDialog) {
  constexpr const char* kWithComponents =
      "PATH FILE='C:\\PROD'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n";
  w.machine().writeFile("D:\\PKG\\PRODUCT.PKG", kWithComponents);
  win::DialogTemplate dialog;
  ASSERT_EQ(Program().resources.loadDialog(DLG_INSTALL, dialog),
            platform::res::ResourceError::None);
  // Cancels the directories dialog, so nothing is installed and A.DAT need not exist. The install
  // dialog still returns 1 in the runs below.
  thePress = 2;

  // Components, and no record of the product yet: its directories can be chosen.
  theDirectoriesDialog = DLG_DIRECTORIES_COMPONENTS;
  EXPECT_EQ(win::RunModalDialog(win::kNoWindow, dialog, User), 1u);
  EXPECT_EQ(Program().block.record().i32(28), DLG_DIRECTORIES_COMPONENTS);
  EXPECT_EQ(Program().processors.currentEngine, 0u) << "Cancel ends the processing program";

  // Components of a product whose directories are recorded: they stay as they are.
  platform::IniProfile ini;
  ASSERT_EQ(ini.open("C:\\TRV\\SYSTEM\\VKOIS.INI"), platform::Error::None);
  // The length 7 counts the six characters of C:\OLD and the zero byte after them, which a plain C
  // string conversion would drop.
  for (const char* key :
       {"FilePath", "FileLabel", "WorkPath", "WorkLabel", "AuxPaths", "AuxLabels"})
    ASSERT_EQ(ini.write("VKOINST_Product_77_0000", key, std::string("C:\\OLD\0", 7)),
              platform::Error::None);
  // Closed before the next run, which has to find these entries in the file.
  ASSERT_EQ(ini.close(), platform::Error::None);
  theDirectoriesDialog = DLG_DIRECTORIES_INSTALLED;
  EXPECT_EQ(win::RunModalDialog(win::kNoWindow, dialog, User), 1u);
  EXPECT_EQ(Program().block.record().i32(28), DLG_DIRECTORIES_INSTALLED);
  // The recorded directory wins over C:\PROD from the package.
  EXPECT_EQ(Program().block.record().text(L::kFileDirectory), "C:\\OLD");
  // Static values would carry over into the next test of the same process.
  thePress = 1;
  theDirectoriesDialog = DLG_DIRECTORIES;
}

TEST_F(InstallThroughDialogs, UpdateDialogHandsOverStraightToTheProgressDialog) {
  w.machine().writeFile("D:\\PKG\\PRODUCT.PKG",
                        "PATH FILE='C:\\PROD'\r\n"
                        "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n");
  w.machine().writeFile("D:\\PKG\\A.DAT", "new");
  // The old file makes the last check meaningful: "new" can only come from a replacement.
  w.machine().writeFile("C:\\PROD\\A.DAT", "old");
  // SetUp stored the install mode; it must be changed before the dialog starts.
  Program().block.record().setI32(L::kUserActionMode,
                                  language::ActionModeValue(language::ActionMode::Update));
  win::DialogTemplate dialog;
  ASSERT_EQ(Program().resources.loadDialog(DLG_UPDATE, dialog), platform::res::ResourceError::None);
  thePress = 0;
  EXPECT_EQ(win::RunModalDialog(win::kNoWindow, dialog, User), 1u);
  thePress = 1;
  EXPECT_EQ(Program().block.record().i32(28), 0) << "no directories dialog";
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\A.DAT"), "new");
  EXPECT_EQ(Program().block.record().i32(L::kOverwrite), 1);
}

TEST_F(InstallThroughDialogs, RetryAfterAFaultyPackageReadsItAgain) {
  // The COLOUR keyword is the only difference from the corrected text further down.
  w.machine().writeFile(
      "D:\\PKG\\PRODUCT.PKG",
      "PATH FILE='C:\\PROD'\r\n"
      "FILE NAME='A', COLOUR='RED', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n");
  w.machine().writeFile("D:\\PKG\\A.DAT", "new");
  // Borrowed from the fixture for User's use, and cleared again at the end of the test.
  theMachine = &w.machine();
  theCorrectedPackage =
      "PATH FILE='C:\\PROD'\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n";
  theErrorLines.clear();
  win::DialogTemplate dialog;
  ASSERT_EQ(Program().resources.loadDialog(DLG_INSTALL, dialog),
            platform::res::ResourceError::None);

  EXPECT_EQ(win::RunModalDialog(win::kNoWindow, dialog, User), 1u);
  // ASSERT, because the next two checks index the first two lines.
  ASSERT_GE(theErrorLines.size(), 2u) << "dialog 402 listed the errors";
  // With position 0, rfind can match only at the start, so this tests for a prefix. The second
  // line must begin with 18 spaces in the same way.
  EXPECT_EQ(theErrorLines[0].rfind("VKOIE", 0), 0u) << theErrorLines[0];
  EXPECT_EQ(theErrorLines[1].rfind(std::string(18, ' '), 0), 0u) << theErrorLines[1];
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\A.DAT"), "new") << "the second read installs";
  EXPECT_EQ(boxes_, std::vector<std::uint16_t>{shared::kMessageInstallEnded});
  theMachine = nullptr;
}

}  // namespace
}  // namespace installer::window_program::testing
