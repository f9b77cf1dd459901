#include "port_links.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "named_object.h"
#include "platform/byte_io.h"
#include "platform/detail/unique_fd.h"
#include "platform/message_port.h"
#include "port_wire.h"

namespace platform::detail {
namespace {

// Links beyond this many are closed, least recently used first: a process posts to a few ports.
constexpr std::size_t kMaxLinks = 8;

struct Link {
  std::string address;
  UniqueFd fd;  // closed as the link leaves the list
};

// One per process, never destroyed: objects with static lifetime may still post while the statics
// are torn down.
struct Links {
  std::mutex mutex;
  std::vector<Link> open;  // most recently used first
  int pid = ::getpid();
};

Links& TheLinks();

// A child of fork() shares its parent's connections; it makes its own instead, so that it never
// writes into a connection whose stamps its parent orders.
void ForkPrepare() {
  TheLinks().mutex.lock();
}
void ForkParent() {
  TheLinks().mutex.unlock();
}
void ForkChild() {
  Links& links = TheLinks();
  links.open.clear();
  links.pid = ::getpid();
  links.mutex.unlock();
}

Links& TheLinks() {
  static Links* const links = [] {
    auto* made = new Links;
    ::pthread_atfork(ForkPrepare, ForkParent, ForkChild);
    return made;
  }();
  return *links;
}

// The link to `address`, moved to the front; a new one when there is none.
Error LinkTo(Links& links, const std::string& address, std::chrono::milliseconds patience,
             Link*& out) {
  auto found = std::find_if(links.open.begin(), links.open.end(),
                            [&](const Link& link) { return link.address == address; });
  if (found != links.open.end()) {
    std::rotate(links.open.begin(), found, found + 1);
    out = &links.open.front();
    return Error::None;
  }
  UniqueFd fd;
  if (Error e = ConnectRecordSocket(address, patience, fd); Failed(e))
    return e;
  if (links.open.size() >= kMaxLinks)
    links.open.erase(links.open.end() - 1);
  links.open.insert(links.open.begin(), Link{address, std::move(fd)});
  out = &links.open.front();
  return Error::None;
}

// Records sent with one system call at most; the rest go with the next one. Each record takes
// two pieces of its packet (its stamp and itself), well within the pieces a packet may have.
constexpr std::size_t kRecordsPerCall = 64;

enum class SendOutcome { Sent, Full, PortGone, Failed };

// The first records (kRecordsPerCall at most) put into packets, in their order: as many to a
// packet as fit in kMaxPortPacketBytes, so that the receiver takes a post of several messages
// with one socket buffer and one wake-up. A record is never split.
class StampedPackets {
 public:
  explicit StampedPackets(std::span<const std::span<const std::byte>> records)
      : count_(std::min(records.size(), kRecordsPerCall)) {
    std::size_t bytes = 0;
    for (std::size_t n = 0; n < count_; ++n) {
      const std::size_t length = kPortStampBytes + records[n].size();
      if (packetCount_ == 0 || bytes + length > kMaxPortPacketBytes) {
        packets_[packetCount_] = mmsghdr{};
        packets_[packetCount_].msg_hdr.msg_iov = parts_[n];
        firstRecord_[packetCount_] = n;
        ++packetCount_;
        bytes = 0;
      }
      parts_[n][0] = {stamps_[n], kPortStampBytes};
      parts_[n][1] = {const_cast<std::byte*>(records[n].data()), records[n].size()};
      packets_[packetCount_ - 1].msg_hdr.msg_iovlen += 2;
      bytes += length;
    }
    firstRecord_[packetCount_] = count_;
  }
  StampedPackets(const StampedPackets&) = delete;
  StampedPackets& operator=(const StampedPackets&) = delete;

  // Stamps the records one after the other, from `first` on.
  void stamp(std::uint64_t first) {
    for (std::size_t n = 0; n < count_; ++n)
      StorePortStamp(first + n, stamps_[n]);
  }

  std::size_t recordCount() const { return count_; }
  std::size_t packetCount() const { return packetCount_; }
  mmsghdr* packets() { return packets_; }
  // The records of the first `packets` packets.
  std::size_t recordsIn(std::size_t packets) const { return firstRecord_[packets]; }

 private:
  std::size_t count_ = 0;
  std::size_t packetCount_ = 0;
  std::byte stamps_[kRecordsPerCall][kPortStampBytes];
  iovec parts_[kRecordsPerCall][2];
  mmsghdr packets_[kRecordsPerCall];
  std::size_t firstRecord_[kRecordsPerCall + 1];
};

// Sends the first records (kRecordsPerCall at most), stamped just before. Sent when one or more
// went (`sent` says how many): a packet goes whole or not at all.
SendOutcome SendStamped(int fd, std::atomic<std::uint64_t>& stamps,
                        std::span<const std::span<const std::byte>> records, std::size_t& sent,
                        Error& error) {
  StampedPackets packets(records);
  packets.stamp(stamps.fetch_add(packets.recordCount()));
  for (;;) {
    const int went = ::sendmmsg(fd, packets.packets(), static_cast<unsigned>(packets.packetCount()),
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    if (went > 0) {
      sent = packets.recordsIn(static_cast<std::size_t>(went));
      return SendOutcome::Sent;
    }
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN:
        return SendOutcome::Full;
      case EPIPE:
      case ECONNRESET:
      case ECONNREFUSED:
      case ENOTCONN:
        return SendOutcome::PortGone;
      default:
        error = ErrorFromErrno(errno);
        return SendOutcome::Failed;
    }
  }
}

}  // namespace

Error SendOnPortLink(const std::string& address,
                     std::span<const std::span<const std::byte>> records,
                     std::atomic<std::uint64_t>& stamps, std::chrono::milliseconds patience) {
  Links& links = TheLinks();
  std::lock_guard lock(links.mutex);
  bool remade = false;
  while (!records.empty()) {
    Link* link = nullptr;
    if (Error e = LinkTo(links, address, patience, link); Failed(e))
      return e;
    std::size_t sent = 0;
    Error error = Error::None;
    switch (SendStamped(link->fd.get(), stamps, records, sent, error)) {
      case SendOutcome::Sent:
        // Those the call did not take get stamps of their own on the next one: a stamp is only
        // taken just before its record is sent.
        records = records.subspan(sent);
        break;
      case SendOutcome::Full:
        // What it holds still reaches the port after we close our end; the records that follow
        // take a connection of their own, ordered behind them by their stamps.
        links.open.erase(links.open.begin());
        break;
      case SendOutcome::PortGone:
        links.open.erase(links.open.begin());
        if (remade)
          return Error::FileNotFound;
        remade = true;
        break;
      case SendOutcome::Failed:
        links.open.erase(links.open.begin());
        return error;
    }
  }
  return Error::None;
}

int PortSenderProcessId() {
  return TheLinks().pid;
}

}  // namespace platform::detail

namespace platform {

void AtForkAroundPosting(void (*prepare)(), void (*parent)(), void (*child)()) {
  // Prepare handlers run in the reverse order of their registration: the ports' go in first.
  detail::TheLinks();
  ::pthread_atfork(prepare, parent, child);
}

}  // namespace platform
