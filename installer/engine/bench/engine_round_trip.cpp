// Round trips through the real processing program: one action from the start event to its end
// message, and one action that asks one question answered through the request block.
#include <benchmark/benchmark.h>

#include "shared/engine_protocol.h"
#include "window_stand_in.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

using testing::WindowStandIn;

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

void BM_ActionRoundTrip(benchmark::State& state) {
  WindowStandIn& w = Engine();
  w.block().transferRequest().setText("");
  for (auto _ : state) {
    w.Start(ACTION_UNDO_UPDATE, w.dialog());
    if (!Await(w, INSTM_RESTORE_ENDED))
      state.SkipWithError("no end message");
  }
}
BENCHMARK(BM_ActionRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_ActionWithOneQuestion(benchmark::State& state) {
  WindowStandIn& w = Engine();
  w.block().transferRequest().setText("ASK");
  for (auto _ : state) {
    w.Start(ACTION_UNDO_UPDATE, w.dialog());
    if (!Await(w, INSTM_REQUEST))
      state.SkipWithError("no question");
    w.Answer(ANSWER_RETRY);
    if (!Await(w, INSTM_RESTORE_ENDED))
      state.SkipWithError("no end message");
  }
  w.block().transferRequest().setText("");
}
BENCHMARK(BM_ActionWithOneQuestion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace installer::engine
