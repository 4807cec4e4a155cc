/*
 * Sends the queue files of one directory over a single SMTP connection. smtp_send_queue wipes
 * leftovers, then takes one session through open, send_all and quit, in that order, since send_all
 * relies on the extensions that open's EHLO collected. Each file becomes a transaction, and finish
 * turns a verdict on it into a report, a rewritten file or a retired one. With PIPELINING a
 * message body waits in carry and leaves with the next file's commands, so its verdict is read one
 * file later. The first reason for a failure is kept in the shared smtp_result.
 */
#include "inet/smtp_client.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "store/queue_file.h"
#include "inet/sasl.h"
#include "inet/smtp_failure_report.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"

namespace dm {

namespace {

// Continuation lines of one reply beyond which a server is taken as broken.
constexpr int max_reply_lines = 1000;

// kind() judges by the first digit alone, and '0' marks a reply of which no line came.
struct reply {
    int code = 0;          // 0: none read (the connection failed)
    std::string first;     // the first line, judged and shown
    std::vector<std::string> lines;
    char kind() const { return first.empty() ? '0' : first[0]; }
};

std::string upper(std::string_view s) {
    std::string u(s);
    for (auto& ch : u)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    return u;
}

bool has_8bit(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// An address from a queue file goes into a command only without line
// breaks or angle brackets of its own, so no text can add a command.
bool command_safe(std::string_view a) {
    return !a.empty() && std::none_of(a.begin(), a.end(), [](char c) { return c == '\r' || c == '\n' || c == '<' || c == '>' || c == '\0'; });
}

// The name a queue file takes once it is done with, until it is wiped.
std::string retired_name(const std::string& path) {
    // "Q1.DMX" becomes ".Q1.DMX.done", and the leading dot alone makes queue_files skip it.
    return path_join(directory_part(path), "." + std::string(file_name_part(path)) + ".done");
}

// A finished queue file is first renamed, in one step, and only then
// wiped: a run killed while wiping leaves a hidden file that the next run
// wipes, never a damaged queue file that would be sent or reported again.
bool retire_queue_file(const std::string& path) {
    std::string done = retired_name(path);
    if (std::rename(path.c_str(), done.c_str()) != 0) return false;
    sync_directory_or_say(directory_part(path));
    (void)wipe_file(done);  // one left is wiped by the next run
    return true;
}

// The test undoes retired_name: in ".Q1.DMX.done", 12 characters long, substr(1, 6) is "Q1.DMX",
// which must match the pattern, and the last 5 characters must be ".done". Other hidden files are
// left alone.
void wipe_retired_files(const std::string& dir) {
    for (auto& name : list_directory(dir))
        if (name.size() > 9 && name[0] == '.' && dos_match("*.DMX", name.substr(1, name.size() - 6)) &&
            name.compare(name.size() - 5, 5, ".done") == 0)
            (void)wipe_file(path_join(dir, name));  // one left is tried again next run
}

class session {
public:
    session(const server_account& a, smtp_result& r, const inet_status& s) : a_(a), r_(r), progress_(true, s) {}

    bool open();
    bool send_all(const std::vector<std::string>& files, const smtp_options& o);
    void show(progress_stage s) { progress_.stage(s); }
    void quit() {
        show(progress_stage::closing);
        if (c_.is_open() && c_.write("QUIT\r\n")) {
            reply q;
            read_reply(q);
        }
        r_.round_trips = c_.round_trips();
        c_.close();
    }

private:
    // Keeps the first reason and the first connection error, so a later failure in the same run
    // cannot hide the cause.
    bool fail(std::string reason) {
        if (r_.reason.empty()) r_.reason = std::move(reason);
        if (r_.error == tcp_error::none) r_.error = c_.last_error();
        return false;
    }
    bool lost() { return fail(c_.error_text()); }
    bool read_reply(reply& rp);
    bool command(const std::string& text, reply& rp) {
        return c_.write(text + "\r\n") && read_reply(rp);
    }
    bool ehlo();
    bool authenticate();

    struct transaction;
    bool finish(transaction& t, const reply& final_reply, const smtp_options& o);

    const server_account& a_;
    smtp_result& r_;
    inet_progress progress_;
    tcp_connection c_;
    tcp_trace trace_;
    std::set<std::string> ext_;
    std::string auth_;  // the AUTH line's mechanisms, upper case, blank-separated
    std::uint64_t size_limit_ = 0;
};

// Reads one whole reply: a line such as "250-SIZE" announces another, while "250 OK" or a line
// shorter than four characters ends it. On failure code stays 0, even if first already holds text,
// so callers can tell a failed read by it.
bool session::read_reply(reply& rp) {
    rp = {};
    std::string line;
    for (int n = 0;; ++n) {
        if (!c_.read_line(line)) return lost();
        if (n >= max_reply_lines) return fail("The server's reply does not end");
        if (n == 0) rp.first = line;
        rp.lines.push_back(line);
        if (!(line.size() >= 4 && line[3] == '-')) break;
    }
    if (rp.first.size() < 3 || !std::isdigit(static_cast<unsigned char>(rp.first[0])))
        return fail("The server's reply is not SMTP: " + rp.first.substr(0, 80));
    rp.code = std::atoi(rp.first.substr(0, 3).c_str());
    return true;
}

// Runs on the first greeting and again after STARTTLS, so the old offers are cleared first. A
// server that refuses EHLO gets HELO, which leaves ext_ and auth_ empty: no pipelining, no
// extensions and no login then.
bool session::ehlo() {
    ext_.clear();
    auth_.clear();
    reply rp;
    if (!command("EHLO " + tcp_own_address(), rp)) return false;
    if (rp.kind() != '2') {
        if (!command("HELO " + tcp_own_address(), rp)) return false;
        if (rp.kind() != '2') return fail("The server refused the greeting: " + rp.first);
        return true;
    }
    for (std::size_t i = 1; i < rp.lines.size(); ++i) {
        std::string u = upper(rp.lines[i].size() > 4 ? rp.lines[i].substr(4) : std::string());
        std::string word = u.substr(0, u.find(' '));
        ext_.insert(word);
        // "AUTH PLAIN LOGIN" is stored as " PLAIN LOGIN ". The blanks at both ends let
        // authenticate search for " PLAIN " and match whole words only, wherever they stand in the
        // list.
        if (word == "AUTH") auth_ = " " + u.substr(std::min(u.size(), word.size() + 1)) + " ";
        if (word == "SIZE") size_limit_ = std::strtoull(u.c_str() + 4, nullptr, 10);
    }
    return true;
}

// The order is fixed: implicit TLS starts before the server's first line is read, STARTTLS only
// after EHLO, and the login comes last, on whatever protection was reached.
bool session::open() {
    show(progress_stage::connecting);
    std::uint16_t port = a_.port ? a_.port : (a_.tls == tls_mode::implicit ? 465 : 25);
    open_user_trace(trace_, a_.host, a_.timeout);
    if (!c_.connect(a_.host, port, a_.timeout, trace_.is_open() ? &trace_ : nullptr)) return lost();
    if (a_.tls == tls_mode::implicit && !c_.start_tls(a_.host, a_.ca_file)) return lost();
    reply rp;
    if (!read_reply(rp)) return false;
    if (rp.kind() != '2') return fail("The server refused the connection: " + rp.first);
    if (!ehlo()) return false;
    // required sends STARTTLS even when EHLO did not list it, so a server without it ends the run;
    // offered goes on unencrypted in that case, and none does not ask.
    bool want_tls = a_.tls == tls_mode::required || (a_.tls == tls_mode::offered && ext_.count("STARTTLS"));
    if (want_tls && !c_.secure()) {
        if (!command("STARTTLS", rp)) return false;
        if (rp.kind() != '2') return fail("The server does not offer TLS (STARTTLS): " + rp.first);
        if (!c_.start_tls(a_.host, a_.ca_file)) return lost();
        // Nothing learnt before the handshake counts: greet again.
        if (!ehlo()) return false;
    }
    show(progress_stage::greeted);
    return authenticate();
}

bool session::authenticate() {
    if (a_.user.empty() || a_.password.empty() || auth_.empty()) return true;
    // With offered, a server that lists AUTH but not STARTTLS ends the run here once a user and
    // password are set; only none lets the password go unencrypted.
    if (!c_.secure() && a_.tls != tls_mode::none)
        return fail("The connection to " + a_.host + " is not encrypted: the password is not sent in the clear (TLS is off for it)");
    bool plain = auth_.find(" PLAIN ") != std::string::npos;
    bool login = auth_.find(" LOGIN ") != std::string::npos;
    // PLAIN is taken before LOGIN when both are offered. sasl_login turns that round but falls
    // back to PLAIN where LOGIN is missing; sasl_plain has no such fallback.
    if (a_.auth == auth_method::sasl_login && login) plain = false;
    if (a_.auth == auth_method::sasl_plain && !plain) return fail("The server does not offer AUTH PLAIN");
    reply rp;
    if (plain) {
        if (!c_.write_secret("AUTH PLAIN " + sasl_plain_response(a_.user, a_.password) + "\r\n", "AUTH PLAIN ********") ||
            !read_reply(rp))
            return false;
    } else if (login) {
        if (!command("AUTH LOGIN", rp)) return false;
        // Each 334 asks for the next item, first the user name and then the password. Another code
        // skips the rest and is judged by the check for '2' below.
        if (rp.code == 334) {
            if (!c_.write_secret(sasl_base64(a_.user) + "\r\n", "********") || !read_reply(rp)) return false;
            if (rp.code == 334 && (!c_.write_secret(sasl_base64(a_.password) + "\r\n", "********") || !read_reply(rp)))
                return false;
        }
    } else {
        return fail("The server offers no login method this program knows (" + auth_ + ")");
    }
    if (rp.kind() != '2') return fail("The server refused the login: " + rp.first);
    return true;
}

// accepted and later hold indexes into q.recipients, so that list must keep its order while the
// transaction lives.
struct session::transaction {
    std::string path;
    queue_file q;
    std::vector<std::size_t> accepted, later;  // recipients taken, and refused for now
    smtp_failure_report report;
};

// After the final reply (or a refusal before DATA): report, and remove or
// rewrite the queue file.
bool session::finish(transaction& t, const reply& final_reply, const smtp_options& o) {
    char k = final_reply.kind();
    bool temporary = k == '4' || final_reply.code == 0;
    // A refusal of the whole message also covers the recipients put off earlier, so none of them
    // is kept for another try.
    if (k == '5') {
        t.report.add_line("   " + final_reply.first.substr(0, 136));
        t.later.clear();
    }
    if (temporary && !(k == '2')) {
        // Nothing was delivered: the file stays whole for the next run.
        ++r_.kept;
        return true;
    }
    if (!t.report.write(o.newmail_dir, t.q.message)) {
        // Without its report the file must not go.
        ++r_.kept;
        return fail("The failure report cannot be written into " + o.newmail_dir);
    }
    if (!t.later.empty()) {
        queue_file rest = t.q;
        rest.recipients.clear();
        for (std::size_t i : t.later) rest.recipients.push_back(t.q.recipients[i]);
        if (!write_file_atomic(t.path, encode(rest), 0600)) return fail("The queue file " + t.path + " cannot be rewritten");
        ++r_.kept;
        return true;
    }
    if (!retire_queue_file(t.path)) return fail("The queue file " + t.path + " cannot be removed");
    if (k == '2') ++r_.sent;
    else ++r_.refused;
    return true;
}

bool session::send_all(const std::vector<std::string>& files, const smtp_options& o) {
    bool pipelined = ext_.count("PIPELINING") > 0;
    std::string carry;              // sent with the next batch: data, or RSET
    std::unique_ptr<transaction> in_data;  // the transaction whose data is in carry
    bool carry_rset = false;
    std::size_t position = 0;
    // Reads what the server still owes for the previous file: the verdict on its data or the
    // answer to RSET. This must come before the replies to the next file's commands, because
    // replies arrive in command order. Without pipelining carry is written here first; otherwise
    // it leaves in the next batch or after the loop.
    auto settle = [&]() -> bool {
        if (!carry.empty() && !pipelined) {
            if (!c_.write(carry)) return lost();
            carry.clear();
        }
        if (in_data) {
            reply fr;
            read_reply(fr);
            bool ok = finish(*in_data, fr, o) && fr.code != 0;
            in_data.reset();
            if (!ok) return false;
        }
        if (carry_rset) {
            reply rr;
            carry_rset = false;
            if (!read_reply(rr)) return false;
        }
        return true;
    };
    for (const auto& path : files) {
        progress_.position(position++, files.size());
        auto t = std::make_unique<transaction>();
        t->path = path;
        auto bytes = read_file(path);
        if (!bytes) {
            ++r_.kept;
            fail("The queue file " + path + " cannot be read");
            // The run goes on with the next file, but the recorded reason keeps ok false at the
            // end.
            continue;
        }
        queue_decode d = decode(*bytes, t->q);
        if (d != queue_decode::ok) {
            // This branch leaves the connection alone, so a body waiting in carry stays there for
            // the next file. The raw bytes go into the report, as there is no decoded message to
            // show.
            t->report.add_item(d == queue_decode::no_envelope ? 219 : 220);
            reply none;
            none.first = "5";
            none.code = 500;
            transaction& tr = *t;
            tr.report.add_line(std::string("   ") + path);
            if (!tr.report.write(o.newmail_dir, *bytes)) {
                ++r_.kept;
                fail("The failure report cannot be written into " + o.newmail_dir);
            } else if (retire_queue_file(path)) {
                ++r_.refused;
            }
            continue;
        }
        std::string sender = o.envelope_sender.empty() ? address_in_brackets(t->q.sender) : address_in_brackets(o.envelope_sender);
        bool utf8 = has_8bit(sender);
        std::vector<std::size_t> usable;
        for (std::size_t i = 0; i < t->q.recipients.size(); ++i) {
            const auto& a = t->q.recipients[i].address;
            if (!command_safe(address_in_brackets(a))) {
                t->report.add_line("   " + address_in_brackets(a).substr(0, 136) + ": not an address");
                continue;
            }
            usable.push_back(i);
            utf8 = utf8 || has_8bit(a);
        }
        // An empty sender is let through and gives "MAIL FROM:<>", the form for mail without a
        // return path. A bad one empties usable, so no command is built for this file.
        if (!command_safe(sender) && !sender.empty()) {
            t->report.add_line("   " + sender.substr(0, 136) + ": not a sender address");
            usable.clear();
        }
        // Built before MAIL because SIZE announces its length, which counts the added line, the
        // doubled dots and the closing dot.
        std::string data = smtp_data(o.authenticated_sender.empty() ? std::string()
                                         : "Comments: Authenticated sender is <" + o.authenticated_sender + ">",
                                     t->q.message);
        std::string mail = "MAIL FROM:<" + sender + ">";
        if (ext_.count("SIZE")) mail += " SIZE=" + std::to_string(data.size());
        if (ext_.count("8BITMIME") && has_8bit(t->q.message)) mail += " BODY=8BITMIME";
        if (utf8 && ext_.count("SMTPUTF8")) mail += " SMTPUTF8";
        std::vector<std::string> cmds;
        if (!usable.empty()) {
            cmds.push_back(mail + "\r\n");
            // usable[k] is asked about in command 1 + k, and the loop over the replies relies on
            // this. With two usable recipients cmds has four entries: MAIL at 0, the recipients at
            // 1 and 2, DATA at 3.
            for (std::size_t i : usable) cmds.push_back("RCPT TO:<" + address_in_brackets(t->q.recipients[i].address) + ">\r\n");
            cmds.push_back("DATA\r\n");
        }
        if (cmds.empty()) {
            if (!settle()) return false;
            reply none;
            none.first = "5";
            none.code = 500;
            t->report.add_line("");
            finish(*t, none, o);
            continue;
        }
        std::vector<reply> replies;
        if (pipelined) {
            // With a body waiting, one write holds that body and this file's MAIL, RCPT and DATA;
            // settle then takes the older verdict before the replies to the new commands are read.
            std::string batch = carry;
            carry.clear();
            for (auto& c : cmds) batch += c;
            if (!c_.write(batch)) return lost();
            if (!settle()) return false;
            for (std::size_t i = 0; i < cmds.size(); ++i) {
                reply rp;
                if (!read_reply(rp)) break;
                replies.push_back(rp);
            }
        } else {
            if (!settle()) return false;
            for (auto& c : cmds) {
                reply rp;
                if (!c_.write(c) || !read_reply(rp)) break;
                replies.push_back(rp);
                // Without pipelining the transaction stops at the first refusal that ends it.
                if (replies.size() == 1 && rp.kind() != '2') break;
            }
        }
        if (replies.empty() || replies.size() < (pipelined ? cmds.size() : 1)) {
            ++r_.kept;
            return fail("The connection to the SMTP server failed during the transaction");
        }
        reply& mail_reply = replies[0];
        if (mail_reply.kind() != '2') {
            reply judged = mail_reply;
            if (pipelined && replies.size() == cmds.size() && replies.back().kind() == '3') {
                // The server took DATA after refusing MAIL: end it with nothing.
                c_.write(".\r\n");
                reply ignored;
                read_reply(ignored);
            }
            // RSET waits in carry, so with pipelining it travels in the next batch and costs no
            // round trip of its own; carry_rset makes settle read its reply.
            carry = "RSET\r\n";
            carry_rset = true;
            finish(*t, judged, o);
            continue;
        }
        bool temp_recipient = false;
        // A 250 counts as taken and a 550 goes into the report; whatever else came, such as 450,
        // puts the recipient into later.
        for (std::size_t k = 0; k < usable.size() && 1 + k < replies.size(); ++k) {
            const reply& rp = replies[1 + k];
            if (rp.kind() == '2') t->accepted.push_back(usable[k]);
            else if (rp.kind() == '5') t->report.add_line("   " + rp.first.substr(0, 136));
            else {
                t->later.push_back(usable[k]);
                temp_recipient = true;
            }
        }
        (void)temp_recipient;
        bool data_ok = replies.size() == cmds.size() && replies.back().kind() == '3';
        if (!pipelined && replies.size() < cmds.size()) {
            // Not yet asked for DATA (unpipelined, stopped early) or a recipient failed to send.
            data_ok = false;
        }
        if (t->accepted.empty()) {
            if (data_ok) {
                c_.write(".\r\n");
                reply ignored;
                read_reply(ignored);
            }
            carry = "RSET\r\n";
            carry_rset = true;
            reply verdict;
            verdict.first = t->later.empty() ? "5" : "4";
            verdict.code = t->later.empty() ? 500 : 400;
            if (!t->later.empty()) {
                // Nobody took it yet: only the refusals for good are reported, the file stays.
                verdict.first = "2";
                verdict.code = 250;
                t->report.write(o.newmail_dir, t->q.message);
                queue_file rest = t->q;
                rest.recipients.clear();
                for (std::size_t i : t->later) rest.recipients.push_back(t->q.recipients[i]);
                // Kept whole when it cannot be rewritten: the refused recipients are
                // then tried again, which loses nothing.
                if (!write_file_atomic(t->path, encode(rest), 0600))
                    current_host().unshown_failure("rewrite the queue file", t->path, errno);
                ++r_.kept;
                continue;
            }
            t->report.add_line("");
            finish(*t, verdict, o);
            continue;
        }
        if (!data_ok) {
            const reply& dr = replies.back();
            carry = "RSET\r\n";
            carry_rset = true;
            t->later.clear();
            finish(*t, dr, o);
            continue;
        }
        // Nothing of the body has been sent yet. The queue file stays unchanged until settle reads
        // the verdict, during the next file or after the loop, so a run killed before then leaves
        // it queued.
        carry = std::move(data);
        in_data = std::move(t);
    }
    // What the last file left in carry has no following batch to travel with, so it is written
    // alone before its reply is read.
    if (!carry.empty() && pipelined) {
        if (!c_.write(carry)) return lost();
        carry.clear();
    }
    bool settled = settle();
    progress_.position(files.size(), files.size());
    return settled;
}

}  // namespace

// Takes the outermost pair, from the first '<' to the last '>': "Ann <ann@host>" gives "ann@host".
// A bracket left inside, as in "<a<b>", gives "a<b", which command_safe then turns down.
std::string address_in_brackets(std::string_view a) {
    auto lt = a.find('<');
    auto gt = a.rfind('>');
    if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt) a = a.substr(lt + 1, gt - lt - 1);
    while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    return std::string(a);
}

// Goes byte by byte and remembers whether a line has just begun: "a\n.b" becomes
// "a\r\n..b\r\n.\r\n". An empty message without a prefix line gives the closing line alone.
std::string smtp_data(std::string_view prefix_line, std::string_view message) {
    std::string out;
    out.reserve(message.size() + message.size() / 32 + prefix_line.size() + 8);
    if (!prefix_line.empty()) {
        out += prefix_line;
        out += "\r\n";
    }
    bool line_start = true;
    for (std::size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        if (line_start && c == '.') out += '.';
        line_start = false;
        if (c == '\n') {
            if (out.empty() || out.back() != '\r') out += '\r';
            out += '\n';
            line_start = true;
        } else if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
            out += '\r';
        } else {
            out += c;
        }
    }
    // A last line without an end gets one; otherwise the closing dot would be read as part of the
    // text.
    if (!line_start) out += "\r\n";
    out += ".\r\n";
    return out;
}

std::vector<std::string> queue_files(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& name : list_directory(dir))
        if (dos_match("*.DMX", name) && name[0] != '.') out.push_back(path_join(dir, name));
    return out;
}

// Files that match *.DMW are counted here but not sent by a run, so the number can exceed that of
// queue_files.
int smtp_queue_count(const std::string& dir) {
    int n = 0;
    for (auto& name : list_directory(dir))
        if (name[0] != '.' && (dos_match("*.DMX", name) || dos_match("*.DMW", name))) ++n;
    return n;
}

smtp_result smtp_send_queue(const server_account& account, const smtp_options& options, const inet_status& status) {
    smtp_result r;
    wipe_retired_files(options.queue_dir);
    auto files = queue_files(options.queue_dir);
    // An empty queue counts as success without a connection, so wrong server settings do not show
    // here.
    if (files.empty()) {
        r.ok = true;
        return r;
    }
    session s(account, r, status);
    s.show(progress_stage::sending);
    bool ok = s.open();
    if (ok) ok = s.send_all(files, options);
    s.quit();
    // Replaces the count made along the way, so files the run did not reach are included: 6 files
    // with 2 sent and 1 refused give 3.
    r.kept = static_cast<int>(files.size()) - r.sent - r.refused;
    r.ok = ok && r.reason.empty();
    return r;
}

}  // namespace dm
