// BinHex 4.0, the Macintosh encoding of attachments in message text.
//
// The encoded stream, after the text "(This file must be converted with
// BinHex 4.0)" and a ":", is a run-length coded byte stream (0x90 0x00 is a
// literal 0x90; 0x90 n repeats the byte before it so that it occurs n times
// in all) in 6-bit characters of the BinHex alphabet, ended by ":":
//
//   field               width   (numbers big-endian)
//   name length         1
//   name                n
//   version             1       0
//   file type           4       "TEXT" in files this program writes
//   creator             4       "dera"
//   Finder flags        2
//   data fork length    4
//   resource fork len.  4
//   header CRC          2       over the fields above
//   data fork           ...
//   data fork CRC       2
//   resource fork       ...     checked, never written
//   resource fork CRC   2
//
// The CRC is the XMODEM CRC of BinHex (polynomial 0x1021, from 0).
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mime/stream.h"

namespace dm {

constexpr int error_binhex = 24;  // argument "id", "header", "data fork", "resource fork"
constexpr std::size_t binhex_line_length = 64;
constexpr std::size_t binhex_max_name = 62;  // name length written
constexpr const char* binhex_alphabet =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

// Results of the decoders; the numbers are the program's.
enum class binhex_result { done = 0, bad_header = 1, bad_data_fork = 2, bad_resource_fork = 3, not_found = 4 };

struct binhex_header {
    std::string name;  // as stored
    std::string type, creator;  // 4 characters each
    std::uint16_t flags = 0;
    std::uint32_t data_length = 0, resource_length = 0;
};

// False, doing nothing, when the file cannot be read.
bool binhex_encode(byte_sink& out, std::string_view path);

class binhex_decoder {
public:
    // With header_only the decoder stops after the header.
    explicit binhex_decoder(bool header_only = false) : header_only_(header_only) {}
    // Appends the data fork's bytes to out as they are decoded.
    void feed(std::string_view in, std::string& out);
    binhex_result finish();
    bool have_header() const { return stage_ > stage::header_crc; }
    const binhex_header& header() const { return header_; }
    bool ended() const { return state_ == state::ended; }
    std::int64_t error_offset() const { return error_offset_; }

private:
    enum class state { search_id, search_colon, data, ended };
    enum class stage {
        name_length, header, header_crc, data, data_crc, resource, resource_crc, complete, failed
    };

    void text_char(unsigned char c, std::string& out);
    void rle_byte(std::uint8_t b, std::string& out);
    void byte(std::uint8_t b, std::string& out);
    void fail(binhex_result r) {
        if (stage_ != stage::failed) result_ = r;
        stage_ = stage::failed;
    }

    bool header_only_;
    state state_ = state::search_id;
    std::size_t id_matched_ = 0;
    // 6-bit stage
    std::uint32_t bits_ = 0;
    int bit_count_ = 0;
    // run-length stage
    bool after_marker_ = false;
    bool have_last_ = false;
    std::uint8_t last_ = 0;
    // structure
    stage stage_ = stage::name_length;
    std::string header_bytes_;
    std::size_t header_need_ = 0;
    std::uint32_t remaining_ = 0;
    std::uint16_t crc_ = 0;
    // The data fork's CRC is taken over the output in runs: out's size where
    // the run not yet in crc_ began (npos outside the data fork).
    std::string* run_out_ = nullptr;
    std::size_t run_start_ = std::string::npos;
    void close_run() {
        if (run_out_ && run_start_ != std::string::npos)
            crc_ = crc16_run(crc_, run_out_->data() + run_start_, run_out_->size() - run_start_);
        run_start_ = std::string::npos;
    }
    static std::uint16_t crc16_run(std::uint16_t crc, const char* p, std::size_t n);
    std::uint16_t stored_crc_ = 0;
    int crc_bytes_ = 0;
    binhex_header header_;
    binhex_result result_ = binhex_result::done;
    std::int64_t offset_ = 0;
    std::int64_t error_offset_ = -1;
};

// Decodes without dialogs or messages; the data fork goes to out.
binhex_result binhex_decode_quiet(byte_source& in, byte_sink& out);
// The header alone; false when there is none or it is damaged.
bool binhex_info(byte_source& in, binhex_header& header);

}  // namespace dm
