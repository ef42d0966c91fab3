// Work spread over threads: each index of a list of independent items once, to whichever
// thread is free, the calling thread among them.
#pragma once

#include <cstddef>
#include <functional>

// The threads to use when the caller does not say: one per core, at most 8 (past that, memory
// rather than the cores sets the pace of our simulations and file reads).
unsigned defaultThreads();

// Runs `work(index, worker)` for every index below `count` on at most `threads` threads
// (0: defaultThreads()); `worker` numbers the thread from 0, for tallies kept per thread.
// After a failure no new index starts; once every thread has stopped, the exception of the
// lowest index that failed is thrown again, so that the same input reports the same failure
// however the threads ran.
void forEachIndex(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t index, unsigned worker)>& work);
