/*
 * Turns bytes into uuencoded lines and back, both ways fed in pieces of any size. The encoder
 * keeps up to 44 bytes in pending_ until a line is full; the decoder keeps a partial line in line_
 * and runs each whole line through a state machine that goes from before the begin line, through
 * the block, to done. In both classes finish() must follow the last feed(), as it handles what is
 * still kept. uuencode_file and uudecode join these classes to sources and sinks and report
 * failures through the host.
 */
#include "mime/uuencode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mime/decoding_source.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "platform/host.h"

namespace dm {
namespace {

char uu_char(unsigned v) { return v == 0 ? '`' : static_cast<char>(32 + v); }

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

}  // namespace

// Writes one line for n bytes, at most 45. The three bytes of "Cat" (43 61 74 hex) split into 16,
// 54, 5 and 52, so the line is "#0V%T", "#" being the count 3. A last group short of bytes is
// filled with zeros, and the count tells the decoder to drop them.
void uuencoder::line(const unsigned char* p, std::size_t n, std::string& out) {
    out += uu_char(static_cast<unsigned>(n));
    for (std::size_t i = 0; i < n; i += 3) {
        unsigned b0 = p[i], b1 = i + 1 < n ? p[i + 1] : 0, b2 = i + 2 < n ? p[i + 2] : 0;
        out += uu_char(b0 >> 2);
        out += uu_char(((b0 << 4) | (b1 >> 4)) & 63);
        out += uu_char(((b1 << 2) | (b2 >> 6)) & 63);
        out += uu_char(b2 & 63);
    }
    out += '\n';
}

void uuencoder::feed(std::string_view in, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t n = in.size();
    out.reserve(out.size() + n * 4 / 3 + n / 45 * 2 + 64);
    while (n > 0) {
        // Whole lines are encoded straight from the input only when nothing is pending; otherwise
        // they would overtake the pending bytes. A piece of 50 bytes gives one line and leaves 5
        // pending, and the next piece then fills up with 40.
        if (pending_count_ == 0 && n >= uu_bytes_per_line) {
            line(p, uu_bytes_per_line, out);
            p += uu_bytes_per_line;
            n -= uu_bytes_per_line;
            continue;
        }
        std::size_t take = std::min(n, uu_bytes_per_line - pending_count_);
        std::memcpy(pending_ + pending_count_, p, take);
        pending_count_ += take;
        p += take;
        n -= take;
        if (pending_count_ == uu_bytes_per_line) {
            line(pending_, uu_bytes_per_line, out);
            pending_count_ = 0;
        }
    }
}

void uuencoder::finish(std::string& out) {
    if (pending_count_ > 0) line(pending_, pending_count_, out);
    pending_count_ = 0;
    out += "`\n";  // the line for a read of 0 bytes
}

bool uuencode_file(byte_sink& out, std::string_view path) {
    file_range in;
    if (!in.open(path)) {
        current_host().error(error_cannot_open, path);
        return false;
    }
    // encode_source appends to this text, so the begin line leaves with the first data, and
    // whatever remains is completed and written below.
    std::string text = "begin 660 ";
    text += file_name_part(path);
    text += '\n';
    uuencoder enc;
    bool ok = encode_source(in, text, out, [&](std::string_view piece, std::string& t) { enc.feed(piece, t); });
    enc.finish(text);
    text += "end\n";
    return out.write(text) && ok;
}

// Handles one line according to state_; once the state is done, further lines change nothing.
void uudecoder::line(std::string_view l, std::string& out) {
    while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.remove_suffix(1);
    switch (state_) {
        case state::before_begin:
            if (starts_with_nocase(l, "BEGIN ")) {
                state_ = state::in_block;
                // "begin MODE NAME"
                std::string_view rest = l.substr(6);
                // The name is everything after the blank that follows the mode, so it may hold
                // blanks itself: "begin 660 a b.txt" gives "a b.txt". Without that blank the name
                // is empty.
                auto sp = rest.find(' ');
                name_ = sp == std::string_view::npos ? std::string() : std::string(rest.substr(sp + 1));
            }
            break;
        case state::in_block: {
            // Tested before the count, since "e" would also read as a count: 101 - 32 = 69, and &
            // 63 leaves 5.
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
            // "M" (77) gives 45. Both the blank (32) and the grave accent (96) give 0, because the
            // mask drops the 64 that is left of the accent.
            unsigned count = (static_cast<unsigned char>(l[0]) - 32u) & 63u;
            if (count < 1) {
                state_ = state::done;
                break;
            }
            auto v = [&](std::size_t i) -> unsigned {
                // Characters missing at the end of a line (stripped blanks) count as 0.
                return i < l.size() ? ((static_cast<unsigned char>(l[i]) - 32u) & 63u) : 0u;
            };
            // A full line has the count character and four characters per started group of three:
            // 61 for a count of 45, 9 for a count of 4. A shorter line is noted as an error, but
            // is still decoded.
            if (l.size() < 1 + (count + 2) / 3 * 4 && error_offset_ < 0) error_offset_ = line_offset_;
            // Groups the line does not hold give nothing.
            std::size_t at = out.size();
            // Room for the whole count is made first, so that o stays valid while writing; the
            // resize after the loop cuts off what was not filled.
            out.resize(at + count);
            char* o = out.data() + at;
            for (std::size_t i = 1; count > 0 && i < l.size(); i += 4) {
                unsigned c0 = v(i), c1 = v(i + 1), c2 = v(i + 2), c3 = v(i + 3);
                *o++ = static_cast<char>((c0 << 2) | (c1 >> 4));
                if (--count == 0) break;
                *o++ = static_cast<char>(((c1 << 4) | (c2 >> 2)) & 0xFF);
                if (--count == 0) break;
                *o++ = static_cast<char>(((c2 << 6) | c3) & 0xFF);
                --count;
            }
            out.resize(static_cast<std::size_t>(o - out.data()));
            break;
        }
        case state::done: break;
    }
}

void uudecoder::feed(std::string_view in, std::string& out) {
    std::size_t i = 0;
    while (i < in.size() && state_ != state::done) {
        const void* nl = std::memchr(in.data() + i, '\n', in.size() - i);
        std::size_t stop = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - in.data()) : in.size();
        std::string_view piece = in.substr(i, stop - i);
        if (line_.empty() && nl) {
            // A whole line in this piece: decoded where it lies.
            line(piece.substr(0, uu_line_keep), out);
        } else {
            // A line split between pieces is gathered here, and what goes beyond uu_line_keep is
            // dropped, as for a whole line above.
            if (line_.size() < uu_line_keep) line_.append(piece.substr(0, uu_line_keep - line_.size()));
            if (nl) {
                line(line_, out);
                line_.clear();
            }
        }
        if (!nl) break;
        i = stop + 1;
        // Set only after line() has run, because line() notes errors at the start of its own line.
        line_offset_ = offset_ + static_cast<std::int64_t>(i);
    }
    offset_ += static_cast<std::int64_t>(in.size());
}

uudecoder::result uudecoder::finish(std::string& out) {
    // The text may end without a line end; a last "end" must still close the block.
    if (!line_.empty() && state_ != state::done) {
        line(line_, out);
        line_.clear();
    }
    switch (state_) {
        case state::done: return result::done;
        case state::before_begin:
            if (error_offset_ < 0) error_offset_ = 0;
            return result::no_begin;
        case state::in_block:
            // The end of the text is noted only if no short line was noted before it.
            if (error_offset_ < 0) error_offset_ = offset_;
            return result::no_end;
    }
    return result::done;
}

bool is_uuencode_begin(std::string_view line) {
    if (line.substr(0, 6) != "begin ") return false;
    // "begin  644 x" passes, "begin at noon" does not, which keeps ordinary sentences from
    // counting as a block.
    std::size_t i = line.find_first_not_of(" \t", 6);
    return i != std::string_view::npos && line[i] >= '0' && line[i] <= '9';
}

bool uudecode(byte_source& in, byte_sink& out, std::string* stored_name) {
    uudecode_source decoded(in);
    copy_source(decoded, out);
    auto r = decoded.result();
    // Set however decoding ended; it is empty when no begin line was found.
    if (stored_name) *stored_name = decoded.decoder().stored_name();
    if (r == uudecoder::result::no_begin) current_host().error(error_uudecode, "1");
    if (r == uudecoder::result::no_end) current_host().error(error_uudecode, "2");
    return r == uudecoder::result::done;
}

}  // namespace dm
