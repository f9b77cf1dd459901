#include "removal_worker.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace installer::engine {
namespace {

// Signals sent to the process go to the threads that handle them, never to the worker: it starts
// with them blocked (a fault of its own still raises its signal there).
class SentSignalsBlocked {
 public:
  SentSignalsBlocked() {
    sigset_t sent;
    sigfillset(&sent);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
      sigdelset(&sent, fault);
    pthread_sigmask(SIG_SETMASK, &sent, &before_);
  }
  ~SentSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SentSignalsBlocked(const SentSignalsBlocked&) = delete;
  SentSignalsBlocked& operator=(const SentSignalsBlocked&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

RemovalWorker::~RemovalWorker() {
  if (!worker_.joinable())
    return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  workReady_.notify_one();
  worker_.join();
}

bool RemovalWorker::startWorker() {
  const SentSignalsBlocked blocked;
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    startFailed_ = true;
  }
  return !startFailed_;
}

bool RemovalWorker::ready() {
  return !startFailed_ && (worker_.joinable() || startWorker());
}

void RemovalWorker::handOver(HandedOverRemoval removal) {
  staged_.push_back(std::move(removal));
  ++handedOver_;
  if (staged_.size() >= kWakeBatch)
    release();
}

void RemovalWorker::release() {
  if (staged_.empty())
    return;
  std::unique_lock lock(mutex_);
  if (pending() + staged_.size() > kQueueLimit && !stopped_) {
    arriving_ = staged_.size();
    progress_.wait(lock, [&] { return pending() + arriving_ <= kQueueLimit || stopped_; });
    arriving_ = 0;
  }
  for (HandedOverRemoval& removal : staged_)
    jobs_.push_back(Job{std::move(removal)});
  staged_.clear();
  const bool wake = workerIdle_ && !stopped_;
  lock.unlock();
  if (wake)
    workReady_.notify_one();
}

SettledRemovals RemovalWorker::takeSettled() {
  if (handedOver_ == 0)
    return {};
  std::lock_guard lock(mutex_);
  return takeEnded();
}

SettledRemovals RemovalWorker::finish() {
  if (handedOver_ == 0)
    return {};
  release();
  std::unique_lock lock(mutex_);
  awaitingAll_ = true;
  progress_.wait(lock, [&] { return pending() == 0 || stopped_; });
  awaitingAll_ = false;
  return takeEnded();
}

// Under the lock: the jobs attempted from the front; once the worker stopped, every job (and
// every one staged) from the failed one on, after which it takes new ones again.
SettledRemovals RemovalWorker::takeEnded() {
  SettledRemovals settled;
  while (!jobs_.empty() && jobs_.front().ended &&
         jobs_.front().removal.result == platform::Error::None) {
    settled.removed.push_back(std::move(jobs_.front().removal));
    jobs_.pop_front();
    --attempted_;
  }
  if (stopped_) {
    for (Job& job : jobs_)
      settled.givenBack.push_back(std::move(job.removal));
    for (HandedOverRemoval& removal : staged_)
      settled.givenBack.push_back(std::move(removal));
    jobs_.clear();
    staged_.clear();
    attempted_ = 0;
    stopped_ = false;
    stoppedSeen_.store(false, std::memory_order_release);
  }
  handedOver_ -= settled.removed.size() + settled.givenBack.size();
  return settled;
}

void RemovalWorker::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while ((pending() == 0 || stopped_) && !quit_) {
      workerIdle_ = true;
      workReady_.wait(lock);
      workerIdle_ = false;
    }
    if (quit_)
      return;
    // A reference into the deque stays valid while others are added behind it, and the engine's
    // thread takes back only jobs whose attempt was made.
    Job& job = jobs_[attempted_];
    lock.unlock();
    const platform::Error result = platform::RemoveOnce(job.removal.removal);
    lock.lock();
    job.removal.result = result;
    job.ended = true;
    ++attempted_;
    if (platform::Failed(result)) {
      stopped_ = true;
      stoppedSeen_.store(true, std::memory_order_release);
    }
    // The engine's thread is woken only once half the queue is free, not for every removal.
    const bool wake = (awaitingAll_ && (pending() == 0 || stopped_)) ||
                      (arriving_ > 0 && (pending() + arriving_ <= kQueueLimit / 2 || stopped_));
    if (wake)
      progress_.notify_one();
  }
}

}  // namespace installer::engine
