// Round trips between two processes: an event posted to the other process and an event posted
// back (the engine's start and answer events), and a message posted to a window of the other
// process answered by a message posted back.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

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
  if (ping.create("\\SEM32\\PING") != platform::Error::None ||
      pong.create("\\SEM32\\PONG") != platform::Error::None) {
    state.SkipWithError("cannot create the events");
    return;
  }
  Partner partner([] {
    platform::EventSemaphore start;
    platform::EventSemaphore answer;
    if (start.open("\\SEM32\\PING") != platform::Error::None ||
        answer.open("\\SEM32\\PONG") != platform::Error::None)
      return;
    for (;;) {
      start.wait();
      start.reset();
      answer.post();
    }
  });
  for (auto _ : state) {
    pong.reset();
    ping.post();
    if (pong.wait(10s) != platform::Error::None) {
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
  if (port.open() != platform::Error::None || port.createWindow(window) != platform::Error::None ||
      pipe(handOver) != 0) {
    state.SkipWithError("cannot open the port");
    return;
  }
  Partner partner([&] {
    port.close();
    platform::MessagePort childPort;
    platform::WindowHandle childWindow = platform::kNoWindow;
    if (childPort.open() != platform::Error::None ||
        childPort.createWindow(childWindow) != platform::Error::None)
      return;
    if (write(handOver[1], &childWindow, sizeof childWindow) != sizeof childWindow)
      return;
    platform::PortMessage message;
    while (childPort.receive(message) == platform::Error::None)
      platform::PostToWindow(message.param1, message.message + 1, 0, 0, message.text);
  });
  platform::WindowHandle remote = platform::kNoWindow;
  if (read(handOver[0], &remote, sizeof remote) != sizeof remote) {
    state.SkipWithError("no partner window");
    return;
  }
  platform::PortMessage answer;
  for (auto _ : state) {
    platform::PostToWindow(remote, 5113, window, 0, "status text");
    if (port.receive(answer, 10s) != platform::Error::None) {
      state.SkipWithError("no answer");
      break;
    }
  }
  close(handOver[0]);
  close(handOver[1]);
}
BENCHMARK(BM_PostRoundTrip)->UseRealTime();

}  // namespace
