/*
 * Builds the text of the user's own copy of a sent message and appends it to a folder, creating
 * the folder when it is missing. write_copy_to_self first settles whether and where to store, then
 * builds the text, derives the summary from it, offers both to the rules hook and appends last.
 * The two hooks, for rules and for choosing the folder, are kept for the whole run and may be
 * empty. A true answer means that nothing failed, not that a copy was stored.
 */
#include "compose/copy_to_self.h"

#include <ctime>

#include "compose/header_text.h"
#include "compose/message_writer.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/folder_appender.h"
#include "store/folder_file.h"
#include "store/stored_summary.h"

namespace dm {
namespace {

// The static inside the function is built on first use, so a setter may run at any point of
// start-up. An empty function tests false, and it must be tested before it is called.
std::function<bool(std::string_view, message_summary&)>& rules_hook() {
    static std::function<bool(std::string_view, message_summary&)> h;
    return h;
}
std::function<std::optional<std::string>()>& chooser() {
    static std::function<std::optional<std::string>()> h;
    return h;
}

std::string text_or(int number, std::string_view fallback) {
    auto t = string_table_text(number);
    return t && !t->empty() ? *t : std::string(fallback);
}

}  // namespace

void set_copy_to_self_rules_hook(std::function<bool(std::string_view, message_summary&)> rules) {
    rules_hook() = std::move(rules);
}
void set_copy_to_self_folder_chooser(std::function<std::optional<std::string>()> choose) {
    chooser() = std::move(choose);
}

std::string copy_to_self_text(const outgoing_record& r) {
    std::string address = identity().user_name;
    std::string t = "X-cs: \nFrom:     Self <" + header_text(address) + ">\n";
    t += "To: " + header_text(r.to) + "\n";
    t += "Subject: " + header_text(r.subject) + "\n";
    if (!r.cc.empty()) t += "Cc: " + header_text(r.cc) + "\n";
    if (!r.bcc.empty()) t += "Bcc: " + header_text(r.bcc) + "\n";
    if (!r.reply_to.empty()) t += "Reply-to: " + header_text(r.reply_to) + "\n";
    std::time_t now = std::time(nullptr);
    t += "Date: " + date_text(local_date(now)) + " " + zone_offset(now) + "\n\n";
    if (r.has_body) {
        if (r.body_is_file) t += read_file(r.body).value_or("");
        else t += r.body;
        // Keeps the attachments heading off the body's last line. With an empty body the text
        // already ends in the header's blank line, so nothing is added.
        if (!t.empty() && t.back() != '\n') t += '\n';
    }
    if (r.attachments && !r.attachments->empty()) {
        t += text_or(str_attachments_heading, "\nAttachments:\n");
        r.attachments->for_each([&](const attachment_entry& a) { t += "  " + a.path + "\n"; });
    }
    // Line ends as the folder's text files hold them.
    std::string out;
    out.reserve(t.size() + t.size() / 30);
    // Each '\r' is dropped and each '\n' gets one in front, so "a\r\nb\n" and "a\nb\n" both become
    // "a\r\nb\r\n".
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r') continue;
        if (t[i] == '\n') out += '\r';
        out += t[i];
    }
    return out;
}

bool write_copy_to_self(const outgoing_record& r) {
    const settings_record& s = settings();
    // Declining is a success: the caller must not take it for a failed copy.
    if (s.copy_self_ask && !current_host().question(question_copy_to_self)) return true;
    if (!r.copy_self) return true;
    std::string folder;
    if (s.ask_copy_self_folder && chooser()) {
        auto chosen = chooser()();
        if (!chosen) return true;
        folder = *chosen;
    } else {
        std::string name = s.copy_self_folder.empty() ? "COPYSELF" : s.copy_self_folder;
        folder = home_path(name + ".DMM");
        if (auto existing = find_file(folder)) folder = *existing;
    }
    // Tested before the folder is created, so a refused copy leaves no new folder behind.
    if (r.encrypt != 0 && s.encrypt_copy_self) {
        // The copy was asked to be kept enciphered, and this program has no
        // cipher for it: it is not stored in the clear.
        current_host().error(error_copy_to_self, folder);
        return false;
    }
    if (file_kind(folder) == 0) {
        if (!create_folder(folder, text_or(str_copies_to_self, "Copies to self"))) {
            current_host().error(error_copy_to_self, folder);
            return false;
        }
        current_host().notify(host_notice::list_must_reload, folder);
    }
    std::string text = copy_to_self_text(r);
    message_summary summary = summary_of_stored(text, message_summary{});
    // Without a sender in the summary, the first filled address field stands in, To before Cc
    // before Bcc, cut to 29 characters.
    if (summary.sender.view().empty()) {
        std::string who = !r.to.empty() ? r.to : !r.cc.empty() ? r.cc : !r.bcc.empty() ? r.bcc : "Unknown";
        summary.sender.assign(header_text(who.substr(0, 29)));
    }
    summary.flags |= flag_copy_to_self | flag_read;
    // The flags are set before this call so that the rules see them. A copy they take returns
    // before the appender is opened.
    if (rules_hook() && rules_hook()(text, summary)) return true;
    folder_appender out;
    if (!out.open(folder) || !out.append(text, summary) || !out.commit()) {
        out.abort();
        current_host().error(error_copy_to_self, folder);
        return false;
    }
    current_host().notify(host_notice::list_must_reload, folder);
    return true;
}

}  // namespace dm
