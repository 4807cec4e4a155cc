// The mail runs the windows and dmtool start: one POP3 retrieval (or
// count) and one SMTP queue run, each a long operation that keeps the
// windows alive, refuses to start while another run waits, reports its
// failures with the numbered error messages and tells the windows what
// changed. The accounts come from the settings record, or from whatever
// the caller fills in (dmtool's options).
//
// Failures: returned; the caller reports them. Progress goes to the status
// line.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "inet/pop3_client.h"
#include "inet/smtp_client.h"
#include "startup/settings_internet.h"

namespace dm {

// Error messages of the Internet mailer (resource file); never renumber.
constexpr int message_tcp_timeout = 235;
constexpr int message_tcp_no_connection = 236;
constexpr int message_tcp_failed = 237;
constexpr int message_pop3_user_refused = 238;
constexpr int message_pop3_password_refused = 239;
constexpr int message_smtp_greeting_refused = 240;
constexpr int message_tcp_not_safe = 241;     // TLS or the login could not be done safely; %s why
constexpr int message_smtp_needs_login = 188;
constexpr int message_queue_empty = 224;

// The record, read on first use and kept for the run of the program.
tcp_settings& internet_settings();
bool save_internet_record();

server_account pop3_account(const tcp_settings& t);
server_account smtp_account(const tcp_settings& t);
pop3_options pop3_options_of(const tcp_settings& t);
smtp_options smtp_options_of(const tcp_settings& t);

// True while a run is in progress (a second one is refused).
bool mail_run_active();

// One POP3 conversation; with report, failures are shown with the error
// messages. The result's count is the number of files written (collect).
pop3_result run_pop3(const server_account& a, const pop3_options& o, pop3_mode mode, bool report = true);
// One SMTP queue run; with report, failures are shown.
smtp_result run_smtp(const server_account& a, const smtp_options& o, bool report = true);

// The windows' prompt for the POP3 password, asked once per session when
// none is stored; nullopt for Cancel.
void set_password_prompt(std::function<std::optional<std::string>()> prompt);
// Whether the runs' progress texts go to the status line now (the windows
// show none while the main window is minimised or the left mouse button
// is held down); unset: always.
void set_progress_gate(std::function<bool()> shown);
// Forgets that the POP3 login succeeded (the settings changed).
void forget_login();

struct mail_check {
    bool idle = false;       // started by the idle timer
    bool send_too = false;   // a check and send
    bool minimised = false;  // the main window is minimised
};
// A check for mail as the main window starts it: nothing in offline mode
// or while a run is in progress; an idle check only counts when the
// settings say so (the status line tells the count). Answers the number
// of new-mail files written (or waiting messages counted), -1 on failure.
int check_for_mail(const mail_check& c);
// Sends the queue: the user's command (warning 224 when it is empty) or
// the sending code's "send at once". Needs a POP3 login first when a POP3
// server is set (error 188). Answers the files sent.
int send_queued_mail(bool user_command);
// The number of queued files (.DMX and .DMW) in the home mailbox directory.
int queued_count();

}  // namespace dm
