#include "numeric/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

void _pause() {
#if defined(__x86_64__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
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

class Pool {
  public:
    Pool() {
        const unsigned hw = _threads_allowed();
        try {
            for (unsigned k = 1; k < hw; ++k) threads_.emplace_back([this] { _worker(); });
        } catch (const std::system_error&) {
            // Fewer workers; the caller still runs every item.
        }
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    int workers() const { return static_cast<int>(threads_.size()); }

    // False when the pool is taken (the caller then runs the loop itself).
    bool run(std::size_t n, const std::function<void(std::size_t)>& work) {
        std::unique_lock<std::mutex> owner(owner_, std::try_to_lock);
        if (!owner.owns_lock()) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &work;
            count_ = n;
            next_.store(0);
            error_ = nullptr;
            // No more workers than items besides the caller's share. Workers still watching
            // after their last loop take it up at once; sleepers are woken for the rest.
            const int wanted = static_cast<int>(std::min<std::size_t>(n - 1, threads_.size()));
            tickets_.store(wanted);
            generation_.fetch_add(1, std::memory_order_release);
            const int wake = std::min(wanted - watching_.load(), sleepers_);
            for (int k = 0; k < wake; ++k) wake_.notify_one();
        }
        _drain(work, n);
        // Every item is claimed; wait for the workers still finishing theirs, briefly by
        // watching, then asleep. A worker that took a ticket but has not joined yet finds the
        // job gone and does not.
        for (int spin = 0; spin < kWatch && active_.load(std::memory_order_acquire) != 0; ++spin)
            _pause();
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return active_.load() == 0; });
        job_ = nullptr;
        const std::exception_ptr error = error_;
        lock.unlock();
        if (error) std::rethrow_exception(error);
        return true;
    }

  private:
    // How long a thread watches for the next loop, or for the last workers of its own, before
    // sleeping: loops come in quick succession (one or two per solver iteration).
    static constexpr int kWatch = 4000;

    void _drain(const std::function<void(std::size_t)>& work, std::size_t n) {
        t_in_loop = true;
        for (std::size_t i; (i = next_.fetch_add(1)) < n;) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(error_mutex_);
                if (!error_) error_ = std::current_exception();
            }
        }
        t_in_loop = false;
    }

    void _worker() {
        std::uint64_t seen = 0;
        bool worked = false;  // watch for the next loop only after taking part in one
        for (;;) {
            std::uint64_t g = seen;
            if (worked) {
                watching_.fetch_add(1);
                for (int spin = 0; spin < kWatch && g == seen; ++spin) {
                    _pause();
                    g = generation_.load(std::memory_order_acquire);
                }
                watching_.fetch_sub(1);
            }
            if (g == seen) {
                std::unique_lock<std::mutex> lock(mutex_);
                ++sleepers_;
                wake_.wait(lock, [&] { return stop_ || (job_ && generation_.load() != seen); });
                --sleepers_;
                if (stop_) return;
                g = generation_.load();
            }
            seen = g;
            worked = false;
            // Only as many workers as the loop has room for join it.
            if (tickets_.fetch_sub(1) <= 0) continue;
            std::unique_lock<std::mutex> lock(mutex_);
            if (stop_) return;
            if (!job_ || generation_.load() != g) continue;  // that loop is over already
            const std::function<void(std::size_t)>& work = *job_;
            const std::size_t n = count_;
            active_.fetch_add(1);
            lock.unlock();
            _drain(work, n);
            worked = true;
            if (active_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                lock.lock();  // so that the caller cannot miss the notification
                idle_.notify_all();
            }
        }
    }

    std::vector<std::thread> threads_;
    std::mutex owner_;  // held by the thread whose loop has the pool
    std::mutex mutex_;  // guards the fields below
    std::condition_variable wake_, idle_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> tickets_{0};
    std::atomic<int> active_{0};    // workers inside the current loop (joined under mutex_)
    std::atomic<int> watching_{0};  // workers watching for the next loop
    int sleepers_ = 0;
    bool stop_ = false;
    std::mutex error_mutex_;
    std::exception_ptr error_;
};

Pool& _pool() {
    static Pool pool;
    return pool;
}

}  // namespace

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& work) {
    if (n == 0) return;
    if (n > 1 && !t_in_loop && _pool().workers() > 0 && _pool().run(n, work)) return;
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
    return _pool().workers();
}

bool in_parallel_loop() {
    return t_in_loop;
}

}  // namespace vx::numeric
