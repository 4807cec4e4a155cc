/*
 * Keeps the host in force as one process-wide pointer, which starts at a built-in host that prints
 * boxes to standard error and answers no to questions. install_host swaps the pointer and
 * current_host follows it, so there is a host from the start. The pointer has no lock, and an
 * installed object must stay alive while it is in force.
 */
#include "platform/host.h"

#include <cstdio>

namespace dm {
namespace {

// Used by command-line tools and before the program installs its own host.
class stderr_host final : public host {
public:
    void error(int n, std::string_view a, std::string_view b) override { print("error", n, a, b); }
    void warning(int n, std::string_view a, std::string_view b) override { print("warning", n, a, b); }
    bool question(int n, std::string_view a, std::string_view b) override {
        print("question", n, a, b);
        return false;
    }
    void stop_box(std::string_view title, std::string_view text) override {
        // The precision bounds each text, since a string_view need not end in a null.
        std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(text.size()),
                     text.data());
    }
    void status(std::string_view) override {}
    void progress(long, long) override {}
    void beep() override {}
    bool yield_messages() override { return true; }
    void notify(host_notice, std::string_view) override {}

private:
    static void print(const char* kind, int n, std::string_view a, std::string_view b) {
        std::fprintf(stderr, "%s %d", kind, n);
        if (!a.empty()) std::fprintf(stderr, ": %.*s", int(a.size()), a.data());
        if (!b.empty()) std::fprintf(stderr, ", %.*s", int(b.size()), b.data());
        std::fputc('\n', stderr);
    }
};

stderr_host default_host;
host* installed = &default_host;

}  // namespace

host& current_host() { return *installed; }

host* install_host(host* h) {
    host* old = installed;
    installed = h ? h : &default_host;
    // The default is reported as nullptr, so handing the answer back to install_host restores it.
    return old == &default_host ? nullptr : old;
}

}  // namespace dm
