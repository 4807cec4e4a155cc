/*
 * Builds the status-line texts of a mail run and hands them to the sink. A stage text clears the
 * remembered position; a position replaces it, and percentages are appended to it for display
 * only. Percentages therefore appear only between a position and the next stage.
 */
#include "inet/progress_texts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "startup/resource_file.h"
#include "startup/text_format.h"

namespace dm {

namespace {

constexpr int item_progress_texts = 86;
constexpr std::uint64_t percent_interval_ms = 500;

// The texts when the resource file has none (a test, a damaged file).
constexpr std::array<const char*, 20> built_in = {
    "Connecting", "Logged in", "Retrieving mail", "Deleting retrieved mail", "Sending queued mail", "Connected",
    "Closing the connection", "", "", "", "", "", "", "", "", "Logging in", "Message %d of %d",
    "Checking for mail already read", "Preparing deferred messages", "Message %d of %d",
};

}  // namespace

std::string progress_text(progress_stage entry) {
    auto k = static_cast<std::size_t>(entry);
    // Read once for each resource file: a run shows thousands of texts.
    static std::optional<std::vector<std::string>> texts;
    static std::string read_from;
    static bool read = false;
    // A failed read is remembered too, so the list is tried again only when the resource path
    // changes.
    if (!read || read_from != resources().path()) {
        texts = resources().read_list(item_progress_texts);
        read_from = resources().path();
        read = true;
    }
    // A missing or empty entry falls through to the built-in text at the same index, and an index
    // past both gives an empty string.
    if (texts && k < texts->size() && !(*texts)[k].empty()) return (*texts)[k];
    return k < built_in.size() ? built_in[k] : "";
}

void inet_progress::stage(progress_stage s) {
    position_.clear();
    show(std::string(smtp_ ? "SMTP" : "POP3") + ": " + progress_text(s));
}

void inet_progress::position(std::size_t i, std::size_t n) {
    // With n = 10, i = 2 shows 3, while i = 10 stays at 10.
    std::size_t shown = i < n ? i + 1 : n;
    format_arg args[] = {static_cast<long>(shown), static_cast<long>(n)};
    position_ = format_text(progress_text(smtp_ ? progress_stage::smtp_position : progress_stage::pop3_position), args);
    // The area the texts are kept in holds 79 characters.
    if (position_.size() > 79) position_.resize(79);
    show(position_);
}

void inet_progress::percent(std::uint64_t done, std::uint64_t expected) {
    if (position_.empty()) return;
    std::uint64_t now = tick_ms();
    // The interval runs on across messages, since a new position doesn't reset it.
    if (now - last_percent_ms_ < percent_interval_ms) return;
    last_percent_ms_ = now;
    // 450 of 1000 gives 45; an expected size of 0 gives 100 instead of dividing by zero.
    std::uint64_t p = expected ? std::min<std::uint64_t>(100, done * 100 / expected) : 100;
    show(position_ + " " + std::to_string(p) + "%");
}

}  // namespace dm
