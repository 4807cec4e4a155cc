// dmtool fetch: one POP3 retrieval, with the code the windows use. The
// account comes from the user's settings (--home) and the account options
// (inet_args.h); --to DIR writes the new-mail files into DIR, --memory FILE
// names the seen-message memory, --keep leaves the mail on the server,
// --unread-only skips what the memory has seen, --size-limit N skips
// larger messages, --count only counts. Exit 0 only on success.
#include <unistd.h>

#include <cstdio>

#include "inet/mail_run.h"
#include "inet_args.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"

namespace {

int run(const dmtool::args& a) {
    dmtool::inet_args ia;
    std::string error;
    if (!parse_inet_args(a, true, ia, error)) return dmtool::fail(error);
    dm::pop3_options o = dm::pop3_options_of(ia.settings);
    if (dm::identity().home_dir.empty()) {
        // No settings: what a new account does, mail deleted once it is written.
        o.memory_path.clear();
        o.delete_retrieved = true;
    }
    dm::pop3_mode mode = dm::pop3_mode::collect;
    for (std::size_t i = 0; i < ia.rest.size(); ++i) {
        const std::string& w = ia.rest[i];
        bool has_value = i + 1 < ia.rest.size();
        if (w == "--to" && has_value) o.newmail_dir = ia.rest[++i];
        else if (w == "--memory" && has_value) o.memory_path = ia.rest[++i];
        else if (w == "--size-limit" && has_value) o.size_limit = static_cast<std::uint32_t>(std::stoul(ia.rest[++i]));
        else if (w == "--keep") o.delete_retrieved = false;
        else if (w == "--delete") o.delete_retrieved = true;
        else if (w == "--unread-only") o.unread_only = true;
        else if (w == "--count") mode = dm::pop3_mode::count_only;
        else return dmtool::usage("fetch");
    }
    if (mode == dm::pop3_mode::collect && (o.newmail_dir.empty() || !dm::is_directory(o.newmail_dir)))
        return dmtool::fail("no new-mail directory: give --to DIR (an existing directory) or --home");
    bool terminal = isatty(2);
    struct progress_host : dm::host {
        dm::host* inner;
        bool show;
        void error(int n, std::string_view a, std::string_view b) override { inner->error(n, a, b); }
        void warning(int n, std::string_view a, std::string_view b) override { inner->warning(n, a, b); }
        bool question(int n, std::string_view a, std::string_view b) override { return inner->question(n, a, b); }
        void stop_box(std::string_view t, std::string_view x) override { inner->stop_box(t, x); }
        void status(std::string_view text) override {
            if (show) std::fprintf(stderr, "\r%-60.60s", std::string(text).c_str());
        }
        void progress(long d, long t) override { inner->progress(d, t); }
        void beep() override {}
        void unshown_failure(std::string_view w, std::string_view p, int e) override { inner->unshown_failure(w, p, e); }
        bool yield_messages() override { return true; }
        void notify(dm::host_notice, std::string_view) override {}
    } h;
    h.inner = &dm::current_host();
    h.show = terminal;
    dm::host* previous = dm::install_host(&h);
    dm::pop3_result r = dm::run_pop3(ia.account, o, mode, true);
    dm::install_host(previous);
    if (terminal) std::fprintf(stderr, "\r%60s\r", "");
    if (!r.ok) return dmtool::fail("fetch from " + ia.account.host + " failed: " + r.reason);
    if (mode == dm::pop3_mode::count_only) std::printf("%d waiting\n", r.count);
    else std::printf("%d fetched\n", r.count);
    std::fprintf(stderr, "round trips %llu, bytes %llu\n", static_cast<unsigned long long>(r.round_trips),
                 static_cast<unsigned long long>(r.bytes));
    return 0;
}

dmtool::registration reg({"fetch", "[--home DIR] [--host H --port P --user U --password-file F --tls MODE --ca-file PEM] [--to DIR] [--keep] [--count]",
                          "retrieve mail from the POP3 server into new mail", run});

}  // namespace
