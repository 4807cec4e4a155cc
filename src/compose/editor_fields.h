// What the message editor's fields hold, and how they become an outgoing
// message record for sending or saving a draft (and back, for a window
// opened on a reply, a forward or a draft).
//
// Texts are in the program's ANSI set, the body with "\n" line ends. The
// subject goes into the record in the OEM set, as the writer reads it;
// the body stays in the ANSI set, which the writer labels it with.
//
// Failures: fields that cannot be collected are reported here with their
// error box.
#pragma once

#include <string>
#include <vector>

#include "compose/address.h"
#include "compose/outgoing_record.h"
#include "startup/settings.h"

namespace dm {

constexpr int error_invalid_expiry = 82;
constexpr std::size_t editor_subject_length = subject_width - 1;

// The expiry as typed: the year in full or in two digits; a year of 0 (or
// one whose last two digits are 00) means none.
struct editor_expiry {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

struct editor_fields {
    std::string to, cc, subject;
    std::string body;
    bool confirm_reading = false;
    bool confirm_delivery = false;
    bool copy_self = false;
    bool urgent = false;
    int signature_set = 0;  // 1-based; 0 = none
    // The special-options pane, taken only when it was opened.
    bool special_options = false;
    std::string bcc, reply_to;
    bool use_mime = false;
    bool prompt_copy_self = false;
    bool prompt_copy_self_folder = false;
    editor_expiry expiry;
    std::vector<attachment_entry> attachments;
};

// The date record of an expiry (year modulo 100; all zero for none), and
// whether a set expiry is a real date (the two-digit year decides leap
// years).
date_record expiry_date(const editor_expiry& e);
bool expiry_valid(const editor_expiry& e);

// The fields a new window starts with: the settings' defaults for the
// confirmations, copy to self, the signature set, MIME and the prompts.
editor_fields default_fields(const settings_record& s);

// Fills record from the fields and stores the choices that become the
// user's defaults in s. An expiry that is not a real date is reported
// (error 82) and left out; the message is still sent.
void collect_fields(const editor_fields& f, outgoing_record& record, settings_record& s);

// Checks To, Cc and Bcc (those not empty) before sending; false after the
// first failure has been reported.
bool validate_recipients(const outgoing_record& record, const address_environment& env);

// The fields of a record a window is opened with (a reply, a forward, a
// draft): the subject back in the ANSI set.
editor_fields fields_from_record(const outgoing_record& record, const settings_record& s);

}  // namespace dm
