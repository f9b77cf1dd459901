// Private: the receiving side of a message port. The port listens on its address; every sender
// keeps a connection to it, so records of one sender arrive in order on its connection (a packet
// may hold several, stamped one after the other just before it was sent), and the inbox puts the
// records of different senders in the order of their stamps.
//
// Why that order is the order in which they were posted: a record is stamped before it is sent,
// so a record posted after another one was sent carries the higher stamp. A record is handed out
// only once every record sent before it was stamped has been read, and the lower stamp comes
// first. A look at every connection that has something to read reads all that waits on them; it
// found every record sent before it began. So a record is ready when a later look has been made,
// or at once when it was stamped before its own look began (the machine's counter, read as the
// look begins, tells): whatever was sent before it was stamped was there for that look. The second
// case is the usual one for a reader that comes to records already waiting, and it spares the
// second look. The descriptor is an epoll set of the listening socket and the connections.
#pragma once

#include <sys/epoll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/message_port.h"
#include "port_wire.h"

namespace platform::detail {

class PortInbox {
 public:
  PortInbox() = default;
  ~PortInbox();  // closes everything; records not taken are dropped
  PortInbox(const PortInbox&) = delete;
  PortInbox& operator=(const PortInbox&) = delete;

  // Listens at `address`. AlreadyExists while another socket has it.
  Error open(const std::string& address);
  // The counter of the machine that the senders stamp the records from (it must outlive the
  // inbox). Until it is known, every record waits for a later look.
  void takeStampsFrom(const std::atomic<std::uint64_t>& stamps) { stamps_ = &stamps; }
  // Readable when records may be waiting.
  int descriptor() const { return epoll_; }

  // Takes the oldest waiting message that is well formed, waiting for one up to `waitMs` (-1: as
  // long as it takes; 0: not at all). Timeout when none came (also when a signal cut the wait
  // short); another error when the wait failed.
  Error take(PortMessage& out, int waitMs);

 private:
  struct Waiting {
    std::uint64_t stamp = 0;
    std::uint64_t look = 0;      // the look that read it
    bool stampedBefore = false;  // stamped before that look began
    PortMessage message;
  };

  // One look at every connection that has something to read (and new connections), reading all
  // that waits on them, after waiting up to `waitMs` for something to read. Timeout when it found
  // nothing (or a signal cut the wait short, and no look was made).
  Error look(int waitMs);
  void acceptAll();
  void drain(int connection);
  // Adds the records of a packet read from a connection (a malformed packet is dropped whole).
  void keep(std::span<const std::byte> packet);
  void drop(int connection);
  bool readyToHand() const;

  const std::atomic<std::uint64_t>* stamps_ = nullptr;
  std::uint64_t lookBegan_ = 0;  // the counter as the current look began
  int listen_ = -1;
  int epoll_ = -1;
  std::vector<int> connections_;
  std::vector<epoll_event> events_;
  std::vector<Waiting> waiting_;  // a heap, lowest stamp on top
  std::uint64_t looksDone_ = 0;
  std::vector<StampedPortMessage> arrived_;  // of the packet being kept
  // Room for a batch of the largest packets, read with one call.
  std::unique_ptr<std::byte[]> buffers_;
  std::vector<mmsghdr> batch_;
  std::vector<iovec> parts_;
};

}  // namespace platform::detail
