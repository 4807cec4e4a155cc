/*
 * Moves message bytes from a source to a sink in pieces of bounded size. line_reader cuts a source
 * into lines, lines_until passes them on up to a closing line, and copy_source pulls pieces from a
 * byte_source and pushes them into a sink until an empty piece marks the end. file_sink gathers
 * output in buf_, so a write error may show only at a later write or flush.
 */
#include "mime/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/safe_file.h"

namespace dm {
namespace {
constexpr std::size_t read_chunk = 64 * 1024;
constexpr std::size_t sink_buffer = 64 * 1024;
}  // namespace

line_reader::line_reader(const message_source& src, std::uint64_t begin, std::uint64_t end)
    : src_(src), end_(std::min(end, src.size())) {
    if (auto whole = src.contiguous()) {
        // The view is cut at end_ but still starts at offset 0, so reader offsets equal message
        // offsets; the seek below moves to begin.
        reader_ = byte_reader(whole->substr(0, static_cast<std::size_t>(end_)));
    } else {
        range_ = std::make_unique<range_source>(src, begin, end_);
        reader_ = byte_reader(*range_, range_->position(), byte_reader::no_stop_byte, read_chunk);
    }
    reader_.seek(std::min(begin, end_));
}

std::optional<std::string_view> lines_until::read_in_place(std::size_t max) {
    if (rest_.empty()) {
        std::string_view line;
        if (closed_ || !in_.next(line)) return std::string_view();
        if (ends_(line, boundary_)) {
            closed_ = true;
            // Copied, because the view of the line lasts only until the next read.
            closing_.assign(line);
            return std::string_view();
        }
        rest_ = line;
    }
    std::string_view piece = rest_.substr(0, max);
    rest_.remove_prefix(piece.size());
    return piece;
}

std::size_t lines_until::read(char* buf, std::size_t n) {
    std::string_view piece = *read_in_place(n);
    if (!piece.empty()) std::memcpy(buf, piece.data(), piece.size());
    return piece.size();
}

bool copy_source(byte_source& in, byte_sink& out) {
    std::string scratch;
    for (;;) {
        std::string_view piece = read_some(in, scratch, stream_piece);
        if (piece.empty()) break;
        if (!out.write(piece)) return false;
    }
    return !in.error();
}

std::string_view strip_line_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool file_sink::write(std::string_view bytes) {
    if (failed_) return false;
    if (!text_) {
        buf_.append(bytes);
    } else {
        for (char c : bytes) {
            // last_cr_ outlives the call: "a\r" and "\n" in two writes give one CR LF, not CR CR
            // LF.
            if (c == '\n' && !last_cr_) buf_ += '\r';
            buf_ += c;
            last_cr_ = c == '\r';
        }
    }
    written_ += bytes.size();
    if (buf_.size() >= sink_buffer) return flush();
    return true;
}

bool file_sink::flush() {
    if (failed_) return false;
    if (!buf_.empty() && !write_all(fd_, buf_.data(), buf_.size())) failed_ = true;
    buf_.clear();
    return !failed_;
}

}  // namespace dm
