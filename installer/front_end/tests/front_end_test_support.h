// The front end run inside the test program: one throw-away machine, the window system offscreen,
// and message boxes answered by the fixture and recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "front_end/front_end_main.h"
#include "platform/win/message_box.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"

namespace installer::front_end::testing {

namespace win = platform::win;

// Handles queued messages until `done` holds or `rounds` waits of five milliseconds have passed.
template <typename Predicate>
bool PumpUntil(Predicate done, int rounds = 4000) {
  for (int i = 0; i < rounds && !done(); ++i) {
    win::ProcessPendingMessages();
    if (!done())
      usleep(5000);
  }
  return done();
}

class FrontEndTest : public ::testing::Test {
 protected:
  // A fixture that prepares more of the machine does so before calling this: the window system
  // starts last.
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("REMOTE_INSTALL_STATE");
    std::filesystem::create_directories(machine_.hostPath("C:\\TRV\\SYSTEM"));
    system_.emplace();
    win::SetBoxResponder([this](const win::BoxRequest& box) {
      boxes_.push_back(box.windowId);
      return Answer(box);
    });
  }
  void TearDown() override {
    if (started_)
      std::ignore = EndFrontEnd();
    win::SetBoxResponder({});
  }

  // How the fixture answers a message box.
  virtual win::BoxAnswer Answer(const win::BoxRequest& box) {
    return win::DefaultBoxAnswer(box.style);
  }

  // Starts the front end as the program C:\VKOI\VKOIDLDS.EXE; its exit code when it ended at once.
  std::optional<std::int32_t> Start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "C:\\VKOI\\VKOIDLDS.EXE");
    const std::optional<std::int32_t> ended = StartFrontEnd(arguments);
    started_ = !ended;
    return ended;
  }

  // Runs the message loop to its end (unattended runs end by themselves); the exit code.
  std::int32_t RunToEnd() {
    std::ignore = win::RunMessageLoop();
    started_ = false;
    return EndFrontEnd();
  }

  platform::testing::TempMachine machine_;
  std::optional<win::WindowSystem> system_;
  std::vector<std::uint16_t> boxes_;  // the ids of the message boxes shown
  bool started_ = false;
};

}  // namespace installer::front_end::testing
