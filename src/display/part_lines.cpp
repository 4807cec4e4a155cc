/*
 * Works out the texts and parts that the multipart and digest lists need, without touching a
 * window. The list texts come from resource items, with the names in the parsed part as a fallback
 * for an empty type or subtype item, and are cut by characters rather than bytes. The part
 * functions work on the message's stored bytes; resolve_part comes first when a part was parsed
 * from an earlier read, since its offsets must fit the bytes handed to decode_part_body or
 * part_to_message_file.
 */
#include "display/part_lines.h"

#include "mime/mime_body.h"
#include "mime/oem.h"
#include "mime/rfc1522.h"
#include "parse/summarise.h"
#include "parse/text_source.h"
#include "startup/resource_file.h"
#include "display/reader_lines.h"

namespace dm {
namespace {

constexpr int str_unknown = 13;

std::string shown_item_text(int n) { return display_text(resources().read_text(n).value_or(""), false); }

// The items naming subtypes exist for the first few subtypes of each list.
std::string subtype_text(const mime_part& p) {
    int base = 0, count = 0;
    switch (p.type) {
        case 4: base = part_image_item, count = 3; break;
        case 5: base = part_audio_item, count = 2; break;
        case 6: base = part_video_item, count = 2; break;
        default: return {};
    }
    // Image subtype 1 reads item 160; subtype 3 is past the three items and shows as type and
    // subtype names instead.
    if (p.subtype >= 0 && p.subtype < count) {
        std::string t = shown_item_text(base + p.subtype);
        if (!t.empty()) return t;
    }
    return display_text(p.type_name + "/" + p.subtype_name, false);
}

std::string shown_file_name(const mime_part& p) {
    return p.long_file_name.empty() ? display_text(p.file_name, false) : display_text(p.long_file_name, false);
}

}  // namespace

std::string cut_characters(std::string_view text, std::size_t n) {
    std::size_t i = 0, chars = 0;
    while (i < text.size() && chars < n) {
        // Takes one lead byte and then its continuation bytes, so a sequence is not split: the
        // first two characters of "né!" are three bytes.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    return std::string(text.substr(0, i));
}

std::string part_type_text(const mime_part& p) {
    int n = p.type >= 0 && p.type <= 6 ? p.type : 7;
    std::string t = shown_item_text(part_type_item + n);
    if (t.empty()) t = display_text(p.type_name, false);
    return cut_characters(t, part_type_width);
}

std::string part_details_text(const mime_part& p) {
    std::string out;
    std::string name = shown_file_name(p);
    if (p.type == mime_type_application) {
        std::string unknown = string_table_text(str_unknown).value_or("Unknown");
        std::string format = resources().read_text(part_application_item).value_or("%s, %s");
        std::string type = p.application_type.empty() ? p.subtype_name : p.application_type;
        out = display_text(format_message(format, name.empty() ? unknown : name,
                                          type.empty() ? unknown : type),
                           false);
    } else if (p.type >= 4 && p.type <= 6) {
        out = subtype_text(p);
        if (!name.empty()) out += " " + name;
    }
    // Types other than application data and 4 to 6 show their description only; a file name is not
    // listed for them.
    std::string description = display_text(p.description, false);
    if (!description.empty()) {
        if (!out.empty()) out += ", ";
        out += description;
    }
    if (out.empty()) out = cut_characters(shown_item_text(part_nothing_item), 9);
    return cut_characters(out, part_details_width);
}

std::vector<digest_entry> digest_entries(std::string_view message, const mime_part& digest) {
    std::vector<digest_entry> out;
    out.reserve(digest.parts.size());
    for (const auto& p : digest.parts) {
        digest_entry e;
        // An embedded message's own headers start at its part body; for other types the part's
        // headers are the ones to summarise.
        std::uint64_t begin = p.type == mime_type_message ? p.body_offset : p.header_offset;
        if (begin < message.size() && p.body_end > begin) {
            std::string_view bytes = message.substr(begin, std::min<std::uint64_t>(p.body_end, message.size()) - begin);
            text_source in(bytes);
            summarise(in, e.summary);
            e.sender = sender_title(bytes, true);
            std::string subject;
            rfc1522_decode_utf8(subject, p.embedded.subject);
            e.subject = display_text(subject, false);
        }
        if (e.sender.empty()) e.sender = display_text(e.summary.sender.view(), true);
        // Pushed even when the offsets did not fit the message, so entry i stays paired with
        // digest.parts[i].
        out.push_back(std::move(e));
    }
    return out;
}

bool resolve_part(std::string_view message, const mime_part& described, mime_part& out) {
    memory_source src(message);
    mime_part top;
    if (!mime_parse_message(src, top)) return false;
    if (top.parts.empty()) {
        out = std::move(top);
        return true;
    }
    // Only the top level is searched, and out is left alone when no number matches.
    for (auto& p : top.parts)
        if (p.part_number == described.part_number) {
            out = std::move(p);
            return true;
        }
    return false;
}

bool decode_part_body(std::string_view message, const mime_part& part, int fd) {
    memory_source src(message);
    body_options o;
    o.convert_charset = false;
    file_sink sink(fd);
    mime_decode_body(src, part, sink, o);
    // The flush comes before the failure test, so an error while writing the last bytes also gives
    // false.
    return sink.flush() && !sink.failed();
}

bool part_to_message_file(std::string_view message, const mime_part& part, const std::string& directory,
                          std::string& path) {
    memory_source src(message);
    std::uint64_t size = 0;
    return mime_part_to_message(src, part, directory, path, size);
}

std::pair<std::string, std::string> split_date_text(std::string_view t) {
    std::size_t last = t.find_last_of(' ');
    if (last == std::string_view::npos) return {std::string(t), {}};
    // For "12 Mar 24  9:05" last is 10 and first moves back to 9, which leaves one blank in front
    // of the time.
    std::size_t first = last;
    while (first > 0 && t[first - 1] == ' ') --first;
    return {std::string(t.substr(0, first)), std::string(t.substr(first + 1))};
}

}  // namespace dm
