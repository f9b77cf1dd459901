#include "platform/shared_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "named_object.h"

namespace platform {

namespace {

constexpr std::string_view kPrefix = "\\SHAREMEM\\";

Error NameSharedBlock(std::string_view name, detail::BlockName& out) {
  std::string canonical;
  if (Error e = detail::CanonicalName(name, kPrefix, canonical); Failed(e))
    return e;
  detail::MachineKey key;
  if (Error e = detail::CurrentMachineKey(key); Failed(e))
    return e;
  return detail::NameBlock(key, "mem", canonical, out);
}

}  // namespace

SharedMemory::~SharedMemory() {
  BestEffort(release());
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      lockFd_(std::move(other.lockFd_)),
      name_(std::move(other.name_)),
      hostName_(std::move(other.hostName_)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    BestEffort(release());
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    lockFd_ = std::move(other.lockFd_);
    name_ = std::move(other.name_);
    hostName_ = std::move(other.hostName_);
  }
  return *this;
}

Error SharedMemory::create(std::string_view name, std::size_t size) {
  BestEffort(release());
  if (size == 0)
    return Error::InvalidParameter;
  detail::BlockName blockName;
  if (Error e = NameSharedBlock(name, blockName); Failed(e))
    return e;
  detail::AttachedBlock block;
  if (Error e = detail::AttachBlock(blockName, detail::AttachMode::Create, size, {}, block);
      Failed(e))
    return e;
  data_ = block.data;
  size_ = block.size;
  lockFd_.reset(block.lockFd);
  name_ = name;
  hostName_ = blockName.memoryPath.string();
  return Error::None;
}

Error SharedMemory::open(std::string_view name) {
  BestEffort(release());
  detail::BlockName blockName;
  if (Error e = NameSharedBlock(name, blockName); Failed(e))
    return e;
  detail::AttachedBlock block;
  if (Error e = detail::AttachBlock(blockName, detail::AttachMode::Open, 0, {}, block); Failed(e))
    return e;
  data_ = block.data;
  size_ = block.size;
  lockFd_.reset(block.lockFd);
  name_ = name;
  hostName_ = blockName.memoryPath.string();
  return Error::None;
}

Error SharedMemory::release() {
  if (!lockFd_.valid())
    return Error::None;
  // The detach closes the lock once the name is given up (or removed, by its last holder).
  detail::AttachedBlock block{data_, size_, lockFd_.release()};
  detail::DetachBlock(hostName_, block);
  data_ = nullptr;
  size_ = 0;
  name_.clear();
  hostName_.clear();
  return Error::None;
}

bool SharedMemory::Exists(std::string_view name) {
  detail::BlockName blockName;
  if (Failed(NameSharedBlock(name, blockName)))
    return false;
  // No lock file: no holder ever had the name.
  const detail::UniqueFd lock(::open(blockName.lockPath.c_str(), O_RDONLY | O_CLOEXEC));
  return lock.valid() && detail::HolderLives(lock.get(), detail::kHolderByte);
}

}  // namespace platform
