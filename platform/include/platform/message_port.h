// Message ports: how messages reach the windows of another process. Each process that owns
// windows has one port (a local socket); every window handle it owns is registered to
// that port in a machine-wide table. Any process of the machine (same user) posts
// (handle, message, two 32-bit parameters, optionally a text) to a handle; the message is queued
// at the owner's port, first in, first out: a message posted after another one was posted (by
// any process) is received after it. A process keeps its connection to a port for its next
// posts, and may post several messages to one window with one system call. A posted text is
// copied into the message, so the
// receiver never reads a buffer that the sender may change afterwards. A post to a handle that is
// gone fails quietly (an error result, nothing else).
//
// The receiving side is deliberately small: a descriptor that becomes readable when messages are
// waiting and functions that take them, so a plain loop (the engine, tests) or a GUI event loop can
// drive it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/window_handle.h"

namespace platform {

namespace detail {
class PortInbox;
class WindowTable;
}  // namespace detail

struct PortMessage {
  WindowHandle window = kNoWindow;
  std::uint32_t message = 0;
  std::uint32_t param1 = 0;
  std::uint32_t param2 = 0;
  bool hasText = false;
  std::string text;  // the copied text (bytes), when hasText
};

// Longest text a message can carry.
constexpr std::size_t kMaxPortMessageText = 65536;

// One message of several posted together. Its text, when it has one, is copied as it is posted.
struct PortPost {
  std::uint32_t message = 0;
  std::uint32_t param1 = 0;
  std::uint32_t param2 = 0;
  std::optional<std::string_view> text;
};

// Posts to the window `window` in whatever process owns it. InvalidHandle when the handle is not
// (or no longer) registered or its owner is gone; InvalidParameter for a text over
// kMaxPortMessageText bytes.
Error PostToWindow(WindowHandle window, std::uint32_t message, std::uint32_t param1,
                   std::uint32_t param2);
Error PostToWindow(WindowHandle window, std::uint32_t message, std::uint32_t param1,
                   std::uint32_t param2, std::string_view text);
// Posts the messages to `window` in their order, with one system call while the port has room:
// the same as posting each by itself, one after the other, with the results of a single post.
// InvalidParameter, and nothing posted, when a text is too long. A failure that comes once the
// first messages went (the owner went away meanwhile, the port stayed full) leaves those posted.
Error PostToWindow(WindowHandle window, std::span<const PortPost> messages);

// True while `window` is registered to a living port.
bool WindowExists(WindowHandle window);

// Registers fork handlers as pthread_atfork does, for code that posts while it holds a lock of
// its own: their `prepare` runs before the ports' own, so a fork never waits for that lock while
// holding the ports' one that its holder waits for.
void AtForkAroundPosting(void (*prepare)(), void (*parent)(), void (*child)());

class MessagePort {
 public:
  MessagePort();
  ~MessagePort();  // closes
  MessagePort(MessagePort&& other) noexcept;
  MessagePort& operator=(MessagePort&& other) noexcept;
  MessagePort(const MessagePort&) = delete;
  MessagePort& operator=(const MessagePort&) = delete;

  // Opens this process's port. AlreadyExists when the process already has one open.
  Error open();
  // Unregisters every window of the port and closes it; messages still queued are dropped.
  Error close();
  bool isOpen() const { return inbox_ != nullptr; }

  // Hands out a new window handle owned by this port. NotEnoughMemory when the machine's table
  // of windows is full.
  Error createWindow(WindowHandle& out);
  // Unregisters a window of this port; later posts to it fail, queued messages for it are dropped.
  Error destroyWindow(WindowHandle window);
  bool ownsWindow(WindowHandle window) const { return windows_.count(window) != 0; }

  // Readable when messages may be waiting. A reader that saw it readable takes messages until
  // tryReceive() finds none: messages already taken from the senders' connections wait in this
  // object and do not make it readable again.
  int descriptor() const;

  // Takes the oldest waiting message without waiting; false when there is none.
  bool tryReceive(PortMessage& out);
  // Waits for a message: Timeout when none arrived within `timeout`; without a time-out it waits
  // as long as it takes.
  Error receive(PortMessage& out, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

 private:
  std::shared_ptr<detail::WindowTable> table_;  // where its windows are, from the first one on
  std::unique_ptr<detail::PortInbox> inbox_;
  std::uint32_t nonce_ = 0;  // tells this port from an earlier one of a process with the same id
  std::set<WindowHandle> windows_;
};

}  // namespace platform
