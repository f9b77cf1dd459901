// What the tests of the install dialogs share: a machine with the message file and the resource
// library, the window program's state with a selected product, the boxes the dialogs show and
// the answers given to them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/testing/built_files.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/command_line_options.h"
#include "shared/inst_block.h"
#include "testing/temp_machine.h"
#include "window/field_frame.h"
#include "window/kit_context.h"
#include "window_program/install_dialogs.h"
#include "window_program/program_state.h"

namespace installer::window_program::testing {

namespace win = platform::win;
using L = language::PackageContextLayout;

// Builds the surroundings in which an install dialog can run inside a test. The environment holds
// the one window system for the whole test program, while the fixture sets up a temporary machine,
// the resource library and the program's global state anew for each test. Open creates a dialog
// and remembers it for TearDown, and Command acts on it. Message boxes do not wait for a user: a
// responder records them and takes its answers from a queue that the test fills beforehand.
class WindowSystemEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Has to be set before the window system is created, because Qt picks its platform plugin at
    // that point. Offscreen lets the tests run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    system_ = std::make_unique<win::WindowSystem>();
  }
  // Ends the window system after the last test but before the program's static objects are
  // destroyed.
  void TearDown() override { system_.reset(); }

 private:
  std::unique_ptr<win::WindowSystem> system_;
};

// A box that was shown: its number is the window id of the request.
struct Box {
  std::uint16_t number;
  std::string text;
};

using OL = shared::CommandLineOptionsLayout;

// Program() and WindowKit() are global and outlive a test, so SetUp fills them and TearDown
// empties them again. A derived fixture that overrides either has to call this one too.
class InstallDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files must be on the machine before the resource library is loaded from it below.
    platform::testing::InstallBuiltFile(machine_, "VKOIMSG.MSG", "C:\\VKOI\\VKOIMSG.MSG");
    platform::testing::InstallBuiltFile(machine_, "VKOIPII.DLL", "C:\\VKOI\\VKOIPII.DLL");
    window::RegisterFieldFrameClass(0);
    ProgramState& p = Program();
    ASSERT_EQ(p.resources.load("C:\\VKOI\\VKOIPII.DLL"), platform::Error::None);
    const foundation::FixedRecord options(p.options);
    std::ignore =
        options.setText(shared::CommandLineOptionsLayout::kProgramDirectory, "C:\\VKOI\\");
    // As the command line leaves them: no choice given, so the user answers the dialogs.
    for (std::size_t choice :
         {OL::kConfigUpdate, OL::kOverwrite, OL::kSaveBackup, OL::kDeleteBackup})
      options.setI16(choice, 3);
    // The block is laid over bytes that the fixture owns, zeroed for each test. The vector must
    // not be resized while the block is in use.
    blockBytes_.assign(shared::InstBlockLayout::kSize, std::byte{0});
    p.block = shared::InstBlock(blockBytes_);
    componentBytes_.assign(shared::ComponentBlockLayout::kSize, std::byte{0});
    p.components = shared::ComponentBlock(componentBytes_);
    // The processors and the window kit get the block only now, after it has been laid over its
    // bytes.
    p.processors.block = p.block;
    p.processors.programDirectory = "C:\\VKOI";
    window::WindowKit() = window::KitContext{};
    window::WindowKit().options = p.options;
    window::WindowKit().block = p.block;

    const shared::InstBlock& b = p.block;
    std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\SYSTEM"));
    std::ignore = b.setIniDirectory("C:\\TRV\\SYSTEM");
    std::ignore = b.setIniPath("C:\\TRV\\SYSTEM\\VKOIS.INI");
    b.setSelectedIndex(0);
    // Entry 0 is the one selected just above, so these texts describe the selected product.
    const foundation::FixedRecord e = b.catalogEntry(0).record();
    using CEL = shared::CatalogEntryLayout;
    std::ignore = e.setText(CEL::kName, "Product");
    std::ignore = e.setText(CEL::kVersion, "010203");
    std::ignore = e.setText(CEL::kNumber, "77");
    std::ignore = e.setText(CEL::kFeature, "0000");
    std::ignore = e.setText(CEL::kPackageFile, "PRODUCT.PKG");
    std::ignore = e.setText(CEL::kHostLocation, "TRV:D:\\PKG");
    b.record().setU16(L::kSourceType, 4);
    std::ignore = b.record().setText(L::kHostSession, "D");
    // These are the options inside the block, a different record from the program's options set
    // earlier.
    foundation::FixedRecord(b.commandLineOptions())
        .setI16(shared::CommandLineOptionsLayout::kSaveBackup, 3);

    // Records each box before answering it. With no answers left, the box gets the default of its
    // style, so a test queues answers only where the default will not do.
    std::ignore = win::SetBoxResponder([this](const win::BoxRequest& box) {
      boxes_.push_back({box.windowId, box.text});
      if (answers_.empty())
        return win::DefaultBoxAnswer(box.style);
      const win::BoxAnswer answer = answers_.front();
      answers_.erase(answers_.begin());
      return answer;
    });
  }

  void TearDown() override {
    // The responder holds a pointer to this fixture, so it is removed before anything else.
    std::ignore = win::SetBoxResponder({});
    // The dialogs go while the program's state is still in place, since destroying a window can
    // still call its procedure. One that a command has already ended may be gone.
    for (const win::WindowHandle dialog : dialogs_)
      platform::BestEffort(win::DestroyWindowTree(dialog));
    ProgramState& p = Program();
    p.resources = platform::res::ResourceLibrary{};
    p.block = shared::InstBlock{};
    p.components = shared::ComponentBlock{};
    p.processors = shared::ProcessorControl{};
    window::WindowKit() = window::KitContext{};
  }

  const shared::InstBlock& block() const { return Program().block; }

  // The dialog of the resource library, opened without a modal loop of its own.
  win::WindowHandle Open(std::uint16_t id, win::WindowProc procedure, win::Param data = 0) {
    // A failed load or creation is reported but does not stop the test, because a function that
    // returns a value cannot use ASSERT.
    win::DialogTemplate dialog;
    EXPECT_EQ(Program().resources.loadDialog(id, dialog), platform::res::ResourceError::None);
    const win::WindowHandle window =
        win::CreateDialogWindow(win::kNoWindow, dialog, procedure, data);
    EXPECT_NE(window, win::kNoWindow);
    dialogs_.push_back(window);
    // Shown, as the modal run shows it, so that the focus can move among its fields.
    if (win::IsEnabled(window))
      win::WindowMayBeGone(win::SetVisible(window, true));
    return window;
  }

  static win::WindowHandle Control(win::WindowHandle dialog, std::uint16_t id) {
    return win::ControlOf(dialog, id);
  }
  static void Command(win::WindowHandle dialog, std::uint16_t id) {
    // Sent, not posted: the dialog has handled the command when this returns, so a test can check
    // the outcome on its next line.
    std::ignore = win::SendToWindow(dialog, win::msg::kCommand, id, 0);
  }

  // The numbers stand in the order in which the boxes appeared, repeats included.
  std::vector<std::uint16_t> Shown() const {
    std::vector<std::uint16_t> numbers;
    for (const Box& box : boxes_)
      numbers.push_back(box.number);
    return numbers;
  }

  // The status is dropped, so a test cannot tell a variable that is not set from an empty one.
  static std::string Variable(std::string_view name) {
    std::string value;
    std::ignore = foundation::GetVariable(name, value);
    return value;
  }

  // Declared first and therefore destroyed last, after the other members of the fixture.
  platform::testing::TempMachine machine_;
  std::vector<std::byte> blockBytes_;
  std::vector<std::byte> componentBytes_;
  std::vector<win::WindowHandle> dialogs_;
  std::vector<Box> boxes_;
  std::vector<win::BoxAnswer> answers_;
};

}  // namespace installer::window_program::testing
