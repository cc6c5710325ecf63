#pragma once
// One process-wide pool of worker threads for loops whose items are independent.
//
//     parallel_for(n, [&](size_t i) { ... item i ... });
//
// runs every item exactly once, on the calling thread and the pool's workers, and returns when
// all have finished. Loops do not nest: a call made from inside an item, or while another
// thread's loop has the pool, runs its items on the calling thread alone, so a parallel caller
// of a parallel routine never oversubscribes the machine nor waits for the pool. Items must
// not depend on which thread runs them or in what order; results that must not depend on the
// machine (sums, reductions) are combined by the caller in item order.
#include <cstddef>
#include <functional>

namespace vx::numeric {

// The first exception thrown by an item is rethrown here once every item has finished.
void parallel_for(std::size_t n, const std::function<void(std::size_t)>& work);

// Threads the program may run at once, the caller's included: the machine's hardware threads, or
// the positive number in the environment variable VX_THREADS. Code that starts threads of its
// own sizes them by this, never by std::thread::hardware_concurrency().
int hardware_threads();

// Threads a loop can use besides the caller: 0 on one core. Asking does not start them.
int parallel_workers();

// True while the calling thread runs an item of a parallel_for: work of its own that it would
// spread over threads is better done on this one.
bool in_parallel_loop();

// Runs work on the calling thread with the loops it starts spread over `threads` threads at
// most, its own included (1: every loop inside runs on it, as inside an item): for a caller that
// has been given that many threads. Calls nest; the innermost limit holds.
void with_threads(int threads, const std::function<void()>& work);

}  // namespace vx::numeric
