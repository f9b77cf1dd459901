// Removals of plain files made on worker threads while the engine's thread goes on with the files
// that follow. The engine's thread looks each file up and hands over what the look found; a worker
// makes one attempt at each: it checks that the file may go, then removes its name, strictly in
// the order the removals were handed over. The first that fails stops them: that one and every
// one after it are given back untouched, so that no file after a failing one goes before the
// engine's thread has dealt with it as it deals with a file of its own. Whatever may look at a
// name handed over, ask the user or wait takes the removals first (finish).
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
  platform::Error result = platform::Error::None;   // of the attempt, once made
};

// The removals that ended since the engine's thread last took them, in the order handed over.
struct SettledRemovals {
  std::vector<HandedOverRemoval> removed;
  // From the first that failed on: its result tells why; those after it were not removed.
  std::vector<HandedOverRemoval> givenBack;
};

class RemovalWorkers {
 public:
  // Enough removals waiting that the workers never run dry while the engine's thread looks up the
  // next files, few enough that a run of any length keeps its memory flat.
  static constexpr std::size_t kQueueLimit = 64;
  // A wake costs a system call on each side: the workers are given removals this many at a time.
  static constexpr std::size_t kWakeBatch = 8;

  RemovalWorkers() = default;
  ~RemovalWorkers();  // the removals under way end; those not begun are left alone
  RemovalWorkers(const RemovalWorkers&) = delete;
  RemovalWorkers& operator=(const RemovalWorkers&) = delete;

  // Whether the workers are there (they start at the first call); without any the caller removes
  // its files itself.
  [[nodiscard]] bool ready();

  // Hands the removal over (the workers are ready), waiting while as many as the queue holds are
  // still to be made, unless the removals have stopped.
  void handOver(HandedOverRemoval removal);

  // Whether the removals stopped at a failed one: what is handed over waits for takeSettled.
  [[nodiscard]] bool stopped() const { return stoppedSeen_.load(std::memory_order_acquire); }

  // Whether any removal was handed over and not taken back by takeSettled or finish.
  [[nodiscard]] bool any() const { return handedOver_ > 0; }

  // The removals that ended since the last call and, once the removals stopped, every one from the
  // failed one on (then new ones are made again). Waits only for the attempts under way after a
  // failed one.
  SettledRemovals takeSettled();

  // Waits until every removal handed over was made or the removals stopped, then as takeSettled:
  // nothing is left with the workers afterwards.
  SettledRemovals finish();

 private:
  struct Job {
    HandedOverRemoval removal;
    bool ended = false;
  };

  bool startWorkers();
  void work();
  void release();
  void waitForAttemptsUnderWay(std::unique_lock<std::mutex>& lock);
  SettledRemovals takeEnded();
  [[nodiscard]] std::size_t pending() const { return jobs_.size() - (turn_ - first_); }
  Job& job(std::uint64_t number) { return jobs_[number - first_]; }

  // Only the thread that hands removals over uses these.
  std::vector<HandedOverRemoval> staged_;  // handed over, not released
  std::size_t handedOver_ = 0;             // not taken back yet
  bool startFailed_ = false;

  // Jobs are numbered in the order handed over, from the start.
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable turnCame_;       // a job ended, and the next one's name may go
  std::condition_variable progress_;       // room in the queue, or all made, has come
  std::deque<Job> jobs_;                   // released and not taken back, in order
  std::uint64_t first_ = 0;                // the number of jobs_.front()
  std::uint64_t nextToTake_ = 0;           // the first job no worker has taken
  std::uint64_t turn_ = 0;                 // the first job not ended: every one before it has
  std::atomic<std::uint64_t> turnNow_{0};  // turn_, for a worker that waits without the lock
  std::size_t attempting_ = 0;             // jobs taken and not ended
  std::size_t idle_ = 0;
  std::size_t waitingForTurn_ = 0;
  bool wakeUnderWay_ = false;  // a worker was woken and has not taken the lock yet
  bool stopped_ = false;       // a job failed: no name goes from then on
  std::atomic<bool> stoppedSeen_{false};
  std::size_t arriving_ = 0;  // removals the engine's thread waits to make room for
  bool awaitingAll_ = false;
  bool engineWoken_ = false;  // since it began to wait: it is woken once
  bool quit_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace installer::engine
