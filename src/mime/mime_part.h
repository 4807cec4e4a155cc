// The MIME structure of a stored message.
//
// mime_parse_part reads a part's MIME header lines into a mime_part and,
// for the outermost multipart of a message, takes its body apart into the
// list of sub-parts (a multipart inside it is one part without sub-parts of
// its own). mime_parse_tree does the same to every depth, for tools and
// windows that show the whole structure.
//
// Types, subtypes and encodings are indices in the name lists of the
// resource file: item 89 the major types, item 90 + n the subtypes of major
// type n, item 97 the transfer encodings. A name not in its list gets the
// list's length. Names are compared ignoring case.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mime/stream.h"

namespace dm {

// Fixed places in the name lists; other copies of the program and stored
// settings rely on them, so they never move.
constexpr int mime_types_item = 89;
constexpr int mime_subtypes_item = 90;  // + major type
constexpr int mime_encodings_item = 97;

constexpr int mime_type_text = 0;
constexpr int mime_type_multipart = 1;
constexpr int mime_type_message = 2;
constexpr int mime_type_application = 3;

constexpr int mime_multipart_mixed = 0;      // shown as a list of parts
constexpr int mime_multipart_digest = 2;     // its parts are messages
constexpr int mime_multipart_related = 4;    // shown as a list of parts
constexpr int mime_message_rfc822 = 0;
constexpr int mime_application_binhex = 3;   // the type as written
constexpr int mime_application_binhex_data = 4;  // what it is read as

constexpr int mime_encoding_7bit = 0;
constexpr int mime_encoding_8bit = 1;
constexpr int mime_encoding_qp = 2;
constexpr int mime_encoding_base64 = 3;
constexpr int mime_encoding_other = 4;
constexpr int mime_encoding_binhex = 5;
constexpr int mime_encoding_uuencode = 6;

// Widths of the record's text fields (each holds one character less).
constexpr std::size_t mime_type_name_width = 20;
constexpr std::size_t mime_description_width = 48;
constexpr std::size_t mime_file_name_width = 48;
constexpr std::size_t mime_charset_width = 64;
constexpr std::size_t mime_application_type_width = 20;

// Limits on what a message can make the parser hold. A header line longer
// than max_header_line keeps its first max_header_line characters; parts
// beyond max_mime_parts in one multipart are skipped (the parent's
// truncated flag says so); multiparts nested deeper than max_mime_depth are
// recorded without their parts; a boundary longer than max_boundary is
// cut (RFC 2046 allows 70 characters).
constexpr std::size_t max_header_line = 64 * 1024;
constexpr std::size_t max_mime_parts = 10000;
constexpr int max_mime_depth = 32;
constexpr std::size_t max_boundary = 200;
// RFC 2231 continuations: sections numbered above this are ignored.
constexpr int max_parameter_sections = 999;

// Headers of a message embedded in a digest (or in a message/rfc822 part),
// unfolded, as written (encoded words not decoded).
struct embedded_headers {
    std::string from, subject, date;
};

struct mime_part {
    int type = 0;       // index in list 89; 0 without Content-Type
    int subtype = 0;    // index in list 90 + type
    int encoding = 0;   // index in list 97, or 5 BinHex, 6 uuencode
    std::string type_name;         // as written, at most 19 characters
    std::string subtype_name;      // as written, at most 19 characters
    std::string description;       // Content-Description, encoded words decoded, at most 47
    int part_number = 0;           // position among the parent's parts, from 0
    std::string file_name;         // NAME (or filename) in local characters, at most 47
    std::string charset;           // CHARSET of a text part, at most 63
    std::string boundary;          // BOUNDARY of a multipart, whole
    std::string application_type;  // TYPE of an application part, at most 19
    std::vector<mime_part> parts;  // sub-parts of an expanded multipart, in order

    // Beyond the record: the whole file name in UTF-8, the disposition, and
    // where the part lies in the message (offsets into the message source).
    std::string long_file_name;
    std::string disposition;
    std::uint64_t header_offset = 0;  // its first header line
    std::uint64_t body_offset = 0;    // after the empty line that ends its headers
    std::uint64_t body_end = 0;       // end of its body, before the line end of the next boundary
    embedded_headers embedded;
    bool truncated = false;           // more parts than max_mime_parts
};

// Index of name in the name list of resource item list_item (case ignored),
// or the list's length when it is not there.
int mime_name_index(std::string_view name, int list_item);

// 0 no boundary, 1 a part boundary ("--" boundary, then nothing or white
// space), 2 the closing boundary ("--" boundary "--", then nothing or white
// space). An empty boundary never matches; case counts.
int mime_boundary_test(std::string_view boundary, std::string_view line);

// Takes a token of text from start: delimiters are skipped before it and end
// it; a double-quoted string (backslash escapes) is part of the token,
// without its quotes. Answers the position after the token, 0 when only
// delimiters were left, -1 for a quoted string that never closes.
long mime_token(std::string_view text, std::string_view delimiters, std::string& token,
                std::size_t start);

// A structured header value (Content-Type, Content-Transfer-Encoding,
// Content-Disposition) without its RFC 822 comments: each "(...)" (nested,
// backslash escapes) outside quoted strings that begins a word becomes one
// blank. A "(" inside a word is kept, as mailers write unquoted file names
// such as a(1).txt.
std::string mime_strip_comments(std::string_view value);

// Parameter flags.
constexpr int mime_param_stop_at_space = 0x1;
constexpr int mime_param_no_trim = 0x2;
constexpr int mime_param_first = 0x4;  // skip everything up to the first ";"

// Takes one "name=value" parameter from position. The name runs to
// `equals` (and, with stop_at_space, to white space); the value is a quoted
// string (backslash escapes) or runs to one of `stops`. Answers the position
// after the parameter, 0 when nothing is left, -1 for a name without "=".
long mime_param(std::string_view text, std::size_t position, std::string& name, std::string& value,
                std::string_view equals = "=", std::string_view stops = "\r\n;", int flags = 0);

// Reads the part's header lines from the reader's position (which is left
// after them) and, for a multipart, its parts. Answers true.
bool mime_parse_part(line_reader& in, mime_part& out);
// The whole message, as mime_parse_part; false when the source cannot be read.
bool mime_parse_message(const message_source& msg, mime_part& out);
// Every multipart expanded, down to max_mime_depth.
bool mime_parse_tree(const message_source& msg, mime_part& out);

// Frees the sub-part lists.
void mime_free_part(mime_part& part);

// Reads header lines (unfolded, CR and LF removed, cut at max_header_line)
// up to the empty line, a line that is neither a header field nor a
// continuation (left unread: it begins the body), or the end; calls
// take(line) for each. With stop, a
// line for which stop(line) is true also ends them and is left unread.
template <class F>
void read_header_lines(line_reader& in, F take);
template <class F, class Stop>
void read_header_lines(line_reader& in, F take, Stop stop);

}  // namespace dm

#include "mime/mime_header_lines.inl"
