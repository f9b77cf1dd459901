/*
 * Runs window messages on top of the Qt event loop. One process-wide state holds a mutex-guarded
 * queue, and each queued message is paired with a Qt event that makes the GUI thread take one
 * message and dispatch it. Messages arriving at the port join the same queue, while sends skip it
 * and dispatch directly. The state becomes reachable when a WindowSystem finishes constructing and
 * unreachable during its destruction; outside that span most entry points return a neutral result.
 */
#include "platform/win/window_system.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <limits>

#include "controls_internal.h"
#include "paint_internal.h"
#include "platform/win/window.h"
#include "registry.h"
#include "system_state.h"
#include "top_level_list.h"

namespace platform::win {

namespace detail {
namespace {

// Points into the live WindowSystem's Impl and owns nothing.
SystemState* gState = nullptr;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// QApplication keeps references to argc and argv, so these defaults need static storage.
int gDefaultArgc = 1;
char gProgramName[] = "tarvo";
char* gDefaultArgv[] = {gProgramName, nullptr};

bool OnGuiThread() {
  return gState != nullptr && QThread::currentThread() == gState->application->thread();
}

// Queues a message and wakes the GUI thread for it.
void Enqueue(QueuedMessage message) {
  {
    std::lock_guard lock(gState->mutex);
    gState->queue.push_back(std::move(message));
  }
  // Posted after the lock is released. The event carries no data; it only promises one look at the
  // queue.
  QCoreApplication::postEvent(gState->dispatcher.get(), new QEvent(kWakeEvent));
}

// Moves every message waiting at the port into the queue, in arrival order.
void DrainPort() {
  if (gState == nullptr || !gState->portOpen)
    return;
  PortMessage in;
  while (gState->port.tryReceive(in)) {
    QueuedMessage message{in.window, in.message, in.param1, in.param2, std::nullopt};
    if (in.hasText)
      message.text = std::move(in.text);
    Enqueue(std::move(message));
  }
}

// Stores the code and ends only the innermost loop. With no loop running, the code waits and the
// next RunMessageLoop returns at once.
void HandleQuit(int code) {
  gState->quitCode = code;
  if (!gState->messageLoops.empty())
    gState->messageLoops.back()->exit(code);
}

void BringTopLevelForward(WindowHandle window) {
  WindowMayBeGone(BringToFront(window));
}

void Deliver(QueuedMessage& message) {
  // Of the messages without a window only quit has an effect; others are dropped.
  if (message.window == kNoWindow) {
    if (message.message == msg::kQuit)
      HandleQuit(static_cast<int>(message.p1));
    return;
  }
  if (message.message == kBringToFrontRequest) {
    BringTopLevelForward(message.window);
    return;
  }
  if (Find(message.window) == nullptr)
    return;  // gone meanwhile: dropped quietly
  // The pointer refers to the caller's message, which outlives the Dispatch call. A stack is
  // needed because a handler may run a nested loop that delivers another text.
  if (message.text)
    gState->postedTexts.push_back(&*message.text);
  Dispatch(message.window, message.message, message.p1, message.p2);
  if (message.text)
    gState->postedTexts.pop_back();
}

}  // namespace

bool Dispatcher::event(QEvent* event) {
  if (event->type() != kWakeEvent)
    return QObject::event(event);
  // The message is moved out so the lock can be dropped before delivery: handlers may post or
  // peek, which takes the same mutex. The queue may be empty here if PeekQueue removed the message
  // first.
  std::optional<QueuedMessage> next;
  {
    std::lock_guard lock(gState->mutex);
    if (!gState->queue.empty()) {
      next = std::move(gState->queue.front());
      gState->queue.pop_front();
    }
  }
  if (next)
    Deliver(*next);
  return true;
}

// Yields null in a forked child, which inherits the pointer but has a different pid.
SystemState* State() {
  return gState != nullptr && gState->ownerPid == getpid() ? gState : nullptr;
}

WindowHandle AllocateHandle() {
  if (gState == nullptr)
    return kNoWindow;
  WindowHandle handle = kNoWindow;
  if (gState->portOpen) {
    if (Failed(gState->port.createWindow(handle)))
      return kNoWindow;
  } else {
    handle = gState->nextLocalHandle++;
  }
  // Membership in localHandles is what later routes a post to this queue instead of the port.
  std::lock_guard lock(gState->mutex);
  gState->localHandles.insert(handle);
  return handle;
}

void ReleaseHandle(WindowHandle handle) {
  if (gState == nullptr)
    return;
  {
    std::lock_guard lock(gState->mutex);
    gState->localHandles.erase(handle);
  }
  if (gState->portOpen && gState->port.ownsWindow(handle))
    BestEffort(gState->port.destroyWindow(handle));
}

}  // namespace detail

struct WindowSystem::Impl {
  detail::SystemState state;
};

WindowSystem::WindowSystem() : WindowSystem(detail::gDefaultArgc, detail::gDefaultArgv) {}

WindowSystem::WindowSystem(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  detail::SystemState& state = impl_->state;
  state.application = std::make_unique<QApplication>(argc, argv);
  state.dispatcher = std::make_unique<detail::Dispatcher>();
  detail::InstallAcceleratorFilter();
  // Without a machine there is no port: windows then live for this process alone.
  if (std::getenv("TARVO_ROOT") != nullptr && !Failed(state.port.open())) {
    state.portOpen = true;
    state.portNotifier =
        std::make_unique<QSocketNotifier>(state.port.descriptor(), QSocketNotifier::Read);
    QObject::connect(state.portNotifier.get(), &QSocketNotifier::activated, state.dispatcher.get(),
                     [] { detail::DrainPort(); });
  }
  state.ownerPid = getpid();
  // Published last, once the application and dispatcher exist; until then DrainPort returns early.
  detail::gState = &state;
}

WindowSystem::~WindowSystem() {
  // Only root windows are destroyed directly, taking their trees along. Each handle is looked up
  // again because an earlier destruction may have removed it.
  for (WindowHandle handle : detail::AllHandles()) {
    detail::WindowRecord* record = detail::Find(handle);
    if (record != nullptr &&
        (record->parent == kDesktopWindow || record->parent == kObjectWindowParent)) {
      BestEffort(DestroyWindowTree(handle));
    }
  }
  // Runs pending deleteLater calls while the application still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  detail::WithdrawTopLevelWindows();
  detail::SystemState& state = impl_->state;
  // The notifier watches the port's descriptor, so it goes before the port closes.
  state.portNotifier.reset();
  if (state.portOpen)
    BestEffort(state.port.close());
  detail::gState = nullptr;
  state.dispatcher.reset();
  state.application.reset();
}

bool WindowSystem::hasMessagePort() const {
  return impl_->state.portOpen;
}

// Local windows receive full-width parameters through the queue. Other handles go through the
// platform call, limited to 32 bits: 4294967295 passes, 4294967296 gives InvalidParameter.
Error PostToWindow(WindowHandle window, MessageId message, Param p1, Param p2) {
  using namespace detail;
  if (State() != nullptr) {
    bool local = false;
    {
      std::lock_guard lock(gState->mutex);
      local = gState->localHandles.count(window) != 0;
    }
    if (local) {
      Enqueue(QueuedMessage{window, message, p1, p2, std::nullopt});
      return Error::None;
    }
  }
  constexpr Param kMax32 = std::numeric_limits<std::uint32_t>::max();
  if (p1 > kMax32 || p2 > kMax32)
    return Error::InvalidParameter;
  return platform::PostToWindow(window, message, static_cast<std::uint32_t>(p1),
                                static_cast<std::uint32_t>(p2));
}

Error PostToWindow(WindowHandle window, MessageId message, Param p1, Param p2,
                   std::string_view text) {
  using namespace detail;
  if (State() != nullptr) {
    bool local = false;
    {
      std::lock_guard lock(gState->mutex);
      local = gState->localHandles.count(window) != 0;
    }
    if (local) {
      if (text.size() > kMaxPortMessageText)
        return Error::InvalidParameter;
      // Copies the text, since the caller's view may end before delivery.
      Enqueue(QueuedMessage{window, message, p1, p2, std::string(text)});
      return Error::None;
    }
  }
  constexpr Param kMax32 = std::numeric_limits<std::uint32_t>::max();
  if (p1 > kMax32 || p2 > kMax32)
    return Error::InvalidParameter;
  return platform::PostToWindow(window, message, static_cast<std::uint32_t>(p1),
                                static_cast<std::uint32_t>(p2), text);
}

MessageResult SendToWindow(WindowHandle window, MessageId message, Param p1, Param p2) {
  using namespace detail;
  if (State() == nullptr)
    return 0;
  if (OnGuiThread()) {
    if (message == msg::kPaint && CurrentPaint(window) == nullptr) {
      // A paint sent from outside a paint event repaints the window now.
      if (WindowRecord* record = Find(window); record != nullptr && record->widget != nullptr) {
        record->widget->repaint();
      }
      return 0;
    }
    return Dispatch(window, message, p1, p2);
  }
  MessageResult result = 0;
  // Blocks until the GUI thread has run the lambda, which keeps the captured references valid. On
  // the GUI thread itself this would deadlock, hence the direct path above.
  QMetaObject::invokeMethod(
      gState->dispatcher.get(), [&] { result = Dispatch(window, message, p1, p2); },
      Qt::BlockingQueuedConnection);
  return result;
}

// The view lasts only while its message is being handled; copy it to keep it.
std::optional<std::string_view> PostedText() {
  using namespace detail;
  if (State() == nullptr || gState->postedTexts.empty())
    return std::nullopt;
  return std::string_view(*gState->postedTexts.back());
}

bool PeekQueue(QueuedMessage& out, WindowHandle window, MessageId first, MessageId last,
               bool remove) {
  using namespace detail;
  if (State() == nullptr)
    return false;
  // Must precede the lock, because Enqueue takes the same mutex.
  DrainPort();
  std::lock_guard lock(gState->mutex);
  for (auto it = gState->queue.begin(); it != gState->queue.end(); ++it) {
    if (window != kNoWindow && it->window != window)
      continue;
    // Bounds are inclusive, and 0 with 0 turns the filter off: 100 and 200 accept 100 to 200, but
    // 0 and 5 still filter.
    if ((first != 0 || last != 0) && (it->message < first || it->message > last))
      continue;
    out = *it;
    if (remove)
      gState->queue.erase(it);
    return true;
  }
  return false;
}

void ProcessPendingMessages() {
  if (detail::State() == nullptr)
    return;
  // Draining first posts the wake events that the next call then processes.
  detail::DrainPort();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int RunMessageLoop() {
  using namespace detail;
  if (State() == nullptr)
    return -1;
  if (!gState->quitCode) {
    QEventLoop loop;
    gState->messageLoops.push_back(&loop);
    loop.exec();
    gState->messageLoops.pop_back();
  }
  int code = gState->quitCode.value_or(0);
  // Cleared so one quit ends one loop: after PostQuit(3) in a nested loop, that loop returns 3 and
  // the outer one continues.
  gState->quitCode.reset();
  return code;
}

// Queued behind earlier messages, so those are delivered before the loop ends.
void PostQuit(int exitCode) {
  if (detail::State() == nullptr)
    return;
  detail::Enqueue(QueuedMessage{kNoWindow, msg::kQuit, static_cast<Param>(exitCode), 0, {}});
}

}  // namespace platform::win
