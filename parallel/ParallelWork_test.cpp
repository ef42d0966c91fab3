/*
 * Checks the index loop by what its callbacks record: how often each index ran, which worker
 * numbers appeared, and which exception came out. The callbacks run on several threads at once, so
 * the tallies are atomic.
 */
#include "ParallelWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ParallelWork, EveryIndexRunsOnceOnTheThreadsAsked) {
    // 0 takes the default number of threads, 1 runs on the calling thread alone, and 64 is the
    // size of byWorker.
    for (const unsigned threads : {0u, 1u, 3u, 64u}) {
        std::vector<std::atomic<int>> runs(1000);
        std::vector<std::atomic<int>> byWorker(64);
        forEachIndex(runs.size(), threads, [&](std::size_t index, unsigned worker) {
            ++runs[index];
            ++byWorker.at(worker);
        });
        for (std::size_t index = 0; index < runs.size(); ++index) {
            ASSERT_EQ(runs[index], 1) << index << " on " << threads << " threads";
        }
        const unsigned allowed = threads == 0 ? defaultThreads() : threads;
        // Only numbers from the limit up must be unused; a worker below it may rightly get no
        // index when others are faster.
        for (unsigned worker = allowed; worker < byWorker.size(); ++worker) {
            EXPECT_EQ(byWorker[worker], 0) << "worker " << worker << " of " << allowed;
        }
    }
}

TEST(ParallelWork, NoWorkIsNoCall) {
    forEachIndex(0, 4, [](std::size_t, unsigned) { FAIL() << "called for no work"; });
}

TEST(ParallelWork, TheLowestFailingIndexIsTheOneThrown) {
    // Every index from 100 on fails; whichever thread meets one first, 100 is reported.
    for (int trial = 0; trial < 20; ++trial) {
        try {
            forEachIndex(1000, 4, [](std::size_t index, unsigned) {
                if (index >= 100) {
                    throw std::runtime_error(std::to_string(index));
                }
            });
            FAIL() << "no failure thrown";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "100");
        }
    }
}

} // namespace
