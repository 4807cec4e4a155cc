/*
 * Applies a flag change to the caller's copy and its match in the folder's list, then saves
 * through the list entry if there is one, so that a rename while saving reaches both.
 */
#include "store/message_flags.h"

#include "store/folder_table.h"
#include "store/message_ops.h"

namespace dm {

bool same_message(const message_summary& a, const message_summary& b) {
    // The 16-bit index repeats every 65536 records, so it can't identify a message alone.
    return a.offset == b.offset && a.index == b.index && a.colour == b.colour && a.date_value == b.date_value &&
           a.size == b.size && a.file_name.view() == b.file_name.view() && a.sender.view() == b.sender.view() &&
           a.subject.view() == b.subject.view() && a.date_text.view() == b.date_text.view();
}

void set_message_flags(message_summary& s, int folder, std::uint32_t set, std::uint32_t clear,
                       bool store_status) {
    // With no folder record or no match, only s is changed and saved.
    folder_record* f = folder > 0 ? folder_to_change(folder) : nullptr;
    message_summary* entry = nullptr;
    if (f)
        for (auto& e : f->list)
            if (same_message(e, s)) {
                entry = &e;
                break;
            }
    // Clearing wins: flags 1, set 2, clear 3 give 0.
    s.flags = (s.flags | set) & ~clear;
    if (entry) entry->flags = (entry->flags | set) & ~clear;
    if (store_status) {
        message_summary& target = entry ? *entry : s;
        (void)save_status(target, folder);  // reports its own failure
        if (entry) s.file_name = entry->file_name;  // an unread "!" file gets a new name
    }
}

}  // namespace dm
