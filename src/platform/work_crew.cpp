/*
 * Shares the items of a batch among the crew threads and the caller. start() sets up the batch
 * under the mutex and raises generation_, which wakes the threads waiting in serve(); they and
 * finish() then take runs in run_items() until none is left or a job throws. Each start() needs
 * its finish() before the next, because only finish() waits for busy_ to reach zero.
 */
#include "platform/work_crew.h"

#include <algorithm>
#include <utility>

namespace dm {

work_crew::work_crew(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i)
        crew_.emplace_back([this](std::stop_token stop) { serve(stop); });
}

work_crew::~work_crew() {
    for (auto& t : crew_) t.request_stop();
    started_.notify_all();
    crew_.clear();  // joins
}

void work_crew::start(std::size_t items, std::function<void(std::size_t)> job) {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    items_ = items;
    next_ = 0;
    // Runs small enough that the threads finish together, large enough
    // that taking one costs little beside its items.
    run_ = std::max<std::size_t>(1, items / (threads() * 16));
    failure_ = nullptr;
    if (crew_.empty()) return;
    busy_ = static_cast<unsigned>(crew_.size());
    ++generation_;
    started_.notify_all();
}

void work_crew::finish() {
    run_items();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
    job_ = nullptr;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void work_crew::run_items() {
    for (;;) {
        std::size_t first, last;
        {
            std::lock_guard lock(mutex_);
            // After a failure no new run is taken, but runs other threads already hold go on.
            if (next_ >= items_ || failure_) return;
            first = next_;
            // For 1000 items and 4 threads a run is 1000 / 64 = 15 items, and the last one is cut
            // to 990 up to 1000.
            last = std::min(items_, first + run_);
            next_ = last;
        }
        try {
            for (std::size_t i = first; i < last; ++i) job_(i);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            return;
        }
    }
}

void work_crew::serve(std::stop_token stop) {
    std::size_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Comparing numbers lets a thread that comes late to the wait still see the batch.
            if (!started_.wait(lock, stop, [&] { return generation_ != seen; })) return;
            seen = generation_;
        }
        run_items();
        std::lock_guard lock(mutex_);
        if (--busy_ == 0) done_.notify_all();
    }
}

}  // namespace dm
