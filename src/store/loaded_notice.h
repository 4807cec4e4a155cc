// The "%d messages loaded..." status text of a long load. Loading a folder
// of a million entries runs no event loop, so a text shown more often than
// the eye can follow is never painted and only costs time: the count is
// offered every tenth entry and shown at most every 100 ms.
//
// Failures: none; it only shows a status text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dm {

class loaded_notice {
public:
    static constexpr std::uint64_t interval_ms = 100;

    loaded_notice();
    // Counts one more entry; every tenth may show the count.
    void entry() {
        if (++seen_ % 10 == 0) offer();
    }
    // Shows the final count when the last text shown was an earlier one.
    void finish();
    std::size_t seen() const { return seen_; }

private:
    void offer();
    void show();

    std::string prefix_, suffix_, text_;
    std::size_t seen_ = 0;
    std::size_t shown_count_ = 0;
    std::uint64_t shown_at_ = 0;
    bool shown_ = false;
};

}  // namespace dm
