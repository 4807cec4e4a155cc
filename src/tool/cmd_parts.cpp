// dmtool parts MESSAGE: the MIME structure of a message file (or of entry K
// of a folder, F.DMM:K), one line per part, nested parts indented:
//
//   NUMBER  TYPE/SUBTYPE  ENCODING  charset=...  name="..."  SIZE bytes
//
// NUMBER is what "dmtool decode" takes (part_number.h). SIZE is the decoded
// size. Quoted values have their quotes and backslashes escaped.
#include <cstdio>
#include <string>

#include "command.h"
#include "folder_arg.h"
#include "part_number.h"
#include "mime/mime_body.h"
#include "mime/mime_part.h"
#include "mime/rfc1522.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "store/message_ops.h"

namespace {

class counting_sink final : public dm::byte_sink {
public:
    bool write(std::string_view b) override {
        n += b.size();
        return true;
    }
    std::uint64_t n = 0;
};

// A list's name for an index (for parts that have no Content-Type).
std::string list_name(int item, int index) {
    auto list = dm::resources().read_list(item);
    if (list && index >= 0 && static_cast<std::size_t>(index) < list->size()) return (*list)[index];
    return "?";
}

std::string encoding_name(int e) {
    switch (e) {
        case dm::mime_encoding_7bit: return "7bit";
        case dm::mime_encoding_8bit: return "8bit";
        case dm::mime_encoding_qp: return "quoted-printable";
        case dm::mime_encoding_base64: return "base64";
        case dm::mime_encoding_binhex: return "binhex";
        case dm::mime_encoding_uuencode: return "uuencode";
        default: return "other";
    }
}

std::string utf8_header(const std::string& raw) {
    std::string out;
    dm::rfc1522_decode_utf8(out, raw);
    return out;
}

// A value between double quotes, its own quotes and backslashes escaped so
// that a name cannot end the field early.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void print(const dm::message_source& msg, const dm::mime_part& top, const dm::mime_part& p,
           const std::string& number, int depth) {
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += number;
    line += "  ";
    // The names as written, unless the part is read as another type (a
    // digest's text parts are messages, a multipart without a boundary text).
    bool as_written = !p.type_name.empty() && dm::mime_name_index(p.type_name, dm::mime_types_item) == p.type;
    std::string type = as_written ? p.type_name : list_name(dm::mime_types_item, p.type);
    std::string sub = as_written && !p.subtype_name.empty()
                          ? p.subtype_name
                          : list_name(dm::mime_subtypes_item + p.type, p.subtype);
    line += type + "/" + sub;
    line += "  " + encoding_name(p.encoding);
    if (!p.charset.empty()) line += "  charset=" + p.charset;
    if (!p.long_file_name.empty()) line += "  name=" + quoted(p.long_file_name);
    if (!p.embedded.subject.empty() || !p.embedded.from.empty())
        line += "  from=" + quoted(utf8_header(p.embedded.from)) + " subject=" +
                quoted(utf8_header(p.embedded.subject));
    if (p.parts.empty()) {
        counting_sink c;
        dm::body_options o;
        o.convert_charset = false;
        dm::mime_decode_body(msg, p, c, o);
        line += "  " + std::to_string(c.n) + " bytes";
    } else {
        line += "  " + std::to_string(p.parts.size()) + " parts";
        if (p.truncated) line += " (more not listed)";
    }
    std::printf("%s\n", dmtool::printable(line).c_str());
    for (const auto& sub_part : p.parts)
        print(msg, top, sub_part, dmtool::sub_part_number(top, number, sub_part), depth + 1);
}

int run(const dmtool::args& a) {
    if (a.size() != 1) return dmtool::usage("parts");
    if (dm::program().program_dir.empty()) dm::program().program_dir = dmtool::program_dir();
    std::string bytes, error;
    if (!dmtool::load_message(a[0], bytes, error)) return dmtool::fail(error);
    dm::memory_source msg(bytes);
    dm::mime_part top;
    dm::mime_parse_tree(msg, top);
    print(msg, top, top, dmtool::top_part_number(top), 0);
    return 0;
}

dmtool::registration reg({"parts", "MESSAGE-FILE|F.DMM:K", "show the MIME structure of a message", run});

}  // namespace
