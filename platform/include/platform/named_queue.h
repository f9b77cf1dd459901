// Named queues "\QUEUES\NAME" that carry termination notices of child sessions (see process.h).
// The creator owns the queue and is its only reader; any process of the machine (same user) can
// write to it by name. Elements arrive first in, first out. The queue lives while its creator
// holds it; the name is free again as soon as the creator closes it or ends. Names are kept in the
// machine's private runtime folder, where no other account can take one first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// One element: the session that ended and the 16-bit result of its program.
struct TerminationNotice {
  std::uint16_t sessionId = 0;
  std::uint16_t result = 0;
};

class NamedQueue {
 public:
  NamedQueue() = default;
  ~NamedQueue();  // closes
  NamedQueue(NamedQueue&& other) noexcept;
  NamedQueue& operator=(NamedQueue&& other) noexcept;
  NamedQueue(const NamedQueue&) = delete;
  NamedQueue& operator=(const NamedQueue&) = delete;

  // Creates the queue and becomes its reader. AlreadyExists while a living owner has the name;
  // InvalidName for a name that does not begin with "\QUEUES\" or is longer than 255 bytes.
  Error create(std::string_view name);
  // Opens an existing queue for writing. FileNotFound when no living owner has the name.
  Error open(std::string_view name);
  Error close();

  bool isOpen() const { return !address_.empty(); }
  bool isOwner() const { return owner_; }
  const std::string& name() const { return name_; }

  // Adds an element. InvalidHandle when the queue is not open or its owner is gone.
  Error write(const TerminationNotice& notice);
  // Takes the oldest element without waiting: QueueEmpty when there is none. Owner only
  // (InvalidAccess otherwise).
  Error read(TerminationNotice& out);

  // For the owner: a descriptor that becomes readable when an element may be waiting (to poll
  // on); -1 for a writer.
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;      // the owner's listening socket
  int lockFd_ = -1;  // the owner's hold on the name
  bool owner_ = false;
  std::string name_;
  std::string address_;  // the socket address of the queue
};

// Writes one element to the queue `name` (opens, writes, closes).
Error WriteToQueue(std::string_view name, const TerminationNotice& notice);

}  // namespace platform
