/*
 * Builds the outgoing record of a reply from the raw text of a stored message. fill_reply drives
 * the work: it reads the headers into original_fields, chooses the recipients, then adds the
 * threading lines and the quoted body. Addresses from the original go through address_field, which
 * filters them with received_element and drops duplicates by a seen list that several fields can
 * share. When the reply-all recipients do not fit the address fields, the message is scanned again
 * to write a list file, and To names that file instead.
 */
#include "compose/reply.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "compose/address.h"
#include "compose/header_text.h"
#include "compose/record_file.h"
#include "compose/utilities.h"
#include "mime/oem.h"
#include "mime/rfc1522.h"
#include "parse/address.h"
#include "parse/header.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"

namespace dm {

namespace {

constexpr int str_temporary_list = 1;
// RFC 5322's limit of a line, which the References line must keep.
constexpr std::size_t max_header_line = 998;

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Calls take(name, value) for every header field of the message, unfolded.
template <class F>
void each_header(std::string_view message, F take) {
    // Holds one logical line while it grows. A line is handed on only when the next one turns out
    // not to continue it, so "To: a," followed by " b" reaches take as "To:" and " a, b". The name
    // keeps its colon, and callers compare with the colon included.
    std::string field;
    auto flush = [&] {
        if (field.empty()) return;
        std::size_t colon = field.find(':');
        // A blank before the colon means this is no header field, as in a "From ann 10:30"
        // separator line; such a line is dropped without a call.
        if (colon != std::string::npos && colon > 0 && field.find_first_of(" \t") > colon)
            take(std::string_view(field).substr(0, colon + 1), std::string_view(field).substr(colon + 1));
        field.clear();
    };
    std::size_t pos = 0;
    while (pos < message.size()) {
        std::size_t nl = message.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? message.size() : nl + 1;
        std::string_view line = message.substr(pos, (nl == std::string_view::npos ? message.size() : nl) - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end;
        // The first empty line ends the headers, so text in the body that looks like a header is
        // not picked up.
        if (line.empty()) break;
        if (line[0] == ' ' || line[0] == '\t') {
            field += line;
            continue;
        }
        flush();
        field = line;
    }
    // The last field has no following line to push it out, whether the scan stopped at the empty
    // line or at the end of the text.
    flush();
}

// A header value as a reply takes it: encoded words decoded (OEM), no
// control characters, no outer blanks.
std::string field_value(std::string_view value) {
    std::string decoded;
    // When decoding fails the raw value is used. The cleaning comes after the decoding because an
    // encoded word can hold a line feed that does not show before.
    if (!rfc1522_decode(decoded, value)) decoded = value;
    return trim(header_text(decoded));
}

// "<id>" with nothing in it that could end a header or split the id.
bool is_message_id(std::string_view id) {
    // The shortest id accepted is "<a>". No "@" is asked for, but blanks, control characters,
    // inner angle brackets and bytes from 0x7F up are refused.
    if (id.size() < 3 || id.size() > 250 || id.front() != '<' || id.back() != '>') return false;
    for (std::size_t i = 1; i + 1 < id.size(); ++i) {
        auto c = static_cast<unsigned char>(id[i]);
        if (c <= ' ' || c >= 0x7F || c == '<' || c == '>') return false;
    }
    return true;
}

std::vector<std::string> message_ids(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // A malformed id is skipped and the scan goes on behind its ">", so "<a@b> <c d> <e@f>" gives
    // the first and the third. A "<" that is never closed ends the scan.
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        std::size_t end = text.find('>', pos);
        if (end == std::string_view::npos) break;
        std::string_view id = text.substr(pos, end - pos + 1);
        if (is_message_id(id)) out.emplace_back(id);
        pos = end + 1;
    }
    return out;
}

// Counts parentheses outside quotes only. A depth below zero fails at once, so "a) (b" is refused
// although it has as many opening as closing ones.
bool balanced(std::string_view e) {
    bool quoted = false;
    int depth = 0;
    for (char c : e) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '(') ++depth;
        else if (!quoted && c == ')' && --depth < 0) return false;
    }
    return !quoted && depth == 0;
}

std::string bare_of(std::string_view element) {
    std::string bare;
    extract_address(element, bare, max_address_element + 1, address_origin::received);
    return bare;
}

// Collects the addresses of a field: each once, in order.
class address_field {
public:
    // The seen list is borrowed and must outlive this object. Two fields given the same list share
    // their duplicates, so an address taken by the first does not appear in the second.
    explicit address_field(std::vector<std::string>* seen) : seen_(seen) {}
    // Adds every usable element of a received list; own addresses are left
    // out when skip_own is set.
    // warn: tell of an element left out (once per element: a pass that
    // only collects stays quiet).
    void add_list(std::string_view list, bool skip_own, bool warn = true) {
        // The position is carried from one call of the splitter to the next; an empty element
        // marks the end of the list.
        std::size_t pos = 0;
        for (;;) {
            std::string e = split_address_list(list, pos, false);
            if (e.empty()) break;
            add_element(e, skip_own, warn);
        }
    }
    void add_element(std::string_view element, bool skip_own, bool warn) {
        auto e = received_element(element);
        if (!e) {
            if (warn) current_host().warning(warning_address_left_out, header_text(element));
            return;
        }
        std::string bare = ascii_upper(bare_of(*e));
        if (bare.empty() || bare.back() == ';') return;  // an empty group ("undisclosed-recipients:;")
        if (skip_own && is_own_address(bare)) return;
        if (std::find(seen_->begin(), seen_->end(), bare) != seen_->end()) return;
        seen_->push_back(bare);
        elements_.push_back(*e);
    }
    const std::vector<std::string>& elements() const { return elements_; }
    std::string text() const {
        std::string t;
        for (const auto& e : elements_) {
            if (!t.empty()) t += ", ";
            t += e;
        }
        return t;
    }

private:
    std::vector<std::string>* seen_;
    std::vector<std::string> elements_;
};

// The text with "," and value, the way a reply's To field is built: a
// comma only when the text does not already end with one.
void append_value(std::string& field, std::string_view value) {
    // "a" and "b" give "a,b", and so do "a," and "b"; an empty field takes the value without a
    // comma.
    if (!field.empty() && field.back() != ',') field += ',';
    field += value;
}

std::string with_mhs_prefix(std::string value, const message_summary& s) {
    // An empty value stays empty; otherwise a missing header would turn into an element made of
    // the prefix alone.
    if ((s.flags & flag_mhs) && !value.empty()) value = "MHS:" + value;
    return value;
}

}  // namespace

original_fields read_original_fields(std::string_view message) {
    original_fields f;
    // For fields with a flag the first line counts, even if it is empty. Message-ID, References
    // and X-Confirm-Reading-To go by whether a value is there yet, so a later line can still
    // supply one after an unusable line.
    bool have_from = false, have_to = false, have_subject = false, have_sender = false, have_reply = false;
    each_header(message, [&](std::string_view name, std::string_view value) {
        if (starts_with_nocase(name, "From:") && !have_from) {
            f.from = field_value(value);
            have_from = true;
        } else if (starts_with_nocase(name, "Reply-To:") && !have_reply) {
            f.reply_to = field_value(value);
            have_reply = true;
        } else if (starts_with_nocase(name, "Cc:") || starts_with_nocase(name, "Copies-to:")) {
            // Copy lines add up in cc, while copies_to is overwritten each time: "Cc: a" and then
            // "Cc: b" leave "a, b" in cc and "b" in copies_to. An empty line adds no stray comma
            // to cc but does empty copies_to.
            std::string v = field_value(value);
            if (!v.empty()) {
                if (!f.cc.empty()) f.cc += ", ";
                f.cc += v;
            }
            f.copies_to = v;
        } else if (starts_with_nocase(name, "To:") && !have_to) {
            f.to = field_value(value);
            have_to = true;
        } else if (starts_with_nocase(name, "Subject:") && !have_subject) {
            f.subject = field_value(value);
            have_subject = true;
        } else if (starts_with_nocase(name, "Sender:") && !have_sender) {
            f.sender = field_value(value);
            have_sender = true;
        } else if (starts_with_nocase(name, "X-Confirm-Reading-To:") && f.confirm_reading_to.empty()) {
            f.confirm_reading_to = field_value(value);
        } else if (starts_with_nocase(name, "Message-ID:") && f.message_id.empty()) {
            auto ids = message_ids(value);
            // A line with two ids does not say which one is meant, so it counts as having none,
            // and without an id the reply gets no threading headers.
            if (ids.size() == 1) f.message_id = ids.front();
        } else if (starts_with_nocase(name, "References:") && f.references.empty()) {
            f.references = message_ids(value);
        }
    });
    return f;
}

reply_choices reply_choices_from(const settings_record& s) {
    reply_choices c;
    const auto& o = s.reply_options;
    c.include_original = o[reply_include_original];
    c.comment_out = o[reply_comment_out];
    c.use_from = o[reply_use_from];
    c.use_reply_to = o[reply_use_reply_to];
    c.use_cc = o[reply_use_cc];
    c.use_sender = o[reply_use_sender];
    c.copy_cc = o[reply_copy_cc];
    c.reply_to_all = o[reply_to_all];
    c.use_to = o[reply_use_to];
    c.advanced = s.advanced_reply;
    c.reformat = s.reply_reformat;
    c.omit_headers = s.reply_omit_headers;
    c.custom_header_on = s.reply_custom_header;
    c.custom_header = s.reply_header;
    c.quote_prefix = s.quote_prefix;
    // A line length of zero or less is treated as not set; quoting needs a positive width.
    c.width = s.line_length > 0 ? s.line_length : 70;
    return c;
}

void store_reply_choices(const reply_choices& c, settings_record& s) {
    auto& o = s.reply_options;
    o[reply_include_original] = c.include_original;
    o[reply_comment_out] = c.comment_out;
    o[reply_copy_cc] = c.copy_cc;
    o[reply_to_all] = c.reply_to_all;
    // The remaining choices belong to the advanced dialog. Without it they are left as stored, so
    // that OK in the simple dialog does not overwrite them. The quote prefix and the width are not
    // written back in either case.
    if (c.advanced) {
        o[reply_use_from] = c.use_from;
        o[reply_use_reply_to] = c.use_reply_to;
        o[reply_use_cc] = c.use_cc;
        o[reply_use_sender] = c.use_sender;
        o[reply_use_to] = c.use_to;
        s.reply_reformat = c.reformat;
        s.reply_omit_headers = c.omit_headers;
        s.reply_custom_header = c.custom_header_on;
        s.reply_header = c.custom_header;
    }
}

std::string reply_subject(std::string_view original) {
    std::string s;
    // "RE", "re: x" and "Re x" stay as they are; "Report" and "Re[2]: x" get the prefix. The
    // length test comes before the look at the third character, which a two-character subject does
    // not have.
    const bool already = original.size() >= 2 && std::toupper(static_cast<unsigned char>(original[0])) == 'R' &&
                         std::toupper(static_cast<unsigned char>(original[1])) == 'E' &&
                         (original.size() == 2 || original[2] == ' ' || original[2] == ':');
    s = already ? std::string(original) : "Re: " + std::string(original);
    // The record's subject field holds 64 characters; the user sees the
    // whole subject in the editor and may shorten it differently.
    if (s.size() > record_subject_max) s.resize(record_subject_max);
    return s;
}

std::optional<std::string> received_element(std::string_view element) {
    std::string e = trim(header_text(element));
    // A leading backslash would read as a command in a list file such as the one
    // reply_all_list_text writes. An open quote or parenthesis could swallow the elements that are
    // joined on behind this one.
    if (e.empty() || e.front() == '\\' || !balanced(e)) return std::nullopt;
    // The element is parsed twice, once as if the user had typed it and once as received mail. It
    // is accepted only when both readings give the same address, class and prefix; any difference
    // means that typing it would do something its sender did not show.
    std::string typed, received;
    if (!extract_address(e, typed, max_address_element + 1, address_origin::typed) ||
        !extract_address(e, received, max_address_element + 1, address_origin::received) || typed != received)
        return std::nullopt;
    // Classified by its form alone: the transports configured do not
    // change what a prefix or a list form would do.
    address_environment env;
    classification as_typed = classify_address(typed, env, address_origin::typed);
    classification as_received = classify_address(received, env, address_origin::received);
    if (as_typed.cls != as_received.cls || as_typed.prefix != as_received.prefix) return std::nullopt;
    return e;
}

bool is_own_address(std::string_view bare) {
    // This check also protects the comparison at the end: an empty entry in the list, as from a
    // reply address that gives no bare form, can then match nothing.
    if (bare.empty()) return false;
    const network_identity& id = identity();
    std::vector<std::string> own;
    for (const std::string& name : {id.user_name, id.user_name2}) {
        if (name.empty()) continue;
        own.push_back(name);
        if (!id.domain.empty()) own.push_back(name + "@" + id.domain);
    }
    // The reply address in the settings may carry a personal name, so it is reduced to its bare
    // form before it is compared.
    if (!settings().reply_address.empty()) {
        std::string b;
        extract_address(settings().reply_address, b);
        own.push_back(b);
    }
    return std::any_of(own.begin(), own.end(), [&](const std::string& o) { return iequals(o, bare); });
}

std::string expand_custom_header(std::string_view format, const message_summary& s, const original_fields& f) {
    std::string date(s.date_text.view());
    // The date text is split at its last blank: "Mon 14:05" gives the day "Mon" and the time
    // "14:05". Without a blank the whole text is the day and the time is empty.
    std::size_t space = date.rfind(' ');
    std::string day = trim(space == std::string::npos ? std::string_view(date) : std::string_view(date).substr(0, space));
    std::string time = space == std::string::npos ? std::string() : date.substr(space + 1);
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '~') {
            out += c;
            continue;
        }
        if (i + 1 >= format.size()) break;
        char k = static_cast<char>(std::toupper(static_cast<unsigned char>(format[++i])));
        switch (k) {
            case 'F': out += s.sender.view(); break;
            case 'S': out += s.subject.view(); break;
            case 'D': out += day; break;
            case 'T': out += time; break;
            case 'A': {
                // The name comes from From, but the address comes from Reply-To when there is one,
                // and only the first element of either is used. A sender with no separate name is
                // not written twice: the name is left out when it equals the address.
                std::string first = first_address_element(f.from);
                std::string name = personal_name(first, 256);
                std::string addr = bare_of(f.reply_to.empty() ? first : first_address_element(f.reply_to));
                if (name != addr) out += name;
                out += addr.find('<') != std::string::npos ? " " + addr : " <" + addr + ">";
                break;
            }
            default:
                out += '~';
                // The character is put back from the format, not from k, which was turned into a
                // capital.
                out += format[i];
        }
    }
    oem_to_ansi(out);
    // Subject and sender come from the message, so the result is cleaned to keep the expansion on
    // one line; fill_reply adds the line ends itself.
    return header_text(out);
}

std::string reply_all_list_text(std::string_view message) {
    std::string title = string_table_text(str_temporary_list).value_or("Temporary list");
    std::string out = "\\title " + title + "\n";
    // An address that is also a To recipient (To, Reply-to, or From when
    // no Reply-to came) is listed only there, not under \CC.
    std::vector<std::string> to_role;
    {
        // A first pass gathers the To recipients because a Cc header may stand before the To
        // header; a single pass would already have written the address under \CC. It gives no
        // warnings, since the second pass meets the same elements and reports them.
        std::string from, reply_to;
        std::vector<std::string> to_lines;
        each_header(message, [&](std::string_view name, std::string_view value) {
            std::string upper = ascii_upper(name);
            if (upper == "FROM:") from = field_value(value);
            else if (upper == "REPLY-TO:") reply_to = field_value(value);
            else if (upper == "TO:") to_lines.push_back(field_value(value));
        });
        address_field collect(&to_role);
        for (const auto& t : to_lines) collect.add_list(t, true, false);
        collect.add_list(reply_to.empty() ? from : reply_to, true, false);
    }
    // The copy list starts with the To recipients already seen, which keeps them out of \CC. The
    // To list starts empty, as otherwise the first pass would suppress every \TO entry.
    std::vector<std::string> seen_to, seen_cc = to_role;
    std::string from;
    auto block = [&](const char* role, std::string_view value, std::vector<std::string>& seen) {
        address_field field(&seen);
        field.add_list(value, true);
        // A header whose addresses were all dropped writes no role line, so the file has no empty
        // blocks.
        if (field.elements().empty()) return;
        out += role;
        for (const auto& e : field.elements()) out += e + "\n";
    };
    each_header(message, [&](std::string_view name, std::string_view value) {
        std::string upper = ascii_upper(name);
        if (upper == "FROM:") from = field_value(value);
        else if (upper == "CC:" || upper == "COPIES-TO:") block("\\CC\n", field_value(value), seen_cc);
        else if (upper == "REPLY-TO:") {
            block("\\TO\n", field_value(value), seen_to);
            from.clear();
        } else if (upper == "TO:") block("\\TO\n", field_value(value), seen_to);
    });
    if (!from.empty()) block("\\TO\n", from, seen_to);
    return out;
}

std::vector<std::string> threading_headers(const original_fields& f) {
    if (f.message_id.empty()) return {};
    std::vector<std::string> ids = f.references;
    // Some originals already end their References with their own id; adding it again would list it
    // twice.
    if (ids.empty() || ids.back() != f.message_id) ids.push_back(f.message_id);
    // Keep the first id and as many of the latest as fit in one line.
    const std::string name = "References: ";
    std::vector<std::string> kept;
    // With five ids of 250 characters the count starts at 12 + 250 = 262 and grows to 513 and 764;
    // one more would make 1015, over 998, so the first and the latest two remain. As ids are at
    // most 250 long, the first and the original's own id fit together.
    std::size_t length = name.size() + ids.front().size();
    // Runs from the newest id down to index 1, as the first id is already counted. It stops at the
    // first that does not fit instead of trying older ones, so the kept ids form an unbroken run.
    for (std::size_t i = ids.size(); i-- > 1;) {
        if (length + 1 + ids[i].size() > max_header_line) break;
        length += 1 + ids[i].size();
        kept.insert(kept.begin(), ids[i]);
    }
    std::string refs = name + ids.front();
    for (const auto& id : kept) refs += " " + id;
    return {"In-Reply-To: " + f.message_id, refs};
}

std::unique_ptr<outgoing_record> fill_reply(const reply_source& src, const reply_choices& c) {
    auto r = new_record(true);
    const original_fields f = read_original_fields(src.message);
    const message_summary& s = src.summary;
    r->subject = reply_subject(f.subject);
    const std::size_t capacity = identity().address_field_length;
    std::vector<std::string> seen;

    // A fixed address overrides every recipient choice, and neither the filtering nor the length
    // limits below apply to it.
    if (!src.fixed_to.empty()) {
        r->to = src.fixed_to;
    } else if (c.reply_to_all) {
        // Both fields share one seen list and To is filled first, so an address in both headers
        // ends up in To alone.
        address_field to(&seen), cc(&seen);
        to.add_list(f.to, true);
        to.add_list(with_mhs_prefix(f.reply_to.empty() ? f.from : f.reply_to, s), true);
        cc.add_list(f.copies_to, true);
        std::string to_text = to.text(), cc_text = cc.text();
        // If either field is too long, both go into the list file and Cc stays empty, because the
        // file carries its own \CC blocks.
        if (to_text.size() < capacity && cc_text.size() < capacity) {
            r->to = to_text;
            r->cc = cc_text;
        } else {
            // The list file has one fixed name, so each such reply replaces the list of the one
            // before.
            std::string path = home_path(reply_all_list_name);
            if (write_file_atomic(path, text_mode(reply_all_list_text(src.message)), 0600)) {
                r->to = "@" + std::string(reply_all_list_name);
                current_host().warning(warning_reply_all_list);
            } else {
                current_host().error(error_record_write, path, std::strerror(errno));
            }
        }
    } else {
        if (c.copy_cc && !f.cc.empty()) {
            address_field cc(&seen);
            cc.add_list(f.cc, true);
            r->cc = cc.text();
        }
        // To has a seen list of its own here: a sender who is also among the copied Cc addresses
        // must still get into To.
        std::vector<std::string> to_seen;
        address_field to(&to_seen);
        if (c.advanced) {
            // Own addresses are kept for From, Reply-To and Sender, so a reply to one's own
            // message still has a recipient. In the Cc and To lists the user is merely one of many
            // and is left out.
            if (c.use_from) to.add_list(with_mhs_prefix(f.from, s), false);
            if (c.use_reply_to) to.add_list(with_mhs_prefix(f.reply_to, s), false);
            if (c.use_sender) to.add_list(f.sender, false);
            if (c.use_cc) to.add_list(f.cc, true);
            if (c.use_to) to.add_list(f.to, true);
        }
        // The simple dialog gets its recipient here, since its field choices are not looked at.
        // The advanced one comes here when the chosen headers gave no usable address.
        if (to.elements().empty()) to.add_list(with_mhs_prefix(f.reply_to.empty() ? f.from : f.reply_to, s), false);
        bool full = false;
        for (const auto& e : to.elements()) {
            std::string next = r->to;
            append_value(next, e);
            // An element that is too long is passed over, and later ones are still tried. With 160
            // characters in To, a 20-character address would make 181 and is left out, while a
            // following one of 10 makes 171 and fits.
            if (next.size() >= reply_field_limit) {
                full = true;
                continue;
            }
            r->to = std::move(next);
        }
        if (full) current_host().warning(warning_reply_field_full);
    }

    for (const auto& line : threading_headers(f)) {
        // The list is made only when there is a line to hold, so a reply without threading headers
        // leaves the pointer as new_record set it.
        if (!r->extra_headers) r->extra_headers = std::make_shared<line_list>();
        r->extra_headers->append(line);
    }

    r->has_body = true;
    // A fixed address brings the quoted original along even when the choices do not ask for it; a
    // reply from the data reader leaves it out in either case.
    if (!src.from_data_reader && (c.include_original || !src.fixed_to.empty())) {
        if (c.custom_header_on) r->body = expand_custom_header(c.custom_header, s, f) + "\n\n";
        quote_options q;
        q.comment_out = c.comment_out;
        q.omit_headers = c.omit_headers;
        q.reformat = c.reformat;
        q.prefix = c.quote_prefix;
        q.width = c.width;
        r->body += quote_message(src.message, s, q);
    }
    return r;
}

}  // namespace dm
