// Where MIME code reads messages from and writes decoded bytes to.
//
// Messages are message_sources (platform/byte_source.h), read by offset,
// so that the message store can hand over a message by file, offset and
// size without copying it.
// line_reader: the lines of a source (or of a range of it), each with its
// line end, of any length.
// byte_sink: where decoders' output goes; string_sink keeps it in memory,
// file_sink writes it to a file descriptor, optionally in text mode (every
// line end written as CR LF). copy_source and encode_source move the bytes
// of a byte_source into a sink.
//
// Failures: returned; the caller reports them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_reader.h"
#include "platform/byte_source.h"

namespace dm {

// The lines of a message_source (or of a range of it), each with its line
// end, of any length. It is a byte_source too, so that a decoder can read
// a range through it.
class line_reader final : public byte_source {
public:
    explicit line_reader(const message_source& src, std::uint64_t begin = 0,
                         std::uint64_t end = UINT64_MAX);
    // The next line with its line end ("\n" or "\r\n"; the last line may have
    // none). False at the end. The view is valid until the next call.
    bool next(std::string_view& line) { return reader_.next_line(line); }
    // Offset of the next line to be read.
    std::uint64_t position() const { return reader_.tell(); }
    std::uint64_t end() const { return end_; }
    bool seek(std::uint64_t offset) override { return reader_.seek(std::min(offset, end_)); }
    const message_source& source() const { return src_; }
    // True when lines are views into the message itself, which stay valid
    // after the next call (so that consecutive lines can be taken together).
    bool lines_stay_valid() const { return reader_.in_memory(); }

    std::size_t read(char* buf, std::size_t n) override { return reader_.read(buf, n); }
    std::optional<std::string_view> read_in_place(std::size_t max) override { return reader_.read_in_place(max); }
    bool error() const override { return src_.error(); }

private:
    const message_source& src_;
    std::uint64_t end_;
    std::unique_ptr<range_source> range_;  // for a message that is not in memory
    byte_reader reader_;
};

// A line without its line end.
std::string_view strip_line_end(std::string_view line);

// The lines of a reader up to the first one that `ends` says closes them
// (that line is read and kept, not passed on): the body of a multipart's
// part up to its boundary line.
class lines_until final : public byte_source {
public:
    using line_test = bool (*)(std::string_view line, std::string_view boundary);
    lines_until(line_reader& in, line_test ends, std::string_view boundary)
        : in_(in), ends_(ends), boundary_(boundary) {}
    std::size_t read(char* buf, std::size_t n) override;
    std::optional<std::string_view> read_in_place(std::size_t max) override;
    bool error() const override { return in_.error(); }
    // The line that closed them, when one did.
    bool closed() const { return closed_; }
    const std::string& closing_line() const { return closing_; }

private:
    line_reader& in_;
    line_test ends_;
    std::string_view boundary_;
    std::string_view rest_;  // what read() left of the current line
    bool closed_ = false;
    std::string closing_;
};

class byte_sink {
public:
    virtual ~byte_sink() = default;
    // False once writing failed; later writes are ignored.
    virtual bool write(std::string_view bytes) = 0;
    bool put(char c) { return write(std::string_view(&c, 1)); }
};

class string_sink final : public byte_sink {
public:
    explicit string_sink(std::string& out) : out_(out) {}
    bool write(std::string_view bytes) override {
        out_.append(bytes);
        return true;
    }

private:
    std::string& out_;
};

// Buffered writes to a descriptor (not owned) through write_all. In text
// mode "\n" is written as "\r\n" and a "\r" already before it is kept once.
class file_sink final : public byte_sink {
public:
    explicit file_sink(int fd, bool text_mode = false) : fd_(fd), text_(text_mode) {}
    ~file_sink() override { flush(); }
    bool write(std::string_view bytes) override;
    bool flush();
    bool failed() const { return failed_; }
    std::uint64_t written() const { return written_; }

private:
    int fd_;
    bool text_;
    bool failed_ = false;
    bool last_cr_ = false;
    std::string buf_;
    std::uint64_t written_ = 0;
};

// Size of the pieces copy_source and encode_source read and write.
constexpr std::size_t stream_piece = 64 * 1024;

// Writes every byte of in to out. False after a read failure, or at once
// when a write fails.
bool copy_source(byte_source& in, byte_sink& out);

// Reads every byte of in, handing each piece to encode(piece, text), which
// appends its output to text; text is written to out whenever it has grown
// past a piece, and what is left of it stays for the caller to finish.
// False after a read or write failure.
template <class Encode>
bool encode_source(byte_source& in, std::string& text, byte_sink& out, Encode encode) {
    std::string scratch;
    bool ok = true;
    for (;;) {
        std::string_view piece = read_some(in, scratch, stream_piece);
        if (piece.empty()) break;
        encode(piece, text);
        if (text.size() >= stream_piece) {
            if (!out.write(text)) ok = false;
            text.clear();
        }
    }
    return ok && !in.error();
}

}  // namespace dm
