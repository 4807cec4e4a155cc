/*
 * Moves the editor's fields into an outgoing record and back, and keeps the settings in step.
 * default_fields fills a new message from the settings, and collect_fields writes the record and
 * stores the choices as the next defaults. fields_from_record starts from default_fields and
 * overwrites what the record knows, so the MIME choice and the copy-to-self prompts still come
 * from the settings.
 */
#include "compose/editor_fields.h"

#include "mime/oem.h"
#include "platform/fs.h"
#include "platform/host.h"

namespace dm {
namespace {

// The month must be 1 to 12, as it indexes the table; expiry_valid checks that first. Dividing by
// 4 is enough for 2001 to 2099: 2028 gives 28 and a 29-day February.
int days_in_month(int month, int two_digit_year) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && two_digit_year % 4 == 0) return 29;
    return days[month - 1];
}

}  // namespace

date_record expiry_date(const editor_expiry& e) {
    date_record d;
    int year = e.year % 100;
    // Year 0 means no expiry, so the record stays empty. 2025 is stored as 25.
    if (year == 0) return d;
    d.year = static_cast<std::uint8_t>(year);
    d.month = static_cast<std::uint8_t>(e.month);
    d.day = static_cast<std::uint8_t>(e.day);
    d.hour = static_cast<std::uint8_t>(e.hour);
    d.minute = static_cast<std::uint8_t>(e.minute);
    return d;
}

bool expiry_valid(const editor_expiry& e) {
    int year = e.year % 100;
    // No expiry is valid whatever the other fields hold.
    if (year == 0) return true;
    if (e.year < 0 || e.month < 1 || e.month > 12) return false;
    if (e.day < 1 || e.day > days_in_month(e.month, year)) return false;
    return e.hour >= 0 && e.hour <= 23 && e.minute >= 0 && e.minute <= 59;
}

editor_fields default_fields(const settings_record& s) {
    editor_fields f;
    f.copy_self = s.copy_self != 0 || s.copy_self_ask;
    f.confirm_reading = s.confirm_reading != pyn::no;
    f.confirm_delivery = s.confirm_delivery;
    // The fields count signature sets from 1 and keep 0 for none, while settings and record count
    // from 0. Set 3 is therefore stored as signature 2.
    f.signature_set = s.default_signature + 1;
    f.use_mime = s.use_mime;
    f.prompt_copy_self = s.copy_self_ask;
    f.prompt_copy_self_folder = s.ask_copy_self_folder;
    return f;
}

void collect_fields(const editor_fields& f, outgoing_record& r, settings_record& s) {
    r.to = f.to;
    r.cc = f.cc;
    r.subject = f.subject.substr(0, editor_subject_length);
    ansi_to_oem(r.subject);
    r.body = f.body;
    r.has_body = true;
    r.body_is_file = false;
    r.confirm_reading = f.confirm_reading;
    r.confirm_delivery = f.confirm_delivery;
    r.urgent = f.urgent;
    r.no_signature = f.signature_set <= 0;
    r.signature = static_cast<std::uint8_t>(f.signature_set > 0 ? f.signature_set - 1 : 0);
    r.eight_bit = s.eight_bit_mime;
    r.copy_self = f.copy_self;

    // When the special options are not in use, the record's Bcc, reply address and expiry are left
    // as the caller passed them.
    if (f.special_options) {
        r.bcc = f.bcc;
        r.reply_to = f.reply_to;
        // The MIME box stays the user's choice for later messages too.
        s.use_mime = f.use_mime;
        s.copy_self_ask = f.prompt_copy_self;
        s.ask_copy_self_folder = f.prompt_copy_self_folder;
        if (expiry_valid(f.expiry)) {
            r.expiry = expiry_date(f.expiry);
        } else {
            // A bad date does not stop the message: the error is shown and it goes on without an
            // expiry.
            current_host().error(error_invalid_expiry);
            r.expiry = date_record{};
        }
    }

    // The choices made here are the defaults of the next message.
    if (s.confirm_reading != pyn::ask) s.confirm_reading = f.confirm_reading ? pyn::yes : pyn::no;
    s.confirm_delivery = f.confirm_delivery;
    // Relies on copy_self_ask having been updated above, so a prompt just switched on already
    // applies to this message.
    if (s.copy_self_ask) r.copy_self = true;  // the copy-to-self writer asks
    else s.copy_self = f.copy_self ? 1 : 0;

    if (!f.attachments.empty()) {
        auto list = std::make_shared<attachment_list>(list_mode::hold_copy, max_composed_attachments);
        for (const attachment_entry& a : f.attachments) list->append(a);
        r.attachments = std::move(list);
    } else {
        r.attachments.reset();
    }
}

// Empty fields are skipped, so a record without any address passes; whether there is a recipient
// must be checked elsewhere.
bool validate_recipients(const outgoing_record& r, const address_environment& env) {
    for (const std::string* field : {&r.to, &r.cc, &r.bcc})
        if (!field->empty() && !validate_address_list(*field, env)) return false;
    return true;
}

editor_fields fields_from_record(const outgoing_record& r, const settings_record& s) {
    editor_fields f = default_fields(s);
    f.to = r.to;
    f.cc = r.cc;
    f.subject = r.subject;
    oem_to_ansi(f.subject);
    if (r.has_body && !r.body_is_file) {
        f.body = r.body;
    } else if (r.has_body) {
        // If the file cannot be read, the body keeps its default and no error is answered.
        if (auto bytes = read_file(r.body)) f.body = *bytes;
    }
    f.confirm_reading = r.confirm_reading;
    f.confirm_delivery = r.confirm_delivery;
    f.copy_self = r.copy_self;
    f.urgent = r.urgent;
    f.signature_set = r.no_signature ? 0 : r.signature + 1;
    f.bcc = r.bcc;
    f.reply_to = r.reply_to;
    if (r.expiry.year != 0) {
        f.expiry = {2000 + r.expiry.year, r.expiry.month, r.expiry.day, r.expiry.hour, r.expiry.minute};
    }
    if (r.attachments) r.attachments->for_each([&](const attachment_entry& a) { f.attachments.push_back(a); });
    return f;
}

}  // namespace dm
