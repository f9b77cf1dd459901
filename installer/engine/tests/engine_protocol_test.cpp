// The real processing program driven by a stand-in for the window program: start-up, actions
// handed over by the start event, a question answered through the request block, the hand-over
// to a second window, the messages in order, and the ways the engine ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/engine_main.h"
#include "platform/event_semaphore.h"
#include "platform/message_port.h"
#include "platform/process.h"
#include "shared/engine_protocol.h"
#include "window_stand_in.h"

namespace installer::engine {
namespace {

using namespace installer::shared;
using testing::WindowStandIn;

constexpr std::int32_t kTestQuestion = 4711;  // asked by the stand-in backup library

// Receives the next message and checks its window and number.
platform::PortMessage Expect(WindowStandIn& window, platform::WindowHandle to,
                             std::uint32_t message) {
  platform::PortMessage got;
  EXPECT_TRUE(window.Receive(got)) << "no message " << message;
  EXPECT_EQ(got.window, to) << "message " << got.message;
  EXPECT_EQ(got.message, message);
  return got;
}

// Waits until the engine has taken the posted start event and had time to run the action.
void WaitTaken(WindowStandIn& w) {
  platform::EventSemaphore start;
  ASSERT_EQ(start.open(w.block().startEvent()), platform::Error::None);
  std::uint32_t count = 1;
  while (start.queryPostCount(count) == platform::Error::None && count != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A restore (action 3) as the restore dialog and the progress dialog see it.
void RunRestoreWithHandOver(WindowStandIn& w, platform::WindowHandle progress) {
  ASSERT_EQ(w.Start(ACTION_RESTORE, w.dialog()), 0);
  Expect(w, w.dialog(), INSTM_CATALOG_LOADED);  // hand-over: the engine waits
  w.block().transferRequest().setWindow(progress);
  w.Answer(0);
  EXPECT_EQ(Expect(w, progress, INSTM_PROGRESS_RESET).param1, 3u);

  const platform::PortMessage question = Expect(w, progress, INSTM_REQUEST);
  EXPECT_EQ(question.param1, static_cast<std::uint32_t>(kTestQuestion));
  const RequestBlock request = w.block().requestBlock();
  EXPECT_EQ(request.message(), kTestQuestion);
  EXPECT_EQ(request.insert(0), "one");
  EXPECT_EQ(request.insert(1), "two");
  EXPECT_EQ(request.insert(2), "three");
  EXPECT_EQ(request.insert(3), "0");  // no transfer failed yet
  EXPECT_EQ(request.style(), STYLE_RETRY_CANCEL_ERROR_HELP);
  w.Answer(ANSWER_RETRY);

  const platform::PortMessage step = Expect(w, progress, INSTM_PROGRESS_STEP);
  EXPECT_EQ(step.param1, ANSWER_RETRY);  // the engine got our answer
  Expect(w, progress, INSTM_RESTORE_ENDED);
}

TEST(EngineProtocol, ActionsQuestionsAndHandOverThroughTheRealEngine) {
  WindowStandIn w;
  const platform::WindowHandle progress = w.NewWindow();
  RunRestoreWithHandOver(w, progress);
  EXPECT_EQ(w.block().engineReady(), 1);
  const platform::ProcessId engine = w.control().currentEngine;
  EXPECT_NE(engine, 0);

  // The ready engine takes further actions through the start event: no new program.
  w.block().transferRequest().setText("ASK");
  ASSERT_EQ(w.Start(ACTION_UNDO_UPDATE, progress), 0);
  Expect(w, progress, INSTM_REQUEST);
  w.Answer(ANSWER_CANCEL);
  EXPECT_EQ(Expect(w, progress, INSTM_PROGRESS_STEP).param1, ANSWER_CANCEL);
  Expect(w, progress, INSTM_RESTORE_ENDED);
  EXPECT_EQ(w.control().currentEngine, engine);

  // Codes outside the table and actions not built yet post nothing; the engine waits again.
  w.block().transferRequest().setText("");
  for (std::int32_t code : {42, -1, ACTION_CONNECT_HOST}) {
    ASSERT_EQ(w.Start(code, progress), 0);
    WaitTaken(w);
  }
  ASSERT_EQ(w.Start(ACTION_UNDO_UPDATE, progress), 0);
  Expect(w, progress, INSTM_RESTORE_ENDED);  // the first message after the ignored actions
  EXPECT_EQ(w.control().currentEngine, engine);

  EXPECT_EQ(w.KillEngine(), 0);
  EXPECT_EQ(w.block().engineReady(), 0);
  EXPECT_FALSE(platform::IsProcessAlive(engine));
}

TEST(EngineProtocol, EventHandlesAndTheActionStoredBeforeStartUp) {
  WindowStandIn w;
  const platform::EventHandle start = w.block().startEvent();
  const platform::EventHandle answer = w.block().answerEvent();
  ASSERT_EQ(w.Start(ACTION_UNDO_UPDATE, w.dialog()), 0);  // runs at once, without a start event
  Expect(w, w.dialog(), INSTM_RESTORE_ENDED);
  EXPECT_TRUE(w.WaitReady());
  EXPECT_EQ(w.block().startEvent(), start);  // the same handle in every process
  EXPECT_EQ(w.block().answerEvent(), answer);
}

TEST(EngineProtocol, EndsWithCodeOneWithoutTheSharedObjects) {
  WindowStandIn w({.createSharedObjects = false});
  platform::ProgramResult result;
  ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOIPRCS.EXE", "", result), platform::Error::None);
  EXPECT_FALSE(result.abnormal);
  EXPECT_EQ(result.result, 1);
}

TEST(EngineProtocol, ADeadReadyEngineIsReplacedAndAKilledOneForgotten) {
  WindowStandIn w;
  ASSERT_EQ(w.Start(ACTION_UNDO_UPDATE, w.dialog()), 0);
  Expect(w, w.dialog(), INSTM_RESTORE_ENDED);
  const platform::ProcessId first = w.control().currentEngine;

  // Killed behind the window program's back: the flag still says ready.
  ASSERT_EQ(platform::KillProcessTree(first), platform::Error::None);
  EXPECT_EQ(w.block().engineReady(), 1);
  ASSERT_EQ(w.Start(ACTION_UNDO_UPDATE, w.dialog()), 0);
  Expect(w, w.dialog(), INSTM_RESTORE_ENDED);
  EXPECT_NE(w.control().currentEngine, first);
  EXPECT_FALSE(w.control().children.Contains(first));

  // Ending a process that is already gone reports 303 and clears the ready flag.
  ProcessorControl& control = w.control();
  EXPECT_EQ(KillChildProcess(control, KillKind::ProcessTree, first), 303);
  EXPECT_EQ(w.block().engineReady(), 0);
}

TEST(EngineProtocol, TheEngineEndsWhenTheWindowProgramIsGoneDuringAQuestion) {
  WindowStandIn w;
  w.block().transferRequest().setText("ASK");
  ASSERT_EQ(w.Start(ACTION_UNDO_UPDATE, w.dialog()), 0);
  Expect(w, w.dialog(), INSTM_REQUEST);
  const platform::ProcessId engine = w.control().currentEngine;
  w.CloseWindows();  // no window of the window program is left

  platform::ProgramResult result;
  const auto owner = std::ranges::find(w.control().started, engine, &platform::ChildProgram::pid);
  ASSERT_NE(owner, w.control().started.end());
  ASSERT_EQ(owner->wait(std::chrono::seconds(20), result), platform::Error::None);
  w.control().children.Remove(engine);
  w.control().currentEngine = 0;
}

TEST(EngineProtocol, TheExitListLeavesAFileTheEngineDidNotPutInTransfer) {
  WindowStandIn w;
  w.machine().writeFile("C:\\WORK\\OTHER.PKG", "belongs to somebody else");
  w.block().setTransferFile("C:\\WORK\\OTHER.PKG");
  ASSERT_EQ(w.Start(ACTION_UNDO_UPDATE, w.dialog()), 0);
  Expect(w, w.dialog(), INSTM_RESTORE_ENDED);
  EXPECT_EQ(w.KillEngine(), 0);
  EXPECT_TRUE(w.machine().exists("C:\\WORK\\OTHER.PKG"));
  EXPECT_EQ(w.block().transferFile(), "C:\\WORK\\OTHER.PKG");
}

// A test puts its own handlers into its EngineState; the engine's table and every other state
// keep theirs, and codes outside the table run nothing.
TEST(RunAction, DispatchesThroughTheTableOfItsState) {
  EngineState mine;
  mine.actions[ACTION_INSTALL] = [](EngineState& e) { e.prefix += "I"; };
  mine.actions[ACTION_RESTORE] = [](EngineState& e) { e.prefix += "R"; };
  for (const std::int32_t code : {ACTION_INSTALL, -1, kActionCount, ACTION_RESTORE})
    RunAction(mine, code);
  EXPECT_EQ(mine.prefix, "IR");

  const EngineState other;
  EXPECT_EQ(other.actions, ActionTable());
  EXPECT_NE(ActionTable()[ACTION_INSTALL], mine.actions[ACTION_INSTALL]);
  EXPECT_NE(ActionTable()[ACTION_RESTORE], nullptr);
}

}  // namespace
}  // namespace installer::engine
