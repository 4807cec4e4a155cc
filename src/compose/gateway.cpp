/*
 * Exchanges mail with gateways, which take and leave messages as files in directories and may have
 * programs of their own. The table is loaded from fixed-size blocks, and a gateway is known
 * elsewhere by its place in it, counted from 1, with 0 for none. On the way out, flush_gateways
 * decides for each recipient whether a file is due, and write_gateway_message expands the
 * templates, writes the envelope and message and starts the program. On the way in, files are
 * collected once they have stopped changing, and fetching programs are started without waiting for
 * them. The lists of seen files and started programs last between calls.
 */
#include "compose/gateway.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>

#include "compose/address.h"
#include "compose/header_text.h"
#include "compose/local_delivery.h"
#include "compose/message_writer.h"
#include "compose/send.h"
#include "compose/utilities.h"
#include "mime/stream.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "startup/template.h"

namespace dm {
namespace {

// Where a text lies in a gateway's block, in bytes.
struct field {
    std::size_t offset, width;
};
// Reading and writing share this layout. The fields adjoin, each starting where the one before
// ends, from byte 4 up to 302, so widening one moves all that follow.
constexpr field f_name{4, 16}, f_incoming{20, 52}, f_outgoing{72, 50}, f_program{122, 100},
    f_pattern{222, 14}, f_file_name{236, 16}, f_sender{252, 50};

// The incoming files seen at the previous collection: size and time, so
// that a file still being written is left for the next one.
std::map<std::string, std::pair<std::int64_t, std::int64_t>>& seen_incoming() {
    // Empty when the program starts, so the first collection takes nothing and only notes what it
    // sees.
    static std::map<std::string, std::pair<std::int64_t, std::int64_t>> m;
    return m;
}

// Gateway programs still running: reaped when they end, never waited for.
std::vector<pid_t>& started() {
    static std::vector<pid_t> v;
    return v;
}

// waitpid answers 0 for a program still running, which stays in the list. An error drops the entry
// too, since asking again would not help. The index moves on only when nothing was erased, because
// erasing shifts the next entry into its place.
void reap_finished() {
    auto& v = started();
    for (std::size_t i = 0; i < v.size();) {
        int status = 0;
        pid_t r = ::waitpid(v[i], &status, WNOHANG);
        if (r == v[i] || r < 0) {
            v.erase(v.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

// Answers the process id, or -1 when there is no command or the start failed. Finished programs
// are reaped first, which keeps the list from growing with every message sent.
pid_t start_gateway_program(const std::vector<std::string>& argv) {
    reap_finished();
    if (argv.empty()) return -1;
    spawn_options o;
    o.own_process_group = true;
    pid_t pid = start_process(argv, o);
    if (pid < 0) current_host().unshown_failure("start the gateway program", argv[0], errno);
    else started().push_back(pid);
    return pid;
}

// The incoming program last started for each gateway (by its place in the
// table).
std::map<std::size_t, pid_t>& incoming_running() {
    // An entry can outlive its program, so its process id means something only together with
    // still_running.
    static std::map<std::size_t, pid_t> m;
    return m;
}

// Whether a started program has not been reaped yet.
bool still_running(pid_t pid) {
    // Only looks in the list, so reap_finished has to run first; otherwise a program that has
    // ended still counts as running.
    const auto& v = started();
    return std::find(v.begin(), v.end(), pid) != v.end();
}

// A gateway without a sender template gets the file server and user name joined by a slash.
std::string sender_for(const gateway_definition& g, const template_values& v) {
    if (!g.sender.empty()) return expand_template(g.sender, v);
    return identity().file_server + "/" + identity().user_name;
}

// Bcc is tested first, so an entry carrying several roles is treated as the most private one. An
// entry with neither flag is a To.
char role_letter(const recipient_entry& e) {
    if (e.flags_word & role_bcc) return 'B';
    if (e.flags_word & role_cc) return 'C';
    return 'T';
}

// One gateway message: envelope, then the message; answers the file's
// path, or empty after code 16.
std::string write_gateway_message(outgoing_record& r, const gateway_definition& g, std::uint16_t number,
                                  const recipient_list& collected, const recipient_entry& first,
                                  bool per_recipient, bool bcc_message, const attachment_entry* single) {
    // The values are filled in step by step, and the order matters: the sender's own template is
    // expanded before v.sender is set, while the templates for directory, file name and program
    // can use it.
    template_values v = user_template_values();
    v.personal_name = settings().personal_name;
    v.subject = r.subject;
    v.recipient = first.address;
    v.bcc = bcc_message;
    v.date_text = date_text(now_date());
    const std::string sender = sender_for(g, v);
    v.sender = sender;
    // Without a reply address the sender stands in. The bare address is used if one can be
    // extracted, otherwise the text as it is.
    std::string reply = r.reply_to.empty() ? sender : r.reply_to;
    std::string bare;
    v.reply_address = extract_address(reply, bare, 256, address_origin::received) ? bare : reply;

    std::string text;
    const bool together = (g.flags2 & gw_bcc_together) != 0;
    // The simple envelope is the first recipient's address, Y or N for attachments, and an empty
    // line. It has room for one address only.
    if (g.flags & gw_simple_envelope) {
        const bool attachments = r.attachments && !r.attachments->empty();
        text += header_text(first.address) + "\n" + (attachments ? "Y" : "N") + "\n\n";
    } else if (g.flags & gw_dollar_envelope) {
        text += "$$ " + header_text(sender) + "\n";
        if (per_recipient) {
            text += std::string(1, role_letter(first)) + " " + header_text(first.address) + "\n";
        } else {
            // Lists the recipients of this gateway alone. With a To, a Cc and a Bcc and no
            // gw_bcc_together, the main message names the To and the Cc, and the Bcc message names
            // the Bcc alone, so the others do not learn of it.
            collected.for_each([&](const recipient_entry& e) {
                if (e.kind != delivery_kind::gateway || e.gateway != number || !e.delivered()) return;
                bool bcc = (e.flags_word & role_bcc) != 0;
                if (bcc && (bcc_message || together)) text += "B " + header_text(e.address) + "\n";
                else if (!bcc && !bcc_message) text += std::string(1, role_letter(e)) + " " + header_text(e.address) + "\n";
            });
        }
        text += "\n";
    }
    writer_params p;
    p.recipients = &collected;
    p.bcc_copy = bcc_message || together;
    p.internet = (g.flags & gw_internet) != 0;
    p.sender = sender;
    p.single = single;
    // The same condition as in flush_gateways, and the two have to agree: there it decides whether
    // attachments get files of their own, here whether they go into the message.
    p.attachments_inside = settings().enclosures && settings().use_mime;
    // The sink writes into the same string, so the message follows the envelope directly.
    string_sink sink(text);
    if (!write_message(r, sink, p)) return {};

    const std::string dir = to_slashes(expand_template(g.outgoing, v));
    auto name = [&] {
        if (g.file_name.empty()) return unique_name() + ".CNM";
        // Only a name: whatever the template filled in cannot leave the
        // gateway's directory.
        std::string n(file_name_part(to_slashes(expand_template(g.file_name, v))));
        return n.empty() || n == "." || n == ".." ? unique_name() + ".CNM" : n;
    };
    auto path = deliver_file_named(dir, name, text_mode(text));
    if (!path) return {};
    // Started only when the file is in place, with its path available to the command's template.
    // If the start fails, the message still counts as written, because the file is there.
    if (!g.program.empty()) {
        v.message_file = *path;
        start_gateway_program(gateway_command(g.program, v));
    }
    return *path;
}

}  // namespace

bool decode(std::span<const std::uint8_t> b, gateway_definition& g) {
    // Too short a block is refused before anything is stored, so g keeps its old values.
    if (b.size() < gateway_used) return false;
    g.flags = get_u8(b, 0);
    g.flags2 = get_u8(b, 1);
    g.name = get_text(b, f_name.offset, f_name.width);
    g.incoming = get_text(b, f_incoming.offset, f_incoming.width);
    g.outgoing = get_text(b, f_outgoing.offset, f_outgoing.width);
    g.program = get_text(b, f_program.offset, f_program.width);
    g.pattern = get_text(b, f_pattern.offset, f_pattern.width);
    g.file_name = get_text(b, f_file_name.offset, f_file_name.width);
    g.sender = get_text(b, f_sender.offset, f_sender.width);
    return true;
}

void encode(const gateway_definition& g, std::span<std::uint8_t, gateway_block> b) {
    // Clearing first leaves zeros in the bytes no field covers, whatever the buffer held before.
    std::fill(b.begin(), b.end(), std::uint8_t{0});
    put_u8(b, 0, g.flags);
    put_u8(b, 1, g.flags2);
    put_text(b, f_name.offset, g.name, f_name.width);
    put_text(b, f_incoming.offset, g.incoming, f_incoming.width);
    put_text(b, f_outgoing.offset, g.outgoing, f_outgoing.width);
    put_text(b, f_program.offset, g.program, f_program.width);
    put_text(b, f_pattern.offset, g.pattern, f_pattern.width);
    put_text(b, f_file_name.offset, g.file_name, f_file_name.width);
    put_text(b, f_sender.offset, g.sender, f_sender.width);
}

std::vector<gateway_definition> decode_gateway_file(std::span<const std::uint8_t> bytes) {
    std::vector<gateway_definition> out;
    // A size that is not a whole number of blocks means the file is damaged or something else, and
    // gives no gateways at all.
    if (bytes.empty() || bytes.size() % gateway_block != 0) return out;
    // The first block is passed over and not read as a gateway: a file of three blocks gives two,
    // numbered 1 and 2.
    for (std::size_t at = gateway_block; at + gateway_block <= bytes.size(); at += gateway_block) {
        gateway_definition g;
        decode(bytes.subspan(at, gateway_block), g);
        out.push_back(std::move(g));
    }
    return out;
}

std::vector<gateway_definition>& gateways() {
    // Gateway numbers are places in this table, so one kept from earlier holds only until the
    // table is loaded again.
    static std::vector<gateway_definition> table;
    return table;
}

void load_gateways() {
    // Emptied first, so that every early return below leaves no gateways instead of the old ones.
    gateways().clear();
    auto path = find_file(program_path(gateway_file_name));
    if (!path) return;
    // The table names programs the mail checks start: one that another
    // user could have written is not obeyed (warning 701).
    if (!trusted_or_warn(*path)) return;
    auto bytes = read_file(*path);
    if (bytes) gateways() = decode_gateway_file(as_bytes(*bytes));
}

std::uint16_t gateway_for(std::string_view address) {
    // "NET/user" gives the name "NET". Without a slash find answers npos, and the limit of 179
    // applies.
    std::string_view name = address.substr(0, std::min<std::size_t>(address.find('/'), 179));
    const auto& t = gateways();
    // The first match wins, so order counts: a catch-all gateway hides those placed after it. A
    // name matches only when the address has a slash; case is ignored.
    for (std::size_t i = 0; i < t.size(); ++i)
        if ((t[i].flags & gw_catch_all) || (address.find('/') != std::string_view::npos && iequals(t[i].name, name)))
            return static_cast<std::uint16_t>(i + 1);
    return 0;
}

// A catch-all gateway counts as a way to the Internet too; again the first in the table is taken.
std::uint16_t internet_gateway() {
    const auto& t = gateways();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].flags & (gw_internet | gw_catch_all)) return static_cast<std::uint16_t>(i + 1);
    return 0;
}

bool gateway_named(std::string_view name) {
    for (const auto& g : gateways())
        if (iequals(g.name, name)) return true;
    return false;
}
bool catch_all_gateway_exists() {
    for (const auto& g : gateways())
        if (g.flags & gw_catch_all) return true;
    return false;
}
bool internet_gateway_exists() { return internet_gateway() != 0; }

bool gateways_need_user_name() {
    auto uses = [](const std::string& t) {
        // Looks for "~" followed by 8, n or N. Writing i + 1 < size instead of i < size - 1 keeps
        // an empty template from wrapping around, and a "~" at the very end is passed over.
        for (std::size_t i = 0; i + 1 < t.size(); ++i)
            if (t[i] == '~' && (t[i + 1] == '8' || t[i + 1] == 'n' || t[i + 1] == 'N')) return true;
        return false;
    };
    for (const auto& g : gateways())
        if (uses(g.incoming) || uses(g.outgoing) || uses(g.program) || uses(g.pattern) || uses(g.file_name) ||
            uses(g.sender))
            return true;
    return false;
}

void collect_gateway_address(outgoing_record& r, std::uint16_t number) {
    // Numbers count from 1, so 0 or one beyond the table leaves the record untouched.
    if (number == 0 || number > gateways().size()) return;
    const gateway_definition& g = gateways()[number - 1];
    if (!(g.flags & gw_strip_prefix)) return;
    const std::string prefix = ascii_upper(g.name) + "/";
    auto strip = [&](std::string& s) {
        // The search runs on an upper-case copy, whose positions also hold in the original, so
        // "net/user" becomes "user" with the rest of its spelling kept.
        std::string upper = ascii_upper(s);
        if (std::size_t at = upper.find(prefix); at != std::string::npos) s.erase(at, prefix.size());
    };
    strip(r.address);
    strip(r.typed_address);
}

std::vector<std::string> gateway_command(std::string_view program_template, const template_values& v) {
    // Split before expanding, so a filled-in value with blanks or quotes stays within its word and
    // cannot add arguments to the command.
    std::vector<std::string> argv = split_command(program_template);
    for (std::string& word : argv) word = expand_template(word, v);
    return argv;
}

void flush_gateways(outgoing_record& r, const recipient_list& collected, const gateway_result& result,
                    const std::function<int()>& mark) {
    const auto& t = gateways();
    // Indexed by the gateway number itself, hence one more than the table's size; place 0 stays
    // unused.
    std::vector<bool> had_main(t.size() + 1), had_bcc(t.size() + 1);
    for (auto* n = collected.first(); n; n = n->next) {
        const recipient_entry& e = *n->item;
        if (e.kind != delivery_kind::gateway || !e.delivered()) continue;
        // Asked once for each recipient, before any file is written for it, and handed back with
        // that recipient's result.
        const int m = mark();
        if (e.gateway == 0 || e.gateway > t.size()) {
            current_host().error(error_undeliverable, e.typed);
            result(e.typed, code_gateway_range, false, m);
            continue;
        }
        const gateway_definition& g = t[e.gateway - 1];
        // Such a gateway gets a file for every recipient; otherwise one file can serve several,
        // and the two vectors remember which kinds have been written.
        const bool per_recipient = (g.flags & gw_per_recipient) != 0;
        const bool bcc = (e.flags_word & role_bcc) != 0;
        bool send = per_recipient;
        bool bcc_message = per_recipient && bcc;
        if (!per_recipient) {
            if (!had_main[e.gateway]) {
                had_main[e.gateway] = true;
                send = true;
                bcc_message = bcc && !(g.flags2 & gw_bcc_together);
                if (bcc_message) had_bcc[e.gateway] = true;
            } else if (bcc && !had_bcc[e.gateway] && !(g.flags2 & gw_bcc_together)) {
                had_bcc[e.gateway] = true;
                send = true;
                bcc_message = true;
            }
        }
        if (!send) {
            result(e.typed, 0, true, m);
            continue;
        }
        // Attachments that do not travel inside the message each go first as
        // a message of their own (uuencoded through a gateway that is not an
        // Internet one when the program decides); the message itself follows
        // when it has a text.
        bool ok = true;
        const bool inside = settings().enclosures && settings().use_mime;
        if (!inside && r.attachments && !r.attachments->empty()) {
            // Stops at the first failure; the message itself is then not written either, and the
            // recipient is reported as failed.
            for (auto* a = r.attachments->first(); a && ok; a = a->next) {
                // Changed on a copy, because the record's own entry is used again for the next
                // gateway, where another encoding may apply.
                attachment_entry one = *a->item;
                if (!(g.flags & gw_internet) && one.encoding == attachment_encoding::program_decides)
                    one.encoding = attachment_encoding::uuencode;
                ok = !write_gateway_message(r, g, e.gateway, collected, e, per_recipient, bcc_message, &one).empty();
            }
        }
        // Two attachments sent apart make three files when the message has a text, and two when it
        // has none. A forwarded stored message counts as having something to send.
        if (ok && (inside || !r.attachments || r.attachments->empty() || r.has_body || (r.kind & kind_forwards_stored)))
            ok = !write_gateway_message(r, g, e.gateway, collected, e, per_recipient, bcc_message, nullptr).empty();
        if (!ok) {
            current_host().error(error_mailbox_file, e.typed, g.outgoing);
            result(e.typed, code_gateway_file, false, m);
        } else {
            result(e.typed, 0, true, m);
        }
    }
}

// Answers how many files were moved into the new mail directory. A file is taken when its size and
// time are the same as at the previous call.
int collect_gateway_mail() {
    int moved = 0;
    auto& seen = seen_incoming();
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> now_seen;
    const template_values v = user_template_values();
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (const auto& g : gateways()) {
        // Here incoming is a command, not a directory; run_gateway_programs deals with those.
        if (g.incoming.empty() || (g.flags & gw_incoming_program)) continue;
        const std::string dir = to_slashes(expand_template(g.incoming, v));
        const std::string pattern = g.pattern.empty() ? "*.*" : expand_template(g.pattern, v);
        for (const std::string& name : list_directory(dir)) {
            if (!name.empty() && name.front() == '.') continue;
            if (!dos_match(pattern, name)) continue;
            const std::string path = path_join(dir, name);
            struct stat st {};
            // lstat does not follow symbolic links, so a link is passed over like a directory.
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const auto stamp = std::make_pair(static_cast<std::int64_t>(st.st_size),
                                              static_cast<std::int64_t>(st.st_mtime));
            auto before = seen.find(path);
            // A file seen at 500 bytes and then at 800 is noted both times, and taken at the third
            // call if it is still the same. The last test leaves a file changed within the current
            // second, since a further write could keep the same time.
            if (before == seen.end() || before->second != stamp || now - stamp.second < 1) {
                now_seen[path] = stamp;  // still changing, or first seen: next time
                continue;
            }
            auto bytes = read_regular_file(path);
            // Not noted either, so a file that cannot be read counts as first seen next time.
            if (!bytes) continue;
            if (!deliver_file(identity().newmail_dir, ".CNM", *bytes)) {
                current_host().unshown_failure("collect gateway mail", path, errno);
                // Noted again, so the next call can retry at once instead of waiting one more
                // round.
                now_seen[path] = stamp;
                continue;
            }
            // The original goes only after its copy has been delivered, so a failed delivery loses
            // no mail.
            if (std::remove(path.c_str()) != 0) current_host().unshown_failure("remove collected gateway mail", path, errno);
            ++moved;
        }
    }
    // Replaced, not merged, so files that were collected or have vanished drop out of the list.
    seen = std::move(now_seen);
    return moved;
}

void run_gateway_programs() {
    // Has to come before the loop, since still_running relies on ended programs having been taken
    // off the list.
    reap_finished();
    const template_values v = user_template_values();
    auto& running = incoming_running();
    const auto& table = gateways();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const gateway_definition& g = table[i];
        if (!(g.flags & gw_incoming_program) || g.incoming.empty()) continue;
        // Every mail check asks again; a program still fetching from the
        // last one is left to finish instead of being started twice.
        auto at = running.find(i);
        if (at != running.end() && still_running(at->second)) continue;
        pid_t pid = start_gateway_program(gateway_command(g.incoming, v));
        // A failed start leaves no entry, so the next mail check tries again.
        if (pid > 0) running[i] = pid;
        else running.erase(i);
    }
}

}  // namespace dm
