// Replies: an outgoing record filled from a stored message, for an editor
// window to open with. The subject gets "Re: ", the address fields follow
// the reply choices, and the body starts with the custom header line and
// the quoted original when asked. In-Reply-To and References carry the
// original's Message-ID so that other programs thread the reply.
//
// Every address taken from the original is read as received mail: an
// element that, typed into a field, would mean more than it says there (a
// routing prefix, a list file, a group, a noticeboard, a list-file command)
// is left out with warning 978. The user's own addresses and duplicates
// are left out of reply-all. Control characters in anything taken from the
// original become blanks, so no header line can be started from it.
//
// Failures: reported to the user here (error and warning boxes); the caller
// adds nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/outgoing_record.h"
#include "compose/quote.h"
#include "parse/message_summary.h"
#include "startup/settings.h"

namespace dm {

// Message numbers.
constexpr int error_original_unreadable = 8;   // "message loader"
constexpr int warning_reply_field_full = 80;
constexpr int warning_reply_all_list = 256;
constexpr int warning_address_left_out = 978;  // the address

// A value that would make a reply's To field reach this length is left out.
constexpr std::size_t reply_field_limit = 175;
constexpr std::string_view reply_all_list_name = "REPLYALL.DML";

// The original's header fields a reply uses: values unfolded, RFC 1522
// words decoded (OEM), control characters blanks. cc holds Cc and
// Copies-to; the address values are whole lists.
struct original_fields {
    std::string from, reply_to, cc, to, subject, sender;
    std::string copies_to;   // the last Cc or Copies-to line alone
    std::string confirm_reading_to;  // where a reading confirmation goes
    std::string message_id;  // "<...>", or empty when it has none (or a bad one)
    std::vector<std::string> references;
};
original_fields read_original_fields(std::string_view message);

// The reply choices of the settings (field 10, and 49, 53, 77-79, 5, 1).
struct reply_choices {
    bool include_original = false, comment_out = true;
    bool use_from = false, use_reply_to = true, use_cc = false, use_sender = false, use_to = false;
    bool copy_cc = false, reply_to_all = false;
    bool advanced = false;  // the field choices count only in the advanced dialog
    bool reformat = false, omit_headers = false, custom_header_on = false;
    std::string custom_header = "On ~D at ~T, ~F wrote:";
    std::string quote_prefix = "> ";
    int width = 70;
};
reply_choices reply_choices_from(const settings_record& s);
// Stores the choices back (what the reply dialogs write on OK).
void store_reply_choices(const reply_choices& c, settings_record& s);

// What a reply starts from.
struct reply_source {
    std::string_view message;  // the stored text
    message_summary summary;
    std::string fixed_to;      // a caller's fixed address (reader and noticeboard modes)
    bool from_data_reader = false;  // the body stays empty
};

// "Re: " in front unless the subject already starts with RE followed by a
// blank, a colon or nothing; at most the record's subject width.
std::string reply_subject(std::string_view original);

// An address element of received mail as it may stand in a field the user
// sends from; nullopt when read as typed it would mean more (see above).
std::optional<std::string> received_element(std::string_view element);

// Whether a bare address is one of the user's own (user names, the domain
// address, the settings' reply address), ignoring case.
bool is_own_address(std::string_view bare);

// The custom header line: ~F sender, ~S subject, ~D date, ~T time, ~A the
// sender's full address; any other "~x" stays; a final "~" ends it.
std::string expand_custom_header(std::string_view format, const message_summary& s,
                                 const original_fields& f);

// The reply-all list file's text (a \title line, then \TO and \CC blocks
// with one address per line in the original's header order; the From
// address last when no Reply-to came).
std::string reply_all_list_text(std::string_view message);

// In-Reply-To and References lines for a reply to f (none without a
// Message-ID); References keeps the first and the latest ids that fit in
// one line.
std::vector<std::string> threading_headers(const original_fields& f);

// The record a reply editor opens with: subject (OEM), To and Cc, body
// (ANSI, "\n" line ends), the threading headers, and the settings'
// defaults for copy to self and the confirmations. Warning 80 tells of an
// address left out of a full To field, 256 of a reply to all that went to
// the reply-all list file; when that file cannot be written, To stays
// empty.
std::unique_ptr<outgoing_record> fill_reply(const reply_source& source, const reply_choices& c);

}  // namespace dm
