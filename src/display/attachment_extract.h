// Extracting an attachment of a stored message into a file: a delivered
// file is copied, uuencoded data is uudecoded and BinHex data decoded from
// the message body.
//
// The target is written to a temporary file beside it and renamed into
// place only when the extraction succeeded, so a failed copy or decode
// leaves no partial file and an existing file keeps its contents (damaged
// BinHex data is the exception: what was decoded is kept, as the BinHex
// decoder promises). The file gets mode 0600: an attachment never becomes
// executable.
//
// Failures: reported to the user here (error boxes naming the attachment);
// the caller adds nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "display/attachment_gather.h"
#include "parse/message_summary.h"

namespace dm {

// The attachment cannot be extracted (argument: its name).
constexpr int msg_cannot_extract = 79;
// The form event raised with the path of every extracted file.
constexpr int form_event_file_delivered = 26;

// Asks the user for a target, proposing a file name; nullopt for Cancel.
// The chooser is the one to ask before an existing file is replaced.
using target_chooser = std::function<std::optional<std::string>(std::string_view proposed)>;

// The forms' event 26 receiver (the forms host installs it): answers true
// to veto the file.
void set_file_delivered_hook(std::function<bool(std::string_view path)> hook);

// Extracts attachment a of message s (folder number as open_message takes
// it) into target; with an empty target the chooser is asked, proposing
// safe_file_name of the attachment's name (for BinHex data, of the name in
// the BinHex header). Failures show error 79 (the message or the delivered
// file cannot be read, the target cannot be written), error 25 (uudecode)
// or error 24 (BinHex). A veto of event 26 after copying a delivered file
// makes the answer false.
bool attachment_extract(const attachment_record& a, const message_summary& s, int folder,
                        std::string_view target, const target_chooser& choose = {});

// The name to propose for an attachment's file.
std::string proposed_file_name(const attachment_record& a, const message_summary& s, int folder);

// The encoded data a whole message is decoded from (UUdecode message,
// Un-BinHex message).
enum class encoded_block { uuencoded, binhex };

// The name stored with the first block of the kind in a message's text
// (the "begin" line's, after its mode; the BinHex header's), made safe with
// safe_file_name; empty when there is none.
std::string proposed_block_name(std::string_view text, encoded_block kind);

// Decodes the first block of the kind in a message's text into path, the
// way attachment_extract decodes data in a message body, with the same
// failure reports (error 79 with the path when the file cannot be written,
// the decoder's error 25 or 24). Uuencoded data that decodes to nothing
// makes no file. Success raises event 26 with the path.
bool decode_block_to_file(std::string_view text, encoded_block kind, std::string_view path);

}  // namespace dm
