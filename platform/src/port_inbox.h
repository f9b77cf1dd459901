// Private: the receiving side of a message port. The port listens on its address; every sender
// keeps a connection to it, so records of one sender arrive in order on its connection, and the
// inbox puts the records of different senders in the order of their stamps.
//
// Why that order is the order in which they were posted: a record is stamped before it is sent,
// so a record posted after another one was sent carries the higher stamp. A record is handed out
// only after a later look at every connection that had something to read found all that was
// waiting: any record sent before the handed-out one was read by then, and the lower stamp comes
// first. The descriptor is an epoll set of the listening socket and the connections.
#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/message_port.h"

namespace platform::detail {

class PortInbox {
 public:
  PortInbox() = default;
  ~PortInbox();  // closes everything; records not taken are dropped
  PortInbox(const PortInbox&) = delete;
  PortInbox& operator=(const PortInbox&) = delete;

  // Listens at `address`. AlreadyExists while another socket has it.
  Error open(const std::string& address);
  // Readable when records may be waiting.
  int descriptor() const { return epoll_; }

  // The oldest waiting message that is well formed, without waiting; false when there is none.
  bool take(PortMessage& out);

 private:
  struct Waiting {
    std::uint64_t stamp = 0;
    std::uint64_t look = 0;  // the look that read it
    PortMessage message;
  };

  // One look at every connection that has something to read (and new connections), reading all
  // that waits on them. False when it found nothing.
  bool look();
  void acceptAll();
  void drain(int connection);
  void drop(int connection);
  bool readyToHand() const;

  int listen_ = -1;
  int epoll_ = -1;
  std::vector<int> connections_;
  std::vector<epoll_event> events_;
  std::vector<Waiting> waiting_;  // a heap, lowest stamp on top
  std::uint64_t looksDone_ = 0;
  std::vector<std::byte> buffer_;
};

}  // namespace platform::detail
