#include "copy_pipeline.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/file_fetch.h"

namespace installer::engine {
namespace {

constexpr std::size_t kMostWorkers = 4;

std::size_t WorkerCount() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostWorkers);
}

// Signals go to the threads that handle them, never to a worker: the workers start with every
// signal blocked.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

void MakeHandedOverCopy(HandedOverCopy& copy) {
  copy.message =
      CopyDriveFile(copy.sourcePath, copy.target, LocalTarget::New, nullptr, copy.systemCode);
}

CopyWorkers::~CopyWorkers() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  workReady_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

bool CopyWorkers::startWorkers() {
  const AllSignalsBlocked blocked;
  try {
    const std::size_t count = WorkerCount();
    workers_.reserve(count);
    for (std::size_t n = 0; n < count; ++n)
      workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // The workers that did start serve; without any the caller copies itself.
  }
  startFailed_ = workers_.empty();
  return !startFailed_;
}

bool CopyWorkers::ready() {
  return !startFailed_ && (!workers_.empty() || startWorkers());
}

void CopyWorkers::handOver(HandedOverCopy copy) {
  std::unique_lock lock(mutex_);
  retireDone();
  while (jobs_.size() >= kQueueLimit) {
    waiting_ = true;
    progress_.wait(lock);
    waiting_ = false;
    retireDone();
  }
  jobs_.push_back(Job{std::move(copy), Stage::Queued});
  handedOver_ = true;
  // A futex wake costs a call: a worker is woken only when one sleeps and none is on its way.
  const bool wake = idle_ > 0 && !wakeUnderWay_;
  if (wake)
    wakeUnderWay_ = true;
  lock.unlock();
  if (wake)
    workReady_.notify_one();
}

bool CopyWorkers::holds(std::string_view targetKey) {
  std::lock_guard lock(mutex_);
  const auto named = [targetKey](const HandedOverCopy& c) { return c.targetKey == targetKey; };
  return std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& j) { return named(j.copy); }) ||
         std::any_of(unsettled_.begin(), unsettled_.end(), named);
}

bool CopyWorkers::any() {
  std::lock_guard lock(mutex_);
  return handedOver_;
}

std::vector<HandedOverCopy> CopyWorkers::finishCopies() {
  std::unique_lock lock(mutex_);
  retireDone();
  while (!jobs_.empty()) {
    waiting_ = true;
    progress_.wait(lock);
    waiting_ = false;
    retireDone();
  }
  handedOver_ = false;
  return std::exchange(unsettled_, {});
}

void CopyWorkers::retireDone() {
  while (!jobs_.empty() && jobs_.front().stage == Stage::Done) {
    if (jobs_.front().copy.message != 0 || !unsettled_.empty())
      unsettled_.push_back(std::move(jobs_.front().copy));
    jobs_.pop_front();
    --nextToTake_;
  }
}

void CopyWorkers::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (nextToTake_ == jobs_.size() && !stop_) {
      ++idle_;
      workReady_.wait(lock);
      --idle_;
      wakeUnderWay_ = false;
    }
    if (nextToTake_ == jobs_.size())
      return;  // stopped, and nothing is left to copy
    Job& job = jobs_[nextToTake_++];
    job.stage = Stage::Copying;
    // More is queued than this worker takes: another sleeping one shares it.
    const bool wakeAnother = nextToTake_ < jobs_.size() && idle_ > 0 && !wakeUnderWay_;
    if (wakeAnother)
      wakeUnderWay_ = true;
    lock.unlock();
    if (wakeAnother)
      workReady_.notify_one();
    MakeHandedOverCopy(job.copy);
    lock.lock();
    job.stage = Stage::Done;
    if (waiting_)
      progress_.notify_one();
  }
}

}  // namespace installer::engine
