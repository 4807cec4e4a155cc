/*
 * Turns outgoing message records into keyed text files and back. encode_record_file builds the
 * whole file in memory and decode_record_file fills a local record, so each hands over its result
 * only on success. Both describe a failure in a record_problem, which the functions that take a
 * path or directory show through report(). The body's character set is handled outside the
 * encoder: with MIME on, store_body_text belongs before encoding and load_body_text after
 * decoding. queue_record does the first and read_record_file the second, except at start-up;
 * write_record_file and write_new_record_file store the body as given.
 */
#include "compose/record_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

#include "compose/record_key.h"
#include "compose/utilities.h"
#include "mime/oem.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"

namespace dm {

namespace {

constexpr int max_new_name_tries = 100;

bool holds_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The checks every stored text passes: no line break, not longer than the
// field.
bool check_text(std::string_view value, const char* field, std::size_t limit, record_problem& why) {
    // Checked before the length, so a value with both problems is reported for its line break. A
    // limit of 0 means no limit.
    if (holds_line_break(value)) {
        why = {error_record_line_break, field, {}};
        return false;
    }
    if (limit && value.size() > limit) {
        why = {error_record_field_too_long, field, std::to_string(limit)};
        return false;
    }
    return true;
}

void key_line(std::string& out, const char* key, std::string_view value) {
    out += key;
    out += value;
    out += "\r\n";
}

void number_line(std::string& out, const char* key, long value) { key_line(out, key, std::to_string(value)); }

std::uint32_t flags_value(const outgoing_record& r) {
    // Packs spare into bits 0-7, kind into 8-15 and kind_extra from 16 up. With spare 1, kind 2
    // and kind_extra 3 the value is 1 + 512 + 196608 = 197121, which the FL: branch of
    // decode_record_file splits again with the same shifts.
    std::uint32_t v = r.spare | (std::uint32_t{r.kind} << 8) | (std::uint32_t{r.kind_extra} << 16);
    // The file will hold the forwarded text as an ordinary body, so the bit is dropped from the
    // stored value; the record itself is not changed.
    if (r.kind & kind_forwards_stored) v &= ~std::uint32_t{0x8000};
    return v;
}

template <class T>
bool parse_number(std::string_view text, T& out) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    text.remove_prefix(i);
    // std::from_chars does not accept a plus sign, so one is skipped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must reach the end of the text: " +7" gives 7, while "7x", "7 " and an empty
    // value fail. On failure out keeps its old value.
    if (ec != std::errc{} || end != text.data() + text.size()) return false;
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(v);
    return true;
}

// A byte field: the numbers other copies write there are 0-255; a flag
// field is any number, set when it is not 0.
bool parse_byte(std::string_view text, std::uint8_t& out) {
    int v = 0;
    // Negative values down to -128 are taken as the signed form of a byte, so "-1" is stored as
    // 255; "256" and "-129" are refused.
    if (!parse_number(text, v) || v < -128 || v > 255) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}
bool parse_flag(std::string_view text, bool& out) {
    std::uint8_t v = 0;
    if (!parse_byte(text, v)) return false;
    // The value has passed parse_byte's range check by now; "2" and "-1" both count as set.
    out = v != 0;
    return true;
}

std::string trim_blanks_right(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

bool reads_as_record_key(std::string_view line) {
    // This list must match the keys decode_record_file handles. A key added there but not here
    // would let a description that begins with it be read as that field.
    static constexpr std::string_view keys[] = {"SY:", "TO:", "SU:", "RE:", "CC:", "BC:", "EN:", "CS:", "RC:",
                                                "DC:", "UR:", "SS:", "SG:", "FI:", "8H:", "MH:", "TN:", "EX:",
                                                "KY:", "AT:", "FL:", "NB:", "AN:"};
    if (line.size() < 3) return false;
    std::string head = ascii_upper(line.substr(0, 3));
    for (auto k : keys)
        if (head == k) return true;
    return false;
}

namespace {

std::string unknown_type_text() { return string_table_text(13).value_or("Unknown"); }

}  // namespace

void record_problem::report(std::string_view path) const {
    // Problems with a field name the field, not the file; the default case, for damage and write
    // errors, shows the path and the reason.
    switch (message) {
        case 0: return;
        case error_record_field_too_long: current_host().error(message, field, detail); return;
        case error_record_line_break:
        case error_record_attachment:
        case error_record_body_file: current_host().error(message, field); return;
        case error_record_forwarded: current_host().error(message); return;
        default: current_host().error(message, path, detail); return;
    }
}

// The parts come to at most 20 + 2 + 25 = 47 characters as cut, which leaves room in the
// 52-character description line, even for the blank that encode_record_file may add. The subject
// is cut before it is converted.
std::string default_description(const outgoing_record& r) {
    // The selector shows descriptions as they stand, in the ANSI set; the
    // record holds its subject in OEM.
    std::string subject = r.subject.substr(0, 25);
    oem_to_ansi(subject);
    return r.to.substr(0, 20) + ", " + subject;
}

bool encode_record_file(const record_file& file, std::string& out, record_problem& why) {
    const outgoing_record& r = file.record;
    why = {};
    // The body is checked only when it is a file name, because only then does it go on a key line.
    // Body text may hold line breaks.
    if (!check_text(file.description, "description", record_description_width, why) ||
        !check_text(r.to, "To", 0, why) || !check_text(r.subject, "subject", record_subject_max, why) ||
        !check_text(r.reply_to, "Reply-to", 0, why) || !check_text(r.cc, "Cc", 0, why) ||
        !check_text(r.bcc, "Bcc", 0, why) || !check_text(r.tag_name, "tag name", record_tag_name_max, why) ||
        !check_text(r.key, "key", record_key_max, why) ||
        (r.body_is_file && !check_text(r.body, "body file name", 0, why)))
        return false;
    bool ok = true;
    auto check_lines = [&](const std::shared_ptr<line_list>& list, const char* field) {
        if (!list) return;
        list->for_each([&](const std::string& line) {
            // The line ends a stored line carries are taken off first, so only a break inside the
            // line is refused. The ok test keeps the first problem from being overwritten while
            // for_each runs on.
            if (ok && !check_text(without_line_ends(line), field, 0, why)) ok = false;
        });
    };
    check_lines(r.extra_headers, "extra header line");
    check_lines(r.mhs_headers, "MHS header line");
    if (r.attachments) {
        r.attachments->for_each([&](const attachment_entry& a) {
            if (!ok) return;
            // Commas separate the parts of an AT: line, so one inside the path or type would shift
            // the fields when the line is read.
            if (a.path.find_first_of(",\r\n") != std::string::npos ||
                a.type_text.find_first_of(",\r\n") != std::string::npos) {
                why = {error_record_attachment, a.path, {}};
                ok = false;
            } else if (!check_text(a.type_text, "attachment type", record_type_max, why)) {
                ok = false;
            }
        });
    }
    if (!ok) return false;

    std::string text;
    std::string description = reads_as_record_key(file.description) ? " " + file.description : file.description;
    // The added blank counts towards the width: a 52-character description that begins like a key
    // grows to 53 and is refused, with 51 given as the limit.
    if (description.size() > record_description_width) {
        why = {error_record_field_too_long, "description", std::to_string(record_description_width - 1)};
        return false;
    }
    // The padding also keeps an empty or very short description from being read as the short line
    // that ends the key lines.
    description.resize(record_description_width, ' ');
    text += description;
    text += "\r\n";
    number_line(text, "SY:", file.stationery ? 1 : 0);
    key_line(text, "TO:", r.to);
    key_line(text, "SU:", r.subject);
    if (!r.reply_to.empty()) key_line(text, "RE:", r.reply_to);
    key_line(text, "CC:", r.cc);
    if (!r.bcc.empty()) key_line(text, "BC:", r.bcc);
    number_line(text, "EN:", r.encrypt);
    number_line(text, "CS:", r.copy_self);
    number_line(text, "RC:", r.confirm_reading);
    number_line(text, "DC:", r.confirm_delivery);
    number_line(text, "UR:", r.urgent);
    number_line(text, "SS:", r.no_signature);
    number_line(text, "SG:", r.signature);
    if (r.noticeboard_post) number_line(text, "NB:", 1);
    // The line holds the file's name; the contents follow after the empty line. decode_record_file
    // keeps the name and ignores those contents.
    if (r.body_is_file) key_line(text, "FI:", r.body);
    if (r.extra_headers) r.extra_headers->for_each([&](const std::string& l) { key_line(text, "8H:", without_line_ends(l)); });
    if (r.mhs_headers) r.mhs_headers->for_each([&](const std::string& l) { key_line(text, "MH:", without_line_ends(l)); });
    if (!r.tag_name.empty()) key_line(text, "TN:", r.tag_name);
    if (file.body_ansi) number_line(text, "AN:", 1);
    number_line(text, "EX:", r.encryptor);
    if (!r.key.empty()) {
        auto sealed = protect_key(r.key);
        // Writing stops here, since a file without its KY: line would come back as a record that
        // has lost its key.
        if (!sealed) {
            why = {error_record_write, {}, "the key cannot be protected"};
            return false;
        }
        key_line(text, "KY:", *sealed);
    }
    if (r.attachments) {
        r.attachments->for_each([&](const attachment_entry& a) {
            // An attachment without a type gets a general word, so that the middle part of the
            // line is not empty.
            std::string type = a.type_text.empty() ? unknown_type_text() : a.type_text;
            key_line(text, "AT:", a.path + "," + type + "," + std::to_string(static_cast<int>(a.encoding)));
        });
    }
    // Written as a signed 32-bit number because the reader parses it as one. A value with the top
    // bit set appears negative: 0x80000000 becomes -2147483648.
    number_line(text, "FL:", static_cast<std::int32_t>(flags_value(r)));
    text += "\r\n";

    // Tested before body_is_file: a forward whose body is a file fails in forwarded_message_text
    // and is refused as a forward, without the file being read.
    if (r.kind & kind_forwards_stored) {
        std::string message;
        if (!forwarded_message_text(r, message)) {
            why = {error_record_forwarded, {}, {}};
            return false;
        }
        text += text_mode(message);
    } else if (r.body_is_file) {
        auto body = read_file(r.body);
        if (!body) {
            why = {error_record_body_file, r.body, {}};
            return false;
        }
        text += text_mode(*body);
    } else {
        text += text_mode(r.body);
    }
    out = std::move(text);
    return true;
}

// Splits the bytes into lines and matches the first three characters of each against the known
// keys. Lines with an unknown key are skipped, and when a single-value key is repeated the last
// one counts. Everything goes into a local record that replaces file only at the end.
bool decode_record_file(std::string_view bytes, record_file& file, record_problem& why) {
    why = {};
    auto damaged = [&](std::string reason) {
        why = {error_record_damaged, {}, std::move(reason)};
        return false;
    };
    record_file f;
    outgoing_record& r = f.record;
    std::size_t pos = 0;
    bool first = true, ended = false;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        std::string_view line = bytes.substr(pos, (end == std::string_view::npos ? bytes.size() : end) - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Moved on before the line is examined, so that when a short line ends the loop pos
        // already stands at the first character of the body.
        pos = next;
        if (first) {
            f.description = trim_blanks_right(line);
            // Takes away the blank that encode_record_file puts before a description that looks
            // like a key. Other leading blanks belong to the description and stay.
            if (!f.description.empty() && f.description[0] == ' ' && reads_as_record_key(f.description.substr(1)))
                f.description.erase(0, 1);
        }
        // The first line is not skipped after this; it goes through the key comparison below like
        // the rest.
        first = false;
        if (line.size() < 3) {
            ended = true;
            break;
        }
        std::string key = ascii_upper(line.substr(0, 3));
        std::string_view value = line.substr(3);
        bool good = true;
        if (key == "TO:") r.to = value;
        else if (key == "SU:") r.subject = value;
        else if (key == "RE:") r.reply_to = value;
        else if (key == "CC:") r.cc = value;
        else if (key == "BC:") r.bcc = value;
        else if (key == "SY:") good = parse_flag(value, f.stationery);
        else if (key == "EN:") good = parse_byte(value, r.encrypt);
        else if (key == "CS:") good = parse_flag(value, r.copy_self);
        else if (key == "RC:") good = parse_flag(value, r.confirm_reading);
        else if (key == "DC:") good = parse_flag(value, r.confirm_delivery);
        else if (key == "UR:") good = parse_flag(value, r.urgent);
        else if (key == "SS:") good = parse_flag(value, r.no_signature);
        else if (key == "NB:") good = parse_flag(value, r.noticeboard_post);
        else if (key == "AN:") good = parse_flag(value, f.body_ansi);
        else if (key == "EX:") good = parse_byte(value, r.encryptor);
        else if (key == "SG:") good = parse_byte(value, r.signature);
        else if (key == "FL:") {
            std::int32_t v = 0;
            good = parse_number(value, v);
            auto u = static_cast<std::uint32_t>(v);
            // The casts keep just the bits of each part: for 197121, spare is 1, kind is 770 cut
            // to its low byte 2, and kind_extra is 3.
            r.spare = static_cast<std::uint8_t>(u);
            r.kind = static_cast<std::uint8_t>(u >> 8);
            r.kind_extra = static_cast<std::uint16_t>(u >> 16);
        } else if (key == "TN:") r.tag_name = value;
        else if (key == "8H:" || key == "MH:") {
            // Each of these keys may occur many times; the lines are appended in file order, and
            // the list is created only when there is a first line.
            auto& list = key == "8H:" ? r.extra_headers : r.mhs_headers;
            if (!list) list = std::make_shared<line_list>();
            list->append(std::string(value));
        } else if (key == "FI:") {
            r.body = value;
            r.body_is_file = true;
            r.has_body = true;
        } else if (key == "KY:") {
            if (recover_key(value, r.key) == key_recovery::lost) f.key_lost = true;
            // A record with a key line counts as encrypted even if EN: said 0 and even if the key
            // could not be recovered. This relies on EN: coming before KY:, as the encoder writes
            // them, because a later EN: would overwrite it.
            if (r.encrypt == 0) r.encrypt = 1;
        } else if (key == "AT:") {
            // The first two commas divide the line. In "a.txt,Text,2" they stand at 5 and 10,
            // which gives the path "a.txt", the type "Text" and the encoding 2. Without a first
            // comma c2 is npos as well, so one test covers both.
            std::size_t c1 = value.find(','), c2 = c1 == std::string_view::npos ? c1 : value.find(',', c1 + 1);
            if (c2 == std::string_view::npos) return damaged("an attachment line lacks its type or encoding");
            attachment_entry a;
            a.path = value.substr(0, c1);
            a.type_text = value.substr(c1 + 1, c2 - c1 - 1);
            std::int16_t enc = 0;
            if (!parse_number(value.substr(c2 + 1), enc) || enc < 0)
                return damaged("an attachment's encoding is not a number");
            a.encoding = static_cast<attachment_encoding>(enc);
            // The name to send under is not in the file, so it is derived from the path again.
            a.send_name = file_name_part(a.path);
            if (!r.attachments) r.attachments = std::make_shared<attachment_list>();
            r.attachments->append(std::move(a));
        }
        if (!good) return damaged("the value of " + key.substr(0, 2) + " is not a number");
    }
    // A file must have a short line after its keys, even when the body is empty; running out of
    // bytes before it means the file was cut off.
    if (!ended) return damaged(bytes.empty() ? "the file is empty" : "it ends before the message text");
    if (!r.body_is_file) {
        std::string body;
        body.reserve(bytes.size() - pos);
        // Every CR is dropped, also one that stands alone, so the body in memory has LF line ends.
        for (char c : bytes.substr(pos))
            if (c != '\r') body += c;
        r.body = std::move(body);
        r.has_body = true;
    }
    file = std::move(f);
    return true;
}

bool write_record_file(std::string_view path, const record_file& file) {
    std::string bytes;
    record_problem why;
    // Encoding comes first, so a record that cannot be stored leaves the file at path untouched.
    if (!encode_record_file(file, bytes, why)) {
        why.report(path);
        return false;
    }
    if (!write_file_atomic(path, bytes, 0600)) {
        current_host().error(error_record_write, path, std::strerror(errno));
        return false;
    }
    return true;
}

std::optional<std::string> write_new_record_file(std::string_view dir, std::string_view ext,
                                                 const record_file& file) {
    std::string bytes;
    record_problem why;
    // No name has been chosen yet, so messages show a pattern such as "*.DMW" in the directory.
    std::string shown = path_join(dir, "*" + std::string(ext));
    if (!encode_record_file(file, bytes, why)) {
        why.report(shown);
        return std::nullopt;
    }
    for (int attempt = 0; attempt < max_new_name_tries; ++attempt) {
        std::string path = path_join(dir, unique_name() + std::string(ext));
        if (write_new_file(path, bytes, 0600)) return path;
        // Only a name already taken is worth another try; with other errors, such as a full disk,
        // a new name would not help.
        if (errno != EEXIST) {
            current_host().error(error_record_write, path, std::strerror(errno));
            return std::nullopt;
        }
    }
    current_host().error(error_record_write, shown, "every name tried is taken");
    return std::nullopt;
}

std::optional<record_file> read_record_file(std::string_view path, record_reading when) {
    auto bytes = read_file(path);
    if (!bytes) {
        current_host().error(error_record_damaged, path, std::strerror(errno));
        return std::nullopt;
    }
    record_file f;
    record_problem why;
    if (!decode_record_file(*bytes, f, why)) {
        why.report(path);
        return std::nullopt;
    }
    // A lost key is only a warning: the record is still returned, without its key.
    if (f.key_lost) current_host().warning(warning_record_key_lost, path);
    // At start-up the body stays in the set it was stored in and body_ansi keeps its value, so
    // load_body_text can still be applied later.
    if (when == record_reading::program) {
        f.record.eight_bit = settings().eight_bit_mime;
        if (settings().use_mime) load_body_text(f);
    }
    return f;
}

void store_body_text(record_file& file) {
    outgoing_record& r = file.record;
    file.body_ansi = false;
    if (r.body_is_file) return;
    std::string oem = r.body;
    ansi_to_oem(oem);
    std::string back = oem;
    oem_to_ansi(back);
    // The body is converted to OEM and back, and the OEM form is used only when the round trip
    // gives the same text. One character that comes back different keeps the whole body in ANSI.
    if (back == r.body) r.body = std::move(oem);
    else file.body_ansi = true;
}

void load_body_text(record_file& file) {
    // Meant to run once on a record as read. The flag is cleared afterwards, so a second call
    // would convert text that is already ANSI.
    if (!file.record.body_is_file && !file.body_ansi) oem_to_ansi(file.record.body);
    file.body_ansi = false;
}

std::optional<std::string> queue_record(const outgoing_record& record, std::string_view path) {
    // Works on a copy, so the caller's record keeps its ANSI body.
    record_file f;
    f.record = record;
    f.description = default_description(record);
    if (settings().use_mime) store_body_text(f);
    if (!path.empty()) {
        if (!write_record_file(path, f)) return std::nullopt;
        return std::string(path);
    }
    return write_new_record_file(identity().home_dir, ".DMW", f);
}

bool forwarded_message_text(const outgoing_record& r, std::string& out) {
    // A body that is a file name is refused, because the name would otherwise be written as the
    // forwarded text.
    if (!r.has_body || r.body_is_file) return false;
    out = r.body;
    return true;
}

}  // namespace dm
