// Every test program of the window layer runs against one throw-away machine and one window
// system, offscreen.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/win/window_system.h"
#include "testing/temp_machine.h"

namespace platform::win::testing {

class WindowTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    machine_ = std::make_unique<platform::testing::TempMachine>();
    system_ = std::make_unique<WindowSystem>();
  }
  void TearDown() override {
    system_.reset();
    machine_.reset();
  }
  static bool HasPort() { return instance_ != nullptr && instance_->system_->hasMessagePort(); }

  WindowTestEnvironment() { instance_ = this; }

 private:
  static inline WindowTestEnvironment* instance_ = nullptr;
  std::unique_ptr<platform::testing::TempMachine> machine_;
  std::unique_ptr<WindowSystem> system_;
};

inline const bool kEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new WindowTestEnvironment), true);

// Handles queued messages until `done` holds or about two seconds have passed.
template <typename Predicate>
bool PumpUntil(Predicate done) {
  for (int i = 0; i < 400 && !done(); ++i) {
    ProcessPendingMessages();
    if (!done())
      usleep(5000);
  }
  return done();
}

}  // namespace platform::win::testing
