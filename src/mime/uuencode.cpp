#include "mime/uuencode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/host.h"

namespace dm {
namespace {

char uu_char(unsigned v) { return v == 0 ? '`' : static_cast<char>(32 + v); }

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

}  // namespace

bool uuencode_file(byte_sink& out, std::string_view path) {
    int fd = ::open(to_slashes(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        current_host().error(error_cannot_open, path);
        return false;
    }
    std::string text = "begin 660 ";
    text += file_name_part(path);
    text += '\n';
    unsigned char buf[uu_bytes_per_line];
    bool ok = true;
    for (;;) {
        // A whole line's worth, unless the file ends first.
        std::size_t got = 0;
        while (got < sizeof buf) {
            ssize_t r = ::read(fd, buf + got, sizeof buf - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) ok = false;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        if (!ok) break;
        text += uu_char(static_cast<unsigned>(got));
        for (std::size_t i = 0; i < got; i += 3) {
            unsigned b0 = buf[i], b1 = i + 1 < got ? buf[i + 1] : 0, b2 = i + 2 < got ? buf[i + 2] : 0;
            text += uu_char(b0 >> 2);
            text += uu_char(((b0 << 4) | (b1 >> 4)) & 63);
            text += uu_char(((b1 << 2) | (b2 >> 6)) & 63);
            text += uu_char(b2 & 63);
        }
        text += '\n';
        if (text.size() >= 64 * 1024) {
            if (!out.write(text)) ok = false;
            text.clear();
        }
        if (got == 0 || !ok) break;
    }
    ::close(fd);
    text += "end\n";
    return out.write(text) && ok;
}

void uudecoder::line(std::string& out) {
    std::string_view l = line_;
    while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.remove_suffix(1);
    switch (state_) {
        case state::before_begin:
            if (starts_with_nocase(l, "BEGIN ")) {
                state_ = state::in_block;
                // "begin MODE NAME"
                std::string_view rest = l.substr(6);
                auto sp = rest.find(' ');
                name_ = sp == std::string_view::npos ? std::string() : std::string(rest.substr(sp + 1));
            }
            break;
        case state::in_block: {
            if (starts_with_nocase(l, "END")) {
                state_ = state::done;
                break;
            }
            if (l.empty()) {
                // An empty line is a count of 0 only if its character was there;
                // a blank line inside the block is taken as the end, like "`".
                state_ = state::done;
                break;
            }
            unsigned count = (static_cast<unsigned char>(l[0]) - 32u) & 63u;
            if (count < 1) {
                state_ = state::done;
                break;
            }
            auto v = [&](std::size_t i) -> unsigned {
                // Characters missing at the end of a line (stripped blanks) count as 0.
                return i < l.size() ? ((static_cast<unsigned char>(l[i]) - 32u) & 63u) : 0u;
            };
            if (l.size() < 1 + (count + 2) / 3 * 4 && error_offset_ < 0) error_offset_ = line_offset_;
            // Groups the line does not hold give nothing.
            for (std::size_t i = 1; count > 0 && i < l.size(); i += 4) {
                unsigned c0 = v(i), c1 = v(i + 1), c2 = v(i + 2), c3 = v(i + 3);
                out += static_cast<char>((c0 << 2) | (c1 >> 4));
                if (--count == 0) break;
                out += static_cast<char>(((c1 << 4) | (c2 >> 2)) & 0xFF);
                if (--count == 0) break;
                out += static_cast<char>(((c2 << 6) | c3) & 0xFF);
                --count;
            }
            break;
        }
        case state::done: break;
    }
}

void uudecoder::feed(std::string_view in, std::string& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (state_ == state::done) break;
        char c = in[i];
        if (c == '\n') {
            line(out);
            line_.clear();
            line_offset_ = offset_ + static_cast<std::int64_t>(i) + 1;
        } else if (line_.size() < uu_line_keep) {
            line_ += c;
        }
    }
    offset_ += static_cast<std::int64_t>(in.size());
}

uudecoder::result uudecoder::finish(std::string& out) {
    if (!line_.empty() && state_ != state::done) {
        line(out);
        line_.clear();
    }
    switch (state_) {
        case state::done: return result::done;
        case state::before_begin:
            if (error_offset_ < 0) error_offset_ = 0;
            return result::no_begin;
        case state::in_block:
            if (error_offset_ < 0) error_offset_ = offset_;
            return result::no_end;
    }
    return result::done;
}

bool uudecode(line_reader& in, byte_sink& out, std::string* stored_name) {
    uudecoder d;
    std::string buf;
    std::string_view line;
    while (!d.done() && in.next(line)) {
        d.feed(line, buf);
        if (buf.size() >= 64 * 1024) {
            out.write(buf);
            buf.clear();
        }
    }
    auto r = d.finish(buf);
    out.write(buf);
    if (stored_name) *stored_name = d.stored_name();
    if (r == uudecoder::result::no_begin) current_host().error(error_uudecode, "1");
    if (r == uudecoder::result::no_end) current_host().error(error_uudecode, "2");
    return r == uudecoder::result::done;
}

}  // namespace dm
