// Runs independent jobs side by side: the sweeps that fail every call of a
// road in turn make hundreds of runs, each mostly waiting on a child.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace e2e {

// As many as there are processors.
inline std::size_t Workers() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// Calls job(worker, i) for every i below count, on Workers() threads; worker,
// below Workers(), names the thread that makes the call. An exception that a
// job throws ends the work still to be taken and is thrown again here.
template <class Job> void In_Parallel(std::size_t count, Job job) {
  std::atomic<std::size_t> next = 0;
  std::exception_ptr failure;
  std::mutex failure_lock;
  std::vector<std::thread> workers(Workers());
  for (std::size_t w = 0; w < workers.size(); ++w)
    workers[w] = std::thread([&, w] {
      try {
        for (std::size_t i; (i = next++) < count;)
          job(w, i);
      } catch (...) {
        std::lock_guard lock(failure_lock);
        failure = std::current_exception();
        next = count;
      }
    });
  for (std::thread& worker : workers)
    worker.join();
  if (failure) std::rethrow_exception(failure);
}

} // namespace e2e
