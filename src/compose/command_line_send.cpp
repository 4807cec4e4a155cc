#include "compose/command_line_send.h"

#include <cerrno>
#include <cstdio>

#include "compose/copy_to_self.h"
#include "compose/gateway.h"
#include "compose/header_text.h"
#include "compose/record_file.h"
#include "compose/send.h"
#include "mime/oem.h"
#include "mime/text_decoder.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "startup/settings.h"
#include "startup/startup.h"
#include "store/new_mail.h"

namespace dm {
namespace {

// A text for the terminal: control characters as blanks.
std::string plain(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 0x7F) c = ' ';
    return out;
}

// A text from the command line, which comes in the terminal's UTF-8, in
// the program's own characters (OEM for header fields, ANSI for the body);
// a text that is not UTF-8 is taken as the program's characters already.
std::string from_terminal(std::string_view s, bool oem) {
    if (!has_8bit(s)) return std::string(s);
    text_decoder d("UTF-8");
    std::string out;
    d.feed(s, out);
    d.finish(out);
    if (d.failed()) return std::string(s);
    if (oem) ansi_to_oem(out);
    return out;
}

}  // namespace

std::unique_ptr<outgoing_record> command_line_record(const command_line_message& m,
                                                     const command_line_extras& x) {
    auto r = new_record(true);
    r->to = from_terminal(m.to, true);
    r->cc = from_terminal(m.cc, true);
    r->bcc = from_terminal(x.bcc, true);
    r->subject = from_terminal(m.subject, true);
    if (!m.body_file.empty()) {
        r->body = m.body_file;
        r->body_is_file = true;
        r->has_body = true;
        // A UTF-8 body file is sent in the program's characters, as the
        // editor's text is; anything else goes as it is.
        if (auto text = read_regular_file(m.body_file); text && has_8bit(*text)) {
            std::string local = from_terminal(*text, false);
            if (local != *text) {
                r->body = std::move(local);
                r->body_is_file = false;
            }
        }
    }
    std::vector<std::string> files = m.attachments;
    files.insert(files.end(), x.attachments.begin(), x.attachments.end());
    if (!files.empty()) {
        r->attachments = std::make_shared<attachment_list>(list_mode::hold_copy, max_composed_attachments + 1);
        for (const std::string& f : files) {
            attachment_entry a;
            a.path = f;
            a.send_name = std::string(file_name_part(f));
            r->attachments->append(std::move(a));
        }
    }
    r->copy_self = m.option(cl_copy_self, r->copy_self);
    r->confirm_reading = m.option(cl_confirm_reading, r->confirm_reading);
    r->confirm_delivery = m.option(cl_confirm_delivery, r->confirm_delivery);
    r->urgent = m.option(cl_urgent, r->urgent);
    r->no_signature = m.option(cl_no_signature, r->no_signature);
    return r;
}

std::optional<int> send_command_line(const command_line_message& m, const command_line_extras& x) {
    std::unique_ptr<outgoing_record> r;
    if (!m.record_file.empty()) {
        // -J: the message a record file holds (a draft, stationery, a message
        // kept for later).
        auto file = read_record_file(m.record_file, record_reading::startup);
        if (!file) return std::nullopt;
        r = std::make_unique<outgoing_record>(std::move(file->record));
    } else {
        r = command_line_record(m, x);
    }
    const delivery_state& s = send_message(*r);
    int failures = s.errors;
    if (s.results.empty() && failures == 0) {
        std::fprintf(stderr, "%s: the message has no address; nothing was sent\n", program_invocation_short_name);
        return std::nullopt;
    }
    for (const address_result& a : s.results) {
        if (a.outcome != address_outcome::failed) continue;
        std::string why = a.reason.empty() ? "not delivered" : a.reason;
        std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, plain(a.address).c_str(), plain(why).c_str());
    }
    if (failures == 0 && !write_copy_to_self(*r)) {
        std::fprintf(stderr, "%s: the copy to self could not be stored\n", program_invocation_short_name);
        ++failures;
    }
    return failures;
}

void install_sending() {
    hooks().read_gateways = [] { load_gateways(); };
    hooks().gateway_uses_user_name = [] { return gateways_need_user_name(); };
    set_gateway_collector([] { collect_gateway_mail(); });
    hooks().send_command_line_message = [](const command_line_message& m) { return send_command_line(m); };
    // The copy to self is stored by send_command_line itself, which has the
    // record.
    hooks().store_copy_to_self = nullptr;
}

}  // namespace dm
