// Message record files: an outgoing message record written out as keyed
// text lines, then the body. Drafts (.DMO), stationery and the messages the
// Internet mailer keeps for later (.DMW) all use this form, and other
// copies of the program on the same disk read them.
//
// Text, CR LF line ends on disk (LF accepted when read):
//
//   line             written when              meaning
//   description      always, first line        52 characters, blank-padded
//   SY:%d            always                    1 = stationery
//   TO:%s            always                    To field
//   SU:%s            always                    subject (OEM), at most 64
//   RE:%s            reply_to not empty        reply address
//   CC:%s            always                    Cc field
//   BC:%s            Bcc not empty             Bcc field
//   EN:%d            always                    encryption mode
//   CS:%d RC:%d DC:%d UR:%d SS:%d SG:%d
//                    always                    copy to self, reading and
//                                              delivery confirmation, urgent,
//                                              no signature, signature (0-based)
//   FI:%s            body is a file            the body file
//   8H:%s            per extra header line     written as it is by the writer
//   MH:%s            per MHS extra line
//   TN:%s            tag name set              at most 19
//   EX:%d            always                    encryptor number
//   KY:%s            key set                   the key, protected (record_key.h)
//   AT:%s,%s,%d      per attachment            path, type text, encoding
//   AN:1             body kept in ANSI         the body's characters have no
//                                              OEM form (readers that do not
//                                              know the key skip it)
//   FL:%ld           always, last key line     spare, kind and the two bytes
//                                              after kind as one little-endian
//                                              word; 0x8000 cleared when the
//                                              record forwards a stored message
//   (empty line)     always                    end of the key lines
//   body                                       the text, or the body file's
//
// Readers compare the first three characters of a key line ignoring case;
// the line that is shorter than three characters ends the key lines. The
// description line is read like the others. "NB:%d" (a noticeboard post)
// is read too.
//
// A value that a line cannot hold (a line break, a comma in an attachment
// field) or that is longer than the record's field is refused when the file
// is written, never cut. A file that ends inside its key lines, or whose
// numbers are not numbers, is damaged: it yields no record at all.
//
// Failures: reported to the user here (error or warning boxes naming the
// file); the caller adds nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compose/outgoing_record.h"

namespace dm {

// Message numbers.
constexpr int error_record_field_too_long = 970;  // field, limit
constexpr int error_record_line_break = 971;      // field
constexpr int error_record_attachment = 972;      // path
constexpr int error_record_damaged = 973;         // path, reason
constexpr int error_record_write = 974;           // path, reason
constexpr int warning_record_key_lost = 975;      // path
constexpr int error_record_body_file = 976;       // path
constexpr int error_record_forwarded = 977;       // none

constexpr std::size_t record_description_width = 52;
constexpr std::size_t record_subject_max = subject_width - 1;
constexpr std::size_t record_key_max = key_width - 1;
constexpr std::size_t record_tag_name_max = tag_name_width - 1;
constexpr std::size_t record_type_max = attachment_type_width - 1;

struct record_file {
    std::string description;  // read back without its trailing blanks
    bool stationery = false;
    outgoing_record record;
    // The body is held in the ANSI set on disk, because the OEM set lacks
    // some of its characters (written as "AN:1").
    bool body_ansi = false;
    // Read only: the file held a protected key this user cannot turn back;
    // the record has no key.
    bool key_lost = false;
};

// Why a record could not be written or read. report() shows it with the
// file's path.
struct record_problem {
    int message = 0;     // one of the numbers above; 0 = no problem
    std::string field;   // the field or attachment concerned
    std::string detail;  // a limit or a reason
    void report(std::string_view path) const;
};

// Whether a line begins with a key readers know. A description that does
// would be read as that key line by every copy of the program, so it is
// written with a blank in front, which reading takes away again.
bool reads_as_record_key(std::string_view line);

// The description drafts get when the user gives none: "%.20s, %.25s"
// with the To field and the subject (ANSI, as descriptions are shown).
std::string default_description(const outgoing_record& r);

// The file's bytes. False when a value cannot be stored (why says which),
// the body file cannot be read, or the record forwards a stored message
// that cannot be written yet.
bool encode_record_file(const record_file& file, std::string& out, record_problem& why);

// Fills file from the bytes of a record file; false (and file untouched)
// when the bytes are damaged, with the reason in why.detail.
bool decode_record_file(std::string_view bytes, record_file& file, record_problem& why);

// Writes path in one step (temporary file in the same directory, flushed,
// renamed over it). Problems are reported; the old file stays as it was.
bool write_record_file(std::string_view path, const record_file& file);

// Writes a new file "<unique name><ext>" in dir, never over an existing
// one. The path, or nullopt after the problem was reported.
std::optional<std::string> write_new_record_file(std::string_view dir, std::string_view ext,
                                                 const record_file& file);

// Reads a record file. The program takes eight_bit from the settings
// (except at start-up) and turns the body from OEM to ANSI when MIME is on.
// nullopt after the problem was reported.
enum class record_reading { program, startup };
std::optional<record_file> read_record_file(std::string_view path,
                                            record_reading when = record_reading::program);

// Puts a record's ANSI body into the set it is stored in: OEM when every
// character has an OEM form, else ANSI with body_ansi set, so that no
// character of a draft is lost.
void store_body_text(record_file& file);
// The body back in the ANSI set, as the program holds it.
void load_body_text(record_file& file);

// Queues a message for the Internet mailer: a .DMW file in the home mailbox
// directory (or at path when given). The body goes out in the OEM set when
// MIME is on (store_body_text). The path, or nullopt after the problem was
// reported.
std::optional<std::string> queue_record(const outgoing_record& record, std::string_view path = {});

// The text a record file holds for a record that forwards a stored
// message: the original under "Forwarded message:", as the forward put it
// in the body. False when the record has no such body.
bool forwarded_message_text(const outgoing_record& record, std::string& out);

}  // namespace dm
