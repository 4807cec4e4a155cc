// Where the program reads bytes from: stored messages, files, memory, and
// decoders that turn the bytes of one source into those of another.
//
// This sits in platform, below every subsystem that reads mail (MIME, the
// header parser, the store, the display), because they all read the same
// way and know nothing of one another; it knows nothing of mail formats.
//
// Two kinds:
//  - message_source: stored bytes read by offset (random access, shared by
//    several readers at once): memory_source and file_source.
//  - byte_source: a sequence read from a position on, into the caller's
//    buffer: file_range (a stretch of an open file, such as one message in
//    a folder file), range_source (a stretch of a message_source), and
//    filters that wrap another byte_source (the decoders of mime/), so that
//    "this part of that message, decoded" is a chain of sources.
// byte_reader (platform/byte_reader.h) reads lines and bytes from any
// byte_source.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace dm {

// A stretch of a file or of memory reaching to the end.
constexpr std::uint64_t to_the_end = UINT64_MAX;

class byte_source {
public:
    virtual ~byte_source() = default;
    // Reads up to n bytes into buf and answers how many: 0 only at the end
    // or after a read error (which error() then reports).
    virtual std::size_t read(char* buf, std::size_t n) = 0;
    // The next bytes (at most max) where the source holds them in memory
    // already (memory, a decoder's output), so that a reader need not copy
    // them: valid until the next call on the source, empty at the end.
    // nullopt when the source has no such memory; read() is used then.
    virtual std::optional<std::string_view> read_in_place(std::size_t) { return std::nullopt; }
    // Moves to position pos (in the source's own count of bytes) where the
    // source can; a filter's output cannot be repositioned.
    virtual bool seek(std::uint64_t) { return false; }
    virtual bool error() const { return false; }
};

// The next bytes of a source, at most max: in place where the source lends
// them, otherwise read into scratch. Empty at the end.
std::string_view read_some(byte_source& in, std::string& scratch, std::size_t max);

// Bytes [start, end) of an open file, read with pread so that several
// ranges may share one descriptor. Positions are offsets in the file.
class file_range final : public byte_source {
public:
    file_range() = default;
    // Over a descriptor that is not owned.
    explicit file_range(int fd, std::uint64_t start = 0, std::uint64_t end = to_the_end)
        : fd_(fd), pos_(start), end_(end) {}
    file_range(const file_range&) = delete;
    file_range& operator=(const file_range&) = delete;

    // Opens path for reading (the range then owns the descriptor): the
    // whole file. False, with errno, when it cannot be opened.
    bool open(std::string_view path);
    // Takes over an open descriptor (none when not ok()): the whole file.
    void adopt(unique_fd fd);
    int fd() const { return fd_; }

    std::size_t read(char* buf, std::size_t n) override;
    bool seek(std::uint64_t pos) override;
    bool error() const override { return failed_; }
    std::uint64_t position() const { return pos_; }

private:
    int fd_ = -1;
    unique_fd owned_;  // fd_ when the range opened or adopted it
    std::uint64_t pos_ = 0, end_ = to_the_end;
    bool failed_ = false;
};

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
    file_source(const file_source&) = delete;
    file_source& operator=(const file_source&) = delete;

    bool open(std::string_view path, std::uint64_t offset = 0, std::int64_t size = -1);
    bool is_open() const { return fd_.ok(); }
    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t offset, char* buf, std::size_t n) const override;
    bool error() const override { return failed_; }

private:
    unique_fd fd_;
    std::uint64_t base_ = 0, size_ = 0;
    mutable bool failed_ = false;
};

// Bytes [begin, end) of a message_source as a sequence; positions are
// offsets in the message. Lends the bytes in place when the message is in
// memory.
class range_source final : public byte_source {
public:
    explicit range_source(const message_source& src, std::uint64_t begin = 0, std::uint64_t end = to_the_end);
    std::size_t read(char* buf, std::size_t n) override;
    std::optional<std::string_view> read_in_place(std::size_t max) override;
    bool seek(std::uint64_t pos) override;
    bool error() const override { return src_.error(); }
    std::uint64_t position() const { return pos_; }
    std::uint64_t end() const { return end_; }

private:
    const message_source& src_;
    std::optional<std::string_view> whole_;
    std::uint64_t pos_, end_;
};

}  // namespace dm
