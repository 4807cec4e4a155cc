/*
 * Holds one POP3 conversation, from connecting to QUIT, that counts the waiting messages, checks a
 * login or fetches messages into new-mail files. pop3_converse takes a conversation object through
 * open, login, stat, list, collect and quit, and a step that fails has already put its reason into
 * the result. collect compares identifiers with the seen-message memory to sort entries into those
 * to fetch and those only to delete. retrieve then hands the fetched messages to the landing. A
 * fetched message gets its DELE only after its file has landed, and the memory is rewritten only
 * after QUIT succeeded.
 */
#include "inet/pop3_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "inet/new_mail_landing.h"
#include "inet/sasl.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "store/new_mail.h"

namespace dm {

namespace {

// Commands kept in flight when the server takes them in batches: the
// window is topped up once half of it has been answered, so that commands
// go in a few writes rather than one each.
constexpr std::size_t pipeline_window = 64;
// Lines of a multi-line reply that is not a message (CAPA, LIST, UIDL) per
// message on the server, with room for the capabilities.
constexpr std::size_t max_listing_lines = 10'000'000;
// The longest identifier the memory keeps.
constexpr std::size_t max_uid_length = 512;

bool is_ok(const std::string& line) { return line.compare(0, 3, "+OK") == 0; }

// Changes ASCII letters only and ignores the locale, so protocol words and header names compare
// the same everywhere.
std::string upper(std::string_view s) {
    std::string u(s);
    for (auto& ch : u)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    return u;
}

// The headers the program writes into its own files and believes there.
constexpr std::string_view trusted_headers[] = {
    "X-DMFLAGS", "X-CS", "X-FILE", "X-DMUUE", "X-DMENC", "X-DMRQC", "X-BINHEX",
    "X-FINFO", "X-ENCLOSURE-INFO", "X-DM-ENCRYPTOR",
};

// number is how the server names the message in this session and goes into RETR and DELE. size is
// what LIST claimed; it decides the size limit and how much read_message accepts.
struct entry {
    long number = 0;
    std::uint64_t size = 0;
    std::string uid;  // empty: none known
};

// The seen-message memory: one identifier per line. Identifiers are added
// as their messages land; a run that ends well rewrites it
// with those of the messages still on the server.
class seen_memory {
public:
    explicit seen_memory(std::string path) : path_(std::move(path)) {
        if (path_.empty()) return;
        // A file that cannot be read leaves the set empty, so nothing counts as seen. A last line
        // without its LF is still taken, because nl is then moved to the end of the text.
        if (auto text = read_file(path_)) {
            std::size_t p = 0;
            while (p < text->size()) {
                std::size_t nl = text->find('\n', p);
                if (nl == std::string::npos) nl = text->size();
                std::string id = text->substr(p, nl - p);
                while (!id.empty() && id.back() == '\r') id.pop_back();
                if (!id.empty()) ids_.insert(id);
                p = nl + 1;
            }
        }
    }
    bool in_use() const { return !path_.empty(); }
    // An empty identifier never counts as seen: a message without one is fetched again rather than
    // skipped or deleted unread.
    bool seen(const std::string& id) const { return !id.empty() && ids_.count(id); }
    // Notes identifiers that new_mail_landing appended to the file.
    void note(const std::vector<std::string>& ids) {
        for (auto& id : ids)
            if (!id.empty()) ids_.insert(id);
    }
    // Keeps the identifiers of the entries still on the server that were seen.
    bool rewrite(const std::vector<entry>& remaining) {
        if (path_.empty()) return true;
        // Identifiers of messages no longer on the server drop out here, which keeps the file from
        // growing run after run.
        std::string text;
        for (auto& e : remaining)
            if (seen(e.uid)) text += e.uid + "\r\n";
        return write_file_atomic(path_, text, 0600);
    }

private:
    std::string path_;
    std::unordered_set<std::string> ids_;
};

// One connection and what the server has told on it. The account and the result are held by
// reference and must outlive the object. A method that answers false has already filled in the
// step and the reason through fail or lost, so its caller just passes the false on.
class conversation {
public:
    conversation(const server_account& a, pop3_result& r, const inet_status& s) : a_(a), r_(r), progress_(false, s) {}
    ~conversation() { finish_counts(); }

    bool open();
    bool login();
    bool quit();
    bool stat(int& count);
    bool list(std::vector<entry>& entries);
    bool uidl(std::vector<entry>& entries);
    bool collect(std::vector<entry>& entries, const pop3_options& o);
    // pop3_converse calls this before returning, because the byte and round-trip counts must be in
    // the result before it is handed out; the destructor may run too late for that.
    void close() {
        finish_counts();
        c_.close();
    }
    bool connected() const { return c_.is_open(); }
    void show(progress_stage s) { progress_.stage(s); }

private:
    // A refusal by the server leaves error at none while the connection itself has none, and
    // pop3_converse takes that as the sign that QUIT can still be sent. An error noted earlier is
    // kept.
    bool fail(pop3_step step, std::string reason, std::string reply = {}) {
        r_.step = step;
        r_.reason = std::move(reason);
        r_.server_reply = std::move(reply);
        if (c_.last_error() != tcp_error::none && r_.error == tcp_error::none) r_.error = c_.last_error();
        return false;
    }
    bool lost(pop3_step step) {
        r_.error = c_.last_error();
        return fail(step, c_.error_text());
    }
    bool reply(std::string& line, pop3_step step) {
        if (!c_.read_line(line)) return lost(step);
        return true;
    }
    // Sends a command and reads its one-line answer: true for +OK.
    bool command(const std::string& text, pop3_step step, std::string& line) {
        if (!c_.write(text + "\r\n")) return lost(step);
        if (!reply(line, step)) return false;
        // Only the command word goes into the reason: "DELE 7" is reported as DELE, and a command
        // without a blank is taken whole.
        if (!is_ok(line)) return fail(step, "The server refused " + text.substr(0, text.find(' ')), line);
        return true;
    }
    // Works as command does, but the trace gets shown instead of the text, and the reason quotes
    // nothing of it, since in the LOGIN exchange the text is nothing but the encoded password.
    bool secret_command(const std::string& text, const std::string& shown, pop3_step step, std::string& line) {
        if (!c_.write_secret(text + "\r\n", shown)) return lost(step);
        if (!reply(line, step)) return false;
        if (!is_ok(line)) return fail(step, "The server refused the login", line);
        return true;
    }
    // The lines of a multi-line answer after its +OK, unstuffed.
    bool lines(std::vector<std::string>& out, pop3_step step);
    bool capabilities();
    bool sasl(const std::string& mechanism);
    bool read_message(const entry& e, std::string& message);
    bool retrieve(const std::vector<entry>& entries, const std::vector<std::size_t>& todo,
                  const std::vector<std::size_t>& deletes, std::vector<bool>& gone, new_mail_landing& landing,
                  seen_memory& memory, const pop3_options& o);
    // Remembers the messages that landed as seen.
    void remember(const std::vector<std::size_t>& landed, const std::vector<entry>& entries, seen_memory& memory);
    void finish_counts() {
        r_.round_trips = c_.round_trips();
        r_.bytes = c_.bytes_received();
    }

    const server_account& a_;
    pop3_result& r_;
    inet_progress progress_;
    tcp_connection c_;
    tcp_trace trace_;
    std::set<std::string> caps_;
    std::vector<std::string> sasl_;
    std::string timestamp_;  // of the greeting, for APOP
};

bool conversation::open() {
    show(progress_stage::connecting);
    // Port 0 picks the standard one: 995 for TLS from the first byte, otherwise 110, where STLS
    // may follow.
    std::uint16_t port = a_.port ? a_.port : (a_.tls == tls_mode::implicit ? 995 : 110);
    open_user_trace(trace_, a_.host, a_.timeout);
    if (!c_.connect(a_.host, port, a_.timeout, trace_.is_open() ? &trace_ : nullptr)) return lost(pop3_step::none);
    // With implicit TLS the handshake must come before the greeting is read, since the server
    // sends nothing in plain text first.
    if (a_.tls == tls_mode::implicit && !c_.start_tls(a_.host, a_.ca_file)) return lost(pop3_step::tls);
    std::string line;
    if (!reply(line, pop3_step::greeting)) return false;
    if (!is_ok(line)) return fail(pop3_step::greeting, "The server refused the connection", line);
    // The stamp is kept with its angle brackets, because they are part of what APOP digests.
    // Without an @ between them timestamp_ stays empty, and login treats APOP as not offered.
    if (auto lt = line.find('<'); lt != std::string::npos)
        if (auto gt = line.find('>', lt); gt != std::string::npos && line.find('@', lt) < gt)
            timestamp_ = line.substr(lt, gt - lt + 1);
    if (!capabilities()) return false;
    // In required mode STLS is sent even when CAPA did not list it. In offered mode a server that
    // does not list it is used in plain text, and login then decides what may be sent; once it is
    // listed, a refusal or a failed handshake ends the run in this mode too.
    bool want_tls = a_.tls == tls_mode::required || (a_.tls == tls_mode::offered && caps_.count("STLS"));
    if (want_tls && !c_.secure()) {
        if (!command("STLS", pop3_step::tls, line))
            return fail(pop3_step::tls, "The server does not offer TLS (STLS)", r_.server_reply);
        if (!c_.start_tls(a_.host, a_.ca_file)) return lost(pop3_step::tls);
        // Nothing learnt before the handshake counts: ask again.
        caps_.clear();
        sasl_.clear();
        if (!capabilities()) return false;
    }
    return true;
}

bool conversation::lines(std::vector<std::string>& out, pop3_step step) {
    std::string line;
    for (;;) {
        if (!reply(line, step)) return false;
        // A lone dot ends the answer; a longer line loses the dot added for sending, so "..x"
        // becomes ".x". An empty line needs no test first: index 0 then reads the string's
        // terminating NUL.
        if (line[0] == '.') {
            if (line.size() == 1) return true;
            line.erase(0, 1);
        }
        if (out.size() >= max_listing_lines)
            return fail(step, "The server's answer does not end");
        out.push_back(line);
    }
}

bool conversation::capabilities() {
    std::string line;
    if (!c_.write("CAPA\r\n")) return lost(pop3_step::greeting);
    if (!reply(line, pop3_step::greeting)) return false;
    if (!is_ok(line)) return true;  // an older server: no capabilities told
    std::vector<std::string> list;
    if (!lines(list, pop3_step::greeting)) return false;
    for (auto& cap : list) {
        std::string u = upper(cap);
        std::string word = u.substr(0, u.find(' '));
        caps_.insert(word);
        if (word == "SASL") {
            std::size_t p = u.find(' ');
            // p stands on the blank before a word and q on the next one. "SASL PLAIN LOGIN" gives
            // p 4 and q 10, hence PLAIN, then p 10 and no q, hence LOGIN. Doubled blanks yield
            // empty words, which are dropped.
            while (p != std::string::npos) {
                std::size_t q = u.find(' ', p + 1);
                std::string m = u.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
                if (!m.empty()) sasl_.push_back(m);
                p = q;
            }
        }
    }
    return true;
}

bool conversation::sasl(const std::string& mechanism) {
    std::string line;
    // PLAIN carries name and password in one command, so a refusal is noted under the pass step
    // even when the name is at fault.
    if (mechanism == "PLAIN") {
        return secret_command("AUTH PLAIN " + sasl_plain_response(a_.user, a_.password), "AUTH PLAIN ********",
                              pop3_step::pass, line);
    }
    // LOGIN: the server asks for the user name and then the password.
    if (!c_.write("AUTH LOGIN\r\n")) return lost(pop3_step::user);
    if (!reply(line, pop3_step::user)) return false;
    if (line.compare(0, 2, "+ ") != 0 && line != "+") return fail(pop3_step::user, "The server refused AUTH LOGIN", line);
    if (!c_.write_secret(sasl_base64(a_.user) + "\r\n", "********")) return lost(pop3_step::user);
    if (!reply(line, pop3_step::user)) return false;
    // Only the plus sign of the prompt matters, not its text. "+OK" begins with one too, but it
    // would end the exchange before the password was asked for, so it counts as a refusal.
    if (line.compare(0, 1, "+") != 0 || is_ok(line)) return fail(pop3_step::user, "The server refused the user name", line);
    return secret_command(sasl_base64(a_.password), "********", pop3_step::pass, line);
}

bool conversation::login() {
    std::string line;
    auto offers = [&](const char* m) { return std::find(sasl_.begin(), sasl_.end(), m) != sasl_.end(); };
    // After a successful open this is false only in offered mode without TLS, because the required
    // and implicit modes fail there when the handshake does.
    bool clear_allowed = c_.secure() || a_.tls == tls_mode::none;
    auth_method m = a_.auth;
    // Where the password may not go out in the clear, APOP comes first, since it sends a digest.
    // Otherwise the SASL methods the server listed are preferred, then APOP on a plain connection
    // with a stamp, and USER with PASS is what remains. A server that lists PLAIN and LOGIN thus
    // gets PLAIN.
    if (m == auth_method::automatic) {
        if (!clear_allowed && !timestamp_.empty()) m = auth_method::apop;
        else if (offers("PLAIN")) m = auth_method::sasl_plain;
        else if (offers("LOGIN")) m = auth_method::sasl_login;
        else if (!timestamp_.empty() && !c_.secure()) m = auth_method::apop;
        else m = auth_method::user_pass;
    }
    // Tested after the choice, so that it also binds a method fixed in the account. APOP alone
    // passes without encryption here.
    if (m != auth_method::apop && !clear_allowed)
        return fail(pop3_step::auth, "The connection to " + a_.host +
                                         " is not encrypted: the password is not sent in the clear (TLS is off for it)");
    switch (m) {
        case auth_method::apop:
            if (timestamp_.empty()) return fail(pop3_step::auth, "The server does not offer APOP");
            return secret_command("APOP " + a_.user + " " + apop_digest(timestamp_, a_.password),
                                  "APOP " + a_.user + " ********", pop3_step::pass, line);
        case auth_method::sasl_plain: return sasl("PLAIN");
        case auth_method::sasl_login: return sasl("LOGIN");
        default: break;
    }
    // The user name goes through command and so appears in the trace as it is; only PASS is
    // masked.
    if (!command("USER " + a_.user, pop3_step::user, line)) return false;
    return secret_command("PASS " + a_.password, "PASS ********", pop3_step::pass, line);
}

bool conversation::stat(int& count) {
    std::string line;
    if (!command("STAT", pop3_step::stat, line)) return false;
    long n = -1;
    // command has made sure of "+OK", so skipping three characters stays within the line. "+OK 2
    // 320" gives 2; the total size after it is not read.
    if (std::sscanf(line.c_str() + 3, "%ld", &n) != 1 || n < 0) return fail(pop3_step::stat, "The server's STAT answer is not a count", line);
    count = static_cast<int>(std::min<long>(n, 0x7fffffff));
    return true;
}

bool conversation::list(std::vector<entry>& entries) {
    std::string line;
    if (!command("LIST", pop3_step::list, line)) return false;
    std::vector<std::string> text;
    if (!lines(text, pop3_step::list)) return false;
    std::set<long> seen;
    for (auto& t : text) {
        entry e;
        unsigned long long size = 0;
        // A repeated number, or one below 1, fails the whole list. The number is sent in RETR and
        // DELE and is the key by which uidl finds the entry, so an unclear one could delete the
        // wrong message.
        if (std::sscanf(t.c_str(), "%ld %llu", &e.number, &size) != 2 || e.number <= 0 || !seen.insert(e.number).second)
            return fail(pop3_step::list, "The server's message list is malformed", t);
        e.size = size;
        entries.push_back(e);
    }
    return true;
}

bool conversation::uidl(std::vector<entry>& entries) {
    std::string line;
    if (!c_.write("UIDL\r\n")) return lost(pop3_step::retrieve);
    if (!reply(line, pop3_step::retrieve)) return false;
    if (!is_ok(line)) return true;  // no identifiers: nothing filtered
    std::vector<std::string> text;
    if (!lines(text, pop3_step::retrieve)) return false;
    std::unordered_map<long, std::size_t> where;
    for (std::size_t i = 0; i < entries.size(); ++i) where[entries[i].number] = i;
    for (auto& t : text) {
        long n = 0;
        int used = 0;
        // %n stores where the identifier begins and does not add to the returned count, hence the
        // 1: "12 ab7" gives n 12 and used 3. A line without a number is skipped and does not fail
        // the run, as a missing identifier only means the message cannot be recognised later.
        if (std::sscanf(t.c_str(), "%ld %n", &n, &used) != 1 || used == 0) continue;
        std::string uid = t.substr(static_cast<std::size_t>(used));
        // An identifier is data compared as it stands; one with control
        // characters or beyond the length the memory keeps gives none.
        bool fine = !uid.empty() && uid.size() <= max_uid_length &&
                    std::all_of(uid.begin(), uid.end(), [](char ch) { return static_cast<unsigned char>(ch) > ' '; });
        // Numbers that LIST did not give have no entry and are ignored.
        auto it = where.find(n);
        if (fine && it != where.end()) entries[it->second].uid = uid;
    }
    return true;
}

// Reads up to the lone dot, unstuffing as lines does, and replaces what message held. A message
// listed with 10000 bytes may grow to 20000 plus 1048576, that is 1068576; the fixed part leaves
// room for small messages whose listed size is wrong.
bool conversation::read_message(const entry& e, std::string& message) {
    // A server that sends far more than it listed is stopped.
    std::uint64_t cap = e.size * 2 + (1u << 20);
    std::string line;
    bool first = true;
    message.clear();
    for (;;) {
        if (!reply(line, pop3_step::retrieve)) return false;
        if (!line.empty() && line[0] == '.') {
            if (line.size() == 1) return true;
            line.erase(0, 1);
        }
        // A Unix separator line at the top is not part of the message.
        if (first && upper(line.substr(0, 5)) == "FROM ") {
            first = false;
            continue;
        }
        first = false;
        message += line;
        // read_line has removed either CR LF or a bare LF, so the file gets CR LF whichever the
        // server sent.
        message += "\r\n";
        progress_.percent(message.size(), e.size);
        if (message.size() > cap)
            return fail(pop3_step::retrieve, "Message " + std::to_string(e.number) + " is much longer than the server listed");
    }
}

void conversation::remember(const std::vector<std::size_t>& landed, const std::vector<entry>& entries,
                            seen_memory& memory) {
    // Counted when files land and not when messages arrive, so the count is also right for a run
    // that broke off.
    r_.count += static_cast<int>(landed.size());
    std::vector<std::string> ids;
    for (std::size_t i : landed) ids.push_back(entries[i].uid);
    memory.note(ids);
}

bool conversation::collect(std::vector<entry>& entries, const pop3_options& o) {
    // The memory also keeps a run that was cut short from fetching again
    // what it had written but not yet deleted.
    bool use_memory = !o.memory_path.empty() && (o.unread_only || o.delete_retrieved);
    if (use_memory) {
        show(progress_stage::filtering);
        if (!uidl(entries)) return false;
    }
    seen_memory memory(use_memory ? o.memory_path : std::string());
    std::vector<std::size_t> todo;     // entries to fetch
    std::vector<std::size_t> deletes;  // entries to delete without fetching (fetched by an earlier run)
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const entry& e = entries[i];
        // The seen test comes before the size limit, so a message fetched earlier is still deleted
        // if the limit has been lowered since. With a limit of 50000, an unseen message of 50000
        // bytes is fetched and one of 50001 stays on the server; a limit of 0 lets all sizes
        // through.
        if (memory.seen(e.uid)) {
            if (o.delete_retrieved) deletes.push_back(i);
            continue;
        }
        if (o.size_limit && e.size > o.size_limit) continue;
        todo.push_back(i);
    }
    // An element becomes true only on the server's +OK to DELE. The same indexes serve as the
    // landing's tags, so entries must keep its order and length until the swap at the end.
    std::vector<bool> gone(entries.size(), false);
    new_mail_landing landing(o.newmail_dir, use_memory ? o.memory_path : std::string(), pop3_landing_batch);
    bool ok = retrieve(entries, todo, deletes, gone, landing, memory, o);
    if (!ok) {
        // Messages read whole before the failure still land, so that the
        // next run need not fetch them again; none is deleted now.
        std::vector<std::size_t> landed;
        (void)landing.settle(true, landed);
        remember(landed, entries, memory);
    }
    // The caller gets back the messages not marked deleted; after QUIT these decide which
    // identifiers the memory keeps.
    std::vector<entry> remaining;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!gone[i]) remaining.push_back(entries[i]);
    entries.swap(remaining);
    return ok;
}

bool conversation::retrieve(const std::vector<entry>& entries, const std::vector<std::size_t>& todo,
                            const std::vector<std::size_t>& deletes, std::vector<bool>& gone,
                            new_mail_landing& landing, seen_memory& memory, const pop3_options& o) {
    // Answers come in the order of the commands, and flight holds the jobs in that order, so the
    // next line read belongs to its front. Without PIPELINING the window is 1, and each command
    // waits for its answer.
    bool pipelined = caps_.count("PIPELINING") > 0;
    struct job {
        bool retr;
        std::size_t index;
    };
    show(progress_stage::retrieving);
    std::deque<job> flight;
    std::size_t next = 0, done = 0;
    std::string out;  // commands not yet sent
    std::string line, message;
    // DELE for messages whose files are in place: in the next batch of
    // commands when the server takes batches, else one by one now.
    auto dele = [&](std::size_t i) {
        if (pipelined) {
            out += "DELE " + std::to_string(entries[i].number) + "\r\n";
            flight.push_back({false, i});
            return true;
        }
        // With a window of 1 the last RETR answer has been read to its end and nothing else is
        // under way, so the next line is the answer to this DELE.
        if (!command("DELE " + std::to_string(entries[i].number), pop3_step::dele, line)) return false;
        gone[i] = true;
        return true;
    };
    for (std::size_t i : deletes)
        if (!dele(i)) return false;
    std::size_t window = pipelined ? pipeline_window : 1;
    // flight is tested besides done because the last settle may have queued DELE commands that
    // still have to be sent and answered.
    while (done < todo.size() || !flight.empty()) {
        // With a window of 64 and nothing to delete, the first write carries up to 64 RETR
        // commands, and the next comes when 32 remain unanswered. With a window of 1 the half is
        // 0, so a command goes out once flight is empty. Queued DELE commands count as well.
        bool top_up = flight.size() <= window / 2;
        while (top_up && next < todo.size() && flight.size() < window) {
            out += "RETR " + std::to_string(entries[todo[next]].number) + "\r\n";
            flight.push_back({true, todo[next++]});
        }
        if (!out.empty()) {
            if (!c_.write(out)) return lost(pop3_step::retrieve);
            out.clear();
        }
        if (flight.empty()) break;
        job j = flight.front();
        flight.pop_front();
        const entry& e = entries[j.index];
        if (!j.retr) {
            if (!reply(line, pop3_step::dele)) return false;
            if (!is_ok(line)) return fail(pop3_step::dele, "The server refused to delete message " + std::to_string(e.number), line);
            gone[j.index] = true;
            continue;
        }
        progress_.position(done, todo.size());
        if (!reply(line, pop3_step::retrieve)) return false;
        // One refused message ends the retrieval; collect then lands what was read before it.
        if (!is_ok(line)) return fail(pop3_step::retrieve, "The server refused message " + std::to_string(e.number), line);
        if (!read_message(e, message)) return false;
        // Must come before the file is written: in its own files the program believes these
        // headers, so a sender's must not arrive there under the same names.
        rename_trusted_headers(message);
        if (!landing.add(message, j.index, e.uid)) return fail(pop3_step::new_mail_file, landing.reason());
        ++done;
        std::vector<std::size_t> landed;
        // For the last message finish is true and the call waits until everything added has
        // landed. Before that, landed may be empty or hold messages read many rounds ago.
        bool settled = landing.settle(done == todo.size(), landed);
        // Done before settled is tested: landed is filled on failure too, and those files are in
        // place and must be counted.
        remember(landed, entries, memory);
        if (!settled) return fail(pop3_step::new_mail_file, landing.reason());
        if (o.delete_retrieved && !landed.empty()) {
            show(progress_stage::deleting);
            for (std::size_t i : landed)
                if (!dele(i)) return false;
        }
    }
    return true;
}

bool conversation::quit() {
    show(progress_stage::closing);
    std::string line;
    return command("QUIT", pop3_step::quit, line);
}

}  // namespace

// Walks the header line by line up to the first empty one and leaves the body alone. "x-cs : 1" is
// compared as X-CS, without its trailing blank, and becomes "X-Outside-x-cs : 1". Lines that begin
// with a blank or tab continue the header before them and are passed over.
void rename_trusted_headers(std::string& message) {
    std::size_t p = 0;
    while (p < message.size()) {
        std::size_t nl = message.find('\n', p);
        std::size_t end = nl == std::string::npos ? message.size() : nl;
        std::string_view line(message.data() + p, end - p);
        if (line.empty() || line == "\r") break;  // the header ends
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && line[0] != ' ' && line[0] != '\t') {
            std::string name = upper(line.substr(0, colon));
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
            if (std::find(std::begin(trusted_headers), std::end(trusted_headers), name) != std::end(trusted_headers)) {
                // The insertion makes line invalid and shifts what follows by 10 characters, so
                // end moves along. nl is out of date from here on, but is only compared with npos.
                message.insert(p, "X-Outside-");
                end += 10;
            }
        }
        if (nl == std::string::npos) break;
        p = end + 1;
    }
}

pop3_result pop3_converse(const server_account& account, const pop3_options& options, pop3_mode mode,
                          const inet_status& status) {
    pop3_result r;
    conversation c(account, r, status);
    if (!c.open()) {
        c.close();
        return r;
    }
    if (mode == pop3_mode::login_only) c.show(progress_stage::login_check);
    bool ok = c.login();
    // A login check has no messages to count; 1 marks its success.
    if (ok && mode == pop3_mode::login_only) r.count = 1;
    if (ok && mode == pop3_mode::collect) c.show(progress_stage::logged_in);
    int count = 0;
    if (ok && mode != pop3_mode::login_only) ok = c.stat(count);
    if (ok && mode == pop3_mode::count_only) r.count = count;
    // An empty mailbox goes straight to QUIT and leaves the memory file as it is.
    if (ok && mode == pop3_mode::collect && count > 0) {
        // The destructor lowers the count again however the block is left, including the return
        // inside it.
        struct retrieving {
            retrieving() { ++new_mail_state().retrievals; }
            ~retrieving() { --new_mail_state().retrievals; }
        } guard;
        std::vector<entry> entries;
        ok = c.list(entries) && c.collect(entries, options);
        if (ok) {
            ok = c.quit();
            // The deletions are done once the server has taken QUIT; only
            // then may the memory forget them.
            if (ok && !options.memory_path.empty() && (options.unread_only || options.delete_retrieved)) {
                struct seen_writer {
                    static bool rewrite(const std::string& path, const std::vector<entry>& remaining) {
                        // Read afresh, because the landing has appended to the file during the
                        // run. Only identifiers found there and still among the remaining entries
                        // are kept.
                        seen_memory m(path);
                        return m.rewrite(remaining);
                    }
                };
                if (!seen_writer::rewrite(options.memory_path, entries)) {
                    // The new-mail files are in place by now and count still tells their number,
                    // though the run is reported as failed.
                    r.reason = "The seen-message memory " + options.memory_path + " cannot be rewritten";
                    r.step = pop3_step::new_mail_file;
                    ok = false;
                }
            }
            c.close();
            r.ok = ok;
            return r;
        }
    }
    // QUIT after a refusal of the server (the conversation stands), not
    // after a lost connection; it also commits deletions of messages whose
    // files were written.
    if (ok) {
        ok = c.quit();
    } else if (r.error == tcp_error::none && c.connected()) {
        // The first failure is the one reported, whatever QUIT answers.
        pop3_result failed = r;
        c.quit();
        r.step = failed.step;
        r.error = failed.error;
        r.reason = failed.reason;
        r.server_reply = failed.server_reply;
    }
    c.close();
    r.ok = ok;
    return r;
}

}  // namespace dm
