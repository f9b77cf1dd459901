// The engine's worker threads (copies, removals): started with the signals sent to the process
// blocked, so that those go to the threads that handle them and never to a worker (a fault of a
// worker's own still raises its signal there).
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace installer::engine {

// Up to `most` threads (no more than the machine has cores, at least one) that run `work`; fewer,
// or none, when the system gives no more. Without any the caller does the work itself.
std::vector<std::thread> StartWorkerThreads(std::size_t most, const std::function<void()>& work);

}  // namespace installer::engine
