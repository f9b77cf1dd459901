// Removals of plain files made on a worker thread while the engine's thread goes on with the files
// that follow. The engine's thread looks each file up and hands over what the look found; the
// worker makes one attempt at each, strictly in the order they were handed over, and stops at the
// first that fails: that one and every one after it are given back untouched, so that no file
// after a failing one goes before the engine's thread has dealt with it as it deals with a file
// of its own. Whatever may look at a name handed over, ask the user or wait takes the removals
// first (finish).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "language/package_statement.h"
#include "platform/error.h"
#include "platform/file_entry.h"

namespace installer::engine {

struct HandedOverRemoval {
  language::PackageStatement* statement = nullptr;  // the FILE statement whose target it is
  std::string target;                               // as the statement's questions name it
  platform::FileRemoval removal;                    // what the engine's look found
  platform::Error result = platform::Error::None;   // of the worker's attempt, once made
};

// The removals that ended since the engine's thread last took them, in the order handed over.
struct SettledRemovals {
  std::vector<HandedOverRemoval> removed;
  // From the first that failed on: its result tells why; those after it were not attempted.
  std::vector<HandedOverRemoval> givenBack;
};

class RemovalWorker {
 public:
  // Enough removals waiting that the worker never runs dry while the engine's thread looks up the
  // next files, few enough that a run of any length keeps its memory flat.
  static constexpr std::size_t kQueueLimit = 64;
  // A wake costs a system call on each side: the worker is given removals this many at a time.
  static constexpr std::size_t kWakeBatch = 8;

  RemovalWorker() = default;
  ~RemovalWorker();  // the removal under way ends; those not begun are left alone
  RemovalWorker(const RemovalWorker&) = delete;
  RemovalWorker& operator=(const RemovalWorker&) = delete;

  // Whether the worker is there (it starts at the first call); without it the caller removes
  // its files itself.
  [[nodiscard]] bool ready();

  // Hands the removal over (the worker is ready), waiting while as many as the queue holds are
  // still to be made, unless the worker has stopped.
  void handOver(HandedOverRemoval removal);

  // Whether the worker stopped at a failed removal: what is handed over waits for takeSettled.
  [[nodiscard]] bool stopped() const { return stoppedSeen_.load(std::memory_order_acquire); }

  // Whether any removal was handed over and not taken back by takeSettled or finish.
  [[nodiscard]] bool any() const { return handedOver_ > 0; }

  // Without waiting: the removals that ended since the last call, and once the worker stopped,
  // every one from the failed one on (it then takes the next one handed over again).
  SettledRemovals takeSettled();

  // Waits until every removal handed over was made or the worker stopped, then as takeSettled:
  // nothing is left with the worker afterwards.
  SettledRemovals finish();

 private:
  struct Job {
    HandedOverRemoval removal;
    bool ended = false;
  };

  bool startWorker();
  void work();
  void release();
  SettledRemovals takeEnded();
  [[nodiscard]] std::size_t pending() const { return jobs_.size() - attempted_; }

  // Only the thread that hands removals over uses these.
  std::vector<HandedOverRemoval> staged_;  // handed over, not released
  std::size_t handedOver_ = 0;             // not taken back yet
  bool startFailed_ = false;

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable progress_;  // room in the queue, or all made, has come
  std::deque<Job> jobs_;              // released and not taken back, in order
  std::size_t attempted_ = 0;         // jobs_ from the front whose attempt was made
  bool stopped_ = false;              // the last attempt failed: nothing more is attempted
  std::atomic<bool> stoppedSeen_{false};
  bool workerIdle_ = false;
  std::size_t arriving_ = 0;  // removals the engine's thread waits to make room for
  bool awaitingAll_ = false;
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace installer::engine
