#include "platform/shared_memory.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "named_object.h"

namespace platform {

namespace detail {

// This process's hold on one block, shared by all of its objects that hold the block; the last
// of them to let go detaches the process.
struct ProcessHold {
  ProcessHold(std::filesystem::path path, const AttachedBlock& attached)
      : memoryPath(std::move(path)), block(attached) {}
  ~ProcessHold() { DetachBlock(memoryPath, block); }
  ProcessHold(const ProcessHold&) = delete;
  ProcessHold& operator=(const ProcessHold&) = delete;

  std::filesystem::path memoryPath;
  AttachedBlock block;
};

}  // namespace detail

namespace {

constexpr std::string_view kPrefix = "\\SHAREMEM\\";

// The blocks this process holds, by machine and name. While the process holds a block, its hold
// keeps the name alive for every other process: none can give the name up and make the block
// anew, so the mapping stays the block's for as long as it is shared. A child made by fork()
// starts with no holds to share: the copies it inherits stand on its parent's hold, which the
// parent may give up at any time, so the child attaches for itself.
class ProcessHolds {
 public:
  static ProcessHolds& Instance() {
    // Never destroyed: objects with static lifetime may still release while statics are torn down.
    static auto* const holds = [] {
      auto* fresh = new ProcessHolds;
      ::pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
      return fresh;
    }();
    return *holds;
  }

  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<detail::ProcessHold>> byKey;

 private:
  static void BeforeFork() { Instance().mutex.lock(); }
  static void AfterForkInParent() { Instance().mutex.unlock(); }
  static void AfterForkInChild() {
    Instance().byKey.clear();
    Instance().mutex.unlock();
  }
};

// What tells the block apart from every block of any machine, known without asking the host.
struct BlockKey {
  detail::MachineKey machine;
  std::string canonical;
  std::string text;  // machine and canonical name
};

Error KeyOf(std::string_view name, BlockKey& out) {
  if (Error e = detail::CanonicalName(name, kPrefix, out.canonical); Failed(e))
    return e;
  if (Error e = detail::CurrentMachineKey(out.machine); Failed(e))
    return e;
  out.text = out.machine.tag + '\n' + out.canonical;
  return Error::None;
}

// The process's hold on the block, when it has one.
std::shared_ptr<detail::ProcessHold> HeldBlock(ProcessHolds& holds, const BlockKey& key) {
  const auto held = holds.byKey.find(key.text);
  return held == holds.byKey.end() ? nullptr : held->second.lock();
}

// Attaches the process to the block as a holder; called with the process's holds locked.
Error AttachProcess(ProcessHolds& holds, const BlockKey& key, detail::AttachMode mode,
                    std::size_t size, std::shared_ptr<detail::ProcessHold>& out) {
  detail::BlockName blockName;
  if (Error e = detail::NameBlock(key.machine, "mem", key.canonical, blockName); Failed(e))
    return e;
  detail::AttachedBlock block;
  if (Error e = detail::AttachBlock(blockName, mode, size, {}, block); Failed(e))
    return e;
  out = std::make_shared<detail::ProcessHold>(blockName.memoryPath, block);
  holds.byKey[key.text] = out;
  return Error::None;
}

}  // namespace

SharedMemory::~SharedMemory() {
  BestEffort(release());
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      hold_(std::move(other.hold_)),
      name_(std::move(other.name_)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    BestEffort(release());
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    hold_ = std::move(other.hold_);
    name_ = std::move(other.name_);
  }
  return *this;
}

Error SharedMemory::create(std::string_view name, std::size_t size) {
  BestEffort(release());
  if (size == 0)
    return Error::InvalidParameter;
  BlockKey key;
  if (Error e = KeyOf(name, key); Failed(e))
    return e;
  ProcessHolds& holds = ProcessHolds::Instance();
  const std::lock_guard lock(holds.mutex);
  if (HeldBlock(holds, key) != nullptr)
    return Error::AlreadyExists;  // this process is a living holder
  if (Error e = AttachProcess(holds, key, detail::AttachMode::Create, size, hold_); Failed(e))
    return e;
  data_ = hold_->block.data;
  size_ = hold_->block.size;
  name_ = name;
  return Error::None;
}

Error SharedMemory::open(std::string_view name) {
  BestEffort(release());
  BlockKey key;
  if (Error e = KeyOf(name, key); Failed(e))
    return e;
  ProcessHolds& holds = ProcessHolds::Instance();
  const std::lock_guard lock(holds.mutex);
  hold_ = HeldBlock(holds, key);
  if (hold_ == nullptr) {
    if (Error e = AttachProcess(holds, key, detail::AttachMode::Open, 0, hold_); Failed(e))
      return e;
  }
  data_ = hold_->block.data;
  size_ = hold_->block.size;
  name_ = name;
  return Error::None;
}

Error SharedMemory::release() {
  // The last object of the process detaches it, which closes its lock once the name is given up
  // (or removed, by its last holder).
  hold_.reset();
  data_ = nullptr;
  size_ = 0;
  name_.clear();
  return Error::None;
}

bool SharedMemory::Exists(std::string_view name) {
  BlockKey key;
  detail::BlockName blockName;
  if (Failed(KeyOf(name, key)) ||
      Failed(detail::NameBlock(key.machine, "mem", key.canonical, blockName)))
    return false;
  // No lock file: no holder ever had the name.
  const detail::UniqueFd lock(::open(blockName.lockPath.c_str(), O_RDONLY | O_CLOEXEC));
  return lock.valid() && detail::HolderLives(lock.get(), detail::kHolderByte);
}

}  // namespace platform
