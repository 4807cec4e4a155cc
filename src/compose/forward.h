// Forwards: a stored message passed on to another address, either in an
// editor window (the original quoted under a separator line, or the whole
// original as an attached file) or at once (forward_now, which the
// filtering rules use too).
//
// The forwarded text is the original as the reader shows it (MIME
// decoded), under its own From, To, Subject, Date ... lines, never a copy
// of its transfer-encoded body; every text taken from it passes through
// the header rules of the message writer when it reaches a header, so no
// control character in the original can start a header line.
//
// Failures: a message that cannot be attached is reported here; the rest
// return theirs.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "compose/outgoing_record.h"
#include "parse/message_summary.h"

namespace dm {

// Message numbers.
constexpr int error_forward_copy = 979;  // the original could not be copied for attaching: reason

// The original: its stored text, summary and folder number.
struct forward_source {
    std::string_view message;
    message_summary summary;
    int folder = 0;
    bool from_data_reader = false;  // the body stays empty
};

// "(Fwd) %.56s" with the original subject.
std::string forward_subject(std::string_view original_subject);

// The original as a forwarded message carries it: the line "Forwarded
// message:", its main header lines and its body, ANSI, "\n" line ends.
std::string forwarded_text(const forward_source& src);

// The original's attachments as entries of a message being sent: the
// files delivered beside it as they are, and the uuencoded and BinHex data
// in its text each decoded into a file of the private temporary directory
// (flag attachment_in_text; remove_forward_copy deletes them). The quoted
// text stops where such data begins, as the reader shows it, so nothing
// travels twice. Data that cannot be decoded is reported and left out.
std::shared_ptr<attachment_list> original_attachments(const forward_source& src);

// The record a forward editor opens with: To the address, the subject,
// the body a line end, the separator line and the original quoted without
// prefix; the original's attachments when asked for.
std::unique_ptr<outgoing_record> fill_forward(const forward_source& src, std::string_view address,
                                              bool with_attachments = true);

// The same with the whole original, as stored, attached as a file
// ("FORWARD.EML" in the private temporary directory, removed by the
// caller with remove_forward_copy once the message is sent or dropped).
// nullptr when the copy cannot be written (reported).
std::unique_ptr<outgoing_record> fill_forward_attached(const forward_source& src, std::string_view address);
// Deletes the temporary files a forward made: the attached copy of the
// original and the files decoded from its text.
void remove_forward_copy(const outgoing_record& record);

// Sends the original on at once to address: a record without the
// settings' defaults that forwards the stored message (kind bit 7, which
// the writer resends unchanged where it may), the forwarded text as body
// for the copies that cannot go unchanged, the original's attachments
// when asked for. True when every address was delivered or queued.
bool forward_now(const forward_source& src, std::string_view address, bool with_attachments);

}  // namespace dm
