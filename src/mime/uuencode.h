// Uuencoding of attachments carried inside the message text.
//
// uuencode_file writes "begin 660 NAME", lines of up to 45 bytes (a length
// character, then four characters per three bytes: 32 + value, with the
// grave accent for 0), a line holding only the grave accent, and "end".
//
// uudecoder decodes the first block of a text: lines before one starting
// with "begin " (any case) are skipped; then each line's first character
// gives its byte count and groups of four characters give up to three
// bytes, as many as the count still needs (what a line holds beyond its
// count is ignored). A line starting with "end" (any case), or a count
// below 1, ends the block. Lines are kept up to 99 characters, more than
// any valid line needs.
//
// Failures: the file functions report to the user here (error boxes); the
// decoder classes return theirs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mime/stream.h"

namespace dm {

constexpr int error_uudecode = 25;    // argument "1" no begin line, "2" no end
constexpr int error_cannot_open = 61;
constexpr std::size_t uu_line_keep = 99;
constexpr std::size_t uu_bytes_per_line = 45;

// A line that starts a uuencoded block where the summary, the reader and
// the attachment list look for one: "begin " in lower case and, after any
// blanks or tabs, a digit of the mode. (The decoder itself takes a begin
// line in any case.)
bool is_uuencode_begin(std::string_view line);

// False (and error 61 with the path) when the file cannot be read.
bool uuencode_file(byte_sink& out, std::string_view path);

// The lines of the encoding (without "begin" and "end"): feed() takes the
// data in any pieces, finish() writes the last, shorter line and the line
// holding only the grave accent.
class uuencoder {
public:
    void feed(std::string_view in, std::string& out);
    void finish(std::string& out);

private:
    void line(const unsigned char* p, std::size_t n, std::string& out);
    unsigned char pending_[uu_bytes_per_line] = {};
    std::size_t pending_count_ = 0;
};

class uudecoder {
public:
    enum class result { done, no_begin, no_end };

    void feed(std::string_view in, std::string& out);
    result finish(std::string& out);
    bool done() const { return state_ == state::done; }
    // True once the "begin" line was read.
    bool started() const { return state_ != state::before_begin; }
    // The name of the "begin" line, as written.
    const std::string& stored_name() const { return name_; }
    bool failed() const { return error_offset_ >= 0; }
    std::int64_t error_offset() const { return error_offset_; }

private:
    enum class state { before_begin, in_block, done };

    void line(std::string_view l, std::string& out);

    state state_ = state::before_begin;
    std::string line_;
    std::string name_;
    std::int64_t offset_ = 0, line_offset_ = 0;
    std::int64_t error_offset_ = -1;
};

// Decodes the first block from the source's position; false, with error 25,
// when there is no "begin" line ("1") or the text ends before "end" ("2").
bool uudecode(byte_source& in, byte_sink& out, std::string* stored_name = nullptr);

}  // namespace dm
