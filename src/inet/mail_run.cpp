/*
 * Starts POP3 and SMTP conversations for the windows and turns their results into status texts,
 * notices and error messages. The settings record becomes an account and options, which run_pop3
 * or run_smtp hands to the client under a guard that refuses a second run. check_for_mail and
 * send_queued_mail sit on top and decide whether to run at all, which password to use and whether
 * a login is still needed. They share the login flag and the password typed this session, so a
 * successful check spares the next send its own login.
 */
#include "inet/mail_run.h"

#include "store/queue_file.h"
#include "inet/password_scramble.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/operations.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/new_mail.h"

namespace dm {

namespace {

// Changed by run_guard alone. A run lets the windows work while it waits, so a timer or a command
// can enter this code again in the middle of one; this count is what turns it away.
int active_runs = 0;

struct run_guard {
    run_guard() { ++active_runs; }
    ~run_guard() { --active_runs; }
};

// A stored value not listed here falls to required, so a damaged record leads to TLS and never to
// plain text.
tls_mode mode_of(std::uint8_t stored) {
    switch (stored) {
        case tcp_tls_offered: return tls_mode::offered;
        case tcp_tls_none: return tls_mode::none;
        case tcp_tls_implicit: return tls_mode::implicit;
        default: return tls_mode::required;
    }
}

std::function<bool()> progress_gate;

// The runs' progress, on the status line when the windows want it there.
void status_line(const std::string& text) {
    if (progress_gate && !progress_gate()) return;
    current_host().status(text);
}

// The error message for a failed conversation: a lost or refused
// connection, a time-out, a refused login, or what else failed.
void report_failure(const server_account& a, tcp_error error, int step_code, const std::string& reason) {
    host& h = current_host();
    // The transport error is looked at first. The step code matters just for errors not handled in
    // this switch, such as a refusal by the server; run_smtp passes 0, which ends in the general
    // message.
    switch (error) {
        case tcp_error::aborted: return;  // the user asked for it
        case tcp_error::refused:
        case tcp_error::bad_address: h.error(message_tcp_no_connection, a.host); return;
        case tcp_error::timeout: h.error(message_tcp_timeout, reason); return;
        case tcp_error::tls:
        case tcp_error::protocol: h.error(message_tcp_not_safe, a.host, reason); return;
        default: break;
    }
    switch (step_code) {
        case 129: h.error(message_pop3_user_refused, a.user); return;
        case 130: h.error(message_pop3_password_refused); return;
        case 240: h.error(message_smtp_greeting_refused, a.host); return;
        default: h.error(message_tcp_not_safe, a.host, reason); return;
    }
}

}  // namespace

tcp_settings& internet_settings() {
    static tcp_settings t;
    static bool loaded = false;
    if (!loaded) {
        // Set before loading: save_internet_record below calls this function again, and with the
        // flag still false that call would load and save without end.
        loaded = true;
        auto origin = load_internet_settings(t, unscramble_password);
        if (origin == tcp_settings_origin::defaults) save_internet_record();
    }
    return t;
}

bool save_internet_record() { return save_internet_settings(internet_settings(), scramble_password); }

server_account pop3_account(const tcp_settings& t) {
    server_account a;
    a.host = t.pop3_host;
    a.port = t.pop3_port;
    a.user = t.user_name;
    a.password = t.password;
    a.tls = mode_of(t.pop3_tls);
    a.ca_file = t.ca_file;
    // Zero in the record counts as unset and becomes 30 seconds; smtp_account inherits the value.
    a.timeout = t.timeout ? t.timeout : 30;
    return a;
}

// Built on the POP3 account, so both servers share the user name, password, authority file and
// time-out.
server_account smtp_account(const tcp_settings& t) {
    server_account a = pop3_account(t);
    a.host = t.smtp_host;
    a.port = t.smtp_port;
    a.tls = mode_of(t.smtp_tls);
    return a;
}

pop3_options pop3_options_of(const tcp_settings& t) {
    pop3_options o;
    o.newmail_dir = identity().newmail_dir;
    o.memory_path = home_path(t.memory_file.empty() ? "MEMORY.DM" : t.memory_file);
    o.size_limit = t.size_limit;
    o.delete_retrieved = t.delete_retrieved != 0;
    o.unread_only = (t.option_flags & tcp_option_unread_only) != 0;
    return o;
}

smtp_options smtp_options_of(const tcp_settings& t) {
    smtp_options o;
    o.queue_dir = identity().home_dir;
    o.newmail_dir = identity().newmail_dir;
    if (!t.user_name.empty()) o.authenticated_sender = queue_sender(t.user_name, t.pop3_host);
    if ((t.option_flags & tcp_option_envelope_from) && !t.from_field.empty()) o.envelope_sender = t.from_field;
    return o;
}

bool mail_run_active() { return active_runs > 0; }

pop3_result run_pop3(const server_account& a, const pop3_options& o, pop3_mode mode, bool report) {
    pop3_result r;
    // This refusal and the next return before the guard exists and show no message even with
    // report; the caller finds the reason in the result.
    if (mail_run_active()) {
        r.reason = "A mail run is in progress";
        return r;
    }
    if (a.host.empty()) {
        r.reason = "No POP3 server is set";
        return r;
    }
    run_guard guard;
    long_operation op;
    r = pop3_converse(a, o, mode, status_line);
    current_host().status({});
    if (mode == pop3_mode::count_only && r.ok) new_mail_state().pop3_waiting = r.count;
    // Goes by count and not by ok: a collection that broke off may still have put files in place,
    // and the windows must hear of them.
    if (mode == pop3_mode::collect && r.count > 0) current_host().notify(host_notice::new_mail_arrived, o.newmail_dir);
    if (!r.ok && report && r.step != pop3_step::greeting) {
        // The messages for the two login steps do not show the reason, so the server's reply is
        // left off there; elsewhere at most 200 bytes of it are added.
        int step = static_cast<int>(r.step);
        if (!r.server_reply.empty() && step != 129 && step != 130)
            r.reason += ": " + r.server_reply.substr(0, 200);
        report_failure(a, r.error, step, r.reason);
    }
    return r;
}

smtp_result run_smtp(const server_account& a, const smtp_options& o, bool report) {
    smtp_result r;
    if (mail_run_active()) {
        r.reason = "A mail run is in progress";
        return r;
    }
    if (a.host.empty()) {
        r.reason = "No SMTP server is set";
        return r;
    }
    run_guard guard;
    long_operation op;
    r = smtp_send_queue(a, o, status_line);
    current_host().status({});
    if (r.refused > 0) current_host().notify(host_notice::new_mail_arrived, o.newmail_dir);
    if (!r.ok && report) report_failure(a, r.error, 0, r.reason);
    return r;
}

namespace {

std::function<std::optional<std::string>()> password_prompt;
std::optional<std::string> session_password;
bool logged_in = false;

// The account with the password to use: the stored one, else the one
// typed this session, else asked now. nullopt when the user cancelled.
std::optional<server_account> with_password(server_account a) {
    if (!a.password.empty()) return a;
    // Cancel leaves session_password empty, so the next call asks again; an answer is kept until
    // the program ends.
    if (!session_password && password_prompt) session_password = password_prompt();
    if (!session_password) return std::nullopt;
    a.password = *session_password;
    return a;
}

std::string string_text(int number, const char* fallback) {
    return string_table_text(number).value_or(fallback);
}

}  // namespace

void set_progress_gate(std::function<bool()> shown) { progress_gate = std::move(shown); }

void set_password_prompt(std::function<std::optional<std::string>()> prompt) { password_prompt = std::move(prompt); }

// Clears the flag only; a password typed this session stays.
void forget_login() { logged_in = false; }

int queued_count() { return smtp_queue_count(identity().home_dir); }

int check_for_mail(const mail_check& c) {
    if (program().offline || mail_run_active()) return 0;
    tcp_settings& t = internet_settings();
    int result = 0;
    bool allowed = !c.minimised || (settings().internet_flags & inet_check_minimised);
    if (!t.pop3_host.empty() && allowed && !program().starting) {
        auto account = with_password(pop3_account(t));
        // Cancel at the prompt ends the whole command, including a send that was asked for with
        // it.
        if (!account) return 0;
        // Counting alone is for idle checks; a check started otherwise collects even when the
        // setting is on.
        if (c.idle && (settings().internet_flags & inet_count_only)) {
            pop3_result r = run_pop3(*account, pop3_options_of(t), pop3_mode::count_only);
            if (r.ok) {
                logged_in = true;
                // No message picks text 60, one picks 61, and 3 pick 62, which the fallback words
                // as "3 new messages waiting on" and the host.
                std::string text = r.count == 0 ? string_text(60, "Press <F1> for help")
                                                : format_message(string_text(r.count == 1 ? 61 : 62, "%d new messages waiting on %s"),
                                                                 std::to_string(r.count), t.pop3_host);
                current_host().status(text);
            }
            result = r.ok ? r.count : -1;
        } else {
            pop3_result r = run_pop3(*account, pop3_options_of(t), pop3_mode::collect);
            // A collection that failed at a step ordered after pass still counts as a login; any
            // other failure leaves the flag as it was.
            if (r.ok || r.step > pop3_step::pass) logged_in = r.step != pop3_step::user && r.step != pop3_step::pass;
            result = r.ok ? r.count : -1;
        }
    }
    // Reached after a failed check too. The answer stays that of the check, whatever the send
    // does.
    if (c.send_too && queued_count() > 0) send_queued_mail(false);
    return result;
}

int send_queued_mail(bool user_command) {
    if (program().offline || mail_run_active()) return 0;
    tcp_settings& t = internet_settings();
    if (queued_count() == 0) {
        if (user_command) current_host().warning(message_queue_empty);
        return 0;
    }
    if (t.smtp_host.empty()) return 0;
    // Sending needs a POP3 login first (the server may check it).
    if (!t.pop3_host.empty() && !logged_in) {
        auto account = with_password(pop3_account(t));
        if (!account) return 0;
        // Reports are off because error 188 is shown instead; otherwise one failure would bring
        // two messages.
        pop3_result r = run_pop3(*account, pop3_options_of(t), pop3_mode::login_only, false);
        if (!r.ok) {
            current_host().error(message_smtp_needs_login);
            return 0;
        }
        logged_in = true;
    }
    auto account = smtp_account(t);
    // smtp_account carries the stored password only, so one typed this session is filled in here,
    // without asking for it.
    if (!account.user.empty() && account.password.empty() && session_password) account.password = *session_password;
    smtp_result r = run_smtp(account, smtp_options_of(t));
    return r.sent;
}

}  // namespace dm
