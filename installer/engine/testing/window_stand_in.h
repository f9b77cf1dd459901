// A stand-in for the installer window program, for tests and benchmarks of the engine: it
// creates the installer block, the component block and the two events in a throw-away machine,
// installs the built processing program (and a backup library of the test's choice) into
// C:\VKOI, owns two windows on a message port, and starts actions the way the window program
// does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/event_semaphore.h"
#include "platform/message_port.h"
#include "platform/shared_memory.h"
#include "shared/component_block.h"
#include "shared/inst_block.h"
#include "shared/process_table.h"
#include "testing/temp_machine.h"

namespace installer::engine::testing {

inline constexpr const char* kProgramDirectory = "C:\\VKOI";

// Which backup library the processing program finds beside it: the logging stand-in
// (TESTRSBK.DLL), the real VKOIRSBK.DLL, or none.
enum class BackupLibrary { StandIn, Real, None };

struct StandInOptions {
  bool installProcessor = true;
  BackupLibrary backupLibrary = BackupLibrary::StandIn;
  bool createSharedObjects = true;
};

class WindowStandIn {
 public:
  explicit WindowStandIn(StandInOptions options = {});
  ~WindowStandIn();  // ends every processing program still listed
  WindowStandIn(const WindowStandIn&) = delete;
  WindowStandIn& operator=(const WindowStandIn&) = delete;

  platform::testing::TempMachine& machine() { return machine_; }
  const shared::InstBlock& block() const { return control_.block; }
  shared::ProcessorControl& control() { return control_; }
  platform::WindowHandle mainFrame() const { return mainFrame_; }
  platform::WindowHandle dialog() const { return dialog_; }

  // Stores `receiver` as the window of the transfer request and starts the action.
  std::uint16_t Start(std::int32_t action, platform::WindowHandle receiver);
  // The next message of the port; false when none came within the time-out.
  bool Receive(platform::PortMessage& out,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Stores the answer and posts the answer event, as every receiving window does.
  void Answer(std::uint16_t answer);
  // Waits until the engine-ready flag is set.
  bool WaitReady(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Ends the current engine the way the window program does; the KillChildProcess result.
  std::uint16_t KillEngine();
  // Opens another window on the port (a dialog opened for a hand-over).
  platform::WindowHandle NewWindow();
  // Closes the message port: every window of the stand-in is gone.
  void CloseWindows();
  // Closes the windows to hand the engine over to another window system of this process: the
  // block names none of them first, so that the engine, which watches the windows the block
  // names, does not take their end for the end of the window program.
  void HandOverWindows();

 private:
  platform::testing::TempMachine machine_;
  platform::SharedMemory inst_;
  platform::SharedMemory components_;
  platform::EventSemaphore start_;
  platform::EventSemaphore answer_;
  platform::MessagePort port_;
  platform::WindowHandle mainFrame_ = platform::kNoWindow;
  platform::WindowHandle dialog_ = platform::kNoWindow;
  shared::ProcessorControl control_;
};

// The sample product D:\PKG\PRODUCT.PKG as the catalog's first entry, selected, with the
// package context the window program's product list and install dialog leave for it.
void SelectSampleProduct(const shared::InstBlock& block);

}  // namespace installer::engine::testing
