/*
 * Provides event semaphores shared by the processes of one machine through a table in shared
 * memory. An EventSemaphore keeps a reference to the table and a handle; creating or opening one
 * takes a hold on a byte of a lock file, which shows other processes that the entry is still in
 * use. Posting and waiting then work on the entry itself, with its mutex guarding the count and a
 * futex word putting waiters to sleep. Locks are taken in one order: the process's holds mutex,
 * then the table's mutex.
 */
#include "platform/event_semaphore.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "event_table.h"

namespace platform {

namespace detail {

namespace {

constexpr std::string_view kPrefix = "\\SEM32\\";

// A waiter sleeps on the entry's wake word rather than on a process-shared condition variable:
// a process killed while it waits (the usual way the engine ends) leaves no trace in a futex word,
// whereas it can leave a condition variable's internal counts waiting for it for ever.
void WakeAll(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr,
            nullptr, 0);
}

// Sleeps while the word still holds `expected`, at most until `deadline` (none: no limit).
void SleepOn(std::atomic<std::uint32_t>& word, std::uint32_t expected,
             const std::chrono::steady_clock::time_point* deadline) {
  // The result of the sleep is not examined. A wake, a signal, a time-out or a word that has
  // already changed all lead waitUntil to check the count and the deadline again.
  timespec relative{};
  timespec* timeout = nullptr;
  if (deadline != nullptr) {
    // FUTEX_WAIT takes a relative time, so the time left is worked out anew for each sleep. With
    // 1.5 seconds left, tv_sec is 1 and tv_nsec is 500000000.
    auto left = *deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
      return;
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    relative.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    relative.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    timeout = &relative;
  }
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, expected, timeout,
            nullptr, 0);
}

// An empty result stands for an unnamed event: allocate then looks for no duplicate, and opening
// by name refuses it.
Error CanonicalEventName(std::string_view name, std::string& out) {
  if (name.empty()) {
    out.clear();
    return Error::None;
  }
  return CanonicalName(name, kPrefix, out);
}

// A new block is all zero, which is an empty table (every entry free, generation 0): only the
// table's mutex needs setting up, and untouched entries cost no memory.
void InitializeTable(std::byte* data) {
  auto* layout = reinterpret_cast<EventTableLayout*>(data);
  InitRobustMutex(&layout->mutex);
  layout->entryCount = kEventTableEntries;
}

std::mutex& TablesMutex() {
  // Never deleted, so that events closed while static objects are being destroyed still find a
  // usable mutex.
  static auto* mutex = new std::mutex;
  return *mutex;
}

// One table per machine root the process has used (tests switch machines). At the normal end of
// the process the references are dropped, so that the last process of a machine removes its table
// instead of leaving it in the host's shared memory; events still open keep theirs until closed.
std::map<std::string, std::shared_ptr<EventTable>>& Tables() {
  static auto* tables = new std::map<std::string, std::shared_ptr<EventTable>>;
  static struct Dropper {
    ~Dropper() {
      // Declared before the lock, so it is destroyed after it: tables whose last reference this
      // was are detached with the mutex already released.
      std::map<std::string, std::shared_ptr<EventTable>> dropped;
      std::lock_guard lock(TablesMutex());
      dropped.swap(*tables);
    }
  } dropper;
  return *tables;
}

}  // namespace

namespace {

// Goes up by one in each forked child. An EventSemaphore remembers the value it was attached
// under, and a difference tells close that the hold belongs to the parent.
std::atomic<std::uint32_t> gForkGeneration{0};

}  // namespace

Error EventTable::ForCurrentMachine(std::shared_ptr<EventTable>& out) {
  // The fork handlers are registered once per process, before the first table can be added to the
  // map.
  static const bool forkHandled = [] {
    ::pthread_atfork(ForkPrepare, ForkParent, ForkChild);
    return true;
  }();
  (void)forkHandled;
  MachineKey key;
  if (Error e = CurrentMachineKey(key); Failed(e))
    return e;
  std::lock_guard lock(TablesMutex());
  // This inserts an empty pointer for a new machine. Each failure below has to erase it again,
  // because the fork handlers use every pointer in the map without a test.
  auto& table = Tables()[key.tag];
  if (!table) {
    auto fresh = std::shared_ptr<EventTable>(new EventTable);
    if (Error e = NameBlock(key, "events", "EVENTS", fresh->blockName_); Failed(e)) {
      Tables().erase(key.tag);
      return e;
    }
    if (Error e = AttachBlock(fresh->blockName_, AttachMode::OpenOrCreate, sizeof(EventTableLayout),
                              InitializeTable, fresh->block_);
        Failed(e)) {
      Tables().erase(key.tag);
      return e;
    }
    // An existing block may be smaller than the layout, and reaching entries past its end would
    // fault.
    if (fresh->block_.size < sizeof(EventTableLayout)) {
      Tables().erase(key.tag);
      return Error::InvalidData;
    }
    fresh->layout_ = reinterpret_cast<EventTableLayout*>(fresh->block_.data);
    table = std::move(fresh);
  }
  out = table;
  return Error::None;
}

EventTable::~EventTable() {
  DetachBlock(blockName_.memoryPath, block_);
}

std::uint32_t EventTable::ForkGeneration() {
  return gForkGeneration.load(std::memory_order_relaxed);
}

// No fork() may copy a table's holds half made.
void EventTable::ForkPrepare() {
  TablesMutex().lock();
  for (auto& [tag, table] : Tables())
    table->holdsMutex_.lock();
}

void EventTable::ForkParent() {
  for (auto& [tag, table] : Tables())
    table->holdsMutex_.unlock();
  TablesMutex().unlock();
}

// The child's copies of the hold descriptors share their locks with the parent: the child closes
// them (the parent's descriptors keep the locks) and takes holds of its own as it opens events.
void EventTable::ForkChild() {
  gForkGeneration.fetch_add(1, std::memory_order_relaxed);
  for (auto& [tag, table] : Tables()) {
    // Clearing comes before the unlock, so nothing in the child can find an inherited hold and
    // count a new object on it.
    table->holds_.clear();
    table->holdsMutex_.unlock();
  }
  TablesMutex().unlock();
}

Error EventTable::openHolderDescriptor(UniqueFd& out) const {
  int fd = -1;
  if (Error e = OpenLockFile(blockName_.lockPath, fd); Failed(e))
    return e;
  out.reset(fd);
  return Error::None;
}

// Entry i is represented by the byte at kFirstEntryByte + i. This is how an entry left behind by a
// killed process is told from one in use.
bool EventTable::entryHeld(std::uint32_t index) const {
  return HolderLives(block_.lockFd, kFirstEntryByte + static_cast<off_t>(index));
}

// The upper half holds the low 16 bits of the generation and the lower half the index plus one:
// generation 3 at index 4 gives 0x00030005. When an entry is reused its generation has changed, so
// an old handle no longer matches, until 65536 changes bring the same bits round.
EventHandle EventTable::handleOf(std::uint32_t index) const {
  return ((layout_->entries[index].generation & 0xFFFFu) << 16) | (index + 1);
}

bool EventTable::matches(EventHandle handle) const {
  std::uint32_t index = IndexOf(handle);
  // The index is checked before the entry is touched, since a handle may come from outside with
  // any value.
  if (handle == kNoEvent || index >= kEventTableEntries)
    return false;
  const EventEntry& entry = layout_->entries[index];
  return entry.inUse != 0 && handleOf(index) == handle;
}

Error EventTable::allocate(const std::string& canonicalName, bool posted, EventHandle& out) {
  std::lock_guard holds(holdsMutex_);
  Hold hold;
  if (Error e = openHolderDescriptor(hold.descriptor); Failed(e))
    return e;
  RobustLock lock(&layout_->mutex);
  std::uint32_t freeIndex = kEventTableEntries;
  // The scan goes on after a free entry is found, because a live event with the same name may lie
  // further on. An entry without a living holder counts as free, and its name can be used again.
  for (std::uint32_t i = 0; i < kEventTableEntries; ++i) {
    EventEntry& entry = layout_->entries[i];
    bool alive = entry.inUse != 0 && entryHeld(i);
    if (alive && !canonicalName.empty() && canonicalName == entry.name)
      return Error::AlreadyExists;
    if (!alive && freeIndex == kEventTableEntries)
      freeIndex = i;
  }
  if (freeIndex == kEventTableEntries)
    return Error::NotEnoughMemory;
  EventEntry& entry = layout_->entries[freeIndex];
  if (entry.inUse != 0)
    ++entry.generation;  // its holders died without freeing it
  // The entry stays marked free while it is filled in. If the process dies or the byte cannot be
  // held, no half-made event is left in use.
  entry.inUse = 0;
  InitRobustMutex(&entry.mutex);
  entry.postCount = posted ? 1 : 0;
  // The terminating zero is copied too, so an unnamed event stores an empty name.
  std::memcpy(entry.name, canonicalName.c_str(), canonicalName.size() + 1);
  if (Error e = HoldByte(hold.descriptor.get(), kFirstEntryByte + static_cast<off_t>(freeIndex));
      Failed(e))
    return e;
  entry.inUse = 1;
  out = handleOf(freeIndex);
  hold.objects = 1;
  holds_.insert_or_assign(out, std::move(hold));
  return Error::None;
}

Error EventTable::openByName(const std::string& canonicalName, EventHandle& out) {
  std::lock_guard holds(holdsMutex_);
  RobustLock lock(&layout_->mutex);
  for (std::uint32_t i = 0; i < kEventTableEntries; ++i) {
    EventEntry& entry = layout_->entries[i];
    if (entry.inUse == 0 || canonicalName != entry.name)
      continue;
    const EventHandle handle = handleOf(i);
    // A process keeps one hold per event, however many objects refer to it. Three objects give a
    // count of 3, and only the third release drops the byte.
    if (auto held = holds_.find(handle); held != holds_.end()) {
      ++held->second.objects;
      out = handle;
      return Error::None;
    }
    // The name of an event whose holders have all died does not open it.
    if (!entryHeld(i))
      continue;
    Hold hold;
    if (Error e = openHolderDescriptor(hold.descriptor); Failed(e))
      return e;
    if (Error e = HoldByte(hold.descriptor.get(), kFirstEntryByte + static_cast<off_t>(i));
        Failed(e))
      return e;
    hold.objects = 1;
    holds_.insert_or_assign(handle, std::move(hold));
    out = handle;
    return Error::None;
  }
  return Error::FileNotFound;
}

Error EventTable::openByHandle(EventHandle handle) {
  std::lock_guard holds(holdsMutex_);
  if (auto held = holds_.find(handle); held != holds_.end()) {
    ++held->second.objects;
    return Error::None;
  }
  Hold hold;
  if (Error e = openHolderDescriptor(hold.descriptor); Failed(e))
    return e;
  {
    // Checking the handle and taking the byte happen under one lock, so the last holder cannot
    // free the entry in between.
    RobustLock lock(&layout_->mutex);
    if (!matches(handle) || !entryHeld(IndexOf(handle)))
      return Error::InvalidHandle;
    if (Error e =
            HoldByte(hold.descriptor.get(), kFirstEntryByte + static_cast<off_t>(IndexOf(handle)));
        Failed(e))
      return e;
  }
  hold.objects = 1;
  holds_.insert_or_assign(handle, std::move(hold));
  return Error::None;
}

void EventTable::release(EventHandle handle) {
  std::lock_guard holds(holdsMutex_);
  auto held = holds_.find(handle);
  if (held == holds_.end() || --held->second.objects > 0)
    return;
  {
    RobustLock lock(&layout_->mutex);
    std::uint32_t index = IndexOf(handle);
    // This process's byte is dropped first; whatever is still held afterwards belongs to another
    // process. Only the last holder frees the entry, and the new generation makes the old handles
    // invalid.
    DropByte(held->second.descriptor.get(), kFirstEntryByte + static_cast<off_t>(index));
    if (matches(handle) && !entryHeld(index)) {
      EventEntry& entry = layout_->entries[index];
      entry.inUse = 0;
      entry.name[0] = '\0';
      ++entry.generation;
    }
  }
  holds_.erase(held);
}

// Makes no check of its own: the handle must be one that the caller holds open.
EventEntry& EventTable::entry(EventHandle handle) {
  return layout_->entries[IndexOf(handle)];
}

// Returns with the event's mutex still locked by the calling thread.
void LockEventEntryForTest(EventHandle handle) {
  std::shared_ptr<EventTable> table;
  if (Failed(EventTable::ForCurrentMachine(table)))
    return;
  LockRobustMutex(&table->entry(handle).mutex);
}

}  // namespace detail

EventSemaphore::EventSemaphore() = default;

EventSemaphore::~EventSemaphore() {
  BestEffort(close());
}

// The fork generation moves along, so an object inherited from the parent is still recognised as
// such after a move.
EventSemaphore::EventSemaphore(EventSemaphore&& other) noexcept
    : table_(std::move(other.table_)),
      handle_(std::exchange(other.handle_, kNoEvent)),
      forkGeneration_(other.forkGeneration_) {}

EventSemaphore& EventSemaphore::operator=(EventSemaphore&& other) noexcept {
  if (this != &other) {
    BestEffort(close());
    table_ = std::move(other.table_);
    handle_ = std::exchange(other.handle_, kNoEvent);
    forkGeneration_ = other.forkGeneration_;
  }
  return *this;
}

namespace {

// Attaches to the machine's table and runs `attach`; keeps the table only on success.
template <typename Attach>
Error AttachEvent(std::shared_ptr<detail::EventTable>& table, std::uint32_t& forkGeneration,
                  EventHandle& handle, Attach attach) {
  // The caller's fields are written only after the attach succeeded, so a failure leaves the
  // object closed.
  std::shared_ptr<detail::EventTable> found;
  if (Error e = detail::EventTable::ForCurrentMachine(found); Failed(e))
    return e;
  EventHandle attached = kNoEvent;
  if (Error e = attach(*found, attached); Failed(e))
    return e;
  table = std::move(found);
  forkGeneration = detail::EventTable::ForkGeneration();
  handle = attached;
  return Error::None;
}

}  // namespace

Error EventSemaphore::create(std::string_view name, bool posted) {
  // The event held before is closed first, even if the name then proves invalid.
  BestEffort(close());
  std::string canonical;
  if (Error e = detail::CanonicalEventName(name, canonical); Failed(e))
    return e;
  return AttachEvent(table_, forkGeneration_, handle_,
                     [&](detail::EventTable& table, EventHandle& out) {
                       return table.allocate(canonical, posted, out);
                     });
}

Error EventSemaphore::open(std::string_view name) {
  BestEffort(close());
  std::string canonical;
  if (Error e = detail::CanonicalEventName(name, canonical); Failed(e))
    return e;
  // Unnamed events store an empty name, so an empty search would match the first of them.
  if (canonical.empty())
    return Error::InvalidName;
  return AttachEvent(table_, forkGeneration_, handle_,
                     [&](detail::EventTable& table, EventHandle& out) {
                       return table.openByName(canonical, out);
                     });
}

Error EventSemaphore::open(EventHandle handle) {
  BestEffort(close());
  return AttachEvent(table_, forkGeneration_, handle_,
                     [&](detail::EventTable& table, EventHandle& out) {
                       out = handle;
                       return table.openByHandle(handle);
                     });
}

Error EventSemaphore::close() {
  if (handle_ == kNoEvent)
    return Error::None;
  // An object a child of fork() inherited stands for its parent's hold, which is not the child's
  // to drop.
  if (forkGeneration_ == detail::EventTable::ForkGeneration())
    table_->release(handle_);
  // The table reference goes last, as release still needs it.
  handle_ = kNoEvent;
  table_.reset();
  return Error::None;
}

Error EventSemaphore::post() {
  if (handle_ == kNoEvent)
    return Error::InvalidHandle;
  detail::EventEntry& entry = table_->entry(handle_);
  {
    detail::RobustLock lock(&entry.mutex);
    // The count stops at its maximum instead of wrapping to 0, which would read as not posted. The
    // wake word may wrap, since waiters only compare it for a change.
    if (entry.postCount != UINT32_MAX)
      ++entry.postCount;
    entry.wakeWord.fetch_add(1);
  }
  // Waking after the mutex is released spares the waiters from running straight into it.
  detail::WakeAll(entry.wakeWord);
  return Error::None;
}

Error EventSemaphore::reset(std::uint32_t* previousCount) {
  if (handle_ == kNoEvent)
    return Error::InvalidHandle;
  detail::EventEntry& entry = table_->entry(handle_);
  detail::RobustLock lock(&entry.mutex);
  // Reading and clearing under one lock means that no post falls between the two unnoticed.
  if (previousCount != nullptr)
    *previousCount = entry.postCount;
  entry.postCount = 0;
  return Error::None;
}

Error EventSemaphore::queryPostCount(std::uint32_t& out) const {
  if (handle_ == kNoEvent)
    return Error::InvalidHandle;
  detail::EventEntry& entry = table_->entry(handle_);
  detail::RobustLock lock(&entry.mutex);
  out = entry.postCount;
  return Error::None;
}

Error EventSemaphore::wait() {
  return waitUntil(nullptr);
}

Error EventSemaphore::wait(std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so early wakes do not lengthen the wait.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  return waitUntil(&deadline);
}

Error EventSemaphore::waitUntil(const std::chrono::steady_clock::time_point* deadline) {
  if (handle_ == kNoEvent)
    return Error::InvalidHandle;
  detail::EventEntry& entry = table_->entry(handle_);
  for (;;) {
    std::uint32_t seen = 0;
    {
      detail::RobustLock lock(&entry.mutex);
      // Waiting does not use up the post: the event lets every waiter through until it is reset. A
      // waiter that gets the mutex only after a post and a reset finds 0 and keeps waiting.
      if (entry.postCount > 0)
        return Error::None;
      // The word is read under the same lock as the count. If it was 7 and a post makes it 8
      // before the sleep begins, the futex call returns at once and the post is not missed.
      seen = entry.wakeWord.load();
    }
    // The deadline is tested after the count, so a zero time-out still succeeds on a posted event.
    if (deadline != nullptr && std::chrono::steady_clock::now() >= *deadline)
      return Error::Timeout;
    detail::SleepOn(entry.wakeWord, seen, deadline);
  }
}

}  // namespace platform
