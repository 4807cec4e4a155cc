// Getting at the contents of MIME parts: decoding a part's body, saving the
// body of a single-part message, and copying one part of a multipart into a
// message file of its own.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mime/mime_part.h"
#include "mime/stream.h"
#include "mime/text_decoder.h"

namespace dm {

struct body_options {
    // Text parts: turn the part's character set into local characters (or
    // UTF-8); with convert_charset false the bytes stay as the charset has
    // them, for a window that converts them itself (part.charset names it).
    bool convert_charset = true;
    text_target target = text_target::ansi;
};

// Decodes the body of part, as parsed from msg, into out by its transfer
// encoding. False when the decoder reported damaged data (what could be
// decoded is written all the same) or the source could not be read.
bool mime_decode_body(const message_source& msg, const mime_part& part, byte_sink& out,
                      const body_options& options = {});

// Saves the decoded body of a single-part message into output (a new
// temporary file when output is empty; its path is put there and the file
// is left to the caller). With `text` the header lines come first, and the
// file is written in text mode (CR LF line ends). False when the message is
// multipart or a file cannot be read or written; nothing is left behind
// then unless the output was the caller's.
bool mime_save_body(const message_source& msg, std::string& output, bool text,
                    const body_options& options = {});

// Writes part (of the message msg was parsed from) as a message of its own:
// a new "XXXXXXXX.TMP" file in directory holding the message's header lines
// without its Content-T... headers, then the part's header lines and body
// (for a message part, only the embedded message). Text mode. Answers the
// file's path and length.
bool mime_part_to_message(const message_source& msg, const mime_part& part,
                          std::string_view directory, std::string& path, std::uint64_t& size);

// Where temporary files go: $TMPDIR, else /tmp.
std::string mime_temp_directory();

}  // namespace dm
