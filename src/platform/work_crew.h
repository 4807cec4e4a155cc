// A few threads that run one job over the items of a batch: each thread
// takes the next run of items until none is left. The caller starts a
// batch, may do other work meanwhile, and then takes part in the batch
// until it is done; the threads wait between batches. With one thread the
// caller does all of it, in item order.
//
// Nothing here reaches the user: the job must touch only its own items'
// data and what no other thread changes meanwhile.
//
// Failures: an exception thrown by the job on any thread is thrown again
// to the caller of finish().
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dm {

class work_crew {
public:
    // threads counts the caller: threads - 1 are started (none for 0 or 1).
    explicit work_crew(unsigned threads);
    ~work_crew();
    work_crew(const work_crew&) = delete;
    work_crew& operator=(const work_crew&) = delete;

    unsigned threads() const { return static_cast<unsigned>(crew_.size()) + 1; }

    // Starts job(i) for every i in [0, items) on the crew; the job must
    // stay valid until finish() returns.
    void start(std::size_t items, std::function<void(std::size_t)> job);
    // Takes part in the batch started last and returns when all of it is
    // done.
    void finish();

private:
    void run_items();
    void serve(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any started_;
    std::condition_variable done_;
    std::function<void(std::size_t)> job_;
    std::size_t items_ = 0;
    std::size_t next_ = 0;    // the first item nobody has taken
    std::size_t run_ = 1;     // items taken at a time
    std::size_t generation_ = 0;
    unsigned busy_ = 0;       // crew threads still on the batch
    std::exception_ptr failure_;
    std::vector<std::jthread> crew_;
};

}  // namespace dm
