// The shared pool: every item once, nested and concurrent loops, exceptions.
#include "numeric/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace vx::numeric
