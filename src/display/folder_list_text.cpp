/*
 * Turns message summaries into printable text: print_list_text writes a heading, an empty line and
 * one tab-separated line per message, takes the sender column from sender_text, and reads nothing
 * but its arguments and the string table.
 */
#include "display/folder_list_text.h"

#include "startup/resource_file.h"

namespace dm {

std::string sender_text(const message_summary& s) {
    // The cut counts bytes, not characters, and comes before "To: " is added, so a copy to self
    // can reach 79 bytes.
    std::string_view sender = s.sender.view().substr(0, 75);
    if (s.flags & flag_copy_to_self) return "To: " + std::string(sender);
    return std::string(sender);
}

std::string print_list_text(const std::string& title, const std::string& date,
                            const std::vector<message_summary>& list, bool selected_only) {
    std::string format = string_table_text(112).value_or("");
    if (format.empty()) format = "Contents of folder '%s' as at %s.";
    std::string out = format_message(format, title, date) + "\n\n";
    for (const auto& s : list) {
        if (selected_only && !(s.flags & flag_selected)) continue;
        char c1 = (s.flags & flag_read) ? ' ' : '*';
        // Only one mark fits: an urgent message that was also replied to shows "!", and one both
        // replied to and forwarded shows "R".
        char c2 = (s.flags & flag_urgent) ? '!' : (s.flags & flag_replied) ? 'R' : (s.flags & flag_forwarded) ? 'F' : ' ';
        char c3 = (s.flags & (flag_attachment_files | flag_enclosures | flag_uuencoded | flag_binhex)) ? 'A'
                  : (s.flags & flag_mime)                                                             ? 'M'
                                                                                                      : ' ';
        out += c1;
        out += c2;
        out += c3;
        out += '\t';
        out += sender_text(s);
        out += '\t';
        out += s.subject.view();
        out += '\t';
        out += s.date_text.view();
        out += '\t';
        out += std::to_string(s.size);
        out += " chr\n";
    }
    return out;
}

}  // namespace dm
