/*
 * Decodes encoded words with a state machine that takes one character at a time, so a header may
 * arrive in pieces, and builds a single Q word in the other direction. Characters outside words
 * pass through literal(), while a word's parts are collected until its "?=" makes end_word()
 * decode them. Two things are held back after a word: the white space behind it, and the decoder
 * of a character split over words. The next word drops the first and may complete the second;
 * other text or finish() settles both through close_run(). finish() must therefore be called
 * before the text is taken.
 */
#include "mime/rfc1522.h"

#include <cstdio>

#include "mime/charset.h"
#include "mime/oem.h"
#include "platform/fs.h"

namespace dm {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string decode_q(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // "_" stands for a blank whatever the charset, but a blank written as "=20" is decoded as
        // well.
        if (c == '_') {
            // An underscore meant as such has to come as "=5F".
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() + 0 && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            // "=E4" gives 14 * 16 + 4 = 228. An "=" without two hexadecimal digits after it is
            // copied as it stands.
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 of an encoded word: characters outside the alphabet are skipped,
// the first "=" ends the data, and a last incomplete group gives the whole
// bytes it holds.
std::string decode_b(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        int v = base64_value(c);
        if (v < 0) continue;
        // Only the low bits of acc are still unread, so older ones may shift out at the top.
        // "QUI=" has the values 16, 20 and 8: after the second, 12 bits give "A" and leave 4;
        // after the third, 10 bits give "B" and the 2 left over are dropped.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// White space between two encoded words, a folded line end included.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

rfc1522_decoder::~rfc1522_decoder() = default;

void rfc1522_decoder::literal(char c) {
    if (after_word_) {
        // White space cannot be judged yet: it is dropped if another word follows and is text
        // otherwise.
        if (is_space(c)) {
            gap_ += c;
            return;
        }
        close_run();
    }
    put_raw(c);
}

void rfc1522_decoder::put_raw(char c) {
    if (target_ == text_target::ansi) {
        out_ += c;
    } else {
        // One decoder serves the raw text and is kept between calls, because the bytes of a
        // character arrive here one by one.
        if (!raw_) raw_ = std::make_unique<text_decoder>("UTF-8", text_target::utf8);
        raw_->feed(std::string_view(&c, 1), out_);
    }
}

// Ends what a word left open: a character split over words that no later
// word completes, and the white space after the word, which is text after
// all since no encoded word follows it.
void rfc1522_decoder::close_run() {
    if (run_) {
        run_->finish(out_);
        run_.reset();
    }
    // The gap comes after run_ is finished, to keep the order of the header.
    for (char c : gap_) put_raw(c);
    gap_.clear();
    after_word_ = false;
}

void rfc1522_decoder::end_word() {
    // Any letter other than Q is taken as base64.
    std::string bytes = (encoding_ == 'Q' || encoding_ == 'q') ? decode_q(payload_) : decode_b(payload_);
    std::string_view name = charset_too_long_ ? std::string_view() : std::string_view(charset_);
    // RFC 2231 lets a language follow the charset: "=?UTF-8*en?Q?...?=".
    if (auto star = name.find('*'); star != std::string_view::npos) name = name.substr(0, star);
    // Ends what raw text before the word left open, so that it is written ahead of the word's own
    // text.
    if (raw_) raw_->finish(out_);
    // White space between adjacent encoded words is not part of the text
    // (RFC 2047, 6.2): senders split a text over words relying on that.
    gap_.clear();
    // In "=?UTF-8?Q?=C3?= =?UTF-8?Q?=A4?=" the first word ends inside a character, so its decoder
    // is kept and the second word completes it. Another charset gets a new decoder.
    if (!(run_ && iequals(run_charset_, name))) {
        // A character the previous word left open is not completed here.
        if (run_) run_->finish(out_);
        run_ = std::make_unique<text_decoder>(name, target_);
        run_charset_ = std::string(name);
    }
    run_->feed(bytes, out_);
    ++words_;
    // From here on a non-null run_ means that a split character is waiting.
    if (!run_->pending()) {
        run_->finish(out_);
        run_.reset();
    }
    after_word_ = true;
    payload_.clear();
    charset_.clear();
    charset_too_long_ = false;
}

void rfc1522_decoder::feed(std::string_view in) {
    for (char c : in) {
        switch (state_) {
            case state::text:
                if (c == '=') state_ = state::equals;
                else literal(c);
                break;
            case state::equals:
                if (c == '?') {
                    // offset_ counts over all pieces fed and is now at the "?", so the "=" lies
                    // one before it, possibly in an earlier piece.
                    word_start_ = offset_ - 1;
                    state_ = state::charset;
                } else {
                    literal('=');
                    literal(c);
                    state_ = state::text;
                }
                break;
            case state::charset:
                if (c == '?') {
                    state_ = state::encoding;
                } else if (charset_.size() < max_word_charset) {
                    charset_ += c;
                } else {
                    // Characters past the limit are dropped, and end_word() then uses an empty
                    // name instead of a cut one that might match another charset.
                    charset_too_long_ = true;
                }
                break;
            case state::encoding:
                encoding_ = c;
                state_ = state::before_text;
                break;
            case state::before_text:
                // This "?" leads to word_text and not to word_question, so a text that begins with
                // an escape, as in "?Q?=41?=", is not taken for the end of the word.
                if (c == '?') state_ = state::word_text;
                break;
            case state::word_text:
                if (c == '?') state_ = state::word_question;
                else payload_ += c;
                break;
            case state::word_question:
                if (c == '=') {
                    end_word();
                    state_ = state::text;
                } else if (c == '?') {
                    payload_ += '?';
                } else {
                    payload_ += '?';
                    payload_ += c;
                    state_ = state::word_text;
                }
                break;
        }
        ++offset_;
    }
}

void rfc1522_decoder::finish() {
    switch (state_) {
        case state::text: break;
        case state::equals: literal('='); break;
        default:
            // An unfinished word: nothing from its "=?" on is written.
            if (error_offset_ < 0) error_offset_ = word_start_;
            payload_.clear();
            charset_.clear();
            break;
    }
    state_ = state::text;
    // White space at the end of the header, or before an unfinished word, is still held in the gap
    // and is written now.
    close_run();
    if (raw_) raw_->finish(out_);
}

bool rfc1522_decode(std::string& out, std::string_view header) {
    rfc1522_decoder d(text_target::ansi);
    d.feed(header);
    d.finish();
    // out keeps its old value when no word was decoded.
    if (!d.decoded()) return false;
    out = d.text();
    ansi_to_oem(out);
    return true;
}

bool rfc1522_decode_utf8(std::string& out, std::string_view header) {
    rfc1522_decoder d(text_target::utf8);
    d.feed(header);
    d.finish();
    // Assigned only after the header was read to its end, so header may be a view of out. Unlike
    // rfc1522_decode, this sets out even without a word.
    out = d.text();
    return d.decoded();
}

bool rfc1522_encode(std::string& out, std::string_view text, std::string_view charset) {
    bool eight_bit = false;
    for (char c : text) eight_bit |= static_cast<unsigned char>(c) >= 0x80;
    // Plain ASCII needs no word, and out is left untouched.
    if (!eight_bit) return false;
    std::string ansi(text);
    oem_to_ansi(ansi);
    const std::string label = outgoing_charset(charset, ansi);
    // charset is only a view, so label has to live until the end of the function.
    charset = label;
    auto table = mime_charset_table(charset);
    bool utf8 = !table && (iequals(charset, "UTF-8") || iequals(charset, "UTF8"));
    out = "=?";
    out += charset;
    out += "?Q?";
    // Room for "=", two digits and the terminating zero; an unsigned char never needs a third
    // digit.
    char hex[4];
    auto put_hex = [&](unsigned char b) {
        std::snprintf(hex, sizeof hex, "=%02X", b);
        out += hex;
    };
    // "?" is quoted too: left bare, "?" before a quoted "=" would end the word.
    auto put_ascii = [&](char c) {
        // decode_q() reads "_" as a blank and "=" as the start of an escape, so both are quoted
        // when they are meant as text.
        if (c == ' ') out += '_';
        else if (c == '"' || c == '(' || c == ')' || c == '=' || c == '_' || c == '?')
            put_hex(static_cast<unsigned char>(c));
        else out += c;
    };
    for (char ch : ansi) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            put_ascii(ch);
            continue;
        }
        if (table) {
            int index = -1;
            for (std::size_t i = 0; i < table->size(); ++i)
                if ((*table)[i] == c) {
                    index = static_cast<int>(i);
                    break;
                }
            if (index >= 0) {
                // The table starts at code 0x80: a character found at index 100 has code 228 and
                // is written "=E4".
                put_hex(static_cast<unsigned char>(0x80 + index));
            } else {
                // The replacement goes through put_ascii, since it may hold characters that need
                // quoting.
                for (char r : char_replacement(c)) put_ascii(r);
            }
        } else if (utf8) {
            std::string u;
            append_utf8(ansi_to_unicode(c), u);
            // Each UTF-8 byte is an escape of its own, so a two-byte character takes six
            // characters.
            for (char b : u) put_hex(static_cast<unsigned char>(b));
        } else {
            out += ch;
        }
    }
    out += "?=";
    return true;
}

}  // namespace dm
