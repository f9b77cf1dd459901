// Messages posted by the real processing program reach windows of this program's window layer:
// a restore through the stand-in backup library hands over from one window to another, asks a
// question that ShowInstMessage answers unattended, and ends.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/product_prefix.h"
#include "platform/event_semaphore.h"
#include "platform/shared_memory.h"
#include "platform/testing/built_files.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/component_block.h"
#include "shared/engine_protocol.h"
#include "shared/process_table.h"
#include "testing/temp_machine.h"
#include "window/inst_message.h"
#include "window/kit_context.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::window {
namespace {

namespace win = platform::win;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

// Has no backslash at its end: the file names below add one, and the processor control takes the
// directory as it stands.
constexpr char kProgramDirectory[] = "C:\\VKOI";
constexpr char kErrorLog[] = "C:\\VKOI\\INST_L1.LOG";
constexpr std::uint16_t kGiveUpTimer = 1;

// One message as a window got it. The defaulted comparison covers window, message and p1, so the
// whole sequence can be compared with the expected one in a single check; p2 is not kept.
struct Received {
  WindowHandle window;
  win::MessageId message;
  Param p1;
  bool operator==(const Received&) const = default;
};

// What the receiving windows share with the test.
struct Receivers {
  InstBlock block;
  // Borrowed from the test, which owns the event and keeps it alive while messages are handled.
  platform::EventSemaphore* answerEvent = nullptr;
  WindowHandle asking = win::kNoWindow;    // the restore dialog that starts the action
  WindowHandle progress = win::kNoWindow;  // the dialog the engine is handed over to
  std::vector<Received> received;
};
// The window procedure has no parameter for test state, so it reaches it through this pointer. It
// is set before the windows are created and cleared before the test's locals go away.
Receivers* theReceivers = nullptr;

// Stores the answer in the shared block before posting the event. In the other order the engine
// could wake up and read the previous answer.
void Answer(std::uint16_t answer) {
  theReceivers->block.requestBlock().setAnswer(answer);
  ASSERT_EQ(theReceivers->answerEvent->post(), platform::Error::None);
}

MessageResult ReceiverProc(WindowHandle window, win::MessageId message, Param p1, Param p2) {
  if (theReceivers == nullptr)
    return win::DefaultWindowProc(window, message, p1, p2);
  Receivers& r = *theReceivers;
  switch (message) {
    case INSTM_CATALOG_LOADED:  // the hand-over: the progress dialog takes the engine's messages
      r.received.push_back({window, message, p1});
      // The new target has to be in place before Answer releases the engine; otherwise its next
      // message could still go to the asking window.
      r.block.transferRequest().setWindow(r.progress);
      Answer(0);
      return 0;
    case INSTM_REQUEST: {
      r.received.push_back({window, message, p1});
      const RequestBlock request = r.block.requestBlock();
      // ShowInstMessage returns the button id, which goes straight back as the answer. Here that
      // is MBID_CANCEL, and the engine repeats it as p1 of its next progress step.
      Answer(ShowInstMessage(window, request.message(), request.insert(0), request.insert(1),
                             request.insert(2), request.insert(3), request.style()));
      return 0;
    }
    case INSTM_PROGRESS_RESET:
    case INSTM_PROGRESS_STEP:
      r.received.push_back({window, message, p1});
      return 0;
    case INSTM_RESTORE_ENDED:
      r.received.push_back({window, message, p1});
      // Ends the message loop with 0, the result the test expects; the timer ends it with 1.
      win::PostQuit(0);
      return 0;
    // Reached when the end message has not come in time. The loop then returns 1 and the test
    // fails instead of waiting forever.
    case win::msg::kTimer:
      win::PostQuit(1);
      return 0;
    default:
      return win::DefaultWindowProc(window, message, p1, p2);
  }
}

TEST(EngineMessages, TheRealProcessingProgramPostsToWindowsOfTheLayer) {
  platform::testing::TempMachine machine;
  platform::testing::InstallBuiltFile(machine, "VKOIPRCS.EXE",
                                      std::string(kProgramDirectory) + "\\VKOIPRCS.EXE");
  platform::testing::InstallBuiltFile(machine, "TESTRSBK.DLL",
                                      std::string(kProgramDirectory) + "\\VKOIRSBK.DLL");
  platform::testing::InstallBuiltFile(machine, "VKOIMSG.MSG",
                                      std::string(kProgramDirectory) + "\\VKOIMSG.MSG");

  // The shared objects the window program creates at its start.
  const std::string prefix = GetProductPrefix();
  // Their names are built from the product prefix, which is how two processes can find the same
  // objects. They have to exist before the engine is started.
  platform::SharedMemory inst;
  platform::SharedMemory components;
  platform::EventSemaphore start;
  platform::EventSemaphore answer;
  ASSERT_EQ(inst.create(InstBlockName(prefix), InstBlockLayout::kSize), platform::Error::None);
  ASSERT_EQ(components.create(ComponentBlockName(prefix), ComponentBlockLayout::kSize),
            platform::Error::None);
  ASSERT_EQ(start.create(StartEventName(prefix)), platform::Error::None);
  ASSERT_EQ(answer.create(AnswerEventName(prefix)), platform::Error::None);
  // A view of the shared memory, not a copy of it: the copies given to the kit, the receivers and
  // the processor control below all work on the same bytes, so inst must outlive them.
  const InstBlock block({inst.data(), inst.size()});
  block.setStartEvent(start.handle());
  block.setAnswerEvent(answer.handle());
  block.setLastCatalogIndex(-1);
  block.setSelectedIndex(-1);
  block.setLastInstalledIndex(-1);
  block.setStartedFlag(1);

  // An unattended window program that logs its messages.
  std::vector<std::byte> options(KitOptionsLayout::kSize);
  options[KitOptionsLayout::kFlags] = std::byte{KitOptionsLayout::kFlagNonInteractive};
  // Copies the 8 characters without a terminator; the vector starts out zeroed, so the string
  // still ends.
  std::memcpy(options.data() + 11558, "C:\\VKOI\\", 8);
  // sizeof includes the terminating zero, so nothing depends on what the block held before.
  std::memcpy(block.commandLineOptions().data() + 12326, kErrorLog, sizeof kErrorLog);
  std::vector<std::pair<WindowHandle, int>> handedOver;
  WindowKit() = KitContext{};
  WindowKit().options = options;
  WindowKit().block = block;
  // Records the call instead of ending a program. The lambda refers to a local vector, so the kit
  // must be reset before the test returns.
  WindowKit().unattendedEndStep = [&](WindowHandle owner, int message) {
    handedOver.push_back({owner, message});
  };

  win::WindowSystem system;
  ASSERT_TRUE(system.hasMessagePort());
  ASSERT_EQ(win::RegisterWindowClass("EngineReceiver", ReceiverProc, 0, 1), platform::Error::None);
  win::WindowSpec spec;
  spec.className = "EngineReceiver";
  spec.style = 0;
  spec.rect = win::Rect{0, 0, 100, 100};
  Receivers receivers;
  receivers.block = block;
  receivers.answerEvent = &answer;
  theReceivers = &receivers;
  receivers.asking = win::CreateWindowOfClass(spec);
  receivers.progress = win::CreateWindowOfClass(spec);
  ASSERT_NE(receivers.asking, win::kNoWindow);
  ASSERT_NE(receivers.progress, win::kNoWindow);
  block.setMainFrame(receivers.asking);

  ProcessorControl control;
  control.block = block;
  control.programDirectory = kProgramDirectory;
  // The first message goes to the asking window; its handler then redirects the engine to the
  // progress window.
  block.transferRequest().setWindow(receivers.asking);
  ASSERT_EQ(StartProcessor(control, receivers.asking, ACTION_RESTORE), 0);
  // Limits the wait: without it, an engine that stops early would leave the loop below running.
  ASSERT_EQ(win::StartWindowTimer(receivers.progress, kGiveUpTimer, 30000), platform::Error::None);
  EXPECT_EQ(win::RunMessageLoop(), 0) << "the engine's messages did not all come";

  // Only the first message reaches the asking window. Everything after the hand-over arrives at
  // the progress window, in exactly this order and with nothing extra.
  const std::vector<Received> expected = {
      {receivers.asking, INSTM_CATALOG_LOADED, 0},
      {receivers.progress, INSTM_PROGRESS_RESET, 3},
      {receivers.progress, INSTM_REQUEST, 4711},
      {receivers.progress, INSTM_PROGRESS_STEP, MBID_CANCEL},  // the engine got our answer
      {receivers.progress, INSTM_RESTORE_ENDED, 0},
  };
  EXPECT_EQ(receivers.received, expected);
  // The question went through the message box: logged, answered Cancel, handed over.
  const std::string log = machine.readFile(kErrorLog);
  EXPECT_NE(log.find("  VKOIE4711\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("   Response==> CANCEL"), std::string::npos) << log;
  // The unattended end step ran exactly once, with the window that showed the question as owner
  // and the message number 4711.
  EXPECT_EQ(handedOver, (std::vector<std::pair<WindowHandle, int>>{{receivers.progress, 4711}}));

  // The engine is stopped while the shared objects and windows it uses still exist.
  EXPECT_EQ(KillChildProcess(control, KillKind::ProcessTree, control.currentEngine), 0);
  KillListedChildren(control);
  // receivers is destroyed before the window system, which was declared earlier. With the pointer
  // cleared, a late message gets the default handling instead of reaching a dead object.
  theReceivers = nullptr;
  WindowKit() = KitContext{};
}

}  // namespace
}  // namespace installer::window
