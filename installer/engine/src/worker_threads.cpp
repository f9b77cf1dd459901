#include "worker_threads.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <system_error>

namespace installer::engine {
namespace {

// Blocks the signals sent to the process on the thread while it lives; threads started meanwhile
// inherit the mask.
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

std::vector<std::thread> StartWorkerThreads(std::size_t most, const std::function<void()>& work) {
  const SentSignalsBlocked blocked;
  const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                    std::max<std::size_t>(most, 1));
  std::vector<std::thread> workers;
  try {
    workers.reserve(count);
    for (std::size_t n = 0; n < count; ++n)
      workers.emplace_back(work);
  } catch (const std::system_error&) {
    // The workers that did start serve.
  }
  return workers;
}

}  // namespace installer::engine
