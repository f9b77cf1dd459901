// Process-wide state of the window layer, owned by WindowSystem.
#pragma once

#include <QApplication>
#include <QObject>
#include <QSocketNotifier>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/message_port.h"
#include "platform/win/window_system.h"

class QEventLoop;

namespace platform::win::detail {

// Receives the wake-up events of posted messages and the port's notifier on the GUI thread.
class Dispatcher : public QObject {
 public:
  bool event(QEvent* event) override;
};

struct SystemState {
  int ownerPid = 0;  // a forked child has a copy of this state but no windows
  std::unique_ptr<QApplication> application;
  MessagePort port;
  bool portOpen = false;
  std::unique_ptr<QSocketNotifier> portNotifier;
  std::unique_ptr<Dispatcher> dispatcher;

  std::mutex mutex;  // guards the queue and the local handle set
  std::deque<QueuedMessage> queue;
  std::set<WindowHandle> localHandles;
  WindowHandle nextLocalHandle = 0xF0000000u;

  std::vector<QEventLoop*> messageLoops;  // RunMessageLoop nesting
  std::optional<int> quitCode;
  std::vector<const std::string*> postedTexts;  // texts of the posted messages being handled
};

// nullptr before a WindowSystem exists, and in a forked child of its process.
SystemState* State();

// A new handle (from the port when open, else a local one); kNoWindow when none can be had.
WindowHandle AllocateHandle();
void ReleaseHandle(WindowHandle handle);

// Internal message: another process asks that the window be brought to the front.
constexpr MessageId kBringToFrontRequest = 0x00FF;

}  // namespace platform::win::detail
