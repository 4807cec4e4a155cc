// What the multipart and digest readers' lists show, worked out without
// any window.
//
// A multipart list line names the part's type (resource-file item 150 + n
// for major type n) and its details: for application data the file name
// and application type (format item 158), for pictures, sounds and videos
// the subtype (items 159 + n, 162 + n, 164 + n) and the file name, then the
// description; item 108 when there is nothing to say.
//
// A digest list line is the summary of one embedded message, made by the
// summariser from the message's own header lines (sender, subject, date
// text and value, urgent, expired and attachment flags).
//
// Texts come out in UTF-8 for the screen.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mime/mime_part.h"
#include "parse/message_summary.h"

namespace dm {

constexpr int part_type_item = 150;          // + major type; 157 for others
constexpr int part_application_item = 158;   // "%s ... %s": file name, type
constexpr int part_image_item = 159;         // + subtype, three of them
constexpr int part_audio_item = 162;         // + subtype, two
constexpr int part_video_item = 164;         // + subtype, two
constexpr int part_nothing_item = 108;
constexpr std::size_t part_type_width = 39;
constexpr std::size_t part_details_width = 78;

std::string part_type_text(const mime_part& p);
std::string part_details_text(const mime_part& p);

// One message a digest embeds: its summary (flags, date text and value)
// and its sender's name and subject in UTF-8 for the screen.
struct digest_entry {
    message_summary summary;
    std::string sender, subject;
};

// The messages a digest embeds, in order (message is the digest's stored
// bytes, digest its parsed structure).
std::vector<digest_entry> digest_entries(std::string_view message, const mime_part& digest);

// A date text split at its last run of blanks: the date before the run and
// the time after the run's first blank ("12 Mar 24  9:05" gives "12 Mar 24"
// and " 9:05"). A text without blanks is all date.
std::pair<std::string, std::string> split_date_text(std::string_view date_text);

// The part described by `described` (a part parsed from an earlier read of
// the message) in the message as it stands now: saving a message's status
// can move its bytes, so parts are found afresh before they are used. A
// message that is not multipart is its own part. False when the message has
// no such part any more.
bool resolve_part(std::string_view message, const mime_part& described, mime_part& out);

// Decodes the body of part (of the message whose stored bytes are message)
// by its transfer encoding into the open file fd, bytes as sent. False
// when writing failed.
bool decode_part_body(std::string_view message, const mime_part& part, int fd);
// Writes part as a message of its own into a new "XXXXXXXX.TMP" file
// (mode 0600) in directory; its path goes to path.
bool part_to_message_file(std::string_view message, const mime_part& part, const std::string& directory,
                          std::string& path);

// Cuts UTF-8 text to at most n characters.
std::string cut_characters(std::string_view text, std::size_t n);

}  // namespace dm
