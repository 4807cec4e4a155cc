// dmtool write -t TO [-c CC] [-b BCC] -s SUBJECT [-a FILE]... -o FILE [BODY|-]:
// writes the RFC 5322 message that would go over the Internet for these
// fields (the copy for the To and Cc recipients: no Bcc line) to FILE, with
// CR LF line ends, without delivering it. The user is found as for send.
#include <unistd.h>

#include <cstring>

#include "command.h"
#include "compose/address.h"
#include "compose/command_line_send.h"
#include "compose/message_writer.h"
#include "console_startup.h"
#include "mime/stream.h"
#include "platform/safe_file.h"
#include "send_args.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "startup/startup.h"
#include "startup/startup_ui.h"

namespace {

// Every address of the fields as an Internet recipient of its role.
void add_recipients(dm::recipient_list& list, const std::string& field, std::uint32_t role) {
    std::size_t pos = 0;
    for (;;) {
        std::string element = dm::split_address_list(field, pos, false);
        if (element.empty()) return;
        dm::recipient_entry e;
        e.typed = element;
        if (!dm::extract_address(element, e.address)) e.address = element;
        e.flags_word = role;
        e.kind = dm::delivery_kind::internet;
        list.append(std::move(e));
    }
}

std::string internet_sender() {
    std::string domain = dm::identity().domain;
    if (domain.empty()) {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0 && host[0]) domain = host;
        else domain = "localhost";
    }
    std::string address = dm::identity().user_name + "@" + domain;
    for (char& c : address)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::string& name = dm::settings().personal_name;
    return name.empty() ? address : "\"" + name + "\" <" + address + ">";
}

int run(const dmtool::args& a) {
    int status = 0;
    auto prepared = dmtool::prepare_send(a, "write", true, status);
    if (!prepared) return status;
    const dmtool::send_args* s = &prepared->args;
    const dm::command_line_extras& extras = prepared->extras;
    std::string problem;
    dm::hooks().send_command_line_message = [&](const dm::command_line_message& m) -> std::optional<int> {
        auto r = dm::command_line_record(m, extras);
        dm::recipient_list list;
        add_recipients(list, r->to, dm::role_to);
        add_recipients(list, r->cc, dm::role_cc);
        add_recipients(list, r->bcc, dm::role_bcc);
        std::string text;
        dm::string_sink sink(text);
        dm::writer_params p;
        p.recipients = &list;
        p.internet = true;
        p.sender = internet_sender();
        if (!dm::write_message(*r, sink, p)) {
            problem = "the message cannot be written (is every attachment readable?)";
            return 1;
        }
        std::string wire;
        wire.reserve(text.size() + text.size() / 30);
        for (char c : text) {
            if (c == '\n') wire += '\r';
            wire += c;
        }
        if (!dm::write_file_atomic(s->output, wire, 0600)) {
            problem = s->output + ": " + std::strerror(errno);
            return 1;
        }
        return 0;
    };
    dm::hooks().store_copy_to_self = nullptr;
    int code = dmtool::run_command_line_send(*prepared);
    if (!problem.empty()) return dmtool::fail(problem);
    return code == 0 ? 0 : 1;
}

dmtool::registration reg({"write", "-t TO [-c CC] [-b BCC] -s SUBJECT [-a FILE]... -o FILE [BODY|-]",
                          "write the Internet form of a message to a file without sending it", run});

}  // namespace
