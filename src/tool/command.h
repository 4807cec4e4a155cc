// dmtool subcommands: one file each (cmd_<name>.cpp), registered with a
// static `registration`. A command answers its exit status: 0 success,
// 1 failure (reported on stderr), 2 wrong usage.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dmtool {

using args = std::vector<std::string>;  // the words after the command's name

struct command {
    const char* name;
    const char* usage;    // the words after the name, e.g. "FOLDER"
    const char* summary;  // one line for --help
    int (*run)(const args& a);
};

struct registration {
    explicit registration(command c);
};

// Every registered command, by name.
std::vector<command> registered_commands();

// A text for the terminal: control characters (C0, DEL and the C1 range,
// which start escape sequences) and bytes that are not UTF-8 are shown as
// \xNN, so nothing printed from a file name, a message or a path can move
// the cursor or retitle the terminal.
std::string printable(std::string_view text);

// Prints "dmtool: <text>" on stderr (made printable) and answers 1.
int fail(const std::string& text);
// Prints the command's usage line on stderr and answers 2.
int usage(const char* name);

// The program directory (where WINDMAIL.DAT lies): DM_PROGRAM_DIR when set,
// else the directory of the dmtool executable.
std::string program_dir();

}  // namespace dmtool
