// A folder's message file ends each message with one 0x1A byte, and every
// reader stops at the first 0x1A. A message that carries 0x1A bytes of its
// own would be cut short in a folder, and at the next index rebuild its
// tail would be read as a message of its own. Before such a message is
// stored, each 0x1A is re-encoded in the part of the message that holds
// it, so that the message reads back whole when decoded:
//
//  - in a header line: an RFC 1522 word "=?us-ascii?Q?=1A?=";
//  - in a quoted-printable body: "=1A";
//  - in a base64 body: dropped (decoders skip bytes outside the alphabet,
//    so the decoded content is the same);
//  - in a 7bit, 8bit or binary body (or one without an encoding): the body
//    is re-encoded as quoted-printable ("=" becomes "=3D", 0x1A "=1A",
//    blanks before a line end "=20"/"=09"; nothing else changes), and the
//    part's Content-Transfer-Encoding says so (MIME-Version is added to a
//    message that had none);
//  - multipart bodies and attached messages are taken apart and each part
//    is treated by these rules.
// A 0x1A that none of these reaches (a boundary line, a preamble) becomes
// the text "=1A".
//
// The message is read by position, a window at a time, and the escaped
// text is written out as it is made: memory stays bounded whatever the
// size of the message.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>

#include "mime/stream.h"

namespace dm {

// Answers whether the text held 0x1A bytes (and was changed).
bool escape_end_bytes(std::string& text);
// Whether a message holds 0x1A bytes.
[[nodiscard]] bool holds_end_bytes(const message_source& in);
// Writes the message with its 0x1A bytes re-encoded to out; false when it
// could not be read or written.
[[nodiscard]] bool escape_end_bytes(const message_source& in, byte_sink& out);

}  // namespace dm
