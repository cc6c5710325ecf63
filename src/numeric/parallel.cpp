#include "numeric/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vx::numeric {

namespace {

// Set while a thread runs items of a loop: a loop started there runs serially.
thread_local bool t_in_loop = false;
// The most threads a loop started on this thread may use, its own included; 0: all.
thread_local int t_limit = 0;

void _pause() {
#if defined(__x86_64__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until done() or `limit` has passed; returns done(). The clock is read every few dozen
// pauses only. After the first hundred microseconds the thread offers its core to any other
// thread waiting for one between checks: on a busy machine a watching thread then costs the
// threads with work next to nothing, on an idle one it goes on watching.
template <class Done>
bool _watch(Done done, std::chrono::microseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    const auto polite = start + std::chrono::microseconds(100), until = start + limit;
    for (;;) {
        for (int k = 0; k < 32; ++k) {
            if (done()) return true;
            _pause();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return done();
        if (now >= polite) std::this_thread::yield();
    }
}

// Threads the program may use, the caller's included: the machine's, or VX_THREADS when set to
// a positive number (benchmarks set it to 1 to measure the program on one core).
unsigned _threads_allowed() {
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const char* env = std::getenv("VX_THREADS");
    if (!env || !*env) return hw;
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    if (*end != '\0' || v < 1) return hw;
    return static_cast<unsigned>(std::min<long>(v, 1024));
}

// The pool holds no lock while a loop runs, so that a thread the OS deschedules never holds up
// the others: the caller opens the loop with one store and takes items itself at once; workers
// join it with one compare-and-swap on the loop's state, take items one at a time from a shared
// counter until none is left, and leave; the caller closes the loop when it finds the items
// gone and then waits only for the workers still inside one, each of which holds one item at
// most. A worker that was not running when the loop opened finds it closed, or its items all
// taken, and has no part in it.
class Pool {
  public:
    Pool() {
        try {
            for (int k = 1; k < hardware_threads(); ++k)
                threads_.emplace_back([this] { _worker(); });
        } catch (const std::system_error&) {
            // Fewer workers; the caller still runs every item.
        }
    }
    ~Pool() {
        stop_.store(true);
        bell_.fetch_add(1);
        bell_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    int workers() const { return static_cast<int>(threads_.size()); }

    // False when the pool is taken (the caller then runs the loop itself). At most `helpers`
    // workers take part.
    bool run(std::size_t n, const std::function<void(std::size_t)>& work, std::size_t helpers) {
        std::unique_lock<std::mutex> owner(owner_, std::try_to_lock);
        if (!owner.owns_lock()) return false;
        // No worker is inside (the last loop waited for all): the loop's fields are ours.
        job_ = &work;
        count_ = n;
        next_.store(0, std::memory_order_relaxed);
        error_ = nullptr;
        // No more workers than items besides the caller's first.
        const int wanted = static_cast<int>(std::min({n - 1, threads_.size(), helpers}));
        tickets_.store(wanted, std::memory_order_relaxed);
        state_.store(kOpen, std::memory_order_release);
        // Workers watching for a loop see the bell at once; sleepers are woken for the rest,
        // all with one call when most of them are wanted.
        // (Sequentially consistent against the sleepers' count, which a worker raises before
        // it checks the bell and sleeps: one of the two sees the other.)
        bell_.fetch_add(1);
        const int asleep = sleepers_.load();
        const int wake = std::min(wanted - watching_.load(std::memory_order_relaxed), asleep);
        if (wake > 0 && 2 * wake >= asleep)
            bell_.notify_all();
        else
            for (int k = 0; k < wake; ++k) bell_.notify_one();

        _drain(work, n);
        // Every item is claimed: no worker may join from now on; wait for those inside, each
        // finishing its last item, briefly by watching, then asleep.
        std::uint32_t s = state_.fetch_and(~kOpen, std::memory_order_acq_rel) & ~kOpen;
        if (s != 0 &&
            !_watch([&] { return (s = state_.load(std::memory_order_acquire)) == 0; }, kFinish))
            while (s != 0) {
                state_.wait(s, std::memory_order_acquire);
                s = state_.load(std::memory_order_acquire);
            }
        const std::exception_ptr error = error_;
        job_ = nullptr;
        if (error) std::rethrow_exception(error);
        return true;
    }

  private:
    // state_: the open flag and the count of workers inside the loop (32 bits, the size the
    // OS waits on directly).
    static constexpr std::uint32_t kOpen = std::uint32_t{1} << 31;
    // How long a worker watches for the next loop after taking part in one before it sleeps
    // (loops come in quick succession: one or two per solver iteration), and how long the
    // caller watches for the last workers of its loop. Short, so that threads waiting for work
    // leave the cores to those that have some when the machine is busy.
    static constexpr std::chrono::microseconds kWatch{300}, kFinish{200};

    void _drain(const std::function<void(std::size_t)>& work, std::size_t n) {
        t_in_loop = true;
        for (std::size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < n;) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(error_mutex_);
                if (!error_) error_ = std::current_exception();
            }
        }
        t_in_loop = false;
    }

    // Enters the open loop, if any: true when inside (job_ and count_ are then stable until
    // _leave()).
    bool _join() {
        std::uint32_t s = state_.load(std::memory_order_relaxed);
        do {
            if (!(s & kOpen)) return false;
        } while (!state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed));
        return true;
    }

    void _leave() {
        if (state_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            state_.notify_one();  // the last one out of a closed loop: the caller may wait
    }

    void _worker() {
        // The bell's value before any loop: a worker the OS starts only after the first loop
        // has opened still hears that loop's bell (reading the bell here would miss it, and a
        // loop whose caller holds an item waiting for the others would never end).
        std::uint32_t heard = 0;
        bool worked = false;  // watch for the next loop only after taking part in one
        for (;;) {
            if (worked) {
                watching_.fetch_add(1, std::memory_order_relaxed);
                _watch([&] { return bell_.load(std::memory_order_acquire) != heard; }, kWatch);
                watching_.fetch_sub(1, std::memory_order_relaxed);
            }
            std::uint32_t now = bell_.load(std::memory_order_acquire);
            while (now == heard && !stop_.load()) {
                sleepers_.fetch_add(1);
                bell_.wait(heard, std::memory_order_acquire);
                sleepers_.fetch_sub(1);
                now = bell_.load(std::memory_order_acquire);
            }
            if (stop_.load()) return;
            heard = now;
            worked = false;
            // Only as many workers as the loop has items for join it; the others sleep again.
            if (tickets_.fetch_sub(1, std::memory_order_relaxed) <= 0) continue;
            if (!_join()) continue;  // that loop is over already
            if (next_.load(std::memory_order_relaxed) < count_) {
                _drain(*job_, count_);
                worked = true;
            }
            _leave();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex owner_;  // held by the thread whose loop has the pool
    // The loop's fields, written by its caller while no worker is inside.
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::exception_ptr error_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::uint32_t> state_{0};
    std::atomic<std::uint32_t> bell_{0};  // rung for every loop, and to stop
    std::atomic<int> tickets_{0};
    std::atomic<int> watching_{0}, sleepers_{0};
    std::atomic<bool> stop_{false};
    std::mutex error_mutex_;
};

Pool& _pool() {
    static Pool pool;
    return pool;
}

}  // namespace

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& work) {
    if (n == 0) return;
    const std::size_t helpers = t_limit > 0 ? std::size_t(t_limit - 1) : std::size_t(-1);
    if (n > 1 && !t_in_loop && helpers > 0 && parallel_workers() > 0 && _pool().workers() > 0 &&
        _pool().run(n, work, helpers))
        return;
    const bool outer = !t_in_loop;
    t_in_loop = true;
    std::exception_ptr error;
    for (std::size_t i = 0; i < n; ++i) {
        try {
            work(i);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    if (outer) t_in_loop = false;
    if (error) std::rethrow_exception(error);
}

int hardware_threads() {
    static const int n = static_cast<int>(_threads_allowed());
    return n;
}

int parallel_workers() {
    // The pool's threads start with the first loop that needs them: a program (or a run of the
    // command line) that never spreads a loop does not pay for them.
    return hardware_threads() - 1;
}

bool in_parallel_loop() {
    return t_in_loop;
}

void with_threads(int threads, const std::function<void()>& work) {
    struct Restore {
        int limit;
        ~Restore() { t_limit = limit; }
    } restore{t_limit};
    t_limit = std::max(1, threads);
    work();
}

}  // namespace vx::numeric
