/*
 * Starts programs with posix_spawn, waits for them, and splits command templates into argument
 * words. start_process() turns the options into file actions and attributes, and the pid it
 * returns goes to wait_process(); run_process() does both in turn.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// POSIX leaves it to the program to declare this; it hands the child the current environment.
extern char** environ;

namespace dm {

pid_t start_process(const std::vector<std::string>& argv, const spawn_options& options) {
    if (argv.empty() || argv[0].empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers refer to the strings in argv, which outlive the call; posix_spawn does not
    // modify them, hence the cast.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int rc = 0;
    // File actions run in the child in the order they are added, so relative stdin and stdout
    // paths are taken from working_dir. The first failure in rc skips the remaining steps and the
    // start.
    if (!options.working_dir.empty())
        rc = posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
    if (rc == 0 && !options.stdin_file.empty())
        rc = posix_spawn_file_actions_addopen(&actions, 0, options.stdin_file.c_str(),
                                              O_RDONLY, 0);
    if (rc == 0 && !options.stdout_file.empty())
        rc = posix_spawn_file_actions_addopen(&actions, 1, options.stdout_file.c_str(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (rc == 0 && options.own_process_group) {
        // Group 0 means a new group numbered like the child's pid; the value is ignored unless the
        // flag below is set.
        rc = posix_spawnattr_setpgroup(&attributes, 0);
        if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    pid_t pid = -1;
    if (rc == 0) {
        bool path_search = options.search_path && argv[0].find('/') == std::string::npos;
        rc = path_search ? posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ)
                         : posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // The posix_spawn functions return their error number, so it is copied to errno for the
        // caller.
        errno = rc;
        return -1;
    }
    return pid;
}

int wait_process(pid_t pid) {
    // waitpid would take 0 or a negative pid as a process group or any child, so a failed start's
    // -1 must not reach it.
    if (pid <= 0) return -1;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno == EINTR) continue;
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A program ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int run_process(const std::vector<std::string>& argv, const spawn_options& options) {
    pid_t pid = start_process(argv, options);
    return pid < 0 ? -1 : wait_process(pid);
}

std::vector<std::string> split_command(std::string_view command) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
        if (i >= command.size()) break;
        std::string word;
        bool quoted = false;
        while (i < command.size()) {
            char c = command[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            // Quotes switch the mode without ending the word: a"b c"d is the single word "ab cd",
            // and "" alone gives an empty word.
            if (c == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            if (quoted && c == '\\' && i + 1 < command.size() && command[i + 1] == '"') {
                word += '"';
                i += 2;
                continue;
            }
            word += c;
            ++i;
        }
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace dm
