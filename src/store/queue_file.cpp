/*
 * Turns a queue file into its stored bytes and back, and builds the sender text for its first
 * line. encode writes sender, recipients, an empty line and the message; decode reads in the same
 * order through one position that next_line moves on, so the message is whatever lies past the
 * empty line, taken unchanged. All of it works on bytes in memory.
 */
#include "store/queue_file.h"

#include <algorithm>

namespace dm {

namespace {

// The next line of bytes from pos, without its CR LF (or LF); pos moves
// past the line end. Answers false at the end of the bytes.
bool next_line(std::string_view bytes, std::size_t& pos, std::string_view& line) {
    if (pos >= bytes.size()) return false;
    std::size_t end = bytes.find('\n', pos);
    // A last line without LF still counts as a line; next is then the end of the bytes, so the
    // following call answers false.
    std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    line = bytes.substr(pos, end - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    pos = next;
    return true;
}

}  // namespace

bool is_dotted_address(std::string_view host) {
    if (host.empty()) return false;
    if (!std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return false;
    return std::count(host.begin(), host.end(), '.') >= 3;
}

std::string queue_sender(std::string_view user, std::string_view host) {
    std::string s(user);
    s += '@';
    if (is_dotted_address(host)) {
        s += '[';
        s += host;
        s += ']';
    } else {
        s += host;
    }
    return s;
}

std::string encode(const queue_file& q) {
    std::string out = "$$ " + q.sender + "\r\n";
    for (const auto& r : q.recipients) {
        // The role and blank keep this line from being empty even when the address is, so decode
        // cannot take it for the end of the envelope.
        out += r.role;
        out += ' ';
        out += r.address;
        out += "\r\n";
    }
    out += "\r\n";
    out += q.message;
    return out;
}

queue_decode decode(std::string_view bytes, queue_file& q) {
    q = {};
    std::size_t pos = 0;
    std::string_view line;
    if (!next_line(bytes, pos, line) || line.substr(0, 2) != "$$") return queue_decode::no_envelope;
    line.remove_prefix(2);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    q.sender = line;
    for (;;) {
        if (!next_line(bytes, pos, line)) return queue_decode::no_message;
        if (line.empty()) break;
        queue_recipient r;
        // "C a@b" gives role C and address "a@b"; "a@b" has '@' in second place, so the whole line
        // becomes a To address.
        if (line.size() >= 2 && line[1] == ' ') {
            r.role = line[0];
            r.address = line.substr(2);
        } else {
            r.role = 'T';
            r.address = line;
        }
        q.recipients.push_back(std::move(r));
    }
    q.message = bytes.substr(pos);
    return queue_decode::ok;
}

}  // namespace dm
