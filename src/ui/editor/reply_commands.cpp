/*
 * Carries a reply or forward from the stored message to an editor window: read the text, ask the
 * user, build a record, open the editor, title it, then mark the original. Cancelling, or a step
 * reported as failed, returns before the marking, so the flag is set only once an editor is open
 * or the message was forwarded at once. The reading confirmation and the Followup hook stand apart
 * from this path.
 */
#include "ui/editor/reply_commands.h"

#include <QDialog>
#include <QWidget>

#include "compose/forward.h"
#include "compose/reading_confirmation.h"
#include "compose/reply.h"
#include "display/reader_lines.h"
#include "platform/host.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/text_format.h"
#include "store/message_ops.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/reply_dialog.h"
#include "ui/readers/reader_window.h"

namespace dm::ui {

namespace {

constexpr int str_reply_title = 21;
constexpr int str_forward_title = 53;
constexpr int str_message_title = 27;

// Attachment flags of a summary: delivered files, uuencoded or BinHex data.
constexpr std::uint32_t summary_attachment_flags = flag_attachment_files | flag_uuencoded | flag_binhex;

// Reports an unreadable message itself, so the callers just return no_window.
std::optional<std::string> original_text(const message_summary& s, int folder) {
    auto text = message_text(s, folder);
    if (!text) current_host().error(error_original_unreadable, "message loader");
    return text;
}

// The number is drawn only after the window is found, so a missing window uses none up. Replies
// and forwards share the counter: "Reply 1" may be followed by "Message 2".
void set_title(handle h, int text_number, const char* fallback) {
    QWidget* w = window_widget(h);
    if (!w) return;
    std::string format = string_table_text(text_number).value_or(fallback);
    const format_arg args[] = {long{next_reply_number()}};
    w->setWindowTitle(QString::fromStdString(display_text(format_text(format, args), false)));
}

}  // namespace

int next_reply_number() {
    // Counts for the life of the program; the increment comes first, so the first title has number
    // 1.
    static int number = 0;
    return ++number;
}

handle start_reply(message_summary& s, int folder, const reply_request& request, QWidget* parent) {
    auto text = original_text(s, folder);
    if (!text) return no_window;
    reply_choices c = reply_choices_from(settings());
    // Reply to all skips the dialog: it takes the remembered choices, and its two changes to them
    // are not written back to the settings.
    if (request.all) {
        c.reply_to_all = true;
        c.use_to = false;
    } else {
        ReplyDialog d(read_original_fields(*text), c, request.from_data_reader, parent);
        if (d.exec() != QDialog::Accepted) return no_window;
        c = d.choices();
        // Stored as soon as the dialog is accepted, so the choices are remembered even if no
        // editor opens.
        store_reply_choices(c, settings());
    }
    reply_source src;
    src.message = *text;
    src.summary = s;
    src.fixed_to = request.fixed_to;
    src.from_data_reader = request.from_data_reader;
    auto record = fill_reply(src, c);
    handle h = open_editor(*record);
    if (h == no_window) return h;
    set_title(h, str_reply_title, "Reply %d");
    if (request.mark_replied && !(s.flags & flag_replied)) update_message_flags(s, folder, flag_replied, 0);
    return h;
}

followup_command& noticeboard_followup() {
    // Created on the first call, so it can be filled through the returned reference whatever the
    // order of start-up.
    static followup_command hook;
    return hook;
}

handle start_forward(message_summary& s, int folder, QWidget* parent, bool from_data_reader, bool mark_forwarded) {
    auto text = original_text(s, folder);
    if (!text) return no_window;
    original_fields f = read_original_fields(*text);
    ForwardDialog d(display_text(f.from, true), display_text(f.subject, true),
                    display_text(s.date_text.view(), true), (s.flags & summary_attachment_flags) != 0, parent);
    d.setWindowTitle(QString::fromStdString(
        display_text(string_table_text(str_forward_title).value_or("Forward message to"), false)));
    if (d.exec() != QDialog::Accepted) return no_window;
    forward_answer a = d.answer();
    settings().forward_option = a.edit;
    forward_source src{*text, s, folder, from_data_reader};
    handle h = no_window;
    if (a.edit) {
        // Attaching the whole original takes precedence: the answer about attachments is then not
        // passed on.
        auto record = a.whole ? fill_forward_attached(src, a.address) : fill_forward(src, a.address, a.attachments);
        if (!record) return no_window;
        h = open_editor(*record);
        // The copy of the original, and the files decoded from its text,
        // live as long as the window that may send them.
        outgoing_record copy = *record;
        // The handler holds its own copy of the record, as the local one is gone when the window
        // closes. Without a window the files are removed here, which is why the test for no_window
        // comes after this step.
        if (QWidget* w = window_widget(h))
            QObject::connect(w, &QObject::destroyed, [copy] { remove_forward_copy(copy); });
        else
            remove_forward_copy(copy);
        if (h == no_window) return h;
        set_title(h, str_message_title, "Message %d");
    } else if (!forward_now(src, a.address, a.attachments)) {
        return no_window;
    }
    // Also reached after forwarding at once, when h is still no_window. A message already marked
    // is not updated again.
    if (mark_forwarded && !(s.flags & flag_forwarded)) update_message_flags(s, folder, flag_forwarded, 0);
    return h;
}

// The refusal and the summary are checked first, so the text is read only when a confirmation is
// due. Unlike in a reply, an unreadable message is passed over without a report.
void reader_confirm(const message_summary& s, int folder) {
    if (confirmations_refused() || !wants_confirmation(s)) return;
    auto text = message_text(s, folder);
    if (text) send_reading_confirmation(*text, s);
}

}  // namespace dm::ui
