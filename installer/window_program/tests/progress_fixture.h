// A window program with the real processing program in a throw-away machine: the stand-in makes
// the shared objects and reads a package (action 0); then this program's window system takes over
// the engine, and dialog 403 runs under a spy that records what it saw and answers for the user.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/product_prefix.h"
#include "language/package_context.h"
#include "platform/message_port.h"
#include "platform/testing/built_files.h"
#include "platform/win/dialog.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "progress_common.h"
#include "shared/command_line_options.h"
#include "shared/component_block.h"
#include "shared/engine_protocol.h"
#include "window/kit_context.h"
#include "window_program/program_state.h"
#include "window_program/progress_dialogs.h"
#include "window_stand_in.h"

namespace installer::window_program::testing {

namespace win = platform::win;

inline constexpr const char* kIniPath = "C:\\TRV\\SYSTEM\\VKOIS.INI";

// Three files of one component, in C:\PROD.
inline constexpr const char* kThreeFiles =
    "PATH FILE='C:\\PROD'\r\n"
    "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
    "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n"
    "FILE NAME='B', HOST='B.DAT', PWS='B.DAT', WHEN='ALWAYS'\r\n"
    "FILE NAME='C', HOST='C.DAT', PWS='C.DAT', WHEN='ALWAYS'\r\n";

// What the spy saw of one message to dialog 403.
struct Seen {
  win::MessageId message = 0;
  win::Param p1 = 0;
  std::string position;  // field 613 after the message
  std::string length;    // field 611
  std::string status;    // field 907
  std::string elapsed;   // field 609
};

// A test first calls ReadPackage, then sets intercept or answers if it needs them, then calls
// RunInstallProgress, which returns when dialog 403 has ended. What happened is then in seen,
// boxes and boxTexts. A test with other steps before the takeover can call LoadPackage and
// TakeOver itself, in that order.
class ProgressTest : public ::testing::Test {
 protected:
  // Called by the spy before dialog 403 handles a message; true when the spy took it itself.
  using Intercept = std::function<bool(win::WindowHandle, win::MessageId, win::Param, win::Param)>;

  ProgressTest() = default;
  explicit ProgressTest(engine::testing::StandInOptions options) : w(options) {}

  void SetUp() override {
    // TakeOver loads its resources from C:\VKOI\VKOIPII.DLL, so the built file has to be in the
    // machine before that.
    for (const char* name : {"VKOIMSG.MSG", "VKOIPII.DLL"})
      platform::testing::InstallBuiltFile(w.machine(), name, std::string("C:\\VKOI\\") + name);
    const shared::InstBlock& b = w.block();
    // This is the directory part of kIniPath, written out a second time; the two have to change
    // together.
    b.setIniDirectory("C:\\TRV\\SYSTEM");
    b.setIniPath(kIniPath);
    SelectProduct();
    // The component block is laid over this memory, so a failed open must end SetUp before data()
    // and size() are taken, and the memory must stay open while components is in use.
    ASSERT_EQ(componentMemory.open(shared::ComponentBlockName(foundation::GetProductPrefix())),
              platform::Error::None);
    components = shared::ComponentBlock({componentMemory.data(), componentMemory.size()});
  }

  void TearDown() override {
    // The responder captures this fixture, so it is removed before the fixture goes away.
    win::SetBoxResponder({});
    theTest = nullptr;
    // EndEngineOfProgram reads processors.currentEngine, so it has to run before processors is
    // cleared below.
    EndEngineOfProgram();
    ProgramState& program = Program();
    program.resources.unload();
    program.startEvent = {};
    program.answerEvent = {};
    program.block = {};
    program.processors = {};
    // The kit holds the address of program.resources, set in TakeOver; a fresh context drops it
    // before the next test.
    window::WindowKit() = window::KitContext{};
    system.reset();
  }

  void SelectProduct() { engine::testing::SelectSampleProduct(w.block()); }

  // D:\PKG\PRODUCT.PKG read by action 0 through the stand-in.
  void LoadPackage(const std::string& package) {
    w.machine().writeFile("D:\\PKG\\PRODUCT.PKG", package);
    const shared::TransferRequest r = w.block().transferRequest();
    r.setLocalPath("C:\\TRV\\SYSTEM\\$VKOINST\\PRODUCT.PKG");
    r.setLocalName("PRODUCT.PKG");
    // The source is given in two parts: session D and the path without its drive, which together
    // name the D:\PKG\PRODUCT.PKG written above.
    r.setSession("D");
    r.setSourceType(4);
    r.setSourceName("\\PKG\\PRODUCT.PKG");
    // The first message after the start has to be INSTM_CATALOG_LOADED; for another message the
    // test fails and prints its first parameter.
    ASSERT_EQ(w.Start(shared::ACTION_LOAD_PACKAGE, w.dialog()), 0);
    platform::PortMessage got;
    ASSERT_TRUE(w.Receive(got));
    ASSERT_EQ(got.message, shared::INSTM_CATALOG_LOADED) << "package not read: " << got.param1;
  }

  // Action 0 through the stand-in, then the window program takes over: its window system, its
  // resources, the engine as its current one.
  void ReadPackage(const std::string& package, language::ActionMode mode) {
    // A failed ASSERT returns only from LoadPackage itself; without this wrapper the takeover
    // would go on with a package that was not read.
    ASSERT_NO_FATAL_FAILURE(LoadPackage(package));
    w.block().record().setI32(language::PackageContextLayout::kUserActionMode,
                              language::ActionModeValue(mode));
    // Selects the first component only, which is enough for kThreeFiles with its single component.
    components.component(0).setSelected(1);
    TakeOver();
  }

  void TakeOver() {
    // The old side gives up its windows before the new window system is made; the assertion after
    // it stops the test if that system has no message port.
    w.HandOverWindows();
    system = std::make_unique<win::WindowSystem>();
    ASSERT_TRUE(system->hasMessagePort());
    ProgramState& program = Program();
    program.block = w.block();
    program.processors.block = w.block();
    program.processors.programDirectory = "C:\\VKOI";
    // The running engine changes hands here: its number goes to processors and into the list of
    // children, then the old place is set to 0, so one side alone names it. Zero means that no
    // engine runs, and then no child is added.
    program.processors.currentEngine = w.control().currentEngine;
    if (w.control().currentEngine != 0)
      program.processors.children.Add(w.control().currentEngine);
    w.control().currentEngine = 0;
    const std::string prefix = foundation::GetProductPrefix();
    // Both events are opened, not created, so they must already exist under the names made from
    // the product prefix.
    ASSERT_EQ(program.startEvent.open(shared::StartEventName(prefix)), platform::Error::None);
    ASSERT_EQ(program.answerEvent.open(shared::AnswerEventName(prefix)), platform::Error::None);
    ASSERT_EQ(program.resources.load("C:\\VKOI\\VKOIPII.DLL"), platform::Error::None);
    // Zeroes the option bytes a former test may have left and keeps the size, so the record below
    // is laid over a full block.
    program.options.assign(program.options.size(), std::byte{0});
    const foundation::FixedRecord options({program.options.data(), program.options.size()});
    options.setText(shared::CommandLineOptionsLayout::kProgramDirectory, "C:\\VKOI\\");
    window::WindowKit() = window::KitContext{};
    window::WindowKit().options = program.options;
    window::WindowKit().block = program.block;
    window::WindowKit().resources = &program.resources;
    // Answers message boxes in place of a user. The number is looked up in answers, then
    // otherAnswer is used if set, then the default for the box style, so a box no test expected
    // still gets an answer and shows up in boxes.
    win::SetBoxResponder([this](const win::BoxRequest& box) {
      // "VKOIE123: ..." carries the message number from its sixth character on.
      int number = 0;
      // For "VKOIE123: ..." the number grows 1, 12, 123 and the colon ends the loop. A text
      // shorter than six characters, or without a digit there, is recorded as 0.
      for (std::size_t i = 5;
           i < box.text.size() && std::isdigit(static_cast<unsigned char>(box.text[i])); ++i)
        number = number * 10 + (box.text[i] - '0');
      boxes.push_back(number);
      boxTexts.push_back(box.text);
      const auto answer = answers.find(number);
      if (answer != answers.end())
        return answer->second;
      return otherAnswer.value_or(win::DefaultBoxAnswer(box.style));
    });
  }

  void EndEngineOfProgram() {
    // A test may have ended its engine already, so zero has to be let through here without a call
    // to EndEngine.
    if (Program().processors.currentEngine != 0)
      progress::EndEngine();
  }

  // Runs dialog 403 to its end; its result.
  win::MessageResult RunInstallProgress() {
    params.title = progress::LoadString(window::STR_INSTALL_PROGRESS);
    params.productText = "Product";
    params.timeSeparator = ":";
    params.historyLog = "C:\\HISTORY.LOG";
    win::DialogTemplate dialog;
    EXPECT_EQ(Program().resources.loadDialog(DLG_INSTALL_PROGRESS, dialog),
              platform::res::ResourceError::None);
    // Spy is a static function and finds the fixture through this pointer, so it is set before the
    // dialog gets its first message.
    theTest = this;
    return win::RunModalDialog(win::kNoWindow, dialog, Spy, reinterpret_cast<win::Param>(&params));
  }

  static win::MessageResult Spy(win::WindowHandle dialog, win::MessageId message, win::Param p1,
                                win::Param p2) {
    ProgressTest& t = *theTest;
    // A message the intercept takes is neither passed to InstDownload here nor recorded in seen;
    // an intercept that wants it handled calls InstDownload itself.
    if (t.intercept && t.intercept(dialog, message, p1, p2))
      return 0;
    const win::MessageResult result = InstDownload(dialog, message, p1, p2);
    // Messages below 0x100 are left out, except kCommand. The fields are read after InstDownload
    // has returned, so they show the effect of this message.
    if (message >= 0x100 || message == win::msg::kCommand) {
      t.seen.push_back({message, p1, progress::Field(dialog, progress::ID_BAR_POSITION),
                        progress::Field(dialog, progress::ID_BAR_LENGTH),
                        progress::Field(dialog, progress::ID_STATUS),
                        progress::Field(dialog, progress::ID_ELAPSED)});
    }
    return result;
  }

  // Returns copies in the order of arrival.
  std::vector<Seen> SeenOf(win::MessageId message) const {
    std::vector<Seen> out;
    for (const Seen& s : seen) {
      if (s.message == message)
        out.push_back(s);
    }
    return out;
  }

  static inline ProgressTest* theTest = nullptr;

  engine::testing::WindowStandIn w;
  platform::SharedMemory componentMemory;
  shared::ComponentBlock components;
  // Empty until TakeOver makes it; TearDown resets it after the program state has been cleared.
  std::unique_ptr<win::WindowSystem> system;
  ProgressDialogParams params;
  Intercept intercept;
  std::vector<Seen> seen;
  std::vector<int> boxes;
  std::vector<std::string> boxTexts;
  // Keyed by the message number that the box responder reads from the text.
  std::map<int, win::BoxAnswer> answers;
  std::optional<win::BoxAnswer> otherAnswer;  // for the messages not in `answers`
};

}  // namespace installer::window_program::testing
