// The decoders as filters: a byte_source whose bytes are those of another
// source decoded, so that a part of a stored message, decoded, is a chain
// (a range of the message, then the decoder) that a reader or a sink takes
// bytes from like any other source.
//
// The filter reads its source in pieces and stops reading it once the
// decoder has seen the end of its data (a uuencoded block's "end" line, a
// BinHex block's closing ":"). result() tells how the decoding ended, once
// read() has answered 0.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "mime/base64.h"
#include "mime/binhex.h"
#include "mime/qp.h"
#include "mime/uuencode.h"
#include "platform/byte_source.h"

namespace dm {

// What the filter needs of each decoder: whether it has seen the end of
// its data, and its finish step with what that answers.
template <class Decoder>
struct decoder_ends;

template <>
struct decoder_ends<qp_decoder> {
    using result = bool;
    static bool ended(const qp_decoder&) { return false; }
    static bool finish(qp_decoder& d, std::string& out) {
        d.finish(out);
        return true;
    }
};

template <>
struct decoder_ends<base64_decoder> {
    using result = bool;  // the data ended between groups
    static bool ended(const base64_decoder&) { return false; }
    static bool finish(base64_decoder& d, std::string& out) { return d.finish(out); }
};

template <>
struct decoder_ends<uudecoder> {
    using result = uudecoder::result;
    static bool ended(const uudecoder& d) { return d.done(); }
    static result finish(uudecoder& d, std::string& out) { return d.finish(out); }
};

template <>
struct decoder_ends<binhex_decoder> {
    using result = binhex_result;
    static bool ended(const binhex_decoder& d) { return d.ended(); }
    static result finish(binhex_decoder& d, std::string&) { return d.finish(); }
};

template <class Decoder>
class decoding_source final : public byte_source {
public:
    using ends = decoder_ends<Decoder>;

    template <class... Args>
    explicit decoding_source(byte_source& in, Args&&... decoder_args)
        : in_(in), decoder_(std::forward<Args>(decoder_args)...) {}

    std::size_t read(char* buf, std::size_t n) override {
        std::string_view piece = take(n);
        if (!piece.empty()) std::memcpy(buf, piece.data(), piece.size());
        return piece.size();
    }
    std::optional<std::string_view> read_in_place(std::size_t max) override { return take(max); }
    bool error() const override { return in_.error(); }

    const Decoder& decoder() const { return decoder_; }
    typename ends::result result() const { return result_; }

private:
    // Decoded bytes are gathered up to about this many before they are
    // handed on, so that a source read line by line still gives large pieces.
    static constexpr std::size_t gather = 64 * 1024;

    std::string_view take(std::size_t max) {
        if (taken_ == out_.size()) {
            out_.clear();
            taken_ = 0;
            while (!finished_ && out_.size() < gather) {
                std::string_view piece = ends::ended(decoder_) ? std::string_view() : read_some(in_, scratch_, piece_size);
                if (piece.empty()) {
                    result_ = ends::finish(decoder_, out_);
                    finished_ = true;
                } else {
                    decoder_.feed(piece, out_);
                }
            }
        }
        std::string_view piece = std::string_view(out_).substr(taken_, max);
        taken_ += piece.size();
        return piece;
    }

    static constexpr std::size_t piece_size = 256 * 1024;

    byte_source& in_;
    Decoder decoder_;
    std::string scratch_, out_;
    std::size_t taken_ = 0;
    bool finished_ = false;
    typename ends::result result_{};
};

using qp_source = decoding_source<qp_decoder>;
using base64_source = decoding_source<base64_decoder>;
using uudecode_source = decoding_source<uudecoder>;
using binhex_source = decoding_source<binhex_decoder>;

}  // namespace dm
