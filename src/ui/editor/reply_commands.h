// The Reply, Reply to all and Forward commands of readers and folder
// windows, and the reading confirmation a reader sends: they read the
// stored message, ask with the reply or forward dialog, and open an editor
// filled from the record compose/reply.h or compose/forward.h builds (or
// forward at once). A message replied to or forwarded is marked so.
#pragma once

#include <functional>
#include <string>

#include "parse/message_summary.h"
#include "ui/kit/window.h"

class QWidget;

namespace dm::ui {

// How a reply starts.
struct reply_request {
    bool all = false;              // reply to all without asking (the Reply to all command)
    std::string fixed_to;          // a fixed address (the To field is not taken from the message)
    bool from_data_reader = false; // the body starts empty
    bool mark_replied = true;      // false for a temporary copy (an embedded message)
};

// The reply editor, or no_window when the user cancelled or the message
// could not be read (reported).
handle start_reply(message_summary& s, int folder, const reply_request& request, QWidget* parent = nullptr);

// FORWARD, then an editor or the message sent at once. The editor, or
// no_window (also after sending at once).
handle start_forward(message_summary& s, int folder, QWidget* parent = nullptr, bool from_data_reader = false,
                     bool mark_forwarded = true);

// Followup of a noticeboard message: a new message to "NB:" and its board.
// The noticeboards fill it; while it is empty the readers' Followup button
// stays disabled.
using followup_command = std::function<void(const message_summary& s, int folder)>;
followup_command& noticeboard_followup();

// Sends the reading confirmation the message asks for, if any and unless
// the user refuses them; the message's text is read for its addresses.
void reader_confirm(const message_summary& s, int folder);

// The running numbers of the editors' titles "Reply %d" and "Message %d".
int next_reply_number();

}  // namespace dm::ui
