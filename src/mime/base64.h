// Base64, both directions.
//
// base64_decoder: groups of four characters of the alphabet give three
// bytes; white space (line ends included) may fall anywhere and is skipped;
// an "=" as the first or second character of a group gives no byte, as the
// third one byte, as the fourth two bytes, and everything after it is
// ignored. Characters outside the alphabet are skipped too (the first one
// is kept as the error), so a stray character costs nothing but itself.
// Bytes from 0x80 up go through the charset table when one is given.
//
// The alphabet and the decoding values are those of the resource file
// (items 98 and 99); base64_tables() reads them, and the operations that
// take them from the resource file do nothing when they are missing.
//
// Failures: returned; the caller reports them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mime/charset.h"
#include "mime/stream.h"

namespace dm {

constexpr int base64_alphabet_item = 98;
constexpr int base64_values_item = 99;
constexpr int base64_line_length = 72;  // characters per encoded line

struct base64_table {
    std::string alphabet;                 // 64 characters
    std::array<std::int16_t, 128> value;  // 6-bit value of each code below 128, or negative
};

// The standard alphabet of RFC 1521.
const base64_table& standard_base64();
// The resource file's items 98 and 99, or nullopt when either is missing.
std::optional<base64_table> base64_tables();

class base64_decoder {
public:
    explicit base64_decoder(const charset_table* table = nullptr,
                            const base64_table& alphabet = standard_base64());
    void feed(std::string_view in, std::string& out);
    // True when the data ended between groups (or at an "="), false when it
    // ended inside a group of four characters (whose whole bytes are still
    // written).
    bool finish(std::string& out);
    bool padded() const { return state_ == state::padded; }
    bool failed() const { return error_offset_ >= 0; }
    std::int64_t error_offset() const { return error_offset_; }

private:
    enum class state { group, padded };

    void map_output(std::string& out, std::size_t from) const;

    const charset_table* table_;
    bool standard_;  // the standard alphabet: the vector loop may be used
    std::array<std::uint32_t, 256> d0_, d1_, d2_, d3_;  // value shifted into place; bit 31 = not in the alphabet
    std::array<std::int16_t, 256> value_;
    state state_ = state::group;
    std::uint32_t acc_ = 0;
    int count_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t error_offset_ = -1;
};

// Decodes a body from the reader's position. With a boundary, a line that
// begins with "-" ends the decoding (it is consumed) and the answer tells
// whether it was a boundary line; otherwise the answer is true when the
// data ended between groups. False, doing nothing, without the resource
// file's tables.
bool base64_decode(line_reader& in, byte_sink& out, const charset_table* table,
                   std::string_view boundary = {});

class base64_encoder {
public:
    explicit base64_encoder(const base64_table& alphabet = standard_base64());
    // Appends the encoding of in; a line end after every 72 characters.
    void feed(std::string_view in, std::string& out);
    // The last group with its "=" padding and a line end after a last,
    // shorter line.
    void finish(std::string& out);

private:
    void put(char c, std::string& out);

    std::string alphabet_;
    std::uint8_t pending_[3] = {};
    int pending_count_ = 0;
    int column_ = 0;
};

// The file's bytes, base64, with the resource file's alphabet; false when
// the file cannot be read, the alphabet is missing or writing fails.
bool base64_encode_file(std::string_view input_path, byte_sink& out);

}  // namespace dm
