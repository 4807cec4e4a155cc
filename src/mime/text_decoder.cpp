/*
 * Converts text piece by piece to ANSI or UTF-8. The constructor settles one method for the
 * decoder's life, feed() sends each piece down that path, and both multi-byte paths end in emit(),
 * which alone knows the target for a Unicode character. held_ carries an unfinished character from
 * one feed() to the next, and offset_ counts the input so that errors are placed in the whole
 * text. finish() must follow the last piece, or a character still held is lost.
 */
#include "mime/text_decoder.h"

#include <errno.h>
#include <iconv.h>

#include "mime/oem.h"
#include "platform/coding.h"
#include "platform/fs.h"

namespace dm {
namespace {

bool is_utf8_name(std::string_view name) {
    std::string u = ascii_upper(name);
    return u == "UTF-8" || u == "UTF8";
}

// Bytes in the character set that iconv holds back at most (a multi-byte
// character or an escape sequence); beyond this a stuck byte is dropped as
// an error so that bad input cannot grow the buffer.
constexpr std::size_t max_held_bytes = 16;

}  // namespace

text_decoder::text_decoder(std::string_view charset, text_target target) : target_(target) {
    // For ANSI the table comes first and spares the way through Unicode; for UTF-8 it is only the
    // last resort, tried after iconv below. When neither fits, method_ stays none.
    if (target == text_target::ansi) {
        table_ = mime_charset_table(charset);
        if (table_) {
            method_ = method::table;
            return;
        }
    }
    if (is_utf8_name(charset)) {
        method_ = method::utf8;
        return;
    }
    if (!charset.empty() && charset.size() < 80) {
        std::string name(charset);
        // The byte order is named so that iconv puts no byte order mark in front and each
        // character is exactly four bytes, as feed_iconv reads them.
        iconv_t cd = ::iconv_open("UTF-32LE", name.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            iconv_ = cd;
            method_ = method::iconv;
            return;
        }
    }
    if (target == text_target::utf8) {
        table_ = mime_charset_table(charset);
        if (table_) method_ = method::table;
    }
}

text_decoder::~text_decoder() {
    if (iconv_) ::iconv_close(static_cast<iconv_t>(iconv_));
}

void text_decoder::emit(char32_t c, std::string& out) {
    if (target_ == text_target::utf8) append_utf8(c, out);
    else append_unicode_as_ansi(c, out);
}

void text_decoder::emit_ansi_byte(unsigned char b, std::string& out) {
    if (target_ == text_target::ansi) out += static_cast<char>(b);
    else append_utf8(ansi_to_unicode(b), out);
}

void text_decoder::feed(std::string_view in, std::string& out) {
    switch (method_) {
        case method::none:
            if (target_ == text_target::ansi) {
                out.append(in);
            } else {
                for (char ch : in) emit_ansi_byte(static_cast<unsigned char>(ch), out);
            }
            break;
        case method::table:
            for (char ch : in) {
                auto b = static_cast<unsigned char>(ch);
                // The table covers only the upper half: byte 0x80 is its entry 0, and lower bytes
                // pass unchanged.
                if (b >= 0x80) b = (*table_)[b - 0x80];
                emit_ansi_byte(b, out);
            }
            break;
        case method::utf8: feed_utf8(in, out); break;
        case method::iconv: feed_iconv(in, out); break;
    }
    offset_ += static_cast<std::int64_t>(in.size());
}

void text_decoder::feed_utf8(std::string_view in, std::string& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        auto b = static_cast<unsigned char>(in[i]);
        if (state_ == state::in_sequence) {
            if ((b & 0xC0) == 0x80) {
                held_ += static_cast<char>(b);
                // Each continuation byte adds six bits: for E2 82 AC code_ goes from 0x2 to 0x82
                // to 0x20AC, and need_ from 2 to 0.
                code_ = (code_ << 6) | (b & 0x3F);
                if (--need_ == 0) {
                    state_ = state::ready;
                    held_.clear();
                    // Refuses overlong forms, surrogates and values past the Unicode range. E0 80
                    // 80 is complete but gives 0, below its min_ of 0x800, so U+FFFD comes out
                    // instead.
                    if (code_ < min_ || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF)) {
                        note_error(offset_ + static_cast<std::int64_t>(i));
                        emit(0xFFFD, out);
                    } else {
                        emit(code_, out);
                    }
                }
                continue;
            }
            // A broken sequence: its bytes were not UTF-8 after all.
            note_error(offset_ + static_cast<std::int64_t>(i));
            for (char h : held_) emit_ansi_byte(static_cast<unsigned char>(h), out);
            held_.clear();
            state_ = state::ready;
        }
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (b >= 0xC2 && b <= 0xF4) {
            state_ = state::in_sequence;
            held_.assign(1, static_cast<char>(b));
            if (b < 0xE0) { need_ = 1; code_ = b & 0x1F; min_ = 0x80; }
            else if (b < 0xF0) { need_ = 2; code_ = b & 0x0F; min_ = 0x800; }
            else { need_ = 3; code_ = b & 0x07; min_ = 0x10000; }
        } else {
            note_error(offset_ + static_cast<std::int64_t>(i));
            emit_ansi_byte(b, out);
        }
    }
}

void text_decoder::feed_iconv(std::string_view in, std::string& out) {
    auto cd = static_cast<iconv_t>(iconv_);
    // Bytes held from the last piece go in front, so input may begin before offset_.
    std::string input = held_;
    input.append(in);
    held_.clear();
    std::size_t pos = 0;
    char buf[1024];
    while (pos < input.size()) {
        char* src = input.data() + pos;
        std::size_t src_left = input.size() - pos;
        char* dst = buf;
        std::size_t dst_left = sizeof buf;
        std::size_t r = ::iconv(cd, &src, &src_left, &dst, &dst_left);
        int err = (r == static_cast<std::size_t>(-1)) ? errno : 0;
        pos = input.size() - src_left;
        auto produced = as_bytes(std::string_view(buf, static_cast<std::size_t>(dst - buf)));
        for (std::size_t k = 0; k + 4 <= produced.size(); k += 4) emit(get_u32le(produced, k), out);
        // Only buf was full (1024 bytes, 256 characters); pos already stands after what was
        // converted, so the loop goes on from there.
        if (err == E2BIG) continue;
        if (err == EINVAL) {  // an unfinished character: wait for more
            if (src_left <= max_held_bytes) {
                held_.assign(input, pos, std::string::npos);
                state_ = state::in_sequence;
                return;
            }
            err = EILSEQ;
        }
        if (err == EILSEQ) {
            // Held bytes lie before this piece: with offset_ 100, two bytes held and pos 1, the
            // error is at 99.
            note_error(offset_ - static_cast<std::int64_t>(input.size() - in.size()) +
                       static_cast<std::int64_t>(pos));
            emit('?', out);
            ++pos;
            continue;
        }
        if (err) break;
    }
    state_ = state::ready;
}

void text_decoder::finish(std::string& out) {
    if (!held_.empty()) {
        note_error(offset_);
        if (method_ == method::utf8) {
            for (char h : held_) emit_ansi_byte(static_cast<unsigned char>(h), out);
        } else {
            emit('?', out);
        }
        held_.clear();
    }
    state_ = state::ready;
    // The descriptor keeps its shift state between calls, so without this a next text would start
    // in the state this one ended in.
    if (method_ == method::iconv) {  // return a stateful converter to its initial shift state
        auto cd = static_cast<iconv_t>(iconv_);
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

std::string decode_text(std::string_view bytes, std::string_view charset, text_target target) {
    text_decoder d(charset, target);
    std::string out;
    d.feed(bytes, out);
    d.finish(out);
    return out;
}

}  // namespace dm
