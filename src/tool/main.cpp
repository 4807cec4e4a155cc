// dmtool: the command-line companion over the core, for migration,
// scripting and tests.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#include "command.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "startup/resource_file.h"
#include "store/store_context.h"

namespace dmtool {
namespace {

// The list is a local static because the registrations are static objects in several source files,
// whose order of construction is not fixed. The first one to run creates the list.
std::vector<command>& commands() {
    static std::vector<command> list;
    return list;
}

// Boxes become lines on stderr, with the resource file's texts when the
// resource file could be opened.
class tool_host final : public dm::host {
public:
    void error(int n, std::string_view a, std::string_view b) override { print("error", n, a, b); }
    void warning(int n, std::string_view a, std::string_view b) override { print("warning", n, a, b); }
    bool question(int n, std::string_view a, std::string_view b) override {
        // Nobody is asked: the question is printed and answered with no.
        print("question", n, a, b);
        return false;
    }
    void stop_box(std::string_view title, std::string_view text) override {
        std::fprintf(stderr, "dmtool: %s: %s\n", printable(title).c_str(), printable(text).c_str());
    }
    void status(std::string_view) override {}
    void progress(long done, long total) override {
        // The counter redraws one line with carriage returns, so it is left out when stderr is not
        // a terminal. A total of zero or less wipes the line with 40 blanks.
        if (!isatty(2)) return;
        if (total <= 0) std::fprintf(stderr, "\r%*s\r", 40, "");
        else std::fprintf(stderr, "\r%ld / %ld", done, total);
    }
    void beep() override {}
    void unshown_failure(std::string_view what, std::string_view path, int error_number) override {
        std::fprintf(stderr, "dmtool: cannot %s %s: %s\n", printable(what).c_str(), printable(path).c_str(),
                     std::strerror(error_number));
        // main turns a status of 0 into 1 when this is set, so a command that believes it
        // succeeded still reports the failure to the shell.
        failed = true;
    }
    bool yield_messages() override { return true; }
    void notify(dm::host_notice, std::string_view) override {}

    bool failed = false;  // something went wrong that the command's result does not show

private:
    static void print(const char* kind, int n, std::string_view a, std::string_view b) {
        auto m = dm::resources().message_text(n, a, b);
        if (m) {
            std::string text = m->text;
            // Done before printable, which would otherwise show each line end as \x0A.
            std::replace(text.begin(), text.end(), '\n', ' ');
            std::fprintf(stderr, "dmtool: %s %d: %s\n", kind, n, printable(text).c_str());
        } else {
            std::fprintf(stderr, "dmtool: %s %d %s %s\n", kind, n, printable(a).c_str(), printable(b).c_str());
        }
    }
};

void print_help() {
    std::printf("usage: dmtool COMMAND ARGUMENTS...\n\ncommands:\n");
    for (const auto& c : registered_commands()) std::printf("  %s %s\n      %s\n", c.name, c.usage, c.summary);
}

}  // namespace

registration::registration(command c) { commands().push_back(c); }

std::vector<command> registered_commands() {
    // Sorts a copy, leaving the shared list in the order of registration.
    auto list = commands();
    std::sort(list.begin(), list.end(),
              [](const command& x, const command& y) { return std::strcmp(x.name, y.name) < 0; });
    return list;
}

// Walks the text once and copies whole characters; a byte that cannot start or complete one is
// escaped alone, and the scan goes on with the byte after it.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) {
        // Four characters such as \x1B and the closing zero.
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) escape(c);
            else out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // One UTF-8 sequence, whole and not a C1 control (U+0080-U+009F).
        std::size_t n = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // A sequence cut off by the end of the text fails here, before its missing bytes are read.
        bool ok = n > 0 && i + n <= text.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // C2 80 to C2 9F encode the C1 controls. C2 9B comes out as \xC2\x9B: the first byte is
        // escaped here, and 9B in the next round because it cannot start a sequence. C2 A0 passes.
        if (ok && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) ok = false;
        if (!ok) {
            escape(c);
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "dmtool: %s\n", printable(text).c_str());
    return 1;
}

int usage(const char* name) {
    for (const auto& c : commands())
        if (std::strcmp(c.name, name) == 0) std::fprintf(stderr, "usage: dmtool %s %s\n", c.name, c.usage);
    // The answer is 2 even when no command has that name and nothing was printed.
    return 2;
}

std::string program_dir() {
    // A variable that is set but empty counts as set.
    if (const char* d = std::getenv("DM_PROGRAM_DIR")) return d;
    return dm::executable_directory();
}

}  // namespace dmtool

int main(int argc, char** argv) {
    using namespace dmtool;
    // Help that was asked for is a success; a call without a command prints the same text but ends
    // with 2.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        print_help();
        return argc < 2 ? 2 : 0;
    }
    // The host is in place before the resources are opened or a command runs, so their messages
    // have somewhere to go. Being constructed before store, it is also destroyed after it.
    static tool_host host;
    dm::install_host(&host);
    static dm::store_scope store;  // the open folders and streams of this run
    dm::open_resources(program_dir(), "");
    for (const auto& c : commands()) {
        if (std::strcmp(argv[1], c.name) == 0) {
            // Only a lone help word is caught here; among other words it is passed to the command.
            if (argc == 3 && (!std::strcmp(argv[2], "--help") || !std::strcmp(argv[2], "-h"))) {
                std::printf("usage: dmtool %s %s\n  %s\n", c.name, c.usage, c.summary);
                return 0;
            }
            args a(argv + 2, argv + argc);
            int status = c.run(a);
            // A status the command set itself, 1 or 2, is kept; only a 0 is overruled by
            // host.failed.
            return status == 0 && host.failed ? 1 : status;
        }
    }
    std::fprintf(stderr, "dmtool: unknown command '%s' (dmtool --help lists them)\n", argv[1]);
    return 2;
}
