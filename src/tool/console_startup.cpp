/*
 * Ends a console start-up where a person would have to answer: each method here prints one line on
 * stderr and returns the refusing answer (false, no name, cancel), so a script gets an exit
 * instead of a prompt.
 */
#include "console_startup.h"

#include <cstdio>

#include "command.h"

namespace dmtool {

bool console_startup::run_first_run_setup(const std::string& config_path) {
    std::fprintf(stderr, "dmtool: %s does not exist: run windmail once to set up the installation\n",
                 printable(config_path).c_str());
    return false;
}

std::optional<dm::user_name_answer> console_startup::ask_user_name(bool, bool, std::size_t) {
    std::fprintf(stderr, "dmtool: no user name: set DMUSER\n");
    return std::nullopt;
}

dm::yes_no_cancel console_startup::ask_yes_no_cancel(std::string_view, std::string_view text) {
    std::fprintf(stderr, "dmtool: %s\n", printable(text).c_str());
    return dm::yes_no_cancel::cancel;
}

}  // namespace dmtool
