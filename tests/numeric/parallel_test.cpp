// The shared pool: every item once, nested and concurrent loops, exceptions, a stalled item.
#include "numeric/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vx::numeric {
namespace {

TEST(Parallel, EveryItemRunsOnceAndTheCallWaitsForAll) {
    for (const size_t n : {0u, 1u, 2u, 7u, 1000u}) {
        std::vector<std::atomic<int>> hits(n);
        parallel_for(n, [&](size_t i) { hits[i].fetch_add(1); });
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(hits[i].load(), 1) << n << ": " << i;
    }
}

TEST(Parallel, NestedAndConcurrentLoopsComplete) {
    // Loops inside items, and loops started by several threads at once: each either gets the
    // pool or runs on its own thread; none waits for another, all items run once.
    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            parallel_for(16, [&](size_t) { parallel_for(8, [&](size_t) { total.fetch_add(1); }); });
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(total.load(), 4 * 16 * 8);
}

TEST(Parallel, WithThreadsBoundsTheThreadsOfEveryLoopInside) {
    // The threads that ran items of one loop; each item waits a little so that every thread
    // allowed has time to join.
    auto threads_of_a_loop = [] {
        std::mutex m;
        std::set<std::thread::id> ids;
        parallel_for(64, [&](size_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard<std::mutex> lock(m);
            ids.insert(std::this_thread::get_id());
        });
        return ids;
    };
    with_threads(1, [&] {
        const auto ids = threads_of_a_loop();
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(*ids.begin(), std::this_thread::get_id());
    });
    with_threads(3, [&] {
        EXPECT_LE(threads_of_a_loop().size(), 3u);
        with_threads(1, [&] { EXPECT_EQ(threads_of_a_loop().size(), 1u); });
        EXPECT_THROW(with_threads(1, [] { throw std::runtime_error("x"); }), std::runtime_error);
        EXPECT_LE(threads_of_a_loop().size(), 3u);
    });
}

TEST(Parallel, AnExceptionArrivesAfterEveryItemFinished) {
    std::atomic<int> done{0};
    EXPECT_THROW(parallel_for(64,
                              [&](size_t i) {
                                  done.fetch_add(1);
                                  if (i == 5) throw std::runtime_error("item 5");
                              }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 64);
    // The pool is usable again afterwards.
    std::atomic<int> again{0};
    parallel_for(10, [&](size_t) { again.fetch_add(1); });
    EXPECT_EQ(again.load(), 10);
}

TEST(Parallel, AStalledItemHoldsUpNoOther) {
    // Item 0 waits until every other item has run: the loop completes only if the threads not
    // held by it, the caller among them, take all the others; a pool that gave each thread its
    // share of the items up front, or that waited for item 0 before handing out more, would
    // never finish. Repeated, so that item 0 falls to the caller and to workers.
    if (parallel_workers() == 0) GTEST_SKIP() << "one thread only";
    for (int round = 0; round < 20; ++round) {
        constexpr size_t n = 200;
        std::mutex m;
        std::condition_variable cv;
        size_t others = 0;
        parallel_for(n, [&](size_t i) {
            std::unique_lock<std::mutex> lock(m);
            if (i == 0) {
                cv.wait(lock, [&] { return others == n - 1; });
            } else if (++others == n - 1) {
                cv.notify_all();
            }
        });
        EXPECT_EQ(others, n - 1);
    }
}

}  // namespace
}  // namespace vx::numeric
