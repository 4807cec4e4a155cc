/*
 * Decides whether a message may get an automatic answer, notes the sender as answered for the day
 * and sends the reply. send_auto_answer() first asks for a refusal, then checks that the rule's
 * files exist, and only then claims the answer, so a missing file does not use up the sender's one
 * answer of the day. The claim comes before the sending, so of two copies at work only the one
 * whose claim succeeds sends.
 */
#include "rules/auto_answer.h"

#include <ctime>
#include <memory>

#include "addressing/file_lock.h"
#include "compose/send.h"
#include "parse/address.h"
#include "parse/header.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "startup/identity.h"

namespace dm {
namespace {

// The first value of a header field in the message's header, if any.
std::optional<std::string> header_of(std::string_view text, std::string_view name) {
    text_source in(text);
    std::string line;
    for (bool more = true; more;) {
        // A negative result ends the loop only after this line has been looked at, so a last
        // header line still counts.
        more = read_header_line(in, line) >= 0;
        if (line.empty()) break;
        auto f = split_header_line(line);
        if (f && iequals(f->name, name)) return std::string(f->value);
    }
    return std::nullopt;
}

// Keeps the first word of a header value, without parameters or remarks: " Auto-Replied; x=1"
// gives "auto-replied" and "No (by hand)" gives "no".
std::string trimmed_lower(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    std::string out;
    for (char ch : v) {
        if (ch == ';' || ch == ' ' || ch == '\t' || ch == '(') break;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return out;
}

std::string today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

}  // namespace

std::string auto_answer_refusal(const rule_context& c) {
    const std::string& text = c.header;
    if (auto v = header_of(text, "Auto-Submitted"); v && trimmed_lower(*v) != "no") return "sent automatically";
    if (auto v = header_of(text, "Precedence")) {
        std::string p = trimmed_lower(*v);
        if (p == "bulk" || p == "list" || p == "junk") return "list or bulk mail";
    }
    if (header_of(text, "List-Id")) return "list mail";
    // A message without a Return-Path passes; one whose Return-Path holds no address is refused.
    if (auto v = header_of(text, "Return-Path"); v && bare_address(*v, 180).empty()) return "no return address";
    // Checks the address the answer would go to, which is the Reply-To when there is one.
    std::string to = bare_address(c.sender(), 180);
    if (to.empty()) return "no return address";
    if (is_own_address(to)) return "the user's own address";
    return {};
}

bool claim_auto_answer(std::string_view path, std::string_view address, std::string_view day) {
    file_lock lock;
    if (!lock.lock(path, true)) return false;
    std::string kept;
    if (auto old = read_file(path)) {
        std::string_view rest = *old;
        while (!rest.empty()) {
            std::size_t nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
            std::size_t sp = line.find(' ');
            // Only lines of the given day are copied to kept, so each rewrite drops the earlier
            // senders. A line without a blank is dropped too.
            if (sp == std::string_view::npos || line.substr(0, sp) != day) continue;  // an earlier day
            // Already answered: the file is left as it is.
            if (iequals(line.substr(sp + 1), address)) return false;
            kept.append(line) += '\n';
        }
    }
    kept.append(day).append(" ").append(address) += '\n';
    return write_file_atomic(path, kept, 0600);
}

bool send_auto_answer(const rule_record& r, const rule_context& c) {
    if (!auto_answer_refusal(c).empty()) return false;
    std::string arg = expand_rule_argument(r, c);
    if (arg.empty()) return false;
    auto record = std::make_unique<outgoing_record>();
    if (r.action == action_reply_text) {
        if (!file_exists(arg) || is_directory(arg)) return false;
        record->body = arg;
        record->body_is_file = true;
        record->has_body = true;
    } else {
        std::string dir = directory_part(arg);
        std::string pattern(file_name_part(arg));
        record->attachments = std::make_shared<attachment_list>();
        int found = 0;
        for (const auto& name : list_directory(dir.empty() ? "." : dir)) {
            std::string path = path_join(dir, name);
            if (!dos_match(pattern, name) || !is_regular_entry(path)) continue;
            attachment_entry a;
            a.path = path;
            record->attachments->append(std::move(a));
            ++found;
        }
        if (!found) return false;
    }
    std::string bare = bare_address(c.sender(), 180);
    // Claims the bare address, while the answer goes to the full sender below. It cannot be empty
    // here, since auto_answer_refusal() has already turned that away.
    if (!claim_auto_answer(home_path(auto_answer_file), bare, today())) return false;
    record->to = c.sender();
    record->subject = "Re: " + c.fields.subject.substr(0, 50);
    record->extra_headers = std::make_shared<line_list>();
    record->extra_headers->append(std::string("Auto-Submitted: auto-replied"));
    send_message(*record);
    return true;
}

}  // namespace dm
