// What a reader window shows, worked out without any window: the choice
// of the reader's template from the message's MIME structure, and the
// display lines of a plain reader (reader_build_lines).
//
// Display lines are UTF-8: the reader shows text as the sender wrote it.
// MIME text is decoded from its character set to Unicode (the stored
// message is never changed), RFC 1522 words in header lines likewise, an
// HTML part is shown as text (mime/html_text.h), and the program's own
// text in messages without MIME (OEM set) is turned into Unicode from that
// set. Nothing here reaches the network.
//
// Building the lines:
//  - Header lines (up to the first empty line): with show_all_headers every
//    line is shown as stored. Otherwise a line whose name the header display
//    table knows is shown as the table's label, a blank and its value
//    (flag line_header); its continuation lines follow as they are; every
//    other header line and its continuation lines are hidden.
//  - Notices (flag line_notice), each after an empty line: the expiry notice
//    (string-table text 49) for an expired message, the attachment notice
//    (text 26) for one with attachments. An empty line ends the header part.
//  - Body lines: a MIME message's body is decoded (for a multipart shown in
//    a plain reader: its text parts, the best of an alternative; a body
//    that is not text stays as it was sent); for a
//    message with uuencoded or BinHex data the body stops before the line
//    that starts that data; with a wrap width the body is re-wrapped by
//    reflow_text with the reader's quotation characters.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/mime_part.h"
#include "parse/message_summary.h"

namespace dm {

// Flags of a display line; the folder window's list shares 0x1 and 0x4.
constexpr std::uint32_t line_selected = 0x1;
constexpr std::uint32_t line_current = 0x4;
constexpr std::uint32_t line_header = 0x100;
constexpr std::uint32_t line_notice = 0x200;

struct display_line {
    std::string text;  // UTF-8, without line end
    std::uint32_t flags = 0;
};
using display_lines = std::vector<display_line>;

// Reader modes, in the reader record and in the order of the templates.
enum class reader_mode { plain = 0, multipart = 1, digest = 2, noticeboard = 3, data = 4 };

// The template name of a mode ("READER", "READERM", "READERD", "READERN",
// "READERX") and the number the form extensions are told (5 to 9).
const char* reader_template(reader_mode m);
int reader_template_number(reader_mode m);

// Chooses the template for a message (its stored bytes in `message`).
// With plain_text the plain template is used without looking further. For
// a MIME message the structure is parsed into *part (kept for the
// multipart, digest and data readers and for a plain reader of a multipart
// of another subtype; cleared otherwise).
reader_mode choose_reader_mode(const message_summary& s, int folder, bool plain_text,
                               std::string_view message, mime_part* part);

// The header display table: entries of a header name prefix and the label
// shown for it.
struct header_display_entry {
    std::string prefix;
    std::string label;
};
// Layout (little-endian): u16 count, then count entries of 40 bytes: the
// prefix (20 bytes) and the label (20 bytes), each NUL-terminated. False
// for bytes that are not such a table.
constexpr std::size_t header_display_entry_size = 40;
bool parse_header_display_table(std::string_view bytes, std::vector<header_display_entry>& out);
// Item 1 of WDM-CHAR.RSC (home mailbox directory, then the program
// directory) when that item is such a table, else item 84 of the resource
// file. Read once and kept for the run.
const std::vector<header_display_entry>& header_display_table();
constexpr int header_table_item = 84;
constexpr int header_table_charfile_item = 1;

struct line_options {
    bool show_all_headers = false;
    int wrap_width = 0;  // 0: lines as they are
};

// The display lines of a message whose stored bytes are `message`; its
// summary gives the MIME, expiry and attachment flags.
display_lines build_display_lines(std::string_view message, const message_summary& s,
                                  const line_options& options,
                                  const std::vector<header_display_entry>& table);

// reader_build_lines: the stored message s of folder `folder`, wrapped
// when the settings' wrap-long-lines flag (field 60) is on and a width is
// given. nullopt when the message cannot be read.
std::optional<display_lines> reader_build_lines(const message_summary& s, int folder,
                                                bool show_all_headers, int wrap_width);

// Who sent the message, for the reader's title: the personal name of its
// From header (else its Sender header), decoded to UTF-8; empty when it
// has neither.
std::string sender_title(std::string_view message, bool mime);

// Text bytes as UTF-8 for the screen: valid UTF-8 stays as it is; any other
// byte is a character of the OEM set (oem true) or of the ANSI set.
std::string display_text(std::string_view bytes, bool oem);
// True when bytes are valid UTF-8 (ASCII is) and display_text would give
// them back unchanged.
bool is_display_text(std::string_view bytes);

// The start of uuencoded data (is_uuencode_begin) or of a BinHex banner.
bool starts_encoded_data(std::string_view line);

// Re-wraps text (UTF-8, lines ended by "\n") to width characters with the
// reader's quotation characters; each character counts one, whatever its
// length in bytes.
std::vector<std::string> reflow_lines(std::string_view text, int width);

}  // namespace dm
