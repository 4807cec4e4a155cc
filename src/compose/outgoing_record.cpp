/*
 * Makes, partly or wholly frees, and duplicates the record that senders fill for delivery. A
 * duplicate begins as a plain member-wise copy, which shares whatever sits behind a shared_ptr;
 * only the attachments list is then rebuilt, so adding or changing entries in one record leaves
 * the other alone.
 */
#include "compose/outgoing_record.h"

#include "platform/fs.h"
#include "startup/settings.h"

namespace dm {

std::string announced_name(const attachment_entry& a) {
    if (!a.send_name.empty()) return a.send_name;
    return std::string(file_name_part(a.path));
}

std::unique_ptr<outgoing_record> new_record(bool with_defaults) {
    auto r = std::make_unique<outgoing_record>();
    if (with_defaults) {
        const settings_record& s = settings();
        // Either setting is enough to turn the flag on.
        r->copy_self = s.copy_self != 0 || s.copy_self_ask;
        r->confirm_reading = s.confirm_reading != pyn::no;
        r->confirm_delivery = s.confirm_delivery;
        r->signature = s.default_signature;
        r->eight_bit = s.eight_bit_mime;
    }
    return r;
}

void free_record(std::unique_ptr<outgoing_record>& record, int parts) {
    if (!record) return;
    // Only the address fields are emptied here; subject, body and to_override stay until the
    // record itself goes.
    if (parts & free_texts) {
        record->to.clear();
        record->cc.clear();
        record->bcc.clear();
        record->reply_to.clear();
    }
    if (parts & free_attachments) record->attachments.reset();
    if (parts & free_header_lists) {
        record->extra_headers.reset();
        record->mhs_headers.reset();
    }
    if (parts & free_itself) record.reset();
}

std::unique_ptr<outgoing_record> copy_record(const outgoing_record& record) {
    auto r = std::make_unique<outgoing_record>(record);
    if (record.attachments) {
        auto list = std::make_shared<attachment_list>(list_mode::hold_copy, record.attachments->maximum());
        // One failed append stops further ones and yields null, so no caller gets a copy with
        // attachments missing.
        bool ok = true;
        record.attachments->for_each([&](const attachment_entry& a) { ok = ok && list->append(a); });
        if (!ok) return nullptr;
        r->attachments = std::move(list);
    }
    return r;
}

}  // namespace dm
