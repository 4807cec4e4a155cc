// Text in a named character set, turned into the program's local (ANSI)
// characters or into UTF-8 for windows that show Unicode.
//
// To local characters: a set with a charset table goes through its table;
// UTF-8 and every other set the system's iconv knows (multi-byte sets
// included) are decoded to Unicode first, and each character becomes its
// ANSI byte, or its replacement text when ANSI lacks it; a set nobody knows
// leaves the bytes as they are. To UTF-8: iconv where it knows the set, else
// through the table, else the bytes are taken as ANSI.
//
// A byte that is not valid in a multi-byte set (mail labelled UTF-8 that is
// really Latin-1, a common fault) is taken as an ANSI character; the first
// such byte is kept as the error.
//
// Incremental: feed() takes any piece of the text and appends what it
// completes to out; a character split between pieces is held until the next
// piece; finish() ends the text.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mime/charset.h"

namespace dm {

enum class text_target { ansi, utf8 };

class text_decoder {
public:
    enum class method { none, table, utf8, iconv };

    explicit text_decoder(std::string_view charset, text_target target = text_target::ansi);
    ~text_decoder();
    text_decoder(const text_decoder&) = delete;
    text_decoder& operator=(const text_decoder&) = delete;

    method how() const { return method_; }
    void feed(std::string_view in, std::string& out);
    void finish(std::string& out);
    // True while part of a multi-byte character waits for more input.
    bool pending() const { return !held_.empty(); }

    bool failed() const { return error_offset_ >= 0; }
    std::int64_t error_offset() const { return error_offset_; }

private:
    enum class state { ready, in_sequence };

    void emit(char32_t c, std::string& out);
    void emit_ansi_byte(unsigned char b, std::string& out);
    void feed_utf8(std::string_view in, std::string& out);
    void feed_iconv(std::string_view in, std::string& out);
    void note_error(std::int64_t at) {
        if (error_offset_ < 0) error_offset_ = at;
    }

    text_target target_;
    method method_ = method::none;
    std::optional<charset_table> table_;
    void* iconv_ = nullptr;  // iconv_t
    state state_ = state::ready;
    std::string held_;        // bytes of an unfinished character
    char32_t code_ = 0;       // UTF-8: the character so far
    int need_ = 0;            // UTF-8: continuation bytes still to come
    char32_t min_ = 0;        // UTF-8: smallest value the sequence may hold
    std::int64_t offset_ = 0;
    std::int64_t error_offset_ = -1;
};

// Whole-text conveniences.
std::string decode_text(std::string_view bytes, std::string_view charset,
                        text_target target = text_target::ansi);

}  // namespace dm
