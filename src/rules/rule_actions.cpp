/*
 * Fills in and carries out rule actions that edit an address list or start a program, and expands
 * arguments for other actions. read_rule_context() reads the message's header once, and the
 * expansion takes its values from that context. In an argument that is a path, values from the
 * message go through safe_file_name() first; in program arguments they are put in as they are.
 */
#include "rules/rule_actions.h"

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "addressing/distribution_list.h"
#include "display/safe_file_name.h"
#include "mime/mime_body.h"
#include "parse/address.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "startup/template.h"
#include "store/message_ops.h"
#include "store/message_stream.h"

namespace dm {
namespace {

template_values values_of(const rule_context& c) {
    template_values v = user_template_values();
    v.sender = c.fields.from;
    v.subject = c.fields.subject;
    v.reply_address = bare_address(c.sender(), 180);
    v.recipient = c.fields.to;
    v.message_file = c.file_name;
    return v;
}

// The value of a code taken from the message, as a safe base name.
std::optional<std::string> message_code(char code, const rule_context& c) {
    switch (code) {
        case 'F': return c.fields.from;
        case 'S': return c.fields.subject;
        case 'R': return bare_address(c.sender(), 180);
        case 'T': return c.fields.to;
        case 'C':
        case 'X': return c.file_name;
        // Other codes stay in the text for expand_template().
        default: return std::nullopt;
    }
}

}  // namespace

std::string rule_context::sender() const { return fields.reply_to.empty() ? fields.from : fields.reply_to; }

std::optional<rule_context> read_rule_context(const message_summary& s, int folder) {
    int stream = open_message(s, folder);
    if (!stream) return std::nullopt;
    text_source* in = stream_source(stream);
    rule_context c;
    std::string_view line;
    while (in && in->next_line(line)) {
        // Added before the line end is stripped, so the header keeps its line ends and the blank
        // line that closes it.
        c.header.append(line);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        // Stops before the body, so text there cannot pass for a header field.
        if (line.empty()) break;
    }
    close_message(stream);
    c.fields = read_original_fields(c.header);
    c.file_name = std::string(s.file_name.view());
    return c;
}

bool rule_argument_is_path(std::uint16_t action) {
    switch (action) {
        case action_save:
        case action_append:
        case action_reply_text:
        case action_reply_files:
        case action_add_to_list:
        case action_remove_from_list: return true;
        default: return false;
    }
}

// With path_safe, "lists/~S" and the subject "a/b" work like this: "lists/" collects in segment
// and is expanded, then the subject's safe name goes straight to out. It bypasses segment so that
// a "~" inside the subject is not expanded in turn.
std::string expand_rule_text(std::string_view text, const rule_context& c, bool path_safe) {
    const template_values v = values_of(c);
    std::string out, segment;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "~" at the very end has no code after it and is ordinary text.
        if (path_safe && text[i] == '~' && i + 1 < text.size()) {
            char code = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
            // Both characters are taken together, so in "~~S" the second "~" does not start the
            // subject's code.
            if (code == '~') {
                segment += "~~";
                ++i;
                continue;
            }
            if (auto value = message_code(code, c)) {
                out += expand_template(segment, v);
                segment.clear();
                out += safe_file_name(*value);
                ++i;
                continue;
            }
        }
        segment += text[i];
    }
    out += expand_template(segment, v);
    if (out.size() > rule_work_size - 1) out.resize(rule_work_size - 1);
    return out;
}

std::string expand_rule_argument(const rule_record& r, const rule_context& c) {
    return expand_rule_text(r.argument, c, rule_argument_is_path(r.action));
}

std::string rule_list_path(std::string_view argument) {
    // An existing file is used where it is. Otherwise only the last part of the name counts: a
    // missing "/x/friends" becomes "friends" in the home directory.
    if (file_exists(argument) && !is_directory(argument)) return std::string(argument);
    return home_path(file_name_part(argument));
}

bool update_sender_list(const rule_record& r, const rule_context& c) {
    std::string arg = expand_rule_argument(r, c);
    std::string address = first_address_element(c.sender());
    if (arg.empty() || address.empty()) return false;
    std::string path = rule_list_path(arg);
    // Any action other than action_add_to_list removes the address, so callers must pass only the
    // two list actions.
    return r.action == action_add_to_list ? add_address_to_list(path, address)
                                          : remove_address_from_list(path, address);
}

std::vector<std::string> rule_program_arguments(std::string_view command, std::string_view path,
                                                const rule_context& c) {
    std::vector<std::string> argv;
    // The command is split before its codes are filled in, so a value with blanks stays one
    // argument: "prog ~S %s" with the subject "a b" gives "prog", "a b" and the path.
    for (const auto& word : split_command(command)) {
        std::string w = expand_rule_text(word, c, false);
        std::string filled;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == 's') {
                filled += path;
                ++i;
            } else {
                filled += w[i];
            }
        }
        argv.push_back(std::move(filled));
    }
    // Looks at the command as written, not at the filled-in words, so a "%" from a subject does
    // not keep the path from being added. Any "%" in the command does, even one that is not "%s".
    if (command.find('%') == std::string_view::npos && !argv.empty()) argv.emplace_back(path);
    return argv;
}

unique_fd rule_temp_file(std::string& path) {
    std::string dir = settings_temp_directory(settings());
    if (dir.empty()) dir = mime_temp_directory();
    path = path_join(dir, "dmruleXXXXXX");
    // mkstemp() replaces the X characters inside path itself, so the caller gets the real name; it
    // needs a writable buffer, hence data().
    return unique_fd(::mkstemp(path.data()));
}

bool run_rule_program(const rule_record& r, const message_summary& s, int folder, const rule_context& c) {
    std::string path;
    // The name is made private and unique here; the extract writes it.
    if (!rule_temp_file(path)) return false;
    // The descriptor was closed as soon as it had been tested above; the file stays, to be written
    // by name here and opened by the program.
    if (!extract_message(s, folder, path, false)) return false;
    auto argv = rule_program_arguments(r.argument, path, c);
    if (argv.empty()) return false;
    spawn_options options;
    options.own_process_group = true;
    pid_t pid = start_process(argv, options);
    if (pid < 0) return false;
    // The program runs on by itself; this only collects its exit.
    std::thread([pid] { wait_process(pid); }).detach();
    // True means that the program was started; how it ends is not known here.
    return true;
}

}  // namespace dm
