/*
 * Builds the list of a message's attachments from its header and, where needed, its body. The
 * first line decides the path: an MHS message is handled by gather_smf from its header lists
 * alone, while other messages go through a header loop that fills one record at a time. The body
 * is then probed for encoded blocks, which first give header records their positions, in order,
 * and after that become records of their own. Records enter the list through add_record, which
 * enforces the limit on their number.
 */
#include "display/attachment_gather.h"

#include <cstdlib>

#include "mime/binhex.h"
#include "mime/uuencode.h"
#include "parse/header.h"
#include "platform/fs.h"
#include "store/folder_file.h"

namespace dm {
namespace {

// Header lines are read unfolded up to this many characters, MHS lines up
// to 1022 and MHS attachment lists up to 1023 characters.
constexpr std::size_t header_keep = 136;
constexpr std::size_t mhs_line_size = 1023;
constexpr std::size_t mhs_value_keep = 1023;
// Body lines are looked at up to this many characters; what follows on a
// longer line is read and dropped.
constexpr std::size_t body_line_size = 1024;
// How much text after a BinHex banner is read for its header.
constexpr std::size_t binhex_header_search = 64 * 1024;

constexpr std::string_view binhex_banner = "(THIS FILE MUST BE CONVERTED WITH BINHEX";

// The result is a view into the caller's text, as with trim, so it is good only until that text
// changes; the reading loops here overwrite their line at the next read.
std::string_view without_line_end(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The width includes one place that is not used for text, so a width of 5 keeps four characters.
// It must be at least 1: 0 would wrap round and keep the whole text.
std::string cut(std::string_view s, std::size_t width) {
    return std::string(s.substr(0, width - 1));
}

// Moves r into the list and leaves it a fresh record for the caller to fill again. When the list
// is full the record is not added and r keeps its contents.
void add_record(std::vector<attachment_record>& out, attachment_record& r) {
    if (out.size() >= max_gathered_attachments) return;
    if (r.path.empty()) r.path = r.name;
    out.push_back(std::move(r));
    r = attachment_record{};
}

// ---------------------------------------------------------------------------
// MHS messages: the Attachment, Attachment-name and Attachment-type lists.

enum class smf_header { other, attachment, name, type, mac };

// The colon is part of each name compared, so "ATTACHMENT:" cannot match an "ATTACHMENT-NAME:"
// line and the order of the table does not matter.
smf_header classify_smf(std::string_view line) {
    static constexpr std::pair<const char*, smf_header> names[] = {
        {"FROM:", smf_header::other},          {"TO:", smf_header::other},
        {"SENDER:", smf_header::other},        {"SUBJECT:", smf_header::other},
        {"DATE:", smf_header::other},          {"ATTACHMENT:", smf_header::attachment},
        {"ATTACHMENT-NAME:", smf_header::name}, {"ATTACHMENT-TYPE:", smf_header::type},
        {"MHS-ID:", smf_header::other},        {"MAC-FCREATOR:", smf_header::mac},
        {"MAC-FTYPE:", smf_header::mac},
    };
    for (const auto& [name, kind] : names)
        if (starts_with_nocase(line, name)) return kind;
    return smf_header::other;
}

// A run of separators counts as one, so no token is empty: "A.TXT,, B.TXT" gives two.
std::vector<std::string> tokens(std::string_view list) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < list.size()) {
        i = list.find_first_not_of(" ,\t", i);
        if (i == std::string_view::npos) break;
        std::size_t e = list.find_first_of(" ,\t", i);
        if (e == std::string_view::npos) e = list.size();
        out.emplace_back(list.substr(i, e - i));
        i = e;
    }
    return out;
}

// Collects the three lists up to the first empty line, then joins them by index: the first file
// goes with the first name and the first type. A Mac header anywhere among the lines sets the
// system of every record, since the records are made only afterwards.
std::vector<attachment_record> gather_smf(text_source& in, const gather_place& where) {
    std::string values[3];
    bool seen[3] = {false, false, false};
    // The list that an indented line extends, or null when the header before it is not one being
    // collected.
    std::string* continuing = nullptr;
    int platform = attach_system_dos;
    std::string line;
    while (read_mhs_line(in, line, mhs_line_size)) {
        std::string_view l = without_line_end(line);
        if (l.empty()) break;
        // The writer puts the names of several attachments on continuation
        // lines (",\n  "); they belong to the list they follow.
        if (l.front() == ' ' || l.front() == '\t') {
            if (continuing && continuing->size() < mhs_value_keep) {
                // The added blank separates tokens even where the line before has no comma.
                continuing->append(" ").append(trim(l));
                if (continuing->size() > mhs_value_keep) continuing->resize(mhs_value_keep);
            }
            continue;
        }
        // This comes before the line is classified, so that the folded lines of a skipped header
        // are not added to an attachment list.
        continuing = nullptr;
        smf_header kind = classify_smf(l);
        if (kind == smf_header::mac) platform = attach_system_mac;
        int slot = kind == smf_header::attachment ? 0 : kind == smf_header::name ? 1
                 : kind == smf_header::type       ? 2 : -1;
        // The first header of each kind counts; a repeated one is ignored together with its
        // continuation lines.
        if (slot < 0 || seen[slot]) continue;
        seen[slot] = true;
        std::string_view v = l.substr(l.find(':') + 1);
        v = trim(v);
        values[slot] = std::string(v.substr(0, mhs_value_keep));
        continuing = &values[slot];
    }
    std::vector<attachment_record> out;
    if (!seen[0]) return out;
    auto files = tokens(values[0]);
    auto names = tokens(values[1]);
    auto types = tokens(values[2]);
    // Lives outside the loop so that a short type list carries on: with files A.TXT and B.TXT and
    // a single type, both records get that type.
    std::string type;
    // The index advances for refused files too, which keeps the later names and types beside their
    // own files.
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Only files in the mailbox directory itself: a name with a
        // directory part is refused.
        if (!is_plain_file_name(files[i])) continue;
        attachment_record r;
        std::string path = path_join(where.attachment_dir, files[i]);
        // A file that is not found is still listed, under the path where it was expected.
        r.path = find_file(path).value_or(path);
        if (i < names.size()) r.name = cut(file_name_part(names[i]), attach_name_width);
        if (r.name.empty()) r.name = cut(files[i], attach_name_width);
        if (i < types.size()) type = cut(types[i], attach_type_width);
        r.type_text = type;
        r.system = platform;
        r.marks = attach_delivered_file;
        add_record(out, r);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The body probe.

// The third word of a "begin" line (words are separated by blanks and
// tabs), or an empty text.
std::string third_word(std::string_view line) {
    std::size_t i = 0, start = 0;
    int n = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // A name with blanks is cut at the first one: "begin 644 my notes.txt" gives "my".
        if (++n == 3) return std::string(line.substr(start, i - start));
    }
    return {};
}

// Decodes from pos just far enough to learn the name in the BinHex header. The source is put back
// where it stood whether or not that works, so probe_body carries on with the line after the
// banner; name is set only on success.
bool binhex_name_at(text_source& in, std::uint64_t pos, std::string& name) {
    std::uint64_t back = in.tell();
    in.seek(pos);
    binhex_decoder d(true);
    std::string line, ignored;
    std::size_t read = 0;
    // The limit keeps a banner with no data after it from costing a read through the whole of a
    // long message.
    while (!d.ended() && read < binhex_header_search && in.read_line(line, body_line_size)) {
        read += line.size();
        d.feed(line, ignored);
    }
    bool ok = d.finish() == binhex_result::done && d.have_header();
    if (ok) name = d.header().name;
    in.seek(back);
    return ok;
}

// Blocks are matched to header records purely by order. With two records from the header and three
// blocks in the body, the first two blocks give those records their positions and the third makes
// a new record.
void probe_body(text_source& in, std::vector<attachment_record>& out) {
    std::size_t next = 0;  // the next gathered record to receive a place
    std::string line;
    for (;;) {
        // Taken before the read, so that the stored position is that of the "begin" or banner line
        // itself and a decoder started there sees it.
        std::uint64_t pos = in.tell();
        if (!in.read_line(line, body_line_size)) break;
        std::string_view l = without_line_end(line);
        bool uu = is_uuencode_begin(l);
        bool bh = !uu && is_binhex_banner(l);
        if (!uu && !bh) continue;
        if (next < out.size()) {
            attachment_record& r = out[next++];
            r.data_position = pos;
            // Replaces the marks set by the headers, whereas a banner adds to them.
            if (uu) r.marks = attach_uuencoded | attach_in_body;
            else r.marks |= attach_binhex | attach_in_body;
            continue;
        }
        if (out.size() >= max_gathered_attachments) break;
        attachment_record r;
        r.data_position = pos;
        if (uu) {
            std::string name = third_word(l);
            if (name.empty()) break;
            r.name = cut(name, attach_name_width);
            r.marks = attach_uuencoded | attach_in_body;
        } else {
            std::string name;
            // A banner without a readable header, such as one quoted in ordinary text, is not
            // listed, and the search goes on.
            if (!binhex_name_at(in, pos, name)) continue;
            r.name = cut(name, attach_name_width);
            r.marks = attach_binhex | attach_in_body;
        }
        add_record(out, r);
        // Moves next past the record just added; otherwise the following block would be taken as
        // that record's place and overwrite its position.
        next = out.size();
    }
}

}  // namespace

// Only the start of the line is compared, so the text after these words may vary.
bool is_binhex_banner(std::string_view line) { return starts_with_nocase(line, binhex_banner); }

// The fields are taken in a fixed order: system, name, type, creator, number, and the rest as type
// text. For example, DOS,"A,B.TXT",,,7,Text file gives the name A,B.TXT, no type or creator, the
// number 7 and the type text "Text file". An empty field leaves what r already holds.
bool parse_file_info(std::string_view value, attachment_record& r) {
    std::size_t i = 0;
    auto skip_blanks = [&] {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    };
    // A field up to the next comma, or a quoted text with backslash escapes.
    auto field = [&](bool quoted) {
        std::string out;
        skip_blanks();
        if (quoted && i < value.size() && value[i] == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                // A backslash makes the next character literal, so a quote can stand inside the
                // text without ending it.
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                out += value[i];
            }
            if (i < value.size()) ++i;  // the closing quote
            // Whatever stands between the closing quote and the next comma is dropped.
            std::size_t comma = value.find(',', i);
            i = comma == std::string_view::npos ? value.size() : comma + 1;
            return out;
        }
        std::size_t comma = value.find(',', i);
        std::size_t e = comma == std::string_view::npos ? value.size() : comma;
        out = std::string(trim(value.substr(i, e - i)));
        i = comma == std::string_view::npos ? value.size() : comma + 1;
        return out;
    };
    std::string system = field(false);
    if (iequals(system, "MAC")) r.system = attach_system_mac;
    else if (iequals(system, "DOS")) r.system = attach_system_dos;
    std::string name = field(true);
    std::string type = field(true), creator = field(true);
    if (!type.empty()) r.mac_type = cut(type, 5);
    if (!creator.empty()) r.mac_creator = cut(creator, 5);
    std::string number = field(false);
    // Text that does not start with a number gives 0.
    if (!number.empty()) r.number = std::strtol(number.c_str(), nullptr, 10);
    std::string_view rest = trim(i < value.size() ? value.substr(i) : std::string_view{});
    if (!rest.empty()) r.type_text = cut(rest, attach_type_width);
    // Checked last: on false the other fields have already been stored in r, and its name is
    // untouched.
    if (name.empty()) return false;
    r.name = cut(name, attach_name_width);
    return true;
}

// The source must stand at the start of the message, because that position becomes the default
// data position and the first line selects the format.
std::vector<attachment_record> gather_attachments(text_source& in, const gather_place& where) {
    const std::uint64_t start = in.tell();
    std::string line;
    // The first line tells an MHS message from the others.
    int first = in.get();
    in.unget(first);
    in.read_line(line, header_keep);
    in.seek(start);
    if (first == 0x03 || starts_with_nocase(line, "SMF-71")) return gather_smf(in, where);

    std::vector<attachment_record> out;
    attachment_record r;
    // Extraction decodes the first block from this position on, so the start of the message will
    // do for a record whose block is not looked up in the body.
    r.data_position = start;
    // Counts the recognised headers that have gone into r. Two complete a record: X-File sets the
    // path and name, then X-FInfo adds the description and the record is stored.
    int in_record = 0;
    bool any_header = false, search_body = false;
    for (;;) {
        int last = read_header_line(in, line, header_keep);
        if (line.empty()) break;
        if (auto f = split_header_line(line)) {
            std::string_view name = f->name, value = trim(f->value);
            bool recognised = true, complete = false;
            if (iequals(name, "X-FILE")) {
                // Only a file in the mailbox directory itself.
                if (is_plain_file_name(value)) {
                    std::string path = path_join(where.attachment_dir, value);
                    r.path = find_file(path).value_or(path);
                    r.name = cut(value, attach_name_width);
                    r.marks |= attach_delivered_file;
                } else {
                    // A refused name does not count as an attachment header, so on its own it does
                    // not keep the body from being probed.
                    recognised = false;
                }
            } else if (iequals(name, "X-DMUUE")) {
                if (!value.empty()) r.name = cut(value, attach_name_width);
                r.marks |= attach_uuencoded;
            } else if (iequals(name, "X-BINHEX")) {
                r.marks |= attach_binhex;
            } else if (iequals(name, "X-FINFO")) {
                // The answer can be ignored, since without a name in the value r keeps the one
                // from an earlier header.
                parse_file_info(value, r);
            } else if (iequals(name, "X-ENCLOSURE-INFO")) {
                search_body = true;
                // With a name, this header makes a record by itself, without waiting for a second
                // one.
                complete = parse_file_info(value, r);
            } else {
                recognised = false;
            }
            if (recognised) {
                any_header = true;
                if (++in_record == 2) complete = true;
                if (complete) {
                    add_record(out, r);
                    // add_record has just reset r, so the default position must be set again.
                    r.data_position = start;
                    in_record = 0;
                }
            }
        }
        // Tested after the line is handled, so that a last header line ending with the message
        // still counts.
        if (last < 0) break;
    }
    // A lone header at the end (an X-File without its description) still
    // names an attachment.
    if (in_record > 0) add_record(out, r);
    // If other attachment headers were found and none was X-Enclosure-Info, the body is left
    // alone, and a "begin" line in its text adds no record.
    if (search_body || !any_header) probe_body(in, out);
    return out;
}

}  // namespace dm
