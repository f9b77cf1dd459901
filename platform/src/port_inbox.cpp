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

constexpr auto kLaterStamp = [](const auto& a, const auto& b) { return a.stamp > b.stamp; };

std::uint64_t LoadStamp(const std::byte* bytes) {
  std::uint64_t stamp = 0;
  for (std::size_t i = 0; i < kPortStampBytes; ++i)
    stamp |= std::uint64_t{std::to_integer<std::uint8_t>(bytes[i])} << (8 * i);
  return stamp;
}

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
  buffer_.resize(kPortStampBytes + kPortHeaderBytes + kMaxPortMessageText + 1);
  return Error::None;
}

bool PortInbox::readyToHand() const {
  // Read before the last look began: that look found everything sent before it was read.
  return !waiting_.empty() && waiting_.front().look + 1 < looksDone_;
}

bool PortInbox::take(PortMessage& out) {
  if (epoll_ < 0)
    return false;
  while (!readyToHand()) {
    if (!look() && waiting_.empty())
      return false;
  }
  std::pop_heap(waiting_.begin(), waiting_.end(), kLaterStamp);
  out = std::move(waiting_.back().message);
  waiting_.pop_back();
  return true;
}

bool PortInbox::look() {
  const std::size_t before = waiting_.size();
  // Room for every descriptor of the set, so that one look sees all that is ready.
  events_.resize(connections_.size() + 1);
  int ready = -1;
  do {
    ready = ::epoll_wait(epoll_, events_.data(), static_cast<int>(events_.size()), 0);
  } while (ready < 0 && errno == EINTR);
  for (int i = 0; i < ready; ++i) {
    const int fd = events_[static_cast<std::size_t>(i)].data.fd;
    if (fd == listen_)
      acceptAll();
    else
      drain(fd);
  }
  ++looksDone_;
  return waiting_.size() != before;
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
    const ssize_t got = ::recv(connection, buffer_.data(), buffer_.size(), MSG_TRUNC);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && errno == EAGAIN)
      return;
    if (got <= 0) {  // the sender closed its end (or the connection failed) and all is read
      drop(connection);
      return;
    }
    const auto size = static_cast<std::size_t>(got);
    Waiting record;
    // Skipped: records too large for any port and malformed ones.
    if (size < kPortStampBytes || size > buffer_.size() ||
        !DecodePortMessage(std::span(buffer_).subspan(kPortStampBytes, size - kPortStampBytes),
                           record.message))
      continue;
    record.stamp = LoadStamp(buffer_.data());
    record.look = looksDone_;
    waiting_.push_back(std::move(record));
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
