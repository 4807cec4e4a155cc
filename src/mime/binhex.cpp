/*
 * Converts between files and BinHex text. The encoder sends header, data and checksums through
 * binhex_writer, which marks and packs them. The decoder runs the same layers backwards: feed()
 * finds the id text and the opening ":", text_char() turns characters into bytes, rle_byte()
 * expands runs, and byte() walks through the header, the two forks and their CRCs. All its state
 * is kept between calls, so the text may be cut anywhere; finish() then gives the verdict.
 */
#include "mime/binhex.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "mime/decoding_source.h"
#include "mime/uuencode.h"
#include "platform/crc16.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"

namespace dm {
namespace {

// Written in capitals because the search folds the input with upper() before comparing. It ends
// before the version number, so that is not checked.
constexpr std::string_view binhex_id = "(THIS FILE MUST BE CONVERTED WITH BINHEX";
constexpr std::uint8_t rle_marker = 0x90;

// Characters outside the alphabet stay at -1, which text_char() relies on to tell them from values
// 0 to 63.
std::array<std::int8_t, 256> make_inverse() {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(binhex_alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
const std::array<std::int8_t, 256> inverse = make_inverse();

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The two stages of the encoder: run-length marking, then 6-bit characters.
class binhex_writer {
public:
    explicit binhex_writer(std::string& out) : out_(out) {}
    // Runs are not shortened; the marker is only escaped, so a 0x90 in the data goes out as 90 00.
    // Without the zero the decoder would take the next byte as a repeat count.
    void byte(std::uint8_t b) {
        six(b);
        if (b == rle_marker) six(0);
    }
    void bytes(const void* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) byte(static_cast<const std::uint8_t*>(p)[i]);
    }
    // The last character is filled up with zero bits: one byte left over gives two characters, two
    // bytes give three.
    void finish() {
        // The bits of a last incomplete group.
        if (count_ == 1) {
            put((group_[0] >> 2) & 63);
            put((group_[0] << 4) & 63);
        } else if (count_ == 2) {
            put((group_[0] >> 2) & 63);
            put(((group_[0] << 4) | (group_[1] >> 4)) & 63);
            put((group_[1] << 2) & 63);
        }
        count_ = 0;
    }
    std::size_t column = 1;  // the opening ":" counts

private:
    // Collects three bytes and writes them as four characters of 6 bits, the highest bits first.
    void six(std::uint8_t b) {
        group_[count_++] = b;
        if (count_ < 3) return;
        put(group_[0] >> 2);
        put(((group_[0] << 4) | (group_[1] >> 4)) & 63);
        put(((group_[1] << 2) | (group_[2] >> 6)) & 63);
        put(group_[2] & 63);
        count_ = 0;
    }
    void put(unsigned v) {
        out_ += binhex_alphabet[v & 63];
        if (++column == binhex_line_length) {
            out_ += '\n';
            column = 0;
        }
    }
    std::string& out_;
    std::uint8_t group_[3] = {};
    int count_ = 0;
};

void put_be16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}
void put_be32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift);
}

}  // namespace

// The header is the name's length, the name, a zero byte, type and creator, flags, and the lengths
// of the data and resource forks. The data length stands ahead of the data, so the file's size is
// needed before anything is encoded.
bool binhex_encode(byte_sink& out, std::string_view path) {
    file_range in;
    if (!in.open(path)) return false;
    off_t size = ::lseek(in.fd(), 0, SEEK_END);
    std::string name(file_name_part(path).substr(0, binhex_max_name));
    std::string head;
    head += static_cast<char>(name.size());
    head += name;
    head += '\0';
    head += "TEXTdera";
    put_be16(head, 0);
    put_be32(head, static_cast<std::uint32_t>(size < 0 ? 0 : size));
    put_be32(head, 0);

    std::string text = "\r\n(This file must be converted with BinHex 4.0)\r\n\r\n:";
    // The writer appends to text by reference. encode_source() gets the same string, which is why
    // the lambda below can ignore its second argument.
    binhex_writer w(text);
    w.bytes(head.data(), head.size());
    // The CRC is taken over the plain bytes, before marking and packing, and the decoder checks it
    // after undoing both. Its own two bytes go through byte() as well, since either may be 0x90.
    std::uint16_t crc = crc16_update(0, head.data(), head.size());
    w.byte(static_cast<std::uint8_t>(crc >> 8));
    w.byte(static_cast<std::uint8_t>(crc));
    crc = 0;
    bool ok = encode_source(in, text, out, [&](std::string_view piece, std::string&) {
        w.bytes(piece.data(), piece.size());
        crc = crc16_update(crc, piece.data(), piece.size());
    });
    w.byte(static_cast<std::uint8_t>(crc >> 8));
    w.byte(static_cast<std::uint8_t>(crc));
    w.byte(0);  // the empty resource fork's CRC
    w.byte(0);
    w.byte(0);  // completes the last group
    w.finish();
    text += ":\r\n\r\n";
    return out.write(text) && ok;
}

std::uint16_t binhex_decoder::crc16_run(std::uint16_t crc, const char* p, std::size_t n) {
    return crc16_update(crc, p, n);
}

// Takes one byte of the unpacked stream and moves through header, data fork and resource fork,
// each followed by its CRC. Only data fork bytes reach out. After complete or failed, further
// bytes are ignored.
void binhex_decoder::byte(std::uint8_t b, std::string& out) {
    switch (stage_) {
        case stage::name_length:
            header_bytes_.assign(1, static_cast<char>(b));
            // The header without its CRC is 20 bytes plus the name: with a name of 8 characters,
            // 28 bytes are collected before anything is taken apart.
            header_need_ = 1 + b + 1 + 4 + 4 + 2 + 4 + 4;
            stage_ = stage::header;
            break;
        case stage::header:
            header_bytes_ += static_cast<char>(b);
            if (header_bytes_.size() == header_need_) {
                auto h = reinterpret_cast<const std::uint8_t*>(header_bytes_.data());
                std::size_t n = h[0];
                header_.name.assign(header_bytes_, 1, n);
                std::size_t p = 1 + n + 1;
                header_.type.assign(header_bytes_, p, 4);
                header_.creator.assign(header_bytes_, p + 4, 4);
                p += 8;
                header_.flags = static_cast<std::uint16_t>((h[p] << 8) | h[p + 1]);
                p += 2;
                header_.data_length = (std::uint32_t(h[p]) << 24) | (std::uint32_t(h[p + 1]) << 16) |
                                      (std::uint32_t(h[p + 2]) << 8) | h[p + 3];
                p += 4;
                header_.resource_length = (std::uint32_t(h[p]) << 24) | (std::uint32_t(h[p + 1]) << 16) |
                                          (std::uint32_t(h[p + 2]) << 8) | h[p + 3];
                // Covers the header from the length byte on; the two bytes that follow in the
                // stream must equal it.
                crc_ = crc16_update(0, header_bytes_.data(), header_bytes_.size());
                stage_ = stage::header_crc;
                crc_bytes_ = 0;
                stored_crc_ = 0;
            }
            break;
        case stage::header_crc:
        case stage::data_crc:
        case stage::resource_crc:
            // The stored CRC comes high byte first, and nothing is compared until both bytes are
            // there. The stage at that moment tells which section is reported as damaged.
            stored_crc_ = static_cast<std::uint16_t>((stored_crc_ << 8) | b);
            if (++crc_bytes_ < 2) break;
            if (stored_crc_ != crc_) {
                if (error_offset_ < 0) error_offset_ = offset_;
                fail(stage_ == stage::header_crc ? binhex_result::bad_header
                     : stage_ == stage::data_crc ? binhex_result::bad_data_fork
                                                 : binhex_result::bad_resource_fork);
                break;
            }
            crc_ = 0;
            crc_bytes_ = 0;
            stored_crc_ = 0;
            if (stage_ == stage::header_crc) {
                // With only the header wanted, decoding is complete here and the forks are never
                // unpacked.
                if (header_only_) {
                    stage_ = stage::complete;
                    break;
                }
                remaining_ = header_.data_length;
                stage_ = stage::data;
                // The fork can begin in the middle of a feed() call, so the place in out where its
                // bytes start is noted here. The data stage itself only appends and leaves crc_
                // alone; close_run() is called when the fork or the piece ends.
                run_out_ = &out;
                run_start_ = out.size();
                // An empty fork has no run to close, and entering the data stage would count
                // remaining_ down from zero. It goes straight to its CRC.
                if (remaining_ == 0) {
                    run_start_ = std::string::npos;
                    stage_ = stage::data_crc;
                }
            } else if (stage_ == stage::data_crc) {
                remaining_ = header_.resource_length;
                stage_ = remaining_ == 0 ? stage::resource_crc : stage::resource;
            } else {
                stage_ = stage::complete;
            }
            break;
        case stage::data:
            out += static_cast<char>(b);
            if (--remaining_ == 0) {
                close_run();
                stage_ = stage::data_crc;
            }
            break;
        case stage::resource:
            // The resource fork is read for its checksum only; its bytes are dropped.
            crc_ = crc16_update(crc_, &b, 1);
            if (--remaining_ == 0) stage_ = stage::resource_crc;
            break;
        case stage::complete:
        case stage::failed: break;
    }
}

// Undoes the run marking: 41 90 05 stands for five bytes 41, of which the first has already gone
// out, so four more follow. A count of 1 adds nothing, and 90 00 is a plain 0x90 that a later
// marker can repeat. A marker with a count but no byte before it gives nothing. after_marker_ is a
// member because marker and count may come in different pieces.
void binhex_decoder::rle_byte(std::uint8_t b, std::string& out) {
    if (after_marker_) {
        after_marker_ = false;
        if (b == 0) {
            last_ = rle_marker;
            have_last_ = true;
            byte(rle_marker, out);
        } else if (have_last_) {
            // The previous byte occurs b times in all.
            for (int i = 1; i < b && stage_ != stage::complete && stage_ != stage::failed; ++i) byte(last_, out);
        }
        return;
    }
    if (b == rle_marker) {
        after_marker_ = true;
        return;
    }
    last_ = b;
    have_last_ = true;
    byte(b, out);
}

void binhex_decoder::text_char(unsigned char c, std::string& out) {
    if (c == '\r' || c == '\n' || c == '\t' || c == ' ') return;
    if (c == ':') {
        state_ = state::ended;
        return;
    }
    int v = inverse[c];
    if (v < 0) {
        if (error_offset_ < 0) error_offset_ = offset_;
        return;
    }
    // Bits gather until a byte is full: after four characters, 24 bits have given three bytes and
    // none are left. The mask drops the bits already used, so at most six stay behind.
    bits_ = (bits_ << 6) | static_cast<std::uint32_t>(v);
    bit_count_ += 6;
    if (bit_count_ >= 8) {
        bit_count_ -= 8;
        rle_byte(static_cast<std::uint8_t>(bits_ >> bit_count_), out);
        bits_ &= (1u << bit_count_) - 1;
    }
}

void binhex_decoder::feed(std::string_view in, std::string& out) {
    // The caller may pass another string, or one it has emptied, so the start of the run is taken
    // anew for each piece.
    if (stage_ == stage::data) {
        run_out_ = &out;
        run_start_ = out.size();
    }
    for (char ch : in) {
        auto c = static_cast<unsigned char>(ch);
        switch (state_) {
            case state::search_id:
                // The id text has no repeated prefix, so a mismatch restarts the
                // match at this character.
                if (upper(ch) == binhex_id[id_matched_]) {
                    if (++id_matched_ == binhex_id.size()) state_ = state::search_colon;
                } else {
                    id_matched_ = upper(ch) == binhex_id[0] ? 1 : 0;
                }
                break;
            case state::search_colon:
                if (ch == ':') state_ = state::data;
                break;
            case state::data:
                // What follows the last CRC, such as the padding of the final group, is skipped
                // until the closing ":".
                if (stage_ == stage::complete || stage_ == stage::failed) {
                    if (c == ':') state_ = state::ended;
                    break;
                }
                text_char(c, out);
                break;
            case state::ended: break;
        }
        ++offset_;
        if (state_ == state::ended) break;
    }
    // Closed before returning, because out belongs to the caller and may change before the next
    // call; no pointer to it is kept.
    if (stage_ == stage::data) close_run();
    run_out_ = nullptr;
}

// Call it after the last feed(). A stream whose last CRC matched is done even if the closing ":"
// never came. Otherwise the stage reached names the damaged section, and the error offset is the
// end of the text unless an earlier one is held.
binhex_result binhex_decoder::finish() {
    if (state_ == state::search_id || state_ == state::search_colon) return binhex_result::not_found;
    if (stage_ == stage::failed) return result_;
    if (stage_ == stage::complete) return binhex_result::done;
    if (error_offset_ < 0) error_offset_ = offset_;
    // The text ended early: whichever section was being read is damaged.
    switch (stage_) {
        case stage::name_length:
        case stage::header:
        case stage::header_crc: return binhex_result::bad_header;
        case stage::data:
        case stage::data_crc: return binhex_result::bad_data_fork;
        default: return binhex_result::bad_resource_fork;
    }
}

namespace {

// Bytes nobody keeps: the header alone is wanted.
class no_sink final : public byte_sink {
public:
    bool write(std::string_view) override { return true; }
};

}  // namespace

binhex_result binhex_decode_quiet(byte_source& in, byte_sink& out) {
    binhex_source decoded(in);
    copy_source(decoded, out);
    return decoded.result();
}

// Decodes into a sink that drops everything, and sets header only when the result is done;
// otherwise the caller's header stays as it was.
bool binhex_info(byte_source& in, binhex_header& header) {
    binhex_source decoded(in, true);
    no_sink none;
    copy_source(decoded, none);
    if (decoded.result() != binhex_result::done) return false;
    header = decoded.decoder().header();
    return true;
}

}  // namespace dm
