#include "inet/mail_run.h"

#include "compose/queue_file.h"
#include "inet/password_scramble.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/operations.h"
#include "startup/identity.h"
#include "store/new_mail.h"

namespace dm {

namespace {

int active_runs = 0;

struct run_guard {
    run_guard() { ++active_runs; }
    ~run_guard() { --active_runs; }
};

tls_mode mode_of(std::uint8_t stored) {
    switch (stored) {
        case tcp_tls_offered: return tls_mode::offered;
        case tcp_tls_none: return tls_mode::none;
        case tcp_tls_implicit: return tls_mode::implicit;
        default: return tls_mode::required;
    }
}

void status_line(const std::string& text) { current_host().status(text); }

// The error message for a failed conversation: a lost or refused
// connection, a time-out, a refused login, or what else failed.
void report_failure(const server_account& a, tcp_error error, int step_code, const std::string& reason) {
    host& h = current_host();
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
    a.timeout = t.timeout ? t.timeout : 30;
    return a;
}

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
    if (mode == pop3_mode::collect && r.count > 0) current_host().notify(host_notice::new_mail_arrived, o.newmail_dir);
    if (!r.ok && report && r.step != pop3_step::greeting) {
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

}  // namespace dm
