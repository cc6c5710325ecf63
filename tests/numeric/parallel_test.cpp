// The shared pool: every item once, nested and concurrent loops, exceptions, a stalled item.
#include "numeric/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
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

TEST(Parallel, OnThisThreadKeepsEveryLoopInsideOnTheCaller) {
    const std::thread::id me = std::this_thread::get_id();
    std::atomic<int> elsewhere{0}, items{0};
    on_this_thread([&] {
        EXPECT_TRUE(in_parallel_loop());
        parallel_for(64, [&](size_t) {
            items.fetch_add(1);
            if (std::this_thread::get_id() != me) elsewhere.fetch_add(1);
        });
    });
    EXPECT_EQ(items.load(), 64);
    EXPECT_EQ(elsewhere.load(), 0);
    // An exception leaves the thread free to spread its next loops again.
    EXPECT_THROW(on_this_thread([] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_FALSE(in_parallel_loop());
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
