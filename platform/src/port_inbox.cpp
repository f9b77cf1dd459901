#include "port_inbox.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

#include "named_object.h"
#include "port_wire.h"

namespace platform::detail {
namespace {

// Packets read with one call; each has room for the largest packet and a byte more, so that a
// longer one shows as too long.
constexpr std::size_t kBatchPackets = 8;
constexpr std::size_t kPacketRoom = kMaxPortPacketBytes + 1;

constexpr auto kLaterStamp = [](const auto& a, const auto& b) { return a.stamp > b.stamp; };

}  // namespace

PortInbox::~PortInbox() {
  // Closing the descriptors is enough: the epoll set goes with its descriptor. It is never edited
  // here, as a child of fork() that drops its copy of the port shares the set with its parent.
  for (int connection : connections_)
    ::close(connection);
  if (listen_ >= 0)
    ::close(listen_);
  if (epoll_ >= 0)
    ::close(epoll_);
}

Error PortInbox::open(const std::string& address) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0)
    return ErrorFromErrno(errno);
  if (Error e = ListenForRecords(address, listen_); Failed(e))
    return e;
  epoll_event interest{EPOLLIN, {.fd = listen_}};
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &interest) != 0)
    return ErrorFromErrno(errno);
  // Not cleared: the kernel writes what is read, and the pages not reached are never touched.
  buffers_ = std::make_unique_for_overwrite<std::byte[]>(kBatchPackets * kPacketRoom);
  parts_.resize(kBatchPackets);
  batch_.resize(kBatchPackets);
  for (std::size_t i = 0; i < kBatchPackets; ++i) {
    parts_[i] = iovec{buffers_.get() + i * kPacketRoom, kPacketRoom};
    batch_[i] = mmsghdr{};
    batch_[i].msg_hdr.msg_iov = &parts_[i];
    batch_[i].msg_hdr.msg_iovlen = 1;
  }
  return Error::None;
}

bool PortInbox::readyToHand() const {
  if (waiting_.empty())
    return false;
  // Stamped before its look began, or read before the last look began: that look found
  // everything sent before it was stamped.
  const Waiting& oldest = waiting_.front();
  return oldest.stampedBefore || oldest.look + 1 < looksDone_;
}

Error PortInbox::take(PortMessage& out, int waitMs) {
  if (epoll_ < 0)
    return Error::InvalidHandle;
  while (!readyToHand()) {
    // Only a look for the first record waits: once one is read, the look that makes it ready
    // follows at once.
    const Error e = look(waiting_.empty() ? waitMs : 0);
    if (e != Error::None && e != Error::Timeout)
      return e;
    if (e == Error::Timeout && waiting_.empty())
      return Error::Timeout;
  }
  std::pop_heap(waiting_.begin(), waiting_.end(), kLaterStamp);
  out = std::move(waiting_.back().message);
  waiting_.pop_back();
  return Error::None;
}

Error PortInbox::look(int waitMs) {
  const std::size_t before = waiting_.size();
  // Room for every descriptor of the set, so that one look sees all that is ready.
  events_.resize(connections_.size() + 1);
  lookBegan_ = stamps_ != nullptr ? stamps_->load() : 0;
  int ready = -1;
  do {
    ready = ::epoll_wait(epoll_, events_.data(), static_cast<int>(events_.size()), waitMs);
  } while (ready < 0 && errno == EINTR && waitMs == 0);
  if (ready < 0)  // no look was made
    return errno == EINTR ? Error::Timeout : ErrorFromErrno(errno);
  for (int i = 0; i < ready; ++i) {
    const int fd = events_[static_cast<std::size_t>(i)].data.fd;
    if (fd == listen_)
      acceptAll();
    else
      drain(fd);
  }
  ++looksDone_;
  return waiting_.size() != before ? Error::None : Error::Timeout;
}

void PortInbox::acceptAll() {
  for (;;) {
    const int connection = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      return;  // none left (or the listener failed: the connections already made still count)
    }
    // Records of other users are never read.
    epoll_event interest{EPOLLIN, {.fd = connection}};
    if (!PeerIsThisUser(connection) ||
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, connection, &interest) != 0) {
      ::close(connection);
      continue;
    }
    connections_.push_back(connection);
    drain(connection);
  }
}

void PortInbox::drain(int connection) {
  for (;;) {
    const int got = ::recvmmsg(connection, batch_.data(), static_cast<unsigned>(batch_.size()),
                               MSG_TRUNC, nullptr);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && errno == EAGAIN)
      return;
    if (got <= 0) {  // the connection failed
      drop(connection);
      return;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
      if (batch_[i].msg_len == 0) {  // the sender closed its end and all is read
        drop(connection);
        return;
      }
      // Skipped: packets too large for any port.
      if (batch_[i].msg_len <= kMaxPortPacketBytes)
        keep(std::span(buffers_.get() + i * kPacketRoom, batch_[i].msg_len));
    }
    // Fewer than a batch: the call stopped at the end of what waited.
    if (static_cast<std::size_t>(got) < batch_.size())
      return;
  }
}

void PortInbox::keep(std::span<const std::byte> packet) {
  if (!DecodePortPacket(packet, arrived_))
    return;
  for (StampedPortMessage& record : arrived_) {
    waiting_.push_back(Waiting{.stamp = record.stamp,
                               .look = looksDone_,
                               .stampedBefore = record.stamp < lookBegan_,
                               .message = std::move(record.message)});
    std::push_heap(waiting_.begin(), waiting_.end(), kLaterStamp);
  }
}

void PortInbox::drop(int connection) {
  // Taken out of the set first: a child of fork() may still hold a copy of the connection.
  std::ignore = ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connection, nullptr);  // it is in the set
  ::close(connection);
  connections_.erase(std::find(connections_.begin(), connections_.end(), connection));
}

}  // namespace platform::detail
