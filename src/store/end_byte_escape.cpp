#include "store/end_byte_escape.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "mime/mime_part.h"
#include "parse/header.h"
#include "parse/text_source.h"
#include "platform/fs.h"

namespace dm {
namespace {

constexpr int max_depth = 20;
constexpr std::string_view header_word = "=?us-ascii?Q?=1A?=";
constexpr std::size_t window_size = 64 * 1024;
// Enough of a header line to hold its name and colon.
constexpr std::size_t field_name_room = 4096;

// Reads a message by position through a reader's window of window_size
// bytes, so that a message of any size is taken apart in bounded memory; a
// message in memory is read where it lies.
class scanner {
public:
    explicit scanner(const message_source& src)
        : src_(src), range_(src), reader_(range_, 0, byte_reader::no_stop_byte, window_size), size_(range_.end()) {}
    scanner(const scanner&) = delete;
    scanner& operator=(const scanner&) = delete;

    std::uint64_t size() const { return size_; }

    // The first position of c in [from, to), or to.
    std::uint64_t find(char c, std::uint64_t from, std::uint64_t to) {
        while (from < to) {
            std::string_view w = view(from, to);
            if (w.empty()) return to;
            if (const void* hit = std::memchr(w.data(), c, w.size()))
                return from + static_cast<std::uint64_t>(static_cast<const char*>(hit) - w.data());
            from += w.size();
        }
        return to;
    }
    bool has(char c, std::uint64_t from, std::uint64_t to) { return find(c, from, to) < to; }
    // The position after the next LF from pos, or to.
    std::uint64_t line_end(std::uint64_t pos, std::uint64_t to) {
        std::uint64_t lf = find('\n', pos, to);
        return lf < to ? lf + 1 : to;
    }
    // The byte at pos (pos < size()).
    char at(std::uint64_t pos) {
        std::string_view w = view(pos, pos + 1);
        return w.empty() ? 0 : w[0];
    }
    // Bytes from pos up to `to`, as many as are at hand (at least one when
    // pos < to and the source can be read); valid until the next call.
    std::string_view view(std::uint64_t pos, std::uint64_t to) {
        to = std::min(to, size_);
        if (pos >= to || !reader_.seek(pos)) return {};
        std::string_view w = reader_.buffered();
        return w.substr(0, std::min<std::uint64_t>(w.size(), to - pos));
    }
    // Up to n bytes from pos (not past to), copied.
    std::string prefix(std::uint64_t pos, std::size_t n, std::uint64_t to) {
        std::string out;
        to = std::min<std::uint64_t>(to, pos + n);
        while (pos < to) {
            std::string_view w = view(pos, to);
            if (w.empty()) break;
            out += w;
            pos += w.size();
        }
        return out;
    }
    const message_source& source() const { return src_; }

private:
    const message_source& src_;
    range_source range_;
    byte_reader reader_;
    std::uint64_t size_;
};

// Where the escaped message goes: buffered, and with a last guard that no
// 0x1A passes whatever the structure made of it.
class output {
public:
    explicit output(byte_sink& sink) : sink_(sink) {}
    ~output() { flush(); }
    void put(std::string_view bytes) {
        for (;;) {
            std::size_t z = bytes.find(message_end_byte);
            pending_.append(bytes.substr(0, z));
            if (z == std::string_view::npos) break;
            pending_ += "=1A";
            bytes.remove_prefix(z + 1);
        }
        if (pending_.size() >= window_size) flush();
    }
    void put(char c) { put(std::string_view(&c, 1)); }
    bool flush() {
        if (!pending_.empty()) ok_ = sink_.write(pending_) && ok_;
        pending_.clear();
        return ok_;
    }

private:
    byte_sink& sink_;
    std::string pending_;
    bool ok_ = true;
};

class escaper {
public:
    escaper(const message_source& src, byte_sink& sink) : in_(src), out_(sink) {}

    bool run() {
        entity(0, in_.size(), 0);
        return out_.flush() && !in_.source().error();
    }

private:
    struct entity_parts {
        std::uint64_t header_end = 0;      // the header lines end here
        std::uint64_t separator_end = 0;   // after the empty line (= header_end when none)
        bool crlf = false;
    };

    entity_parts split(std::uint64_t begin, std::uint64_t end) {
        entity_parts p;
        for (std::uint64_t pos = begin; pos < end;) {
            std::uint64_t line_end = in_.line_end(pos, end);
            const std::uint64_t n = line_end - pos;
            const bool lf_only = n == 1 && in_.at(pos) == '\n';
            const bool crlf_only = n == 2 && in_.at(pos) == '\r' && in_.at(pos + 1) == '\n';
            if (lf_only || crlf_only) {
                p.header_end = pos;
                p.separator_end = line_end;
                p.crlf = crlf_only;
                return p;
            }
            if (pos == begin) p.crlf = n >= 2 && in_.at(line_end - 2) == '\r' && in_.at(line_end - 1) == '\n';
            pos = line_end;
        }
        p.header_end = p.separator_end = end;
        return p;
    }

    // The type, boundary and transfer encoding of an entity as the MIME
    // reader takes them from its header, so that the parts escaped here
    // are the parts a reader later finds.
    mime_part header_fields(std::uint64_t begin, std::uint64_t end) {
        mime_part part;
        line_reader lines(in_.source(), begin, end);
        mime_parse_part(lines, part);
        return part;
    }

    void copy(std::uint64_t begin, std::uint64_t end) {
        while (begin < end) {
            std::string_view w = in_.view(begin, end);
            if (w.empty()) return;
            out_.put(w);
            begin += w.size();
        }
    }
    void copy_replacing(std::uint64_t begin, std::uint64_t end, std::string_view with) {
        while (begin < end) {
            std::string_view w = in_.view(begin, end);
            if (w.empty()) return;
            begin += w.size();
            for (;;) {
                std::size_t z = w.find(message_end_byte);
                out_.put(w.substr(0, z));
                if (z == std::string_view::npos) break;
                out_.put(with);
                w.remove_prefix(z + 1);
            }
        }
    }

    // Minimal quoted-printable: decoding gives back exactly the body.
    void encode_qp(std::uint64_t begin, std::uint64_t end) {
        std::string chunk, encoded;
        while (begin < end) {
            std::string_view w = in_.view(begin, end);
            if (w.empty()) return;
            chunk.assign(w);
            const std::uint64_t chunk_at = begin;
            begin += chunk.size();
            encoded.clear();
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                const char c = chunk[i];
                if (c == '=') {
                    encoded += "=3D";
                } else if (c == message_end_byte) {
                    encoded += "=1A";
                } else if (c == ' ' || c == '\t') {
                    const std::uint64_t next = chunk_at + i + 1;
                    auto byte = [&](std::uint64_t pos) {
                        return pos - chunk_at < chunk.size() ? chunk[pos - chunk_at] : in_.at(pos);
                    };
                    const bool at_line_end = next == end || byte(next) == '\n' ||
                                             (byte(next) == '\r' && next + 1 < end && byte(next + 1) == '\n');
                    if (at_line_end) encoded += c == ' ' ? "=20" : "=09";
                    else encoded += c;
                } else {
                    encoded += c;
                }
            }
            out_.put(encoded);
        }
    }

    // Calls f(begin, end, first line) for each field of the header: its
    // first line and its continuation lines; the first line is cut to
    // field_name_room bytes and has no LF.
    template <class F>
    void for_each_field(std::uint64_t begin, std::uint64_t end, F f) {
        for (std::uint64_t pos = begin; pos < end;) {
            std::uint64_t first_end = in_.line_end(pos, end), field_end = first_end;
            while (field_end < end && (in_.at(field_end) == ' ' || in_.at(field_end) == '\t'))
                field_end = in_.line_end(field_end, end);
            std::string first = in_.prefix(pos, field_name_room, first_end);
            if (!first.empty() && first.back() == '\n') first.pop_back();
            f(pos, field_end, std::string_view(first));
            pos = field_end;
        }
    }
    static bool field_named(std::string_view first_line, std::string_view name) {
        auto f = split_header_line(first_line);
        return f && iequals(f->name, name);
    }

    // The header with its Content-Transfer-Encoding set to
    // quoted-printable (and MIME-Version added at the top level when
    // missing).
    void header_for_qp(std::uint64_t begin, std::uint64_t end, bool crlf, bool top_level) {
        const std::string_view eol = crlf ? "\r\n" : "\n";
        bool replaced = false, has_mime_version = false;
        char last = 0;
        for_each_field(begin, end, [&](std::uint64_t from, std::uint64_t to, std::string_view first) {
            if (field_named(first, "MIME-Version")) has_mime_version = true;
            if (field_named(first, "Content-Transfer-Encoding")) {
                out_.put("Content-Transfer-Encoding: quoted-printable");
                out_.put(eol);
                replaced = true;
                last = '\n';
            } else {
                copy_replacing(from, to, header_word);
                const char c = in_.at(to - 1);
                last = c == message_end_byte ? header_word.back() : c;
            }
        });
        if (begin < end && last != '\n') out_.put(eol);
        if (top_level && !has_mime_version) {
            out_.put("MIME-Version: 1.0");
            out_.put(eol);
        }
        if (!replaced) {
            out_.put("Content-Transfer-Encoding: quoted-printable");
            out_.put(eol);
        }
    }

    void multipart(std::uint64_t begin, std::uint64_t end, const std::string& boundary, int depth) {
        const std::string delimiter = "--" + boundary;
        bool in_preamble = true, closed = false;
        std::uint64_t segment_start = begin;
        for (std::uint64_t pos = begin; pos < end && !closed;) {
            const std::uint64_t line_end = in_.line_end(pos, end);
            const std::string start = in_.prefix(pos, delimiter.size() + 2, line_end);
            if (start.compare(0, delimiter.size(), delimiter) == 0 && start.size() >= delimiter.size()) {
                if (in_preamble) copy_replacing(segment_start, pos, "=1A");
                else entity(segment_start, pos, depth + 1);
                copy_replacing(pos, line_end, "=1A");
                closed = start.compare(delimiter.size(), 2, "--") == 0;
                in_preamble = false;
                segment_start = line_end;
            }
            pos = line_end;
        }
        if (closed || in_preamble) copy_replacing(segment_start, end, "=1A");
        else entity(segment_start, end, depth + 1);
    }

    void entity(std::uint64_t begin, std::uint64_t end, int depth) {
        if (!in_.has(message_end_byte, begin, end)) {
            copy(begin, end);
            return;
        }
        const entity_parts p = split(begin, end);
        const mime_part fields = header_fields(begin, p.header_end);
        const bool encoded = fields.encoding == mime_encoding_base64 || fields.encoding == mime_encoding_qp;
        auto header_and_separator = [&] {
            copy_replacing(begin, p.header_end, header_word);
            copy(p.header_end, p.separator_end);
        };
        const std::uint64_t body = p.separator_end;

        if (depth < max_depth && fields.type == mime_type_multipart && !fields.boundary.empty() && !encoded) {
            header_and_separator();
            multipart(body, end, fields.boundary, depth);
            return;
        }
        if (depth < max_depth && fields.type == mime_type_message && fields.subtype == mime_message_rfc822 &&
            !encoded) {
            header_and_separator();
            entity(body, end, depth + 1);
            return;
        }
        if (!in_.has(message_end_byte, body, end)) {
            header_and_separator();
            copy(body, end);
            return;
        }
        if (fields.encoding == mime_encoding_base64) {
            header_and_separator();
            copy_replacing(body, end, "");
            return;
        }
        if (fields.encoding == mime_encoding_qp) {
            header_and_separator();
            copy_replacing(body, end, "=1A");
            return;
        }
        header_for_qp(begin, p.header_end, p.crlf, depth == 0);
        if (p.separator_end > p.header_end) copy(p.header_end, p.separator_end);
        else out_.put(p.crlf ? "\r\n" : "\n");
        encode_qp(body, end);
    }

    scanner in_;
    output out_;
};

}  // namespace

bool holds_end_bytes(const message_source& in) {
    scanner s(in);
    return s.has(message_end_byte, 0, s.size());
}

bool escape_end_bytes(const message_source& in, byte_sink& out) { return escaper(in, out).run(); }

bool escape_end_bytes(std::string& text) {
    if (text.find(message_end_byte) == std::string::npos) return false;
    std::string out;
    out.reserve(text.size() + 64);
    memory_source in(text);
    string_sink sink(out);
    (void)escape_end_bytes(in, sink);  // from memory into memory: nothing can fail
    text.swap(out);
    return true;
}

}  // namespace dm
