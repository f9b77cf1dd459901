// Round trips between two processes: an event posted to the other process and an event posted
// back (the engine's start and answer events), and a message posted to a window of the other
// process answered by a message posted back.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <tuple>

#include "platform/event_semaphore.h"
#include "platform/message_port.h"
#include "testing/temp_machine.h"

namespace {

using namespace std::chrono_literals;

// Runs `partner` in a forked process for the life of the object.
class Partner {
 public:
  explicit Partner(const std::function<void()>& partner) : pid_(fork()) {
    if (pid_ == 0) {
      partner();
      _exit(0);
    }
  }
  ~Partner() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Partner(const Partner&) = delete;
  Partner& operator=(const Partner&) = delete;

 private:
  pid_t pid_;
};

void BM_EventRoundTrip(benchmark::State& state) {
  platform::testing::TempMachine machine;
  platform::EventSemaphore ping;
  platform::EventSemaphore pong;
  if (platform::Failed(ping.create("\\SEM32\\PING")) ||
      platform::Failed(pong.create("\\SEM32\\PONG"))) {
    state.SkipWithError("cannot create the events");
    return;
  }
  Partner partner([] {
    platform::EventSemaphore start;
    platform::EventSemaphore answer;
    if (platform::Failed(start.open("\\SEM32\\PING")) ||
        platform::Failed(answer.open("\\SEM32\\PONG")))
      return;
    // A step that fails shows as the wait for the answer running out.
    for (;;) {
      std::ignore = start.wait();   // a failed step: the answer's wait runs out
      std::ignore = start.reset();  // as above
      std::ignore = answer.post();  // as above
    }
  });
  for (auto _ : state) {
    std::ignore = pong.reset();  // a failed step: the wait for the answer runs out
    std::ignore = ping.post();   // as above
    if (platform::Failed(pong.wait(10s))) {
      state.SkipWithError("no answer");
      break;
    }
  }
}
BENCHMARK(BM_EventRoundTrip)->UseRealTime();

void BM_PostRoundTrip(benchmark::State& state) {
  platform::testing::TempMachine machine;
  platform::MessagePort port;
  platform::WindowHandle window = platform::kNoWindow;
  int handOver[2];
  if (platform::Failed(port.open()) || platform::Failed(port.createWindow(window)) ||
      pipe(handOver) != 0) {
    state.SkipWithError("cannot open the port");
    return;
  }
  Partner partner([&] {
    platform::BestEffort(port.close());
    platform::MessagePort childPort;
    platform::WindowHandle childWindow = platform::kNoWindow;
    if (platform::Failed(childPort.open()) || platform::Failed(childPort.createWindow(childWindow)))
      return;
    if (write(handOver[1], &childWindow, sizeof childWindow) != sizeof childWindow)
      return;
    platform::PortMessage message;
    while (!platform::Failed(childPort.receive(message)))
      std::ignore = platform::PostToWindow(message.param1, message.message + 1, 0, 0,
                                           message.text);  // lost: the receive for it runs out
  });
  platform::WindowHandle remote = platform::kNoWindow;
  if (read(handOver[0], &remote, sizeof remote) != sizeof remote) {
    state.SkipWithError("no partner window");
    return;
  }
  platform::PortMessage answer;
  for (auto _ : state) {
    std::ignore = platform::PostToWindow(remote, 5113, window, 0,
                                         "status text");  // lost: its answer's receive runs out
    if (platform::Failed(port.receive(answer, 10s))) {
      state.SkipWithError("no answer");
      break;
    }
  }
  close(handOver[0]);
  close(handOver[1]);
}
BENCHMARK(BM_PostRoundTrip)->UseRealTime();

}  // namespace
