/*
 * Records each question before answering it from the front of the answers queue, so a test must
 * queue its answers before the code it runs asks.
 */
#include "recording_host.h"

namespace dm::test {

bool recording_host::question(int n, std::string_view a, std::string_view b) {
    add("question", n, a, b);
    if (answers.empty()) return false;
    bool yes = answers.front();
    answers.pop_front();
    return yes;
}

bool recording_host::saw(const std::string& kind, int number) const {
    for (const auto& x : boxes)
        if (x.kind == kind && x.number == number) return true;
    return false;
}

}  // namespace dm::test
