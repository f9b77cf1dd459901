#include "removal_workers.h"

#include <utility>

#include "worker_threads.h"

namespace installer::engine {
namespace {

// The checks of one removal take longer than the removal of a name: two workers keep the names
// going one after the other. More would only wait for their turns.
constexpr std::size_t kMostWorkers = 2;

// A worker whose checks ended before the other worker's removal did waits this many short pauses
// for its turn before it sleeps: a removal of a name is over in far less time than a sleep and a
// wake cost the two workers.
constexpr int kTurnSpins = 2000;

void PauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

RemovalWorkers::~RemovalWorkers() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  workReady_.notify_all();
  turnCame_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

bool RemovalWorkers::startWorkers() {
  workers_ = StartWorkerThreads(kMostWorkers, [this] { work(); });
  startFailed_ = workers_.empty();
  return !startFailed_;
}

bool RemovalWorkers::ready() {
  return !startFailed_ && (!workers_.empty() || startWorkers());
}

void RemovalWorkers::handOver(HandedOverRemoval removal) {
  staged_.push_back(std::move(removal));
  ++handedOver_;
  if (staged_.size() >= kWakeBatch)
    release();
}

void RemovalWorkers::release() {
  if (staged_.empty())
    return;
  std::unique_lock lock(mutex_);
  if (pending() + staged_.size() > kQueueLimit && !stopped_) {
    arriving_ = staged_.size();
    engineWoken_ = false;
    progress_.wait(lock, [&] { return pending() + arriving_ <= kQueueLimit || stopped_; });
    arriving_ = 0;
  }
  for (HandedOverRemoval& removal : staged_)
    jobs_.push_back(Job{std::move(removal)});
  staged_.clear();
  const bool wake = idle_ > 0 && !wakeUnderWay_ && !stopped_;
  if (wake)
    wakeUnderWay_ = true;
  lock.unlock();
  if (wake)
    workReady_.notify_one();
}

SettledRemovals RemovalWorkers::takeSettled() {
  if (handedOver_ == 0)
    return {};
  std::unique_lock lock(mutex_);
  if (stopped_)
    waitForAttemptsUnderWay(lock);
  return takeEnded();
}

SettledRemovals RemovalWorkers::finish() {
  if (handedOver_ == 0)
    return {};
  release();
  std::unique_lock lock(mutex_);
  waitForAttemptsUnderWay(lock);
  return takeEnded();
}

// Until every job has ended or, once one failed, every attempt under way has.
void RemovalWorkers::waitForAttemptsUnderWay(std::unique_lock<std::mutex>& lock) {
  awaitingAll_ = true;
  engineWoken_ = false;
  progress_.wait(lock, [&] { return attempting_ == 0 && (pending() == 0 || stopped_); });
  awaitingAll_ = false;
}

// Under the lock: the jobs that ended from the front; once the removals stopped (and no attempt
// is under way), every job and every one staged from the failed one on, after which new ones are
// made again.
SettledRemovals RemovalWorkers::takeEnded() {
  SettledRemovals settled;
  settled.removed.reserve(turn_ - first_);
  while (!jobs_.empty() && jobs_.front().ended &&
         jobs_.front().removal.result == platform::Error::None) {
    settled.removed.push_back(std::move(jobs_.front().removal));
    jobs_.pop_front();
    ++first_;
  }
  if (stopped_ && attempting_ == 0) {
    for (Job& job : jobs_)
      settled.givenBack.push_back(std::move(job.removal));
    for (HandedOverRemoval& removal : staged_)
      settled.givenBack.push_back(std::move(removal));
    first_ += jobs_.size();
    nextToTake_ = first_;
    turn_ = first_;
    turnNow_.store(turn_, std::memory_order_release);
    jobs_.clear();
    staged_.clear();
    stopped_ = false;
    stoppedSeen_.store(false, std::memory_order_release);
  }
  handedOver_ -= settled.removed.size() + settled.givenBack.size();
  return settled;
}

void RemovalWorkers::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while ((nextToTake_ == first_ + jobs_.size() || stopped_) && !quit_) {
      ++idle_;
      workReady_.wait(lock);
      --idle_;
      wakeUnderWay_ = false;
    }
    if (quit_)
      return;
    const std::uint64_t number = nextToTake_++;
    ++attempting_;
    // More waits than this worker takes: a sleeping one shares it.
    const bool wakeAnother = nextToTake_ < first_ + jobs_.size() && idle_ > 0 && !wakeUnderWay_;
    if (wakeAnother)
      wakeUnderWay_ = true;
    // A reference into the deque stays valid while others are added behind it, and the engine's
    // thread takes back only jobs that ended.
    HandedOverRemoval& removal = job(number).removal;
    lock.unlock();
    if (wakeAnother)
      workReady_.notify_one();

    // The checks run beside the other worker's; names go one at a time, in their order.
    platform::HeldForRemoval held;
    platform::Error result = platform::OpenForRemoval(removal.removal, held);
    for (int spin = 0; spin < kTurnSpins && turnNow_.load(std::memory_order_acquire) != number;
         ++spin) {
      PauseBriefly();
    }
    lock.lock();
    if (turn_ != number) {
      ++waitingForTurn_;
      turnCame_.wait(lock, [&] { return turn_ == number || quit_; });
      --waitingForTurn_;
    }
    if (quit_) {
      --attempting_;
      return;  // the job is left as it is
    }
    if (stopped_) {
      result = platform::Error::None;  // after a failed one: given back untouched
    } else if (!platform::Failed(result)) {
      lock.unlock();
      result = platform::RemoveHeld(removal.removal, held);
      lock.lock();
    }
    removal.result = result;
    job(number).ended = true;
    if (platform::Failed(result) && !stopped_) {
      stopped_ = true;
      stoppedSeen_.store(true, std::memory_order_release);
    }
    turnNow_.store(++turn_, std::memory_order_release);
    --attempting_;
    if (waitingForTurn_ > 0)
      turnCame_.notify_all();
    // The engine's thread is woken once half the queue is free, not for every removal.
    const bool wake = !engineWoken_ &&
                      ((awaitingAll_ && attempting_ == 0 && (pending() == 0 || stopped_)) ||
                       (arriving_ > 0 && (pending() + arriving_ <= kQueueLimit / 2 || stopped_)));
    if (wake)
      engineWoken_ = true;
    lock.unlock();
    if (wake)
      progress_.notify_one();
    held = platform::HeldForRemoval();  // its storage is freed beside the next removal
    lock.lock();
  }
}

}  // namespace installer::engine
