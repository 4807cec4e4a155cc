// New mail: messages that other programs and other users' copies of this
// program leave as files of their own (extension .CNM) in the user's
// new-mail directory. This counts them for the main window's poll, collects
// MHS mail into the directory, lists the directory for the new-mail folder
// and keeps the counters other parts share.
//
// Writers create each file complete (written under a hidden name and
// linked into place), so a file that appears during a scan is whole. A
// file of fewer than 5 bytes is an aborted delivery.
//
// Failures: the scan reports bad new-mail files (warning 15) and failed MHS
// collection here; the rest return theirs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/message_summary.h"

namespace dm {

// Files of fewer bytes than this are aborted deliveries.
constexpr long aborted_delivery_size = 5;

struct new_mail_counters {
    int waiting = 0;       // new-mail files at the last count
    int pop3_waiting = 0;  // messages waiting on the POP3 server
    int retrievals = 0;    // POP3 retrievals in progress: files may still grow
};
new_mail_counters& new_mail_state();

// Hooks of later parts: collecting gateway mail before a count, the
// extension event broadcast for each new file (true = vetoed), and the
// rules for new mail applied to a rescanned message (true = taken).
void set_gateway_collector(std::function<void()> collect);
void set_new_file_veto(std::function<bool(std::string_view path)> veto);
void set_new_mail_rules(std::function<bool(message_summary& s)> rules);

// The number of new-mail files above 5 bytes (and of waiting MHS
// messages). A count started while one runs answers 0.
int count_new_mail();

// Moves the messages of one MHS mailbox folder, with their parcels, into
// the new-mail directory.
void collect_mhs_mail(std::string_view folder_name);

// Appends one summary per message file matching the pattern (a directory
// and a DOS pattern such as "*.CN?") to list. With report, a message that
// cannot be summarised shows warning 15.
void scan_directory(std::string_view pattern, std::vector<message_summary>& list, bool report);

// Adds the new-mail files not yet in the list at its head; from the poll
// nothing happens while the list holds more than 100 messages. Answers the
// number added.
int rescan_new_mail(std::vector<message_summary>& list, bool from_poll);

}  // namespace dm
