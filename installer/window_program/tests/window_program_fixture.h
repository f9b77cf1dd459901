// The window program's own start-up, message handling and clean-up, run inside the test program
// against one throw-away machine with the built processing program, resource library and message
// file installed in C:\VKOI, offscreen. Message boxes are answered by the fixture and recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ini_profile.h"
#include "platform/testing/built_files.h"
#include "platform/win/message_box.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"
#include "window_program/inst_main.h"
#include "window_program/program_state.h"

namespace installer::window_program::testing {

namespace win = platform::win;

inline constexpr char kIniPath[] = "C:\\TRV\\SYSTEM\\VKOIS.INI";
inline constexpr char kCurrentCatalog[] = "C:\\TRV\\SYSTEM\\VKOICAT.PKG";

// The machine must exist before the window system, so that the program's windows can be reached
// from other processes of the machine.
class ProgramEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The test program is not in the program directory, where the message file is looked for.
    setenv("DPATH", "C:\\VKOI", 1);
    machine_ = std::make_unique<platform::testing::TempMachine>();
    for (const char* file : {"VKOIPRCS.EXE", "VKOIPII.DLL", "VKOIMSG.MSG", "VKOINSTS.EXE"})
      platform::testing::InstallBuiltFile(*machine_, file, std::string("C:\\VKOI\\") + file);
    system_ = std::make_unique<win::WindowSystem>();
  }
  void TearDown() override {
    system_.reset();
    machine_.reset();
  }
  static platform::testing::TempMachine& Machine() { return *instance_->machine_; }

  ProgramEnvironment() { instance_ = this; }

 private:
  static inline ProgramEnvironment* instance_ = nullptr;
  std::unique_ptr<platform::testing::TempMachine> machine_;
  std::unique_ptr<win::WindowSystem> system_;
};

inline const bool kEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new ProgramEnvironment), true);

// Handles queued messages until `done` holds or about ten seconds have passed.
template <typename Predicate>
bool PumpUntil(Predicate done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    win::ProcessPendingMessages();
    if (!done())
      usleep(5000);
  }
  return done();
}

class WindowProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(machine().hostPath("C:\\TRV"));
    std::filesystem::create_directories(machine().hostPath("C:\\TRV\\SYSTEM"));
    for (const auto& entry : std::filesystem::directory_iterator(machine().hostPath("D:\\")))
      std::filesystem::remove_all(entry.path());
    previous_ = win::SetBoxResponder([this](const win::BoxRequest& box) {
      messages_.push_back(box.windowId);
      return win::DefaultBoxAnswer(box.style);
    });
  }
  void TearDown() override {
    if (started_)
      CleanUp();
    win::SetBoxResponder(previous_);
  }

  static platform::testing::TempMachine& machine() { return ProgramEnvironment::Machine(); }

  // Runs the start-up and lets the first catalog read end.
  void Start() {
    const std::vector<std::string> arguments{"C:\\VKOI\\VKOINSTS.EXE"};
    const StartUpOutcome outcome = StartUp(arguments);
    started_ = true;
    ASSERT_TRUE(outcome.runLoop) << outcome.exitCode;
    ASSERT_TRUE(PumpUntil([] { return !Program().busy; }));
  }

  static void WriteIni(std::string_view app, std::string_view key, std::string_view text) {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIniPath), platform::Error::None);
    ASSERT_EQ(ini.write(app, key, std::string(text) + '\0'), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }

  std::vector<std::uint16_t> messages_;  // message numbers of the boxes shown
  win::BoxResponder previous_;
  bool started_ = false;
};

}  // namespace installer::window_program::testing
