#include "parse/summarise.h"

#include <array>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "mime/rfc1522.h"
#include "mime/uuencode.h"
#include "parse/address.h"
#include "parse/date.h"
#include "parse/header.h"
#include "platform/byte_words.h"
#include "platform/host.h"

namespace dm {
namespace {

encryption_marker_test& marker_test() {
    static encryption_marker_test test;
    return test;
}

bool is_marker(std::string_view line, bool header) {
    const auto& t = marker_test();
    return t && t(line, header);
}

// The header names the summariser knows, in the order they are looked up.
enum class name {
    from, subj, subject, reply_to, date, sent, x_file, x_dmuue, x_dmenc, x_dmrqc, x_cs, to,
    resent_from, priority, mime_version, x_binhex, expiry_date, x_dmflags,
    x_confirm_reading_to, x_enclosure_info, content_type, x_dm_encryptor, received, none
};

constexpr std::array<std::pair<std::string_view, name>, 23> header_names = {{
    {"FROM", name::from}, {"SUBJ", name::subj}, {"SUBJECT", name::subject},
    {"REPLY-TO", name::reply_to}, {"DATE", name::date}, {"SENT", name::sent},
    {"X-FILE", name::x_file}, {"X-DMUUE", name::x_dmuue}, {"X-DMENC", name::x_dmenc},
    {"X-DMRQC", name::x_dmrqc}, {"X-CS", name::x_cs}, {"TO", name::to},
    {"RESENT-FROM", name::resent_from}, {"PRIORITY", name::priority},
    {"MIME-VERSION", name::mime_version}, {"X-BINHEX", name::x_binhex},
    {"EXPIRY-DATE", name::expiry_date}, {"X-DMFLAGS", name::x_dmflags},
    {"X-CONFIRM-READING-TO", name::x_confirm_reading_to},
    {"X-ENCLOSURE-INFO", name::x_enclosure_info}, {"CONTENT-TYPE", name::content_type},
    {"X-DM-ENCRYPTOR", name::x_dm_encryptor}, {"RECEIVED", name::received},
}};

constexpr std::size_t longest_name = 20;

// Header names are ASCII: their case is folded without the C library.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The known names by length, so that a name is compared only with those of
// its own length (most fields of a message are of none of them).
constexpr auto names_by_length = [] {
    std::array<std::array<std::uint8_t, 5>, longest_name + 1> t{};
    for (auto& row : t) row.fill(0xFF);
    for (std::size_t k = 0; k < header_names.size(); ++k) {
        auto& row = t[header_names[k].first.size()];
        std::size_t j = 0;
        while (row[j] != 0xFF) ++j;
        row[j] = static_cast<std::uint8_t>(k);
    }
    return t;
}();

name lookup(std::string_view raw) {
    if (raw.size() > longest_name) return name::none;
    for (std::uint8_t k : names_by_length[raw.size()]) {
        if (k == 0xFF) break;
        const std::string_view text = header_names[k].first;
        std::size_t i = 0;
        while (i < raw.size() && ascii_upper(raw[i]) == text[i]) ++i;
        if (i == raw.size()) return header_names[k].second;
    }
    return name::none;
}

// How much of a field's value the summary looks at: all of it, the first
// few bytes (a keyword it begins with), or none (the name alone sets a
// flag, or nothing).
constexpr std::size_t whole_value = std::size_t(-1);
std::size_t value_used(name n, std::uint32_t flags) {
    switch (n) {
        case name::from:
        case name::resent_from:
        case name::subj:
        case name::subject:
        case name::date:
        case name::sent:
        case name::x_dmflags:
        case name::expiry_date:
        case name::x_dm_encryptor: return whole_value;
        case name::to: return flags & flag_copy_to_self ? whole_value : 0;
        case name::priority: return 6;       // "URGENT"
        case name::content_type: return 9;   // "MULTIPART"
        default: return 0;
    }
}

// The sender text of a From-like value: the personal name, else the bare
// address. The name is picked out before its encoded words are decoded, so
// that a quote or bracket in the decoded text (or one that the conversion
// to local characters makes of a curly quote or a hard sign) is not read as
// address syntax.
void set_sender(message_summary& s, std::string_view value, bool decode, summary_notes& notes) {
    std::string name = personal_name(value, header_line_size);
    std::string decoded;
    if (decode && name.find("=?") != std::string::npos && rfc1522_decode(decoded, name)) name = decoded;
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
    name = name.substr(0, s.sender.capacity);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name.empty()) {
        std::string unbalanced;
        name = bare_address(value, s.sender.capacity, &unbalanced);
        if (!unbalanced.empty()) notes.push_back({msg_unbalanced_address, std::move(unbalanced)});
    }
    s.sender.assign(name);
}

void set_date(message_summary& s, std::string_view value) {
    std::string text;
    s.date_value = parse_date(value, nullptr, &text);
    s.date_text.assign(text);
}

bool is_expired(std::string_view value) {
    date_record d;
    return parse_date(value, &d) < current_date_value();
}

// Decimal number at the start of text (an optional '-' allowed); false
// when there is none.
bool leading_number(std::string_view text, long long& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (v < 10000000000LL) v = v * 10 + (text[i] - '0');
        ++i;
    }
    out = negative ? -v : v;
    return true;
}

void apply_dmflags(message_summary& s, std::string_view value) {
    long long flags;
    if (!leading_number(value, flags)) return;
    // The deleted mark belongs to index entries only: a message carrying it
    // in its text must not vanish from the folder it is filed into.
    s.flags = static_cast<std::uint32_t>(flags) & ~(flags_never_stored | flag_deleted);
    auto blank = value.find(' ');
    long long colour;
    if (blank != std::string_view::npos && leading_number(value.substr(blank + 1), colour))
        s.colour = colour >= 0 && colour <= 15 ? static_cast<std::uint8_t>(colour) : 0;
}

bool odd_second_number(std::string_view value) {
    auto comma = value.find(',');
    if (comma == std::string_view::npos) return false;
    std::string_view rest = value.substr(comma + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    long long n;
    return leading_number(rest, n) && (n & 1);
}

// SMF dates: "3-Feb-2026 10:00:00 +0100; comment".
std::string smf_date(std::string_view value) {
    std::string v(value.substr(0, value.find(';')));
    for (char& c : v)
        if (c == '-') c = ' ';
    return v;
}

bool summarise_smf(text_source& in, message_summary& s, summary_notes& notes) {
    static constexpr std::string_view names[] = {
        "FROM:", "TO:", "SENDER:", "SUBJECT:", "DATE:", "ATTACHMENT:", "ATTACHMENT-NAME:",
        "ATTACHMENT-TYPE:", "MHS-ID:", "MAC-FCREATOR:", "MAC-FTYPE:", "REPLY-TO:",
        "MCB-OPTIONS:", "COPIES-TO:", "RE-SENT-BY:", "X-CS:", "X-DMENC:", "IMPORTANCE:",
        "EXPIRATION-DATE:"};
    s.flags |= flag_mhs;
    bool have_from = false, after_mhs_id = false;
    std::string sender_line;
    std::string line;
    while (read_mhs_line(in, line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) break;
        std::string_view which;
        for (auto n : names)
            if (starts_with_nocase(line, n)) {
                which = n;
                break;
            }
        if (which.empty()) continue;
        std::string_view value = std::string_view(line).substr(which.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (which == "RE-SENT-BY:") break;
        if (which == "FROM:") {
            set_sender(s, value, false, notes);
            have_from = true;
        } else if (which == "SENDER:") {
            sender_line = value;
        } else if (which == "SUBJECT:") {
            s.subject.assign(value);
        } else if (which == "DATE:") {
            set_date(s, smf_date(value));
        } else if (which == "EXPIRATION-DATE:") {
            if (is_expired(smf_date(value))) s.flags |= flag_expired;
        } else if (which == "ATTACHMENT:") {
            if (!after_mhs_id) s.flags |= flag_attachment_files;
        } else if (which == "MCB-OPTIONS:") {
            if (!after_mhs_id && value.size() >= 2 && value[1] == 'Y') s.flags |= flag_confirm_reading;
        } else if (which == "MHS-ID:") {
            after_mhs_id = true;
        } else if (which == "X-CS:") {
            s.flags |= flag_copy_to_self;
        } else if (which == "X-DMENC:") {
            s.flags |= flag_encrypted;
        } else if (which == "IMPORTANCE:") {
            if (starts_with_nocase(value, "HIGH")) s.flags |= flag_urgent;
        }
    }
    if (!have_from && !sender_line.empty()) set_sender(s, sender_line, false, notes);
    return !s.sender.empty();
}

// What the header's fields have shown so far beyond the summary itself.
struct header_state {
    bool resent = false;
    bool seen_received = false;
};

// One header field into the summary (its value only where value_used).
void take_field(message_summary& s, header_state& state, name n, std::string_view v,
                const summarise_options& options, summary_notes& notes) {
    switch (n) {
        case name::from:
        case name::resent_from:
            if (!(s.flags & flag_copy_to_self)) set_sender(s, v, true, notes);
            if (n == name::resent_from) state.resent = true;
            break;
        case name::subj:
        case name::subject: {
            std::string decoded;
            if (v.find("=?") != std::string_view::npos && rfc1522_decode(decoded, v))
                s.subject.assign(decoded);
            else
                s.subject.assign(v);
            break;
        }
        case name::date:
        case name::sent: set_date(s, v); break;
        case name::to:
            if (s.flags & flag_copy_to_self) s.sender.assign(v);
            break;
        case name::x_dmflags:
            if (options.status_header) apply_dmflags(s, v);
            break;
        case name::expiry_date:
            if (is_expired(v)) s.flags |= flag_expired;
            break;
        case name::x_dm_encryptor:
            if (odd_second_number(v)) s.flags |= flag_encrypted;
            break;
        case name::x_file: s.flags |= flag_attachment_files; break;
        case name::x_dmuue: s.flags |= flag_uuencoded; break;
        case name::x_dmenc: s.flags |= flag_encrypted; break;
        case name::x_dmrqc:
        case name::x_confirm_reading_to:
            if (!state.resent) s.flags |= flag_confirm_reading;
            break;
        case name::x_cs: s.flags |= flag_copy_to_self; break;
        case name::priority:
            if (starts_with_nocase(v, "URGENT")) s.flags |= flag_urgent;
            break;
        case name::mime_version: s.flags |= flag_mime; break;
        case name::x_binhex: s.flags |= flag_binhex; break;
        case name::x_enclosure_info: s.flags |= flag_enclosures; break;
        case name::content_type:
            if (starts_with_nocase(v, "MULTIPART")) s.flags |= flag_multipart;
            break;
        case name::received:
            if (!state.seen_received) s.flags |= flag_received;
            state.seen_received = true;
            break;
        case name::reply_to:
        case name::none: break;
    }
}

// A field whose value counts, taken where it lies when it stands on one
// line of the buffer (not folded, no CR but one before its line end, no end
// byte, not longer than a header line): then the value in place is what
// unfolding the line would give. Answers false, having read nothing,
// otherwise. v is where the value begins, after the colon and blanks.
bool take_single_line_field(text_source& in, message_summary& s, header_state& state, name n,
                            std::string_view b, std::size_t v, int& last, const summarise_options& options,
                            summary_notes& notes) {
    std::size_t i = v;
    for (;;) {
        while (i + 8 <= b.size() && !below_blank_bytes(load_byte_word(b.data() + i))) i += 8;
        while (i < b.size() && static_cast<unsigned char>(b[i]) >= 0x20) ++i;
        if (i >= b.size()) return false;
        if (b[i] == '\n' || b[i] == '\r' || b[i] == message_end_byte) break;
        ++i;  // a tab or other control byte: kept in the value
    }
    std::size_t value_end = i;
    if (b[i] == '\r') {
        if (i + 1 >= b.size() || b[i + 1] != '\n') return false;
        ++i;
    }
    if (b[i] != '\n') return false;
    // The next line must be in the buffer and not continue this one.
    if (i + 1 >= b.size() || b[i + 1] == ' ' || b[i + 1] == '\t') return false;
    if (value_end > header_line_size - 1) return false;  // a header line would cut it
    take_field(s, state, n, b.substr(v, value_end - v), options, notes);
    in.skip(i + 1);
    last = '\n';
    return true;
}

// Most of a header (Received, To, Message-ID and the like) is fields whose
// value the summary never uses: such a field is recognised by its name
// where it lies in the source's buffer and passed over there, folded lines
// and all, instead of being unfolded into a line; a field whose value
// counts is taken in place when it stands on one line. Answers false,
// having read nothing, when the next line is not plainly such a field (its
// name not whole in the buffer, a line end or CR inside it, a folded value
// that counts); else sets last as read_header_line would have. When the
// name was looked up, known is set to it, for the line read whole.
bool pass_field_in_place(text_source& in, message_summary& s, header_state& state, int& last, name& known,
                         const summarise_options& options, summary_notes& notes) {
    std::string_view b = in.buffered();
    // The name, up to its colon, among the first bytes.
    const std::size_t look = std::min<std::size_t>(b.size(), 32);
    std::size_t colon = 0;
    while (colon < look && b[colon] != ':') {
        const char c = b[colon];
        if (c == '\n' || c == '\r' || c == message_end_byte) return false;
        ++colon;
    }
    if (colon == look || colon == 0 || b[0] == ' ' || b[0] == '\t') return false;
    std::string_view field_name = b.substr(0, colon);
    while (!field_name.empty() && field_name.back() == ' ') field_name.remove_suffix(1);
    const name n = known = lookup(field_name);
    const std::size_t used = value_used(n, s.flags);
    std::size_t v = colon + 1;
    while (v < b.size() && (b[v] == ' ' || b[v] == '\t')) ++v;
    if (used == whole_value) return take_single_line_field(in, s, state, n, b, v, last, options, notes);
    // A keyword's bytes must lie on the field's first line, before any CR
    // or line end, to be the unfolded value's first bytes.
    if (used > 0) {
        if (b.size() - v < used || v + used > header_line_size - 1) return false;
        for (std::size_t k = v; k < v + used; ++k)
            if (b[k] == '\n' || b[k] == '\r' || b[k] == message_end_byte) return false;
    }
    take_field(s, state, n, b.substr(v, used), options, notes);
    // The rest of the field: to a line end not followed by a blank or a
    // tab, or to the message's end byte, which stays unread.
    in.skip(colon + 1);
    for (;;) {
        b = in.buffered();
        if (b.empty()) {
            last = -1;
            return true;
        }
        std::size_t i = 0;
        while (i < b.size()) {
            if (i + 8 <= b.size()) {
                // Eight bytes at a time while none is below 0x20 (both stops
                // are).
                const std::uint64_t low = below_blank_bytes(load_byte_word(b.data() + i));
                if (!low) {
                    i += 8;
                    continue;
                }
                i += first_marked_byte(low);
            }
            if (b[i] == '\n' || b[i] == message_end_byte) break;
            ++i;  // a tab, CR or other byte inside the field
        }
        in.skip(i);
        if (i == b.size()) continue;
        if (b[i] == message_end_byte) {
            last = -1;
            return true;
        }
        in.skip(1);
        const int next = in.get();
        if (next != ' ' && next != '\t') {
            in.unget(next);
            last = '\n';
            return true;
        }
    }
}

}  // namespace

void set_encryption_marker_test(encryption_marker_test test) { marker_test() = std::move(test); }

bool summaries_thread_safe() { return !marker_test(); }

void report(const summary_notes& notes) {
    for (const auto& n : notes) current_host().error(n.message, n.text);
}

bool summarise(text_source& in, message_summary& s, const summarise_options& options) {
    summary_notes notes;
    const bool has_sender = summarise(in, s, options, notes);
    report(notes);
    return has_sender;
}

bool summarise(text_source& in, message_summary& s, const summarise_options& options, summary_notes& notes) {
    s = message_summary{};
    std::string line;
    line.reserve(header_line_size);
    int last = read_header_line(in, line);
    if (starts_with_nocase(line, "SMF-71")) return summarise_smf(in, s, notes);

    header_state state;
    // Without a marker test no line needs to be seen whole for its own sake.
    const bool markers = static_cast<bool>(marker_test());
    // The name of the line read next when it was looked up already (none
    // when not: a field of no known name is never read whole).
    name known = name::none;
    while (!line.empty()) {
        if (markers && is_marker(line, true)) s.flags |= flag_encrypted;
        if (auto field = split_header_line(line))
            take_field(s, state, known != name::none ? known : lookup(field->name), field->value, options, notes);
        known = name::none;
        if (last < 0) return !s.sender.empty();
        if (!markers) {
            bool passed;
            while ((passed = pass_field_in_place(in, s, state, last, known, options, notes)) && last >= 0)
                known = name::none;
            if (passed) return !s.sender.empty();  // the message ended in that field
        }
        last = read_header_line(in, line);
    }
    if (last < 0) return !s.sender.empty();

    // The body probe: enclosures and encryption marks near the top. Lines
    // that lie whole in the source's buffer before the message's end are
    // looked at where they are, as read_line would give them (a line end
    // within size - 1 bytes, kept); the others are read.
    // A uuencode begin line starts with "begin ", the BinHex banner with
    // '(': other lines are not looked at further.
    auto probe = [&](std::string_view l) {
        if (markers && is_marker(l, false)) s.flags |= flag_encrypted;
        if (l.empty() || (l[0] != 'b' && l[0] != '(')) return true;
        if (is_uuencode_begin(l)) {
            s.flags |= flag_enclosures | flag_uuencoded;
            return false;
        }
        if (starts_with_nocase(l, binhex_marker)) {
            s.flags |= flag_enclosures | flag_binhex;
            return false;
        }
        return true;
    };
    int n = 0;
    const std::string_view b = in.buffered();
    // The probe looks at most probe_lines lines of header_line_size - 1
    // bytes: an end byte further on is never reached, so only that much is
    // searched for one (not the rest of a long message).
    const std::size_t reach = std::min(b.size(), static_cast<std::size_t>(std::max(options.probe_lines, 0)) *
                                                     (header_line_size - 1));
    const void* end_byte =
        b.empty() || in.stop_byte() != message_end_byte ? nullptr : std::memchr(b.data(), message_end_byte, reach);
    const std::size_t limit = end_byte ? static_cast<std::size_t>(static_cast<const char*>(end_byte) - b.data()) : b.size();
    std::size_t at = 0;
    for (; !b.empty() && n < options.probe_lines; ++n) {
        const char* lf = find_byte_in_line(b.data() + at, std::min(limit - at, header_line_size - 1), '\n');
        if (!lf) break;
        const std::size_t next = static_cast<std::size_t>(lf - b.data()) + 1;
        const bool go_on = probe(b.substr(at, next - at));
        at = next;
        if (!go_on) {
            in.skip(at);
            return !s.sender.empty();
        }
    }
    in.skip(at);
    for (; n < options.probe_lines && in.read_line(line, header_line_size); ++n)
        if (!probe(line)) break;
    return !s.sender.empty();
}

}  // namespace dm
