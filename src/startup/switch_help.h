// What each of windmail's switches does, in one table that both
// `windmail --help` and the windmail(1) manual page are made from, so the
// two cannot drift apart.
//
// Failures: none.
#pragma once

#include <span>
#include <string>

namespace dm {

struct switch_help {
    const char* name;      // "-T", or a long option such as "--help"
    const char* argument;  // "ADDRESSES", or "" for none
    const char* text;      // one sentence
};

std::span<const switch_help> windmail_switches();

// The text `windmail --help` prints.
std::string windmail_usage_text();

}  // namespace dm
