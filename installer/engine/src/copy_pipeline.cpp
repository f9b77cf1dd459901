#include "copy_pipeline.h"

#include <algorithm>
#include <utility>

#include "engine/file_fetch.h"
#include "worker_threads.h"

namespace installer::engine {
namespace {

// Two workers keep up with the engine's thread on files of every size; more only wait on one
// another's look-ups of names, which costs system calls and gains no time.
constexpr std::size_t kMostWorkers = 2;

}  // namespace

void MakeHandedOverCopy(HandedOverCopy& copy) {
  const LocalTarget target = copy.replaces ? LocalTarget::ReplaceReadOnly : LocalTarget::New;
  copy.message = CopyDriveFile(copy.sourcePath, copy.target, target, nullptr, copy.systemCode);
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
  workers_ = StartWorkerThreads(kMostWorkers, [this] { work(); });
  startFailed_ = workers_.empty();
  return !startFailed_;
}

bool CopyWorkers::ready() {
  return !startFailed_ && (!workers_.empty() || startWorkers());
}

bool CopyWorkers::handOver(HandedOverCopy copy) {
  if (recentKeys_.size() == kQueueLimit + kWakeBatch)
    recentKeys_.pop_front();
  recentKeys_.push_back({copy.targetKey, copy.sourceKey});
  staged_.push_back(std::move(copy));
  return staged_.size() >= kWakeBatch;
}

void CopyWorkers::release() {
  if (staged_.empty())
    return;
  std::unique_lock lock(mutex_);
  retireDone();
  if (jobs_.size() + staged_.size() > kQueueLimit) {
    arriving_ = staged_.size();
    wakeWorkersFor(lock, Awaited::Room);
    retireDone();
  }
  for (HandedOverCopy& copy : staged_)
    jobs_.push_back(Job{std::move(copy), Stage::Queued});
  staged_.clear();
  failureSeen_ = !unsettled_.empty();
  const bool wake = idle_ > 0 && !wakeUnderWay_;
  if (wake)
    wakeUnderWay_ = true;
  lock.unlock();
  if (wake)
    workReady_.notify_one();
}

bool CopyWorkers::holds(std::string_view targetKey) const {
  return failureSeen_ || std::any_of(recentKeys_.begin(), recentKeys_.end(),
                                     [&](const Keys& keys) { return keys.target == targetKey; });
}

bool CopyWorkers::touches(std::string_view key) const {
  return failureSeen_ || std::any_of(recentKeys_.begin(), recentKeys_.end(), [&](const Keys& keys) {
           return keys.target == key || keys.source == key;
         });
}

std::vector<HandedOverCopy> CopyWorkers::finishCopies() {
  release();
  std::unique_lock lock(mutex_);
  wakeWorkersFor(lock, Awaited::AllMade);
  retireDone();
  recentKeys_.clear();
  failureSeen_ = false;
  return std::exchange(unsettled_, {});
}

bool CopyWorkers::awaitedHasCome() const {
  switch (awaited_) {
    case Awaited::Room: {
      // Room for all the copies to come once those made at the queue's front are retired: the
      // engine's thread is woken once for them, not for each copy made.
      const auto made = std::find_if(jobs_.begin(), jobs_.end(),
                                     [](const Job& job) { return job.stage != Stage::Done; });
      const auto retirable = static_cast<std::size_t>(made - jobs_.begin());
      return jobs_.size() - retirable + arriving_ <= kQueueLimit;
    }
    case Awaited::AllMade:
      return nextToTake_ == jobs_.size() && copying_ == 0;
    case Awaited::Nothing:
      break;
  }
  return false;
}

// Waits, the queue's copies shared out among the sleeping workers, until what is awaited comes.
void CopyWorkers::wakeWorkersFor(std::unique_lock<std::mutex>& lock, Awaited awaited) {
  awaited_ = awaited;
  while (!awaitedHasCome()) {
    if (nextToTake_ < jobs_.size() && idle_ > 0 && !wakeUnderWay_) {
      wakeUnderWay_ = true;
      workReady_.notify_all();
    }
    progress_.wait(lock);
  }
  awaited_ = Awaited::Nothing;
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
    ++copying_;
    // More waits than this worker takes soon: another sleeping one shares it.
    const bool wakeAnother =
        jobs_.size() - nextToTake_ >= kWakeBatch && idle_ > 0 && !wakeUnderWay_;
    if (wakeAnother)
      wakeUnderWay_ = true;
    lock.unlock();
    if (wakeAnother)
      workReady_.notify_one();
    MakeHandedOverCopy(job.copy);
    lock.lock();
    job.stage = Stage::Done;
    --copying_;
    if (awaitedHasCome())
      progress_.notify_one();
  }
}

}  // namespace installer::engine
