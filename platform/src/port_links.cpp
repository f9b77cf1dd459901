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

// Records sent with one system call at most; the rest go with the next one.
constexpr std::size_t kRecordsPerCall = 16;

enum class SendOutcome { Sent, Full, PortGone, Failed };

// Sends the first records (kRecordsPerCall at most), each led by a stamp taken just before. Sent
// when one or more went (`sent` says how many).
SendOutcome SendStamped(int fd, std::atomic<std::uint64_t>& stamps,
                        std::span<const std::span<const std::byte>> records, std::size_t& sent,
                        Error& error) {
  const std::size_t count = std::min(records.size(), kRecordsPerCall);
  std::byte stampBytes[kRecordsPerCall][kPortStampBytes];
  iovec parts[kRecordsPerCall][2];
  mmsghdr packets[kRecordsPerCall] = {};
  const std::uint64_t first = stamps.fetch_add(count);
  for (std::size_t n = 0; n < count; ++n) {
    for (std::size_t i = 0; i < kPortStampBytes; ++i)
      stampBytes[n][i] = static_cast<std::byte>((first + n) >> (8 * i));
    parts[n][0] = {stampBytes[n], kPortStampBytes};
    parts[n][1] = {const_cast<std::byte*>(records[n].data()), records[n].size()};
    packets[n].msg_hdr.msg_iov = parts[n];
    packets[n].msg_hdr.msg_iovlen = 2;
  }
  for (;;) {
    const int went =
        ::sendmmsg(fd, packets, static_cast<unsigned>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (went > 0) {
      sent = static_cast<std::size_t>(went);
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
