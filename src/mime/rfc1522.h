// Encoded words in header lines ("=?charset?Q?text?=" and "=?charset?B?...?=").
//
// rfc1522_decode copies a header text to the output, replacing each encoded
// word by its decoded text in local characters: a Q word's "_" is a blank
// and "=XX" a byte, any other encoding letter means base64; bytes from 0x80
// up go through the charset table, and words in UTF-8 or another multi-byte
// set are decoded to Unicode and then to local characters. White space
// between two encoded words is dropped (RFC 2047, 6.2: a sender may split
// one text over several words); other text between and around words is
// copied as it stands. An "=?" whose word
// never completes ends the copying there. When at least one word was
// decoded the whole output is converted from ANSI to OEM and the answer is
// true; otherwise the output is not to be used.
//
// rfc1522_decode_utf8 is the same decoding for windows that show Unicode:
// the output is UTF-8, and so is the answer's text whether or not a word was
// decoded (raw 8-bit text outside words is taken as UTF-8, else as ANSI).
//
// rfc1522_encode makes one Q word of an OEM text that needs one (a personal
// name in a From line), in the outgoing character set.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mime/text_decoder.h"

namespace dm {

// A charset name in an encoded word longer than this is not looked up (its
// word is decoded with the bytes left as they are).
constexpr std::size_t max_word_charset = 79;

bool rfc1522_decode(std::string& out, std::string_view header);
bool rfc1522_decode_utf8(std::string& out, std::string_view header);
bool rfc1522_encode(std::string& out, std::string_view text,
                    std::string_view charset = "ISO-8859-1");

// The incremental decoder behind both. feed() takes the header text in any
// pieces; finish() drops an unfinished word (and keeps its offset as the
// error). text() is the output in ANSI or UTF-8 (before any OEM
// conversion); decoded() tells whether a word was decoded.
class rfc1522_decoder {
public:
    explicit rfc1522_decoder(text_target target = text_target::ansi) : target_(target) {}
    ~rfc1522_decoder();
    rfc1522_decoder(const rfc1522_decoder&) = delete;
    rfc1522_decoder& operator=(const rfc1522_decoder&) = delete;

    void feed(std::string_view in);
    void finish();
    const std::string& text() const { return out_; }
    bool decoded() const { return words_ > 0; }
    bool failed() const { return error_offset_ >= 0; }
    std::int64_t error_offset() const { return error_offset_; }

private:
    enum class state { text, equals, charset, encoding, before_text, word_text, word_question };

    void literal(char c);
    void put_raw(char c);
    void end_word();
    void close_run();

    text_target target_;
    state state_ = state::text;
    std::string out_;
    std::string charset_, payload_;
    bool charset_too_long_ = false;
    char encoding_ = 0;
    bool after_word_ = false;        // only white space since the last word
    std::string gap_;                // that white space, held back
    std::unique_ptr<text_decoder> run_;  // the last word's decoder while a split character waits
    std::string run_charset_;
    std::unique_ptr<text_decoder> raw_;  // UTF-8 target: raw text outside words
    int words_ = 0;
    std::int64_t offset_ = 0, word_start_ = 0;
    std::int64_t error_offset_ = -1;
};

}  // namespace dm
