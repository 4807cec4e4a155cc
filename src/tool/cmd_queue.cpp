// dmtool queue list | send: the SMTP queue of the home mailbox directory
// (--home, or --queue DIR). list prints each queue file with its sender and
// recipients; send runs the queue to the SMTP server with the code the
// windows use (account options as for fetch, inet_args.h). Exit 0 only when
// every file was tried and none failed for a reason of this side.
#include <cstdio>

#include "store/queue_file.h"
#include "inet/mail_run.h"
#include "inet_args.h"
#include "platform/fs.h"
#include "startup/identity.h"

namespace {

int list(const std::string& dir) {
    for (const auto& path : dm::queue_files(dir)) {
        auto bytes = dm::read_file(path);
        dm::queue_file q;
        if (!bytes) {
            std::printf("%s\tunreadable\n", dmtool::printable(dm::file_name_part(path)).c_str());
            continue;
        }
        if (decode(*bytes, q) != dm::queue_decode::ok) {
            std::printf("%s\tdamaged\n", dmtool::printable(dm::file_name_part(path)).c_str());
            continue;
        }
        std::string rcpts;
        for (auto& r : q.recipients) rcpts += std::string(rcpts.empty() ? "" : " ") + r.role + ":" + r.address;
        std::printf("%s\t%s\t%s\t%zu\n", dmtool::printable(dm::file_name_part(path)).c_str(),
                    dmtool::printable(q.sender).c_str(), dmtool::printable(rcpts).c_str(), q.message.size());
    }
    return 0;
}

int run(const dmtool::args& a) {
    if (a.empty() || (a[0] != "list" && a[0] != "send")) return dmtool::usage("queue");
    dmtool::args rest(a.begin() + 1, a.end());
    std::string queue;
    for (std::size_t i = 0; i + 1 < rest.size(); ++i)
        if (rest[i] == "--queue") queue = rest[i + 1];
    if (a[0] == "list") {
        for (std::size_t i = 0; i + 1 < rest.size(); ++i)
            if (rest[i] == "--home" && queue.empty()) queue = rest[i + 1];
        if (queue.empty()) return dmtool::fail("give --home DIR or --queue DIR");
        return list(queue);
    }
    dmtool::inet_args ia;
    std::string error;
    if (!parse_inet_args(rest, false, ia, error)) return dmtool::fail(error);
    dm::smtp_options o = dm::smtp_options_of(ia.settings);
    for (std::size_t i = 0; i < ia.rest.size(); ++i) {
        const std::string& w = ia.rest[i];
        bool has_value = i + 1 < ia.rest.size();
        if (w == "--queue" && has_value) o.queue_dir = ia.rest[++i];
        else if (w == "--reports" && has_value) o.newmail_dir = ia.rest[++i];
        else if (w == "--sender" && has_value) o.envelope_sender = ia.rest[++i];
        else return dmtool::usage("queue");
    }
    if (o.queue_dir.empty()) return dmtool::fail("no queue directory: give --home DIR or --queue DIR");
    if (o.newmail_dir.empty()) o.newmail_dir = o.queue_dir;
    return dmtool::send_queue(ia, o, false);
}

dmtool::registration reg({"queue", "list|send [--home DIR | --queue DIR] [--reports DIR] [account options]",
                          "list the SMTP queue, or send it", run});

}  // namespace
