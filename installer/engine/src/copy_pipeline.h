// Plain copies made on worker threads while the engine's thread goes on with the statements that
// follow: of new files, and of files an update replaces once their old level is kept. The engine's
// thread notes (or keeps) and announces each file before it hands the copy over; a copy has no
// name until it is whole and a replacement takes the target's name only then, so a run ended at
// any moment leaves no file without its note and no replaced file without its kept level.
// Whatever may look at a file handed over waits for the copies first (FinishCopies), which gives
// the copies that did not succeed in the order they were handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "language/package_statement.h"

namespace installer::engine {

struct HandedOverCopy {
  language::PackageStatement* statement = nullptr;  // the FILE statement it places
  std::string source;      // the source as the statement's questions name it
  std::string sourcePath;  // the full Tarvo path copied from
  std::string target;      // the free name the copy takes, or the file it replaces
  std::string targetKey;   // the target in upper case, to tell a target named twice
  std::string sourceKey;   // the source path in upper case, to tell a target it reads from
  bool replaces = false;   // the copy takes the place of the file at the target
  // The copy's outcome: 0 once placed, else a message number (or kFetchNameTaken), with the
  // system's code of its last attempt.
  std::uint16_t message = 0;
  std::uint16_t systemCode = 0;
};

class CopyWorkers {
 public:
  // Enough copies waiting that the workers never run dry while the engine's thread notes the
  // next files, few enough that the memory of a run of any length stays flat.
  static constexpr std::size_t kQueueLimit = 48;
  // A wake costs a system call on each side: a sleeping worker is woken once this many copies
  // wait, and makes them in a row.
  static constexpr std::size_t kWakeBatch = 8;

  CopyWorkers() = default;
  ~CopyWorkers();  // lets the copies handed over end, then joins the workers
  CopyWorkers(const CopyWorkers&) = delete;
  CopyWorkers& operator=(const CopyWorkers&) = delete;

  // Whether the workers are there (they start at the first call); without any the caller makes
  // its copies itself.
  [[nodiscard]] bool ready();

  // Hands the copy over (the workers are ready). It waits with the copies handed over after the
  // last release() until enough of them are there to wake a worker for: true then, and the caller
  // makes sure of what must precede the copies (their notes) and releases them.
  [[nodiscard]] bool handOver(HandedOverCopy copy);

  // Lets the workers make the copies handed over, waiting while as many as the queue holds are
  // still to be made.
  void release();

  // Whether a copy handed over and not yet given back by finishCopies may have this target key:
  // true also for one of the last few copies that is made by now, and for any once a copy failed
  // (the caller then waits for the copies where it need not). Asks the workers nothing.
  [[nodiscard]] bool holds(std::string_view targetKey) const;
  // The same for a copy that may write or read the name: its target or its source key.
  [[nodiscard]] bool touches(std::string_view key) const;

  // Whether any copy was handed over since the last finishCopies.
  [[nodiscard]] bool any() const { return !recentKeys_.empty(); }

  // Releases the copies and waits until every copy handed over is made; from the first one that
  // failed on, every copy in the order they were handed over (none when all were placed). The
  // workers are idle afterwards.
  std::vector<HandedOverCopy> finishCopies();

 private:
  enum class Stage : std::uint8_t { Queued, Copying, Done };
  struct Job {
    HandedOverCopy copy;
    Stage stage = Stage::Queued;
  };
  // What the engine's thread waits for, so that a worker wakes it only then.
  enum class Awaited : std::uint8_t { Nothing, Room, AllMade };

  bool startWorkers();
  void work();
  void retireDone();
  void wakeWorkersFor(std::unique_lock<std::mutex>& lock, Awaited awaited);
  [[nodiscard]] bool awaitedHasCome() const;

  // Only the thread that hands copies over uses these.
  std::vector<HandedOverCopy> staged_;  // handed over, not released
  struct Keys {
    std::string target;
    std::string source;
  };
  std::deque<Keys> recentKeys_;  // of as many copies as may be pending
  bool failureSeen_ = false;

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable progress_;       // what the engine's thread awaits has come
  std::deque<Job> jobs_;                   // handed over and not retired, in order
  std::size_t nextToTake_ = 0;             // index into jobs_ of the first queued job
  std::size_t copying_ = 0;                // jobs a worker is making
  std::size_t arriving_ = 0;               // copies the engine's thread waits to make room for
  std::vector<HandedOverCopy> unsettled_;  // from the first failed copy on
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool wakeUnderWay_ = false;  // a worker was woken and has not taken the lock yet
  Awaited awaited_ = Awaited::Nothing;
  bool stop_ = false;
  bool startFailed_ = false;
};

// Copies a handed-over file as a plain drive copy to a new name, or over the file at the target,
// would, on any thread.
void MakeHandedOverCopy(HandedOverCopy& copy);

}  // namespace installer::engine
