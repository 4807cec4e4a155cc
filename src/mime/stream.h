// Where MIME code reads messages from and writes decoded bytes to.
//
// message_source: the bytes of one stored message, read by offset, so that
// the message store can hand over a message by file, offset and size
// without copying it; memory_source and file_source are the two kinds.
// line_reader: the lines of a source (or of a range of it), each with its
// line end, of any length.
// byte_sink: where decoders' output goes; string_sink keeps it in memory,
// file_sink writes it to a file descriptor, optionally in text mode (every
// line end written as CR LF).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dm {

class message_source {
public:
    virtual ~message_source() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to n bytes at offset; answers the count (0 at the end or on a
    // read error, which error() then reports).
    virtual std::size_t read_at(std::uint64_t offset, char* buf, std::size_t n) const = 0;
    // The whole message when it is in memory already.
    virtual std::optional<std::string_view> contiguous() const { return std::nullopt; }
    virtual bool error() const { return false; }
};

class memory_source final : public message_source {
public:
    explicit memory_source(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read_at(std::uint64_t offset, char* buf, std::size_t n) const override;
    std::optional<std::string_view> contiguous() const override { return bytes_; }

private:
    std::string_view bytes_;
};

// A message stored in a file at [offset, offset + size); size -1 means up
// to the end of the file.
class file_source final : public message_source {
public:
    file_source() = default;
    ~file_source() override;
    file_source(const file_source&) = delete;
    file_source& operator=(const file_source&) = delete;

    bool open(std::string_view path, std::uint64_t offset = 0, std::int64_t size = -1);
    bool is_open() const { return fd_ >= 0; }
    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t offset, char* buf, std::size_t n) const override;
    bool error() const override { return failed_; }

private:
    int fd_ = -1;
    std::uint64_t base_ = 0, size_ = 0;
    mutable bool failed_ = false;
};

class line_reader {
public:
    explicit line_reader(const message_source& src, std::uint64_t begin = 0,
                         std::uint64_t end = UINT64_MAX);
    // The next line with its line end ("\n" or "\r\n"; the last line may have
    // none). False at the end. The view is valid until the next call.
    bool next(std::string_view& line);
    // Offset of the next line to be read.
    std::uint64_t position() const { return pos_; }
    std::uint64_t end() const { return end_; }
    void seek(std::uint64_t offset);
    const message_source& source() const { return src_; }
    // True when lines are views into the message itself, which stay valid
    // after the next call (so that consecutive lines can be taken together).
    bool lines_stay_valid() const { return whole_.has_value(); }

private:
    bool fill();

    const message_source& src_;
    std::optional<std::string_view> whole_;
    std::uint64_t pos_, end_;
    std::string buf_;
    std::size_t buf_start_ = 0;   // first unread byte in buf_
    std::uint64_t buf_pos_ = 0;   // source offset of buf_[0]
};

// A line without its line end.
std::string_view strip_line_end(std::string_view line);

// Collects consecutive lines of a reader whose lines stay valid into one
// view, so that a decoder is fed large pieces rather than line by line.
class line_batch {
public:
    explicit line_batch(const line_reader& in) : joinable_(in.lines_stay_valid()) {}
    // Adds a line; answers false when the caller must feed what is pending
    // first (take() it) and then add the line again.
    bool add(std::string_view line) {
        if (pending_.empty()) {
            pending_ = line;
            return true;
        }
        if (joinable_ && pending_.data() + pending_.size() == line.data() && pending_.size() < limit) {
            pending_ = std::string_view(pending_.data(), pending_.size() + line.size());
            return true;
        }
        return false;
    }
    std::string_view take() {
        std::string_view p = pending_;
        pending_ = {};
        return p;
    }
    bool empty() const { return pending_.empty(); }

private:
    static constexpr std::size_t limit = 256 * 1024;
    bool joinable_;
    std::string_view pending_;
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

}  // namespace dm
