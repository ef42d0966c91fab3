/*
 * Threads draw indices from one shared counter until it reaches the count or a failure is flagged.
 * The calling thread draws too, as worker 0, then joins the others before it looks at the stored
 * exception. Indices are handed out in rising order and a drawn one is always run, so everything
 * below a failing index still gets its turn and the lowest failure is found on every schedule.
 */
#include "ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

unsigned defaultThreads() {
    // hardware_concurrency() may return 0 when the number is unknown; the clamp makes that 1.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void forEachIndex(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t index, unsigned worker)>& work) {
    if (threads == 0) {
        threads = defaultThreads();
    }
    // No more threads than items: 3 items on 8 threads use 3, and 0 items still leave 1.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1)));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::size_t failureAt = count;
    std::exception_ptr failure;
    const auto worker = [&](unsigned self) {
        for (std::size_t index; !failed && (index = next++) < count;) {
            try {
                work(index, self);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (index < failureAt) {
                    failureAt = index;
                    failure = std::current_exception();
                }
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(worker, t);
    }
    worker(0);
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
