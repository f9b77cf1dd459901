// Round trips through the real processing program: one action from the start event to its end
// message, and one action that asks one question answered through the request block.
//
// Each action is set against an event round trip between two processes of the same machine (an
// event posted to a partner process, which posts one back), timed in turns with the actions so
// that the load of the host weighs on both alike. `event_round_trips` is the median action
// divided by the median event round trip: the start event and the end message make one action at
// least one round trip; the messages' way to the window program should add no more than one.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <tuple>
#include <vector>

#include "platform/event_semaphore.h"
#include "shared/engine_protocol.h"
#include "window_stand_in.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

using testing::WindowStandIn;
using Clock = std::chrono::steady_clock;

bool Await(WindowStandIn& w, std::uint32_t message) {
  platform::PortMessage got;
  while (w.Receive(got)) {
    if (got.message == message)
      return true;
  }
  return false;
}

// One engine for all iterations: the first action starts it.
WindowStandIn& Engine() {
  static WindowStandIn w;
  static const bool started = [] {
    w.Start(ACTION_UNDO_UPDATE, w.dialog());
    return Await(w, INSTM_RESTORE_ENDED);
  }();
  (void)started;
  return w;
}

// A partner process that answers every post of one event with a post of another.
class EventPartner {
 public:
  EventPartner() {
    if (platform::Failed(ping_.create("\\SEM32\\BENCHPING")) ||
        platform::Failed(pong_.create("\\SEM32\\BENCHPONG")))
      return;
    pid_ = fork();
    if (pid_ == 0) {
      platform::EventSemaphore start;
      platform::EventSemaphore answer;
      if (platform::Failed(start.open("\\SEM32\\BENCHPING")) ||
          platform::Failed(answer.open("\\SEM32\\BENCHPONG")))
        _exit(1);
      // A step that fails shows as the wait for the answer running out.
      for (;;) {
        std::ignore = start.wait();   // a failed step shows as the wait for an answer running out
        std::ignore = start.reset();  // a failed step shows as the wait for an answer running out
        std::ignore = answer.post();  // a failed step shows as the wait for an answer running out
      }
    }
  }
  ~EventPartner() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  EventPartner(const EventPartner&) = delete;
  EventPartner& operator=(const EventPartner&) = delete;

  bool ready() const { return pid_ > 0; }

  // One round trip; false when no answer came.
  bool roundTrip() {
    std::ignore = pong_.reset();  // a failure shows as the wait running out
    std::ignore = ping_.post();   // a failed step shows as the wait for an answer running out
    return !platform::Failed(pong_.wait(std::chrono::seconds(10)));
  }

 private:
  platform::EventSemaphore ping_;
  platform::EventSemaphore pong_;
  pid_t pid_ = -1;
};

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Runs `action` once per iteration (the timed part), with an event round trip after each.
template <class Action>
void MeasureAgainstEvents(benchmark::State& state, Action action) {
  EventPartner partner;
  if (!partner.ready()) {
    state.SkipWithError("no event partner");
    return;
  }
  std::vector<double> actions;
  std::vector<double> events;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!action()) {
      state.SkipWithError("the action did not end");
      return;
    }
    const auto acted = Clock::now();
    if (!partner.roundTrip()) {
      state.SkipWithError("no event answer");
      return;
    }
    const auto answered = Clock::now();
    actions.push_back(Seconds(acted - start));
    events.push_back(Seconds(answered - acted));
    state.SetIterationTime(actions.back());
  }
  const double eventRoundTrip = Median(events);
  state.counters["event_round_trip_us"] = eventRoundTrip * 1e6;
  state.counters["event_round_trips"] = eventRoundTrip > 0 ? Median(actions) / eventRoundTrip : 0;
}

void BM_ActionRoundTrip(benchmark::State& state) {
  WindowStandIn& w = Engine();
  w.block().transferRequest().setText("");
  MeasureAgainstEvents(state, [&] {
    w.Start(ACTION_UNDO_UPDATE, w.dialog());
    return Await(w, INSTM_RESTORE_ENDED);
  });
}
BENCHMARK(BM_ActionRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ActionWithOneQuestion(benchmark::State& state) {
  WindowStandIn& w = Engine();
  w.block().transferRequest().setText("ASK");
  MeasureAgainstEvents(state, [&] {
    w.Start(ACTION_UNDO_UPDATE, w.dialog());
    if (!Await(w, INSTM_REQUEST))
      return false;
    w.Answer(ANSWER_RETRY);
    return Await(w, INSTM_RESTORE_ENDED);
  });
  w.block().transferRequest().setText("");
}
BENCHMARK(BM_ActionWithOneQuestion)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace installer::engine
