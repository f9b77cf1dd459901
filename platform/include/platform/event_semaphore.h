// Event semaphores, named "\SEM32\NAME" or unnamed. An event is posted (its post count grows by
// one with each post) or reset (count 0); waiters are released while it is posted.
//
// Events live in one machine-wide table in shared memory; each entry has a robust process-shared
// mutex, a wake-up word and the post count. A handle is the entry's number together with a reuse
// counter, so it is the same number in every process and a stale handle never reaches a newer
// event. Any process of the machine (same user) can open an event, named or unnamed, by its handle.
// An event lives while a holder (an open EventSemaphore in any process) lives; a holder that dies,
// even while it holds the entry's mutex or waits on it, neither keeps the event alive nor blocks
// the others.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

using EventHandle = std::uint32_t;
constexpr EventHandle kNoEvent = 0;

namespace detail {
class EventTable;
}

class EventSemaphore {
 public:
  EventSemaphore();
  ~EventSemaphore();  // closes
  EventSemaphore(EventSemaphore&& other) noexcept;
  EventSemaphore& operator=(EventSemaphore&& other) noexcept;
  EventSemaphore(const EventSemaphore&) = delete;
  EventSemaphore& operator=(const EventSemaphore&) = delete;

  // Creates an event, reset unless `posted` (then with post count 1), and holds it. An empty name
  // makes an unnamed event. Errors: AlreadyExists while a living holder has the name; InvalidName
  // for a name that does not begin with "\SEM32\" or is longer than 255 bytes; NotEnoughMemory when
  // the machine's table of events is full.
  Error create(std::string_view name, bool posted = false);
  // Opens an existing named event. FileNotFound when no living holder has the name.
  Error open(std::string_view name);
  // Opens an existing event (named or unnamed) by its handle. InvalidHandle when it is gone.
  Error open(EventHandle handle);
  // Stops holding the event; the last holder's close frees it. Closing a closed object does
  // nothing.
  Error close();

  bool isOpen() const { return handle_ != kNoEvent; }
  EventHandle handle() const { return handle_; }

  // Adds one to the post count and releases every waiter.
  Error post();
  // Sets the post count to 0; `previousCount` (optional) receives the count it had.
  Error reset(std::uint32_t* previousCount = nullptr);
  // Waits until the event is posted (returns at once when it already is). Does not reset it.
  Error wait();
  // As wait(), giving up with Timeout after `timeout` (0: just test).
  Error wait(std::chrono::milliseconds timeout);
  Error queryPostCount(std::uint32_t& out) const;

 private:
  Error waitUntil(const std::chrono::steady_clock::time_point* deadline);

  std::shared_ptr<detail::EventTable> table_;
  EventHandle handle_ = kNoEvent;
  std::uint32_t forkGeneration_ = 0;  // of the process that opened it (see EventTable)
};

}  // namespace platform
