/*
 * Turns the words of a command line into a message ready to send, and sends it. prepare_send
 * parses the words, checks the field lengths and writes the body to a temporary file, stopping at
 * the first step that fails with the exit status set. run_command_line_send then rebuilds a
 * command line from the result and deletes the body file, so it can run only once for each
 * prepared message.
 */
#include "send_args.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>

#include "display/viewer_defs.h"
#include "platform/safe_file.h"
#include "platform/unique_fd.h"
#include "rules/rule_entry.h"
#include "console_startup.h"
#include "startup/cmdline.h"
#include "startup/startup.h"

namespace dmtool {

std::optional<send_args> parse_send_args(const args& a, bool with_output) {
    send_args s;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string& w = a[i];
        // Takes the next word as the option's value and steps i past it, even if that word starts
        // with a dash. It fails when the option is the last word.
        auto value = [&](std::string& into) {
            if (i + 1 >= a.size()) return false;
            into = a[++i];
            return true;
        };
        bool ok = true;
        if (w == "-t") ok = value(s.to);
        else if (w == "-c") ok = value(s.cc);
        else if (w == "-b") ok = value(s.bcc);
        else if (w == "-s") ok = value(s.subject);
        else if (w == "-o" && with_output) ok = value(s.output);
        else if (w == "-a") {
            std::string f;
            ok = value(f);
            s.attachments.push_back(f);
        } else if (w == "-") {
            // Reads standard input to its end. The body is then set, so a bare word after it is
            // refused.
            s.body = std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        } else if (!w.empty() && w[0] == '-') {
            // Also catches -o when with_output is false. An empty word passes this test and can
            // still be the body.
            return std::nullopt;
        } else if (!s.body && i + 1 == a.size()) {
            s.body = w;
        } else {
            return std::nullopt;
        }
        if (!ok) return std::nullopt;
    }
    if (s.to.empty() || (with_output && s.output.empty())) return std::nullopt;
    return s;
}

std::string too_long_field(const send_args& s) {
    // The fields travel as windmail's -T, -C and -S switches, whose words
    // hold at most 131 characters; a longer one is refused, never cut.
    if (s.to.size() > dm::max_token_length) return "the To field";
    if (s.cc.size() > dm::max_token_length) return "the Cc field";
    if (s.subject.size() > dm::max_command_subject) return "the subject";
    return {};
}

std::string body_file(const std::string& body) {
    // In the user's private temporary directory (0700), the file 0600.
    dm::unique_fd fd;
    auto path = dm::create_viewing_file(".TMP", fd);
    if (!path) return {};
    bool ok = dm::write_all(fd.get(), body.data(), body.size());
    // close comes first so that it runs even after a failed write; its own failure counts too, as
    // some write errors show only then.
    ok = fd.close() && ok;
    if (!ok) {
        ::unlink(path->c_str());
        return {};
    }
    return *path;
}

std::optional<prepared_send> prepare_send(const args& a, const char* command, bool with_output, int& exit_status) {
    auto s = parse_send_args(a, with_output);
    if (!s) {
        exit_status = usage(command);
        return std::nullopt;
    }
    if (std::string f = too_long_field(*s); !f.empty()) {
        exit_status = fail(f + " is longer than the command line takes (131 characters, 64 for a subject)");
        return std::nullopt;
    }
    prepared_send p;
    // A message without a body still gets a file, an empty one, because the send always passes one
    // with -F.
    p.body_path = body_file(s->body.value_or(""));
    if (p.body_path.empty()) {
        exit_status = fail("the message text cannot be written to a temporary file");
        return std::nullopt;
    }
    dm::install_sending();
    dm::install_copy_self_rules();
    // The extras must be copied before s is moved from below.
    p.extras.bcc = s->bcc;
    p.extras.attachments = s->attachments;
    p.args = std::move(*s);
    return p;
}

int run_command_line_send(const prepared_send& p) {
    std::vector<std::string> words = {"-T", p.args.to, "-F", p.body_path};
    if (!p.args.subject.empty()) words.insert(words.end(), {"-S", p.args.subject});
    if (!p.args.cc.empty()) words.insert(words.end(), {"-C", p.args.cc});
    console_startup ui;
    // The status is held in code so that the body file can be removed before returning, whether or
    // not the send succeeded.
    int code = dm::run_program(words, ui, program_dir());
    ::unlink(p.body_path.c_str());
    return code;
}

}  // namespace dmtool
