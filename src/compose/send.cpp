/*
 * Turns the address fields of one message into deliveries, in two stages that share the state
 * `active` points to. send_message checks that the body and attachments can be read, then passes
 * each address to deliver_address, which fails it on the spot or adds it to the collected list.
 * The flush functions then walk that list and pick the entries of their own kind. Outcomes go
 * through record_result, which ties a failure to its error box by comparing error counts. A copy
 * redirected to another local user skips the list and is delivered while the local entries are
 * being flushed.
 */
#include "compose/send.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "compose/address.h"
#include "compose/gateway.h"
#include "compose/local_delivery.h"
#include "compose/message_writer.h"
#include "mime/stream.h"
#include "netmodule/netmodule.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/system_config.h"
#include "startup/user_db.h"

namespace dm {
namespace {

// The hooks live in function statics, so they are constructed on first use and can be registered
// from another file's static initialisation without depending on its order.
smtp_enqueue_hook& enqueue_hook() {
    static smtp_enqueue_hook h;
    return h;
}
std::function<bool()>& mailer_available_hook() {
    static std::function<bool()> h;
    return h;
}
recipient_notice_hook& notice_hook() {
    static recipient_notice_hook h;
    return h;
}

// Forwards every box to the host in force and remembers the last error
// or warning, so that each failed address keeps the reason it was given.
class reason_recorder final : public host {
public:
    // Putting the recorder in place as the host lets it see errors raised deep inside helpers that
    // know nothing of delivery. The destructor puts the former host back, so recorders must end in
    // the reverse order of their creation.
    reason_recorder() { outer_ = install_host(this); }
    ~reason_recorder() override { install_host(outer_ == this ? nullptr : outer_); }

    void error(int n, std::string_view a, std::string_view b) override {
        note(n, a, b);
        outer_->error(n, a, b);
    }
    // Warnings pass through without being noted, so a warning is never taken as the reason of a
    // failed address.
    void warning(int n, std::string_view a, std::string_view b) override { outer_->warning(n, a, b); }
    bool question(int n, std::string_view a, std::string_view b) override { return outer_->question(n, a, b); }
    void stop_box(std::string_view t, std::string_view x) override { outer_->stop_box(t, x); }
    void status(std::string_view t) override { outer_->status(t); }
    void progress(long d, long t) override { outer_->progress(d, t); }
    void beep() override { outer_->beep(); }
    void unshown_failure(std::string_view w, std::string_view p, int e) override { outer_->unshown_failure(w, p, e); }
    bool yield_messages() override { return outer_->yield_messages(); }
    void notify(host_notice w, std::string_view a) override { outer_->notify(w, a); }

    // Grows with each error and is never reset, so a caller can keep an earlier value as a mark
    // and later tell whether an error came after it.
    int count = 0;
    int last = 0;
    std::string reason;

private:
    void note(int n, std::string_view a, std::string_view b) {
        ++count;
        last = n;
        // The text is composed now, while the arguments are still valid. Without a message in the
        // resource file, error 68 for ANN is kept as "error 68: ANN".
        if (auto m = resources().message_text(n, a, b)) reason = m->text;
        else reason = "error " + std::to_string(n) + (a.empty() ? "" : ": " + std::string(a));
    }
    host* outer_ = nullptr;
};

// What one send_message call works with.
struct send_context {
    delivery_state state;
    recipient_list collected;  // every path's entries; each flush picks its kind
    reason_recorder* reasons = nullptr;
    bool queue_run = false;
};

// Null outside send_message. The helpers below that record or collect use it unchecked, so they
// may run only while a send is in progress.
send_context* active = nullptr;

delivery_state& last_state() {
    static delivery_state s;
    return s;
}

// Records one address's outcome; a failure counts as a delivery error and
// takes the reason last reported (or reports error when none was).
void record_result(std::string_view address, delivery_kind kind, address_outcome outcome, int code = 0,
                   int reported_since = -1) {
    // The reason is attached only when errors were reported after the mark in reported_since. With
    // a mark of 2 and a count of 3, the third error is this address's own; with a count still at
    // 2, the last error belongs to an earlier address and is left out. The default of -1 means no
    // mark was taken, so no reason is looked for.
    address_result r;
    r.address = std::string(address);
    r.kind = kind;
    r.outcome = outcome;
    r.code = code;
    if (outcome == address_outcome::failed) {
        ++active->state.errors;
        if (active->reasons && active->reasons->count > reported_since && reported_since >= 0) {
            r.error = active->reasons->last;
            r.reason = active->reasons->reason;
        }
    }
    active->state.results.push_back(std::move(r));
}

int reported() { return active && active->reasons ? active->reasons->count : 0; }

// "Name" <user>: the sender of a locally delivered message.
std::string local_sender() {
    // The login name is only the fallback address; a loaded network module that gives a non-empty
    // address replaces it. The display name comes from the settings first, then the identity, and
    // in a multi-user setup from the user database, unless the entry there equals resource text
    // 108.
    std::string address = identity().user_name;
    if (!program().module_less && netmodule().loaded())
        if (std::string a; netmodule().user_address(std::nullopt, a) >= 0 && !a.empty()) address = a;
    std::string name = settings().personal_name.empty() ? identity().full_name : settings().personal_name;
    if (name.empty() && mailbox_configuration().multi_user())
        if (auto u = find_user(identity().user_name); u && u->personal_name != resources().read_text(108).value_or(""))
            name = u->personal_name;
    if (name.empty()) return address;
    return "\"" + name + "\" <" + address + ">";
}

// The writer's "\n" lines as the text-mode file holds them.
std::string text_mode(std::string_view s) {
    std::string out;
    // Leaves room for about one added CR in every 40 characters, so that typical text is not
    // copied again as it grows.
    out.reserve(s.size() + s.size() / 40 + 16);
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t nl = s.find('\n', start);
        if (nl == std::string_view::npos) {
            out.append(s.substr(start));
            break;
        }
        out.append(s.substr(start, nl - start));
        // A line that already ends in CR gets no second one: "a\nb\r\n" becomes "a\r\nb\r\n". The
        // test for an empty line comes first because at the very start of the text there is no
        // character before the newline to look at.
        if (nl == start || s[nl - 1] != '\r') out += '\r';
        out += '\n';
        start = nl + 1;
    }
    return out;
}

void collect(outgoing_record& r, delivery_kind kind, std::uint16_t gateway = 0) {
    // The entry takes its own copy of the strings, because the same record is reused for the next
    // address and its fields are overwritten.
    recipient_entry e;
    e.address = r.address;
    e.typed = r.typed_address;
    e.flags_word = r.flags_word;
    e.kind = kind;
    e.gateway = gateway;
    active->collected.append(std::move(e));
}

void deliver_local_copy(outgoing_record& r, const std::string& recipient, bool bcc_copy,
                        const attachment_entry* single = nullptr);

// Whether attachments travel inside the message as MIME parts; otherwise
// files of encoding 0 and 1 are placed beside the message and the others go
// as messages of their own.
bool attachments_inside() { return settings().enclosures && settings().use_mime; }

// Copies of the attachments of encoding 0 and 1 placed in the mailbox
// directory as new .DMF files, their names kept in stored_name of the
// copied entries. False after error 67; nothing is left then.
bool store_attachment_files(outgoing_record& copy, const std::string& dir, std::vector<std::string>& stored) {
    bool ok = true;
    for (auto* n = copy.attachments ? copy.attachments->first() : nullptr; n && ok; n = n->next) {
        attachment_entry& a = *n->item;
        const int e = static_cast<int>(a.encoding);
        // The other encodings are left alone here; flush_local sends each of those as a message of
        // its own.
        if (e != 0 && e != 1) continue;
        auto bytes = read_regular_file(a.path);
        std::optional<std::string> path;
        if (bytes) path = deliver_file(dir, ".DMF", *bytes);
        if (!path) {
            current_host().error(error_attachment_store, a.path, std::strerror(errno));
            ok = false;
            break;
        }
        // Full paths go into the list so the caller can also remove the files if a later step
        // fails, while the entry keeps just the file name, relative to the mailbox directory.
        stored.push_back(*path);
        a.stored_name = std::string(file_name_part(*path));
    }
    if (!ok)
        for (const auto& f : stored) remove_temporary(f);
    return ok;
}

// One copy to one local recipient (a user, or each allowed member of a
// "#GROUP"); with single, the message that carries that attachment alone.
void deliver_local_copy(outgoing_record& r, const std::string& recipient, bool bcc_copy,
                        const attachment_entry* single) {
    // Taken before anything can fail, so that every failure below is matched with an error
    // reported during this very delivery.
    const int mark = reported();
    // Each call raises the depth of the record it is given, which is what stops groups and
    // redirections that lead back to themselves. Callers that reuse a record for unrelated
    // deliveries must set the depth back to 0 first.
    if (++r.forward_depth > max_list_depth) {
        current_host().error(error_list_nesting, recipient);
        record_result(recipient, delivery_kind::local, address_outcome::failed, code_redirect_depth, mark);
        return;
    }
    if (!recipient.empty() && recipient.front() == '#') {
        expand_group(r, recipient, [&](outgoing_record& member) {
            // The recipient is passed by reference, so a separate string keeps the name steady
            // even if the member record's address changes during the nested delivery.
            std::string who = member.address;
            deliver_local_copy(member, who, bcc_copy, single);
        });
        return;
    }
    std::optional<std::string> dir;
    void* handle = nullptr;
    const bool with_module = !program().module_less && netmodule().loaded();
    if (with_module) {
        // Once the module has accepted, its handle must be closed on every way out: delivery_abort
        // when no local message is placed, delivery_finish after the message file is written.
        delivery_preparation prep = netmodule().delivery_prepare(3, recipient, static_cast<long>(r.size_estimate));
        if (prep.answer < 0) {
            if (prep.answer == -7) current_host().error(error_no_mailbox, recipient);
            else if (prep.answer == -3) current_host().error(error_redirect_loop, recipient);
            else current_host().error(error_unknown_user, recipient);
            record_result(recipient, delivery_kind::local, address_outcome::failed, code_module_refused, mark);
            return;
        }
        handle = prep.handle;
        // Bit 0x1000 asks for a redirected copy and bit 16 for a local one as well. An answer of
        // 0x1010 therefore does both, while 0x1000 alone ends here, and the outcome is recorded
        // under the redirection address only.
        if (prep.answer & 0x1000) {
            // Redirected: a copy goes to the redirection address.
            auto copy = copy_record(r);
            // deliver_address compares this name with the Bcc field to decide whether the
            // redirected copy counts as a Bcc one.
            copy->to_override = recipient;
            copy->typed_address = prep.redirect;
            copy->flags_word |= role_redirect;
            deliver_address(*copy);
            if (!(prep.answer & 16)) {
                netmodule().delivery_abort(handle);
                return;
            }
        }
        if (prep.answer & 4) {
            current_host().error(error_mailbox_refuses, recipient);
            netmodule().delivery_abort(handle);
            record_result(recipient, delivery_kind::local, address_outcome::failed, code_mailbox_refuses, mark);
            return;
        }
        if ((prep.answer & 8) && r.confirm_reading) current_host().warning(warning_cannot_confirm, recipient);
        // A directory named by the module takes precedence; recipient_mailbox_dir is asked only
        // when there is no module or it named none.
        if (!prep.mailbox_dir.empty()) dir = to_slashes(prep.mailbox_dir);
    }
    if (!dir) dir = recipient_mailbox_dir(recipient);
    if (!dir || !is_directory(*dir)) {
        current_host().error(error_no_mailbox, recipient);
        if (handle) netmodule().delivery_abort(handle);
        record_result(recipient, delivery_kind::local, address_outcome::failed, code_mailbox_create, mark);
        return;
    }
    // Attachments that travel beside the message are placed first; a copy
    // of the record names them.
    std::unique_ptr<outgoing_record> with_files;
    // Remembers the files already placed in the mailbox, so that a message that fails later does
    // not leave its attachments behind.
    std::vector<std::string> stored;
    const bool inside = attachments_inside();
    if (!single && !inside && r.attachments && !r.attachments->empty()) {
        with_files = copy_record(r);
        if (!store_attachment_files(*with_files, *dir, stored)) {
            if (handle) netmodule().delivery_abort(handle);
            record_result(recipient, delivery_kind::local, address_outcome::failed, code_attachments_store, mark);
            return;
        }
    }
    const outgoing_record& message = with_files ? *with_files : r;
    // Undoes the attachment files, closes the module's handle and records the failure. The error
    // must be reported before this is called, or record_result finds nothing newer than the mark
    // and keeps no reason.
    auto give_up = [&](int code) {
        for (const auto& f : stored) remove_temporary(f);
        if (handle) netmodule().delivery_abort(handle);
        record_result(recipient, delivery_kind::local, address_outcome::failed, code, mark);
    };
    std::string text;
    // Room for the message and its base64 growth, so a large one is not
    // copied as it grows.
    text.reserve(std::min<std::uint64_t>(r.size_estimate, 1u << 30) / 3 * 4 + 4096);
    string_sink sink(text);
    writer_params p;
    // The writer gets the whole collected list, not just this recipient. This is why local
    // delivery has to wait until every address field has been read.
    p.recipients = &active->collected;
    p.bcc_copy = bcc_copy;
    p.internet = false;
    p.sender = local_sender();
    p.single = single;
    p.attachments_inside = inside;
    // The message is built in memory, so a failure of the writer leaves no partial message file in
    // the mailbox.
    if (!write_message(message, sink, p)) {
        current_host().error(error_mailbox_file, recipient, "the message could not be written");
        give_up(code_local_write);
        return;
    }
    auto file = deliver_file(*dir, ".CNM", text_mode(text));
    if (!file) {
        current_host().error(error_mailbox_file, recipient, std::strerror(errno));
        give_up(code_mailbox_write);
        return;
    }
    // The module is told of the end only after the message file is in place.
    if (handle && netmodule().delivery_finish(handle) < 0) {
        record_result(recipient, delivery_kind::local, address_outcome::failed, code_module_finish, mark);
        return;
    }
    ++active->state.written;
    if (!(program().debug_flags & debug_no_notify) && notice_hook()) notice_hook()(r, recipient);
    record_result(recipient, delivery_kind::local, address_outcome::delivered);
}

void flush_local(outgoing_record& r) {
    for (auto* n = active->collected.first(); n; n = n->next) {
        const recipient_entry& e = *n->item;
        if (e.kind != delivery_kind::local) continue;
        // Such entries get no message; they are recorded so that the results still account for
        // them.
        if (!e.delivered()) {
            record_result(e.typed, e.kind, address_outcome::listed);
            continue;
        }
        // The record still holds whatever the last address left in it, so the entry's own values
        // are put back before delivery.
        r.typed_address = e.typed;
        r.address = e.address;
        r.forward_depth = 0;
        const bool bcc = (e.flags_word & role_bcc) != 0;
        if (!attachments_inside() && r.attachments && !r.attachments->empty()) {
            // Attachments of other encodings than 0 and 1 go as messages of
            // their own; with all of them gone that way and no text, that is
            // all the recipient gets.
            bool all_separate = true;
            for (auto* a = r.attachments->first(); a; a = a->next) {
                const int enc = static_cast<int>(a->item->encoding);
                if (enc == 0 || enc == 1) {
                    all_separate = false;
                    continue;
                }
                // These messages share one record, and each delivery adds 1 to its depth. Without
                // the reset, three attachments would count as three levels of nesting and a long
                // row of them would hit the limit.
                r.forward_depth = 0;
                deliver_local_copy(r, e.address, bcc, a->item);
            }
            // A message that has text, or forwards a stored one, is still delivered below without
            // these attachments.
            if (all_separate && !r.has_body && !(r.kind & kind_forwards_stored)) continue;
            r.forward_depth = 0;
        }
        deliver_local_copy(r, e.address, bcc);
    }
}

// TCP/IP is a must. The flag for Internet mail through MHS then rules the mailer out, unless the
// mailer is marked as preferred.
bool mailer_takes_internet() {
    const address_environment env = current_address_environment();
    return env.tcp_available && (env.mailer_preferred || !(env.internet_flags & inet_via_mhs));
}

void flush_internet(outgoing_record& r, int pass) {
    // To and Cc go in one pass and Bcc in another, so each call of this function handles the
    // entries of its own roles and leaves the rest untouched.
    const std::uint32_t roles = pass == 1 ? (role_to | role_cc) : role_bcc;
    bool any = false;
    // The address is rewritten inside the collected entry, so the mailer sees the new form:
    // "HUB/ann" becomes "ann@HUB". An address that already has an @ is left as it is, slash
    // included.
    for (auto* n = active->collected.first(); n; n = n->next) {
        recipient_entry& e = *n->item;
        if (e.kind != delivery_kind::internet || !(e.flags_word & roles)) continue;
        // SERVER/user travels as user@SERVER.
        if (std::size_t slash = e.address.find('/');
            slash != std::string::npos && e.address.find('@') == std::string::npos)
            e.address = e.address.substr(slash + 1) + "@" + e.address.substr(0, slash);
        any = true;
    }
    if (!any) return;
    const int mark = reported();
    auto each = [&](address_outcome outcome, int code) {
        for (auto* n = active->collected.first(); n; n = n->next) {
            const recipient_entry& e = *n->item;
            if (e.kind != delivery_kind::internet || !(e.flags_word & roles)) continue;
            // An entry that has a To or Cc role besides Bcc got its queued result in pass 1, and a
            // second one would list the address twice. A failure in pass 2 is still recorded.
            if (pass == 2 && outcome == address_outcome::queued && (e.flags_word & (role_to | role_cc))) continue;
            record_result(e.typed, e.kind, outcome, code, mark);
        }
    };
    if (mailer_takes_internet() && enqueue_hook()) {
        // The hook is called once for all entries of the pass. One message to three Internet
        // addresses adds 1 to the queued count but gives three results.
        if (enqueue_hook()(r, active->collected, pass)) {
            ++active->state.queued;
            each(address_outcome::queued, 0);
        } else {
            each(address_outcome::failed, code_queue_create);
        }
        return;
    }
    // Internet mail through MHS needs the MHS output, which this program
    // does not have.
    current_host().error(error_no_internet_gateway, active->collected.first()->item->typed);
    each(address_outcome::failed, 0);
}

void flush_mhs() {
    const int mark = reported();
    for (auto* n = active->collected.first(); n; n = n->next) {
        const recipient_entry& e = *n->item;
        // An entry that is not to be delivered is passed over without an error or a result.
        if (e.kind != delivery_kind::mhs || !e.delivered()) continue;
        current_host().error(error_no_mhs, e.typed);
        record_result(e.typed, e.kind, address_outcome::failed, 0, mark);
    }
}

// Every file the message needs can be read; otherwise nothing is sent.
bool sources_readable(const outgoing_record& r) {
    bool ok = true;
    auto check = [&](const std::string& path, int code) {
        // After the first unreadable file the rest are not tried, so the user sees one error box.
        // Its result carries the file's path where an address normally stands.
        if (!ok) return;
        auto f = read_regular_file(path);
        if (f) return;
        ok = false;
        const int mark = reported();
        current_host().error(error_source_unreadable, path, std::strerror(errno));
        record_result(path, delivery_kind::local, address_outcome::failed, code, mark);
    };
    if (r.has_body && r.body_is_file) check(r.body, code_body_file);
    if (r.attachments) r.attachments->for_each([&](const attachment_entry& a) { check(a.path, code_attachment_open); });
    return ok;
}

std::uint32_t estimate_size(const outgoing_record& r) {
    // Starts from a fixed 2048 bytes and adds the body, the attachments and a forwarded message. A
    // 1000-byte body in memory and a 50000-byte attachment give 53048. A file that cannot be
    // opened counts as 0. The sum is kept in 64 bits and capped at the end, so huge attachments
    // cannot wrap round to a small estimate.
    std::uint64_t size = 2048;
    auto file_size = [](const std::string& path) -> std::uint64_t {
        file_source f;
        return f.open(path) ? f.size() : 0;
    };
    if (r.attachments) r.attachments->for_each([&](const attachment_entry& a) { size += file_size(a.path); });
    if (r.has_body) size += r.body_is_file ? file_size(r.body) : r.body.size();
    if ((r.kind & kind_forwards_stored) && r.stored_message) size += r.stored_message->size();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
}

// Clears the former role before setting the new one, since the record comes from the previous
// field with its role still on it; flags outside the mask stay.
void set_role(outgoing_record& r, std::uint32_t role) { r.flags_word = (r.flags_word & ~role_mask) | role; }

void deliver_field(outgoing_record& r, std::string_view field, std::uint32_t role) {
    set_role(r, role);
    std::size_t pos = 0;
    // split_address_list moves pos forward and an empty element ends the loop. The field is a view
    // into the record itself, so that string must not change while its addresses are being
    // delivered.
    for (;;) {
        std::string element = split_address_list(field, pos);
        if (element.empty()) break;
        r.typed_address = element;
        r.forward_depth = 0;
        deliver_address(r);
    }
}

}  // namespace

bool internet_mailer_available() {
    // Without a registered hand-off the answer is no, whatever the settings say. The mailer's own
    // callback is asked last, and having none counts as yes.
    if (!enqueue_hook()) return false;
    if (settings().internet_off) return false;
    return !mailer_available_hook() || mailer_available_hook()();
}

void set_smtp_enqueue_hook(smtp_enqueue_hook enqueue, std::function<bool()> available) {
    enqueue_hook() = std::move(enqueue);
    mailer_available_hook() = std::move(available);
}

void set_recipient_notice_hook(recipient_notice_hook notice) { notice_hook() = std::move(notice); }

// The reference is to one shared object whose contents the next send replaces; copy the state if
// it must last longer.
const delivery_state& last_delivery() { return last_state(); }

void deliver_address(outgoing_record& r) {
    if (!active) return;
    const int mark = reported();
    // Raw entries skip extraction and classification, so the address keeps its typed form exactly,
    // including spaces and case.
    if (r.flags_word & role_raw) {
        r.address = r.typed_address;
        collect(r, delivery_kind::local);
        return;
    }
    std::string bare;
    if (!extract_address(r.typed_address, bare)) {
        record_result(r.typed_address, delivery_kind::local, address_outcome::failed, 0, mark);
        return;
    }
    std::string_view b = bare;
    while (!b.empty() && (b.front() == ' ' || b.front() == '\t')) b.remove_prefix(1);
    const address_environment env = current_address_environment();
    classification c = classify_address(b, env);
    // The prefix length is limited to what is left of the text, because removing more than a
    // string view holds is undefined.
    b.remove_prefix(std::min(c.prefix, b.size()));
    r.address = std::string(b);
    switch (c.cls) {
        case address_class::undeliverable:
            current_host().error(error_undeliverable, r.typed_address);
            record_result(r.typed_address, delivery_kind::local, address_outcome::failed, 0, mark);
            return;
        case address_class::local: {
            std::size_t slash = r.address.find('/');
            // A gateway takes the address only when it contains a slash or a catch-all gateway
            // exists; otherwise it is tried as a local user even though a gateway was found.
            if (std::uint16_t g = gateway_for(r.address); g != 0 && (slash != std::string::npos || catch_all_gateway_exists())) {
                collect_gateway_address(r, g);
                collect(r, delivery_kind::gateway, g);
                return;
            }
            // Local names are handled in capitals, so "ann" and "Ann" both reach the user check
            // and the mailbox lookup as ANN.
            r.address = ascii_upper(r.address);
            if (!check_local_user(r.address)) {
                record_result(r.typed_address, delivery_kind::local, address_outcome::failed, code_not_local_user, mark);
                return;
            }
            if (r.flags_word & role_redirect) {
                // A redirected copy is delivered at once; it counts as a Bcc
                // copy when the address it was first sent to is a Bcc one.
                bool bcc = !r.to_override.empty() && ascii_upper(r.bcc).find(ascii_upper(r.to_override)) != std::string::npos;
                deliver_local_copy(r, r.address, bcc);
                return;
            }
            collect(r, delivery_kind::local);
            return;
        }
        case address_class::internet: {
            std::string_view a = r.address;
            while (!a.empty() && (a.front() == ' ' || a.front() == '\t')) a.remove_prefix(1);
            // The marker is dropped in either case: "in:ann@host" is collected as "ann@host".
            if (a.size() >= 3 && iequals(a.substr(0, 3), "IN:")) a.remove_prefix(3);
            r.address = std::string(a);
            // The order of these tests sets the priority. Mail meant for MHS is collected first
            // and left to flush_internet, then an Internet gateway wins over the program's own
            // mailer, and missing TCP/IP is an error only when neither applies.
            if (env.internet_flags & inet_via_mhs && (!env.tcp_available || !env.mailer_preferred)) {
                collect(r, delivery_kind::internet);
            } else if (std::uint16_t g = internet_gateway(); g != 0) {
                collect_gateway_address(r, g);
                collect(r, delivery_kind::gateway, g);
            } else if (!env.tcp_available) {
                current_host().error(error_no_internet_gateway, r.typed_address);
                record_result(r.typed_address, delivery_kind::internet, address_outcome::failed, 0, mark);
            } else {
                collect(r, delivery_kind::internet);
            }
            return;
        }
        case address_class::mhs:
            collect(r, delivery_kind::mhs);
            return;
        case address_class::list_file:
            r.address = ascii_upper(r.address);
            // Members come back through deliver_address one by one, so a list may mix local,
            // gateway and Internet addresses. If the expansion fails, the failure is recorded
            // under the list's own name.
            if (!expand_list_file(r, [](outgoing_record& member) { deliver_address(member); }))
                record_result(r.typed_address, delivery_kind::local, address_outcome::failed, 0, mark);
            return;
        case address_class::group:
            r.address = ascii_upper(r.address);
            // A group stays a single entry in the collected list; deliver_local_copy expands names
            // that start with "#" when the local entries are flushed.
            collect(r, delivery_kind::local);
            return;
        case address_class::noticeboard:
            // Posting to noticeboards belongs to the noticeboards, which this
            // program does not have yet.
            current_host().error(error_undeliverable, r.typed_address);
            record_result(r.typed_address, delivery_kind::local, address_outcome::failed, 0, mark);
            return;
    }
}

const delivery_state& send_message(outgoing_record& r) {
    send_context ctx;
    reason_recorder reasons;
    ctx.reasons = &reasons;
    // The former context is kept and put back at the end, so a send started during another one
    // does not mix its recipients and results with the outer one's.
    send_context* outer = active;
    active = &ctx;

    if (sources_readable(r)) {
        r.size_estimate = estimate_size(r);
        // The default is written into the caller's record and remains there after the send.
        if (r.reply_to.empty() && !settings().reply_address.empty()) r.reply_to = settings().reply_address;
        deliver_field(r, r.to, role_to);
        deliver_field(r, r.cc, role_cc);
        // Pass 1 must run before the Bcc field is read, so that the recipient list handed to the
        // mailer for To and Cc does not yet contain the Bcc addresses.
        flush_internet(r, 1);
        if (!r.bcc.empty()) {
            deliver_field(r, r.bcc, role_bcc);
            flush_internet(r, 2);
        }
        flush_local(r);
        // The gateway code reports back through two callbacks: one records an outcome, the other
        // supplies the error mark to take before each attempt.
        flush_gateways(r, ctx.collected, [&](std::string_view address, int code, bool ok, int mark) {
            if (ok) ++ctx.state.written;
            record_result(address, delivery_kind::gateway, ok ? address_outcome::delivered : address_outcome::failed,
                          code, mark);
        }, [&] { return reported(); });
        flush_mhs();
    }
    active = outer;
    last_state() = std::move(ctx.state);
    return last_state();
}

}  // namespace dm
