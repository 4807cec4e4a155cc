// Quoted-printable, both directions, and the 8-bit body encoding.
//
// qp_decoder: "=XX" is a byte (hexadecimal digits of either case), "=" at
// the end of a line is a soft line break (the line end is not written, so
// the next line continues this one), everything else is copied, line ends
// included. Bytes from 0x80 up go through the charset table when one is
// given. A malformed escape ("=" not followed by two hexadecimal digits)
// is copied as it stands, so that no byte appears that the sender never
// wrote; the first one is kept as the error. "=" followed only by blanks
// before the line end is a soft break.
//
// qp_decode reads whole lines of any length from a message and stops after a
// boundary line of the enclosing multipart.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mime/charset.h"
#include "mime/stream.h"

namespace dm {

class qp_decoder {
public:
    explicit qp_decoder(const charset_table* table = nullptr) : table_(table) {}
    void feed(std::string_view in, std::string& out);
    void finish(std::string& out);
    bool failed() const { return error_offset_ >= 0; }
    std::int64_t error_offset() const { return error_offset_; }

private:
    enum class state { text, equals, blanks_after_equals, first_digit, rest_of_line };

    void put(unsigned char b, std::string& out) {
        if (b >= 0x80 && table_) b = (*table_)[b - 0x80];
        out += static_cast<char>(b);
    }
    void note_error(std::int64_t at) {
        if (error_offset_ < 0) error_offset_ = at;
    }

    const charset_table* table_;
    state state_ = state::text;
    char first_ = 0;
    std::string blanks_;  // blanks after an "=", until the line end shows a soft break
    std::int64_t offset_ = 0;
    std::int64_t error_offset_ = -1;
};

// Writes a decoded byte: one from 0x80 up as its charset table entry when a
// table is given, otherwise as it is.
void put_decoded_byte(unsigned char b, byte_sink& out, const charset_table* table);

// Decodes the message body from the reader's position to the end or to a
// boundary line (which is consumed) and writes it to out. Answers true.
bool qp_decode(line_reader& in, byte_sink& out, const charset_table* table,
               std::string_view boundary = {});

// Writes text quoted-printable, starting at the given column, and answers
// the new column (carried between calls so that a caller can encode a line
// in pieces). Lines are broken with "=\n" before column 74; "=" becomes
// "=3D"; characters from 0x80 up become "=XX" of their code in the table,
// or their replacement text when the table lacks them.
int qp_encode_line(byte_sink& out, std::string_view text, int column, const charset_table* table);

// 8-bit body text: characters below 0x80 as they are, others as their code
// in the table or their replacement text. No line breaking; answers 0.
int eightbit_encode_line(byte_sink& out, std::string_view text, int column,
                         const charset_table* table);

// The table code of a local character: 0x80 + its index, or -1.
int table_code(const charset_table& table, unsigned char local);

}  // namespace dm
