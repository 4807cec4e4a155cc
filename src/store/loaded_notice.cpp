/*
 * Builds the status text around a count rounded down to tens and limits how often it is sent;
 * finish skips the time limit.
 */
#include "store/loaded_notice.h"

#include "platform/clock.h"
#include "platform/host.h"
#include "store/store_messages.h"
#include "store/texts.h"

namespace dm {

// The text is split once around its number, so that an update costs
// little.
loaded_notice::loaded_notice() {
    std::string format = string_text(str_messages_loaded);
    auto at = format.find("%d");
    // Without "%d" the number follows the whole text.
    if (at == std::string::npos) {
        prefix_ = format;
    } else {
        prefix_ = format.substr(0, at);
        suffix_ = format.substr(at + 2);
    }
}

void loaded_notice::offer() {
    const std::uint64_t now = tick_ms();
    // The first offer passes whatever the clock says.
    if (shown_ && now - shown_at_ < interval_ms) return;
    shown_at_ = now;
    show();
}

void loaded_notice::finish() {
    // With 57 seen and 30 last shown, this shows 50.
    if (seen_ >= 10 && shown_count_ != seen_ - seen_ % 10) show();
}

void loaded_notice::show() {
    shown_ = true;
    shown_count_ = seen_ - seen_ % 10;
    text_ = prefix_;
    text_ += std::to_string(shown_count_);
    text_ += suffix_;
    current_host().status(text_);
}

}  // namespace dm
