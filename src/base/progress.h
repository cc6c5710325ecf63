#pragma once
// Progress and cancellation of long engine work, without any toolkit type.
//
// The caller (the window's job runner, the command line) owns one Progress and passes its address
// to an engine call; engines take `Progress* progress = nullptr`, so every existing call stays as
// it is. An engine reports countable work with step(done, total, what) and asks cancelled() at
// points where stopping leaves nothing half-made (between starts, models, samples, panels, rows);
// when it is true it throws Cancelled, which the caller catches and answers by restoring what it
// had before the action. Reports may come from any thread: the counters are atomic and the
// callback must be safe to call from a worker.
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

namespace vx {

// Thrown by an engine that saw a cancellation request; never shown to the user as an error.
class Cancelled : public std::runtime_error {
  public:
    Cancelled() : std::runtime_error("cancelled") {}
};

class Progress {
  public:
    // Called on each report, from the reporting thread: done of total units of `what`
    // (total 0 when the work is not countable).
    std::function<void(long long done, long long total, const std::string& what)> on_step;

    void cancel() { _cancel.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return _cancel.load(std::memory_order_relaxed); }
    // Throws Cancelled when a cancellation was asked for.
    void check() const {
        if (cancelled()) throw Cancelled();
    }
    void step(long long done, long long total, const std::string& what = {}) {
        _done.store(done, std::memory_order_relaxed);
        _total.store(total, std::memory_order_relaxed);
        if (on_step) on_step(done, total, what);
    }
    long long done() const { return _done.load(std::memory_order_relaxed); }
    long long total() const { return _total.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> _cancel{false};
    std::atomic<long long> _done{0};
    std::atomic<long long> _total{0};
};

// The checks engines make, tolerant of no token at all.
inline void check_cancel(const Progress* p) {
    if (p) p->check();
}
inline void report(Progress* p, long long done, long long total, const std::string& what = {}) {
    if (p) p->step(done, total, what);
}

}  // namespace vx
