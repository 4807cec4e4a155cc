// What the mail runs show on the status line while they go on: "POP3: " or
// "SMTP: " and a text of resource list 86 for each stage, the position
// ("Message 3 of 10") and, at most every half second, the percentage of
// the message in hand at its end ("Message 3 of 10 45%").
//
// Failures: none; a resource file without the list gives the built-in
// texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dm {

// Called with each new status-line text.
using inet_status = std::function<void(const std::string&)>;

// Entries of resource list 86; never renumber.
enum class progress_stage : int {
    connecting = 0,
    logged_in = 1,        // a login that will retrieve succeeded
    retrieving = 2,
    deleting = 3,         // before DELE
    sending = 4,          // an SMTP run passed its login check
    greeted = 5,          // the SMTP server took the greeting
    closing = 6,
    login_check = 15,
    pop3_position = 16,   // "%d of %d"
    filtering = 17,       // before the seen messages are left out
    deferred = 18,        // before deferred messages become queue files
    smtp_position = 19,   // "%d of %d"
};

// The text of one entry: the resource file's, else the built-in one.
std::string progress_text(progress_stage entry);

class inet_progress {
public:
    // smtp: "SMTP" texts and the SMTP position entry, else POP3's.
    inet_progress(bool smtp, const inet_status& sink) : smtp_(smtp), sink_(sink) {}

    void stage(progress_stage s);
    // Message i (0-based) of n; i == n shows "n of n".
    void position(std::size_t i, std::size_t n);
    // done bytes of expected for the message in hand; shown at most every
    // 500 ms, clamped to 0-100.
    void percent(std::uint64_t done, std::uint64_t expected);

private:
    void show(const std::string& text) {
        if (sink_) sink_(text);
    }
    bool smtp_;
    const inet_status& sink_;
    std::string position_;  // the last position text, without percentage
    std::uint64_t last_percent_ms_ = 0;
};

}  // namespace dm
