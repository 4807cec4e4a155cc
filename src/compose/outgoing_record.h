// The outgoing message record: everything that sends mail (the editor,
// replies, forwards, forms, noticeboard posts, the Internet queue) fills one
// and hands it to delivery and to the message writer. The recipient entry is
// what delivery collects for every address it has classified.
//
// Texts are held in the program's local characters; the subject in the OEM
// set while sending. The widths below are those of the record files that
// drafts are kept in: a longer value is refused when a record file is
// written, never cut.
//
// A record is copied whole when a delivery path needs one copy per
// attachment or per redirection: the copy gets its own texts and its own
// attachments list holding copies of the entries; the extra header lists
// are shared with the original.
//
// Failures: returned; the caller reports them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "compose/generic_list.h"
#include "platform/clock.h"

namespace dm {

// Widths of fixed fields, in bytes with their terminating NUL.
constexpr std::size_t subject_width = 65;
constexpr std::size_t to_override_width = 120;
constexpr std::size_t key_width = 48;
constexpr std::size_t tag_name_width = 20;
constexpr std::size_t attachment_path_width = 64;
constexpr std::size_t attachment_send_name_width = 32;
constexpr std::size_t attachment_stored_name_width = 24;
constexpr std::size_t attachment_type_width = 32;
constexpr std::uint32_t max_composed_attachments = 64;

// Bits of the kind byte.
constexpr std::uint8_t kind_forwards_stored = 0x80;
constexpr std::uint8_t kind_receipt = 0x20;

// Encryption options.
constexpr std::uint8_t encrypt_encrypt = 0x1;
constexpr std::uint8_t encrypt_sign = 0x4;

// The flags word: byte 0 the flags, byte 1 the role, bytes 2-3 copied
// along and not interpreted. Recipient entries carry a copy of it.
constexpr std::uint32_t flag_suppressed = 0x80;  // delivered, never listed in header lines
constexpr std::uint32_t role_to = 0x100;
constexpr std::uint32_t role_cc = 0x200;
constexpr std::uint32_t role_bcc = 0x400;
constexpr std::uint32_t role_raw = 0x800;        // listed under its role, never delivered
constexpr std::uint32_t role_redirect = 0x1000;
constexpr std::uint32_t role_mask = role_to | role_cc | role_bcc;

// Attachment encodings (the attach dialog's list, in this order).
enum class attachment_encoding : std::int16_t {
    program_decides = 0,
    none = 1,
    ascii_text = 2,
    uuencode = 3,
    binhex = 4,
    mime = 5,
    // 6 and above: further MIME forms; the writer takes 6 as quoted-printable.
    quoted_printable = 6,
};

// The text class of an attachment's file.
enum class text_class : std::uint8_t { unknown = 0, binary = 1, text_7bit = 2, text_8bit = 3 };

// Flags of attachments found in received messages.
constexpr std::uint32_t attachment_stored_copy = 0x2;
constexpr std::uint32_t attachment_uuencoded = 0x4;
constexpr std::uint32_t attachment_binhex = 0x800000;
constexpr std::uint32_t attachment_in_text = 0x8000000;

struct attachment_entry {
    std::string path;         // full path of the file to send
    std::string send_name;    // name to announce; empty = the file-name part of path
    std::string stored_name;  // name of the copy local delivery places in a mailbox
    std::uint32_t flags = 0;  // 0 for attachments being sent
    attachment_encoding encoding = attachment_encoding::program_decides;
    std::uint8_t platform = 0;  // 1 = Macintosh file
    std::string type_text;      // the file type the user chose; empty = none
    std::uint32_t offset = 0;   // position inside a received message
    text_class text = text_class::unknown;
};

using attachment_list = generic_list<attachment_entry>;
using line_list = generic_list<std::string>;

// The announced name: send_name, or the file-name part of path.
std::string announced_name(const attachment_entry& a);

struct outgoing_record {
    std::string to, subject, cc, bcc, reply_to, to_override;
    std::string body;              // the text, or a file name when body_is_file
    bool has_body = false;         // a body may be absent
    std::string typed_address;     // the address being delivered, as typed
    std::string address;           // the same, bare and without its routing prefix
    std::shared_ptr<attachment_list> attachments;
    std::uint8_t spare = 0;
    std::uint8_t kind = 0;
    std::uint16_t kind_extra = 0;  // saved with kind in record files
    std::uint8_t encrypt = 0;
    bool copy_self = false;
    bool body_is_file = false;
    bool confirm_reading = false;
    std::uint8_t forward_depth = 0;
    bool confirm_delivery = false;
    bool urgent = false;
    bool no_signature = false;
    bool noticeboard_post = false;
    bool eight_bit = false;
    std::uint64_t stored_file = 0;    // index record of the stored message being forwarded
    std::uint32_t stored_offset = 0;  // the folder holding it
    // The stored message a record with kind bit 7 sends on: its text as
    // stored, and its status flags (received from outside, MHS).
    std::shared_ptr<const std::string> stored_message;
    std::uint32_t stored_status = 0;
    date_record expiry;            // year 0 = none
    std::string key;
    std::uint8_t encryptor = 0;
    std::shared_ptr<line_list> extra_headers;  // complete header lines, written as they are
    std::shared_ptr<line_list> mhs_headers;
    std::uint32_t size_estimate = 0;
    std::uint32_t flags_word = 0;  // flags, role and the two bytes after them
    std::string tag_name;
    std::uint8_t signature = 0;    // 0-based
    const void* mailer_settings = nullptr;  // set only by the deferred Internet pass
};

// Bits of free_record.
constexpr int free_texts = 4;
constexpr int free_attachments = 1;
constexpr int free_header_lists = 2;
constexpr int free_itself = 8;
constexpr int free_everything = 15;

// A record with every field 0; with_defaults applies the settings' defaults
// (copy to self, reading and delivery confirmations, signature, 8-bit).
std::unique_ptr<outgoing_record> new_record(bool with_defaults);
// Frees the parts named by the bits; with free_itself the record too (and
// the pointer is reset).
void free_record(std::unique_ptr<outgoing_record>& record, int parts);
// Every field copied; a new attachments list with copies of the entries;
// the header lists shared.
std::unique_ptr<outgoing_record> copy_record(const outgoing_record& record);

enum class delivery_kind : std::uint8_t { local = 0, internet = 1, mhs = 2, gateway = 3 };

struct recipient_entry {
    std::string address;  // bare
    std::string typed;    // as typed
    std::uint32_t flags_word = 0;
    delivery_kind kind = delivery_kind::local;
    bool quote = false;   // written in double quotes in Internet header lists
    std::uint16_t gateway = 0;  // 1-based, for gateway addresses

    bool listed() const { return (flags_word & flag_suppressed) == 0; }
    bool delivered() const { return (flags_word & role_raw) == 0; }
};

using recipient_list = generic_list<recipient_entry>;

}  // namespace dm
