// The machine-wide table of event semaphores (private to the platform and its tests).
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "named_object.h"
#include "platform/event_semaphore.h"

namespace platform::detail {

constexpr std::uint32_t kEventTableEntries = 1024;
constexpr std::size_t kEventNameBytes = 256;

struct EventEntry {
  pthread_mutex_t mutex;                // robust, process-shared; guards postCount
  std::atomic<std::uint32_t> wakeWord;  // bumped by every post; waiters sleep on it (futex)
  std::uint32_t postCount;
  std::uint32_t generation;  // bumped each time the entry is freed
  std::uint32_t inUse;
  char name[kEventNameBytes];  // canonical name, empty for an unnamed event
};

struct EventTableLayout {
  pthread_mutex_t mutex;  // guards allocation, lookup and freeing of entries
  std::uint32_t entryCount;
  EventEntry entries[kEventTableEntries];
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint32_t>) == 4);

class EventTable {
 public:
  // The table of the current machine, attached (created when no process holds it) on first use
  // and held for the life of the process.
  static Error ForCurrentMachine(std::shared_ptr<EventTable>& out);

  ~EventTable();

  // Each holder of an entry uses a descriptor of its own on the table's lock file.
  Error openHolderDescriptor(int& fd) const;

  Error allocate(const std::string& canonicalName, bool posted, int holderFd, EventHandle& out);
  Error openByName(const std::string& canonicalName, int holderFd, EventHandle& out);
  Error openByHandle(EventHandle handle, int holderFd);
  void release(EventHandle handle, int holderFd);

  EventEntry& entry(EventHandle handle);

 private:
  EventTable() = default;
  bool entryHeld(std::uint32_t index) const;
  static std::uint32_t IndexOf(EventHandle handle) { return (handle & 0xFFFFu) - 1; }
  EventHandle handleOf(std::uint32_t index) const;
  bool matches(EventHandle handle) const;

  EventTableLayout* layout_ = nullptr;
  AttachedBlock block_;
  BlockName blockName_;
};

// Test hook: locks the entry's internal mutex and never unlocks it (a test kills the process
// while it holds the mutex).
void LockEventEntryForTest(EventHandle handle);

}  // namespace platform::detail
