// The command line: tokens, switch pairs and the three passes that read it
// at different moments of start-up.
//
// Switches are a "-" or "/" and a letter (case ignored), each followed by
// its argument token, except -A, -B and -O, which take none. A switch token
// that begins with neither character makes the whole line invalid.
//
//   language pass (first):  -X language code; counts -J and -T (which
//                           chooses the splash); -H or -? ends the program
//   module pass:            -A -D -E -P -U (before the network module loads)
//   main pass:              everything else
//
// Failures: returned; the caller reports them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

// A token holds at most this many characters.
constexpr std::size_t max_token_length = 131;
// -S: the subject of the command-line message holds at most 64 characters.
constexpr std::size_t max_command_subject = 64;
// -E: the configuration file name holds at most 11 characters.
constexpr std::size_t max_config_name = 11;

struct tokens {
    std::vector<std::string> words;
    // A token was longer than max_token_length. Such a line is refused as
    // a whole rather than acted on with a cut address or file name.
    bool too_long = false;
};

// Splits one command-line text: white space separates tokens; a token that
// begins with a double quote runs to the next double quote (quotes
// removed, blanks kept); a quoted token left open at the end of the line
// is dropped.
tokens tokenize_command_line(std::string_view line);

// The arguments of a program started by the system, already split by the
// shell: each argument is one token.
tokens tokens_from_arguments(const std::vector<std::string>& args);

struct switch_pair {
    char letter = 0;       // upper case; '?' for "-?"; 0 for a lone "-"
    std::string argument;  // empty for -A, -B, -O or when the line ends
};

// The tokens read in pairs, or nullopt when a switch token does not begin
// with "-" or "/".
std::optional<std::vector<switch_pair>> read_switches(const std::vector<std::string>& words);

struct language_pass {
    std::string code;      // -X, first four characters; empty when not given
    int send_switches = 0; // number of -J and -T switches
    bool help = false;     // -H or -?: end at once with exit code 0
};
language_pass read_language_pass(const std::vector<switch_pair>& switches);

struct module_pass {
    bool no_module = false;   // -A
    std::string trace_file;   // -D
    std::string config_name;  // -E, upper case, a file-name part only; empty when not given
    std::string server;       // -P
    std::string user;         // -U
};
module_pass read_module_pass(const std::vector<switch_pair>& switches);

// The message a command line sends (-T makes it; -C -S -F -B -J -L fill it).
struct command_line_message {
    std::string to;               // -T
    std::string cc;               // -C
    std::string subject;          // -S, at most 64 characters
    std::string body_file;        // -F, unless -B made its matches attachments
    std::vector<std::string> attachments;  // -B: files matching -F's name
    std::string record_file;      // -J: a message record file to load
    // -L by position: copy to self, confirm reading, confirm delivery,
    // urgent, no signature. true "Y" sets, false clears, nullopt ("D")
    // leaves the record's default.
    std::array<std::optional<bool>, 5> options{};

    bool sends() const { return !to.empty() || !record_file.empty(); }
    // The value of option i given the record's default.
    bool option(int i, bool current) const { return options[i].value_or(current); }
};

constexpr int cl_copy_self = 0;
constexpr int cl_confirm_reading = 1;
constexpr int cl_confirm_delivery = 2;
constexpr int cl_urgent = 3;
constexpr int cl_no_signature = 4;

struct main_pass {
    command_line_message message;
    std::optional<std::string> user_name;  // -I (module-less mode)
    bool user_switch_in_network_mode = false;  // -I given with a network module: beep
    bool offline = false;                  // -O
    std::optional<std::string> own_host_name;  // -Q
    std::optional<std::string> sockets_library;  // -W
    std::optional<std::uint16_t> debug_flags;    // -Z, low 16 bits of the decimal value
};

// Why the main pass refused the line.
enum class main_pass_result { ok, missing_body_file, unreadable_record_file };

// Reads the main pass; network_mode tells whether -I only beeps. Checks
// that the -F file exists (or, with -B, collects its matches) and that the
// -J file can be read.
main_pass_result read_main_pass(const std::vector<switch_pair>& switches, bool network_mode,
                                main_pass& out);

// Applies -L's letters ("Y" sets, "D" leaves, any other clears) by position.
void read_message_options(std::string_view letters, command_line_message& m);

}  // namespace dm
