// The message writer: turns an outgoing message record into the text of one
// message (header lines, body, attachments) for every delivery path, so a
// message looks the same whatever carries it. Lines end with "\n"; a
// text-mode sink (file_sink with text mode) gives the CR LF wire form.
//
// What it writes is RFC 5322 and MIME: no line longer than 998 bytes, a Date
// with the machine's zone offset, a unique Message-ID, a random multipart
// boundary that the content is checked against, attachments base64 unless
// the record asks for uuencode, BinHex or quoted-printable, 8-bit text
// quoted-printable unless 8-bit sending is on, and 8-bit subjects, names and
// file names as encoded words and RFC 2231 parameters. Every text from the
// record passes through header_text, so none can add a header line.
//
// Failures: returned; the caller reports them.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "compose/outgoing_record.h"
#include "mime/stream.h"

namespace dm {

// What the X-Mailer line names: this program, its platform and version.
constexpr const char* mailer_name = "Dovrel Mail for Linux (v2.31)";

struct writer_params {
    const recipient_list* recipients = nullptr;  // of this delivery; none = the typed To field
    bool bcc_copy = false;  // this copy goes to a Bcc recipient
    bool internet = false;  // the copy travels over the Internet
    std::string sender;     // formatted by the caller
    // A message that carries this one attachment and nothing else.
    const attachment_entry* single = nullptr;
    // False: the attachments do not travel inside the message. Those of
    // encoding 0 or 1 are named by X-File lines (delivery has placed their
    // copies beside the message under their stored_name); the others are
    // sent as messages of their own.
    bool attachments_inside = true;
};

// True on success; false on a failed write, an attachment that cannot be
// read, or a request this program cannot carry out yet (encryption).
//
// A record that sends a stored message on (kind bit 7) resends it
// unchanged when it was received from outside, or when it is no MHS
// message, the copy does not travel over the Internet and nothing is
// attached: Resent-From, Resent-To, Resent-Date and Resent-Message-ID
// lines, then the message as stored (its header lines stripped of
// control characters and of X-DMFLAGS, its body byte for byte). Otherwise
// the record's body, the original as the forward prepared it under
// "Forwarded message:", goes as any other message's text.
bool write_message(const outgoing_record& record, byte_sink& out, const writer_params& params);
// Whether write_message resends the record's stored message unchanged.
bool resends_unchanged(const outgoing_record& record, bool internet);

// The recipients whose role matches role_mask and who are listed, then a
// line end.
void write_recipient_list(byte_sink& out, const recipient_list* recipients, std::uint32_t role_mask,
                          bool internet);

// "Sun, 3 Mar 2024 09:05:07" of a date record (years below 80 are 20xx).
std::string date_text(const date_record& d);
// "+hhmm" or "-hhmm": the machine's offset from UTC at time t.
std::string zone_offset(std::time_t t);
// "<unique@domain>".
std::string new_message_id();
// A boundary of 40 random characters that cannot occur in base64 or
// quoted-printable text.
std::string new_boundary();

// "X-FInfo: DOS, \"name\", \"\", \"\", 0, \"type\"": the description of an
// attachment file (Mac for platform 1), with line end.
std::string file_info_line(const attachment_entry& a, std::string_view header);

// The text class of a file by the program's text test.
text_class classify_file(std::string_view path);
// The same of bytes already read.
text_class classify_bytes(std::string_view bytes);

// The record's signature for a copy of this kind (compose/signature.h).
bool append_signature(byte_sink& out, const outgoing_record& record, bool internet);
// The hooks the encryption modules and the store's forwarding fill once
// they exist.
bool encryption_available(const outgoing_record& record);
bool stored_message_available(const outgoing_record& record);

}  // namespace dm
