#include "platform/named_queue.h"

#include <unistd.h>

#include <array>
#include <utility>

#include "named_object.h"
#include "platform/byte_io.h"
#include "queue_internal.h"

namespace platform {

namespace {

constexpr std::string_view kPrefix = "\\QUEUES\\";
constexpr std::size_t kElementBytes = 4;
// A writer waits this long for room when the owner is slow to read.
constexpr std::chrono::milliseconds kWritePatience{5000};

}  // namespace

namespace detail {

Error QueueSocketAddress(std::string_view name, std::string& out) {
  std::string canonical;
  if (Error e = detail::CanonicalName(name, kPrefix, canonical); e != Error::None)
    return e;
  detail::MachineKey key;
  if (Error e = detail::CurrentMachineKey(key); e != Error::None)
    return e;
  out = detail::SocketAddress(key, "queue", detail::Hex64(detail::HashBytes(canonical)));
  return Error::None;
}

std::array<std::byte, kElementBytes> EncodeTerminationNotice(const TerminationNotice& notice) {
  std::array<std::byte, kElementBytes> element{};
  StoreLittleEndian<std::uint16_t>(element, 0, notice.sessionId);
  StoreLittleEndian<std::uint16_t>(element, 2, notice.result);
  return element;
}

}  // namespace detail

NamedQueue::~NamedQueue() {
  close();
}

NamedQueue::NamedQueue(NamedQueue&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owner_(std::exchange(other.owner_, false)),
      name_(std::move(other.name_)),
      address_(std::move(other.address_)) {}

NamedQueue& NamedQueue::operator=(NamedQueue&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    owner_ = std::exchange(other.owner_, false);
    name_ = std::move(other.name_);
    address_ = std::move(other.address_);
  }
  return *this;
}

Error NamedQueue::create(std::string_view name) {
  close();
  std::string address;
  if (Error e = detail::QueueSocketAddress(name, address); e != Error::None)
    return e;
  int fd = -1;
  if (Error e = detail::ListenForRecords(address, fd); e != Error::None)
    return e;
  fd_ = fd;
  owner_ = true;
  name_ = name;
  address_ = std::move(address);
  return Error::None;
}

Error NamedQueue::open(std::string_view name) {
  close();
  std::string address;
  if (Error e = detail::QueueSocketAddress(name, address); e != Error::None)
    return e;
  if (Error e = detail::ProbeRecordSocket(address); e != Error::None)
    return e;
  owner_ = false;
  name_ = name;
  address_ = std::move(address);
  return Error::None;
}

Error NamedQueue::close() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  owner_ = false;
  name_.clear();
  address_.clear();
  return Error::None;
}

Error NamedQueue::write(const TerminationNotice& notice) {
  if (!isOpen())
    return Error::InvalidHandle;
  auto element = detail::EncodeTerminationNotice(notice);
  Error e = detail::SendRecord(address_, element.data(), element.size(), kWritePatience);
  return e == Error::FileNotFound ? Error::InvalidHandle : e;
}

Error NamedQueue::read(TerminationNotice& out) {
  if (!isOpen())
    return Error::InvalidHandle;
  if (!owner_)
    return Error::InvalidAccess;
  std::array<std::byte, 64> buffer{};
  for (;;) {
    std::size_t size = 0;
    if (Error e = detail::ReceiveRecord(fd_, buffer, size); e != Error::None)
      return e;
    if (size != kElementBytes)
      continue;  // not an element of ours
    out.sessionId = LoadLittleEndian<std::uint16_t>(buffer, 0);
    out.result = LoadLittleEndian<std::uint16_t>(buffer, 2);
    return Error::None;
  }
}

Error WriteToQueue(std::string_view name, const TerminationNotice& notice) {
  NamedQueue queue;
  if (Error e = queue.open(name); e != Error::None)
    return e;
  return queue.write(notice);
}

}  // namespace platform
