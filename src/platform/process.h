// Starting programs: gateways, viewers, the MHS submission program and
// whatever else the program hands work to. A program is always started
// with an argument vector (posix_spawn), never through a shell, so no text
// that reaches an argument can add another argument, an option, a
// redirection or a second command.
//
// A command template from a settings file is split into words first
// (split_command); each substitution then fills its own word.
//
// Failures: returned; the caller reports them.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace dm {

struct spawn_options {
    bool search_path = true;       // a program name without '/' is looked up along PATH
    std::string working_dir;       // empty: the current directory
    std::string stdin_file;        // empty: inherited; else opened for reading
    std::string stdout_file;       // empty: inherited; else created (0600) or truncated
    // The program leads a process group of its own, so that a signal for
    // the mail program's group (Ctrl+C in its terminal) leaves it running,
    // and whatever it starts can be ended with it (kill(-pid, ...)).
    bool own_process_group = false;
};

// Starts argv[0] with argv as its arguments. Answers the process id, or -1
// with errno set (no such program, not executable, empty argv).
pid_t start_process(const std::vector<std::string>& argv, const spawn_options& options = {});

// Waits for a started process: its exit code, 128 + the signal number when
// a signal ended it, or -1 when it cannot be waited for.
int wait_process(pid_t pid);

// start_process and wait_process; -1 when it could not be started.
int run_process(const std::vector<std::string>& argv, const spawn_options& options = {});

// Splits a command template into words: blanks and tabs separate words, a
// double-quoted run keeps its blanks (the quotes are removed), and "\""
// inside quotes stands for a double quote. An unclosed quote runs to the
// end.
std::vector<std::string> split_command(std::string_view command);

}  // namespace dm
