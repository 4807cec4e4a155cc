/*
 * Runs batches of numbered items on crews of several sizes and checks that each item runs once and
 * that an exception reaches the caller. Each start is followed by a finish, which waits for the
 * batch, so the counters captured by reference outlive their use and can be read afterwards
 * without a lock.
 */
#include "platform/work_crew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dm {
namespace {

// Every item of every batch runs exactly once, whatever the crew's size,
// and the caller may work between start and finish.
TEST(WorkCrew, RunsEachItemOnceInEveryBatch) {
    for (unsigned threads : {0u, 1u, 2u, 4u}) {
        work_crew crew(threads);
        for (std::size_t items : {0u, 1u, 7u, 1000u, 3u}) {
            std::vector<std::atomic<int>> runs(items);
            std::set<std::thread::id> on;
            std::mutex m;
            crew.start(items, [&](std::size_t i) {
                runs[i]++;
                std::lock_guard lock(m);
                on.insert(std::this_thread::get_id());
            });
            crew.finish();
            for (std::size_t i = 0; i < items; ++i) EXPECT_EQ(runs[i], 1) << threads << " " << items << " " << i;
            // Crews of 0 and 1 both work on the calling thread, hence a limit of at least 1. A
            // larger crew may show fewer threads than it has, as a small batch can be over before
            // all of them take part.
            EXPECT_LE(on.size(), std::max(threads, 1u));
            if (threads <= 1 && items > 0) { EXPECT_EQ(*on.begin(), std::this_thread::get_id()); }
        }
    }
}

TEST(WorkCrew, AFailingItemIsThrownToTheCallerAndTheCrewGoesOn) {
    work_crew crew(3);
    crew.start(500, [](std::size_t i) {
        if (i == 250) throw std::runtime_error("item 250");
    });
    EXPECT_THROW(crew.finish(), std::runtime_error);
    std::atomic<int> done = 0;
    crew.start(100, [&](std::size_t) { ++done; });
    crew.finish();
    EXPECT_EQ(done, 100);
}

}  // namespace
}  // namespace dm
