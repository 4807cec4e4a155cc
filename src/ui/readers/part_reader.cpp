/*
 * Shows the parts of a multipart message or the entries of a digest as list rows, and carries out
 * the commands given on them. setup_part_reader hangs the paint, key and resize callbacks on the
 * list, and these read the ReaderWindow's parts, entries and columns afresh at each call. RdrProcM
 * and RdrProcD turn the selected row into a mime_part, and copy_part makes a message file of it
 * where one is needed. That file passes to the reader opened on it, is discarded after a move, or
 * joins the temporary viewing files after a reply. RdrProcX uses no list and works on the reader's
 * own part.
 */
#include "ui/readers/part_reader.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "display/viewer_defs.h"
#include "platform/host.h"
#include "store/message_ops.h"
#include "store/message_stream.h"
#include "startup/settings.h"
#include "ui/folders/folder_commands.h"
#include "ui/kit/fonts.h"
#include "ui/kit/messages.h"
#include "ui/attachments/mime_view_dialog.h"
#include "display/part_lines.h"
#include "ui/editor/reply_commands.h"
#include "ui/kit/commands.h"
#include "ui/readers/reader_open.h"
#include "ui/readers/reader_window.h"

namespace dm::ui {
namespace {

// Row painting and caption placing both take their x positions from these two constants, so a
// caption stays over its column when one is changed.
constexpr int multipart_type_x = 10;
constexpr int multipart_details_x = 150;
const QColor grey(128, 128, 128);

QString utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Puts the list into the template's placeholder, or straight into the dialog when the template has
// none. The stretch of 1 gives the list the spare room of the surrounding box; indexOf answers -1
// for a holder outside that layout, which is then left alone.
void place_list(ReaderWindow& r, LineList* list) {
    QWidget* holder = r.form().placeholder;
    if (!holder) holder = r.dialog();
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    if (auto* parent_layout = r.dialog()->layout()) {
        int i = parent_layout->indexOf(holder);
        if (auto* box = qobject_cast<QBoxLayout*>(parent_layout); box && i >= 0) box->setStretch(i, 1);
    }
}

// The column captions stand over their columns: they leave the template's
// row of captions for a strip of their own in which they are placed by
// hand whenever the list changes its size.
QWidget* make_caption_strip(ReaderWindow& r) {
    reader_form& form = r.form();
    QHBoxLayout* captions = form.captions;
    if (!captions) return nullptr;
    auto* strip = new QWidget(r.dialog());
    strip->setObjectName(QStringLiteral("caption_strip"));
    int height = 0;
    for (QLabel* label : {form.caption_type, form.caption_details, form.caption_from, form.caption_subject,
                          form.caption_date}) {
        // A template has captions for its own columns only, so the labels of the other kind of
        // reader may be null here.
        if (!label) continue;
        // The label must leave the layout before it is moved by hand, or the layout would go on
        // setting its position.
        captions->removeWidget(label);
        label->setParent(strip);
        label->adjustSize();
        height = std::max(height, label->sizeHint().height());
        label->show();
    }
    strip->setFixedHeight(height);
    captions->insertWidget(0, strip, 1);
    form.caption_strip = strip;
    return strip;
}

// Moves a caption over list column x. The list and the strip have different origins, so both are
// mapped to the dialog and subtracted: with the viewport at 12 and the strip at 9 in the dialog,
// column 150 gives 153 in the strip. Nothing happens before make_caption_strip has run, or for a
// label that is not in the strip.
void place_caption(ReaderWindow& r, QLabel* label, int x) {
    QWidget* strip = r.form().caption_strip;
    LineList* list = r.part_list();
    if (!strip || !label || label->parentWidget() != strip || !list) return;
    QPoint at = list->viewport()->mapTo(r.dialog(), QPoint(x, 0)) - strip->mapTo(r.dialog(), QPoint(0, 0));
    label->move(at.x(), 0);
}

void paint_multipart_row(ReaderWindow& r, QPainter& p, int row, const QRect& rect) {
    p.fillRect(rect, Qt::white);
    const auto& parts = r.part().parts;
    if (row < 0 || static_cast<std::size_t>(row) >= parts.size()) return;
    const mime_part& part = parts[static_cast<std::size_t>(row)];
    QFontMetrics m(p.font());
    // Centres the text by its baseline: in a row 18 high with ascent 12 and descent 4 it lies (18
    // + 12 - 4) / 2 = 13 below the top, leaving one pixel above and below.
    int base = rect.top() + (rect.height() + m.ascent() - m.descent()) / 2;
    p.setPen(Qt::black);
    p.save();
    // A long type is cut off 4 pixels before the details column, at 146, instead of running into
    // it.
    p.setClipRect(QRect(rect.left() + multipart_type_x, rect.top(), multipart_details_x - multipart_type_x - 4,
                        rect.height()));
    p.drawText(rect.left() + multipart_type_x, base, utf8(part_type_text(part)));
    p.restore();
    p.drawText(rect.left() + multipart_details_x, base, utf8(part_details_text(part)));
}

void paint_digest_row(ReaderWindow& r, QPainter& p, int row, const QRect& rect) {
    static int nine_width = 0;  // measured once, with the first digest line drawn
    p.fillRect(rect, Qt::white);
    const digest_columns& c = r.columns();
    QFontMetrics m(p.font());
    if (nine_width == 0) nine_width = m.horizontalAdvance(QLatin1Char('9'));
    int base = rect.top() + (rect.height() + m.ascent() - m.descent()) / 2;
    int x0 = rect.left();
    p.setPen(Qt::black);
    // Each separator stands 3 pixels into the 10 pixel gap that scale_digest_columns leaves
    // between two columns.
    int sep1 = x0 + c.from_left + c.from_width + 3;
    int sep2 = x0 + c.subject_left + c.subject_width + 3;
    p.drawLine(sep1, rect.top(), sep1, rect.bottom());
    p.drawLine(sep2, rect.top(), sep2, rect.bottom());
    const auto& list = r.digest_list();
    // The background and separators are drawn by now, so a row below the last entry still
    // continues the column lines down the list.
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return;
    const digest_entry& e = list[static_cast<std::size_t>(row)];
    const message_summary& s = e.summary;
    // Urgent is tested first, so a message that is both urgent and expired is drawn in red.
    QColor colour = (s.flags & flag_urgent) ? QColor(Qt::red) : (s.flags & flag_expired) ? grey : QColor(Qt::black);
    if (s.flags & (flag_attachment_files | flag_uuencoded | flag_binhex)) {
        // The dot is a third of the row's height but at least 2 pixels: a row of 18 gives a dot of
        // 6, centred 6 below the top.
        int d = std::max(2, rect.height() / 3);
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(x0 + 4, rect.top() + (rect.height() - d) / 2, d, d));
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(colour);
    p.save();
    p.setClipRect(QRect(x0 + c.from_left, rect.top(), c.from_width, rect.height()));
    p.drawText(x0 + c.from_left, base, utf8(e.sender));
    p.restore();
    p.save();
    p.setClipRect(QRect(x0 + c.subject_left, rect.top(), c.subject_width, rect.height()));
    p.drawText(x0 + c.subject_left, base, utf8(e.subject));
    p.restore();
    auto [date, time] = split_date_text(s.date_text.view());
    // Date and time are placed from the right edge, not from date_left, which serves the Date
    // caption alone. Each is moved left by its own width so that its end lines up from row to row.
    int right = rect.right() - 10;
    QString t = utf8(time), d = utf8(date);
    p.drawText(right - m.horizontalAdvance(t), base, t);
    int date_right = right - 6 * nine_width;
    p.drawText(date_right - m.horizontalAdvance(d), base, d);
}

// The digest columns follow the list's width: From and Subject scaled by
// the ratio of the new to the old width, measured from the From column.
void scale_digest_columns(ReaderWindow& r, int old_width, int new_width) {
    digest_columns& c = r.columns();
    // Both widths must reach beyond the From column, which keeps the divisor above zero. With
    // from_left 20 and from_width 100, going from 420 to 620 gives 100 * 600 / 400 = 150, and
    // Subject then starts at 20 + 150 + 10 = 180.
    if (old_width > c.from_left && new_width > c.from_left) {
        c.from_width = c.from_width * (new_width - c.from_left) / (old_width - c.from_left);
        c.subject_width = c.subject_width * (new_width - c.from_left) / (old_width - c.from_left);
    }
    c.subject_left = c.from_left + c.from_width + 10;
    c.date_left = c.subject_left + c.subject_width + 10;
}

void place_captions(ReaderWindow& r) {
    if (r.mode() == reader_mode::digest) {
        const digest_columns& c = r.columns();
        place_caption(r, r.form().caption_from, c.from_left);
        place_caption(r, r.form().caption_subject, c.subject_left);
        place_caption(r, r.form().caption_date, c.date_left);
    } else {
        place_caption(r, r.form().caption_type, multipart_type_x);
        place_caption(r, r.form().caption_details, multipart_details_x);
    }
}

// Makes the temporary copy of a part or an embedded message of the
// reader's message; false when the message cannot be read or the copy
// cannot be made (each reported where it failed).
bool copy_part(ReaderWindow& r, const mime_part& part, message_summary& copy, std::string& path) {
    auto text = r.message_text();
    if (!text) return false;
    mime_part fresh;
    // The part is resolved against the text just read, and the copy is made from that result, not
    // from the part passed in. The order matters: fresh is filled by the first call and used by
    // the second.
    return resolve_part(*text, part, fresh) && make_temporary_copy(r.summary(), *text, fresh, copy, path);
}

// Opens the temporary copy of a part or an embedded message in a reader
// marked as a temporary copy; a copy that cannot be made is skipped.
void open_copy(ReaderWindow& r, const mime_part& part) {
    message_summary copy;
    std::string path;
    // After this call the file is no longer this function's concern: open_temporary_copy discards
    // it itself when no reader opens.
    if (copy_part(r, part, copy, path)) open_temporary_copy(copy, path);
}

// The part of the selected row, or null without a list, a selection or a matching part. In a
// digest the rows are counted from digest_list but looked up in parts, so both must keep the same
// order. The pointer leads into the reader's own vector and is valid only while that is unchanged.
const mime_part* selected_part(ReaderWindow& r) {
    int row = r.part_list() ? r.part_list()->selected() : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= r.part().parts.size()) return nullptr;
    return &r.part().parts[static_cast<std::size_t>(row)];
}

void multipart_open(ReaderWindow& r) {
    const mime_part* part = selected_part(r);
    if (!part) return;
    // These three types can be shown as a message, so they open in a reader of their own; other
    // types go to a modal dialog that works on the original message.
    if (part->type == mime_type_text || part->type == mime_type_multipart || part->type == mime_type_message) {
        open_copy(r, *part);
        return;
    }
    MimeViewDialog d(r.summary(), r.folder(), *part, &r);
    d.exec();
}

void digest_move(ReaderWindow& r) {
    const mime_part* part = selected_part(r);
    if (!part) return;
    // The folder is asked for before the copy is made, so cancelling leaves no temporary file
    // behind.
    std::string dest = select_folder(&r);
    if (dest.empty()) return;
    message_summary copy;
    std::string path;
    if (!copy_part(r, *part, copy, path)) return;
    // The copy's summary already holds the embedded message's sender,
    // subject and date.
    (void)add_message(copy, new_mail_directory, dest);  // reports its own failure
    // The copy goes whether or not it was added. The embedded message itself stays in the digest.
    discard_temporary_copy(copy, path);
}

// Replies to or forwards the selected embedded message: the reply or
// forward reads its temporary copy, which then joins the temporary viewing
// files that the readers delete whenever one of them closes.
void digest_reply(ReaderWindow& r, int id) {
    const mime_part* part = selected_part(r);
    if (!part) return;
    message_summary copy;
    std::string path;
    if (!copy_part(r, *part, copy, path)) return;
    if (id == id_rdr_forward) {
        start_forward(copy, new_mail_directory, &r, false, false);
    } else {
        reply_request request;
        request.all = id == cmd_reply_all;
        request.mark_replied = false;
        start_reply(copy, new_mail_directory, request, &r);
    }
    // Only the registration ends here. Unlike discard_temporary_copy, this leaves the file on
    // disk, because the reply or forward may still read it.
    if (copy.is_registered()) release_file(copy);
    add_temporary_viewing_file(path);
}

}  // namespace

LineList* make_part_list(QWidget* parent) {
    auto* list = new LineList(LineList::selection::single, LineList::current_mark::focus_frame, parent);
    list->setObjectName(QStringLiteral("part_list"));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    set_part_list_font(*list, list->font());
    return list;
}

void set_part_list_font(LineList& list, const QFont& f) {
    list.setFont(f);
    // The painters take their font from the viewport and the rows are measured from p.font(), so
    // list, viewport and row height have to change together.
    list.viewport()->setFont(f);
    list.set_row_height(QFontMetrics(f).height() + 2);
}

// Connects the list to its reader, whose mode, parts and digest entries must be known by now. The
// callbacks hold r by reference, so the reader has to outlive the list. A reader without a list is
// left as it is.
void setup_part_reader(ReaderWindow& r) {
    LineList* list = r.part_list();
    if (!list) return;
    handle h = r.window();
    set_part_list_font(*list, font_create(settings().reader_font));
    list->typed = [&r](const QString& t) { r.key_typed(t); };
    // A row that is activated sends the same command as the OK button, so both take one path
    // through the dialog procedures.
    list->activated = [h](int) { send_message(h, msg_command, id_ok); };
    if (r.mode() == reader_mode::multipart) {
        list->set_count(static_cast<int>(r.part().parts.size()));
        list->paint_row = [&r](QPainter& p, int row, const QRect& rect) { paint_multipart_row(r, p, row, rect); };
    } else {
        list->set_count(static_cast<int>(r.digest_list().size()));
        list->paint_empty_rows = true;
        list->paint_row = [&r](QPainter& p, int row, const QRect& rect) { paint_digest_row(r, p, row, rect); };
    }
    list->resized = [&r](int old_width, int new_width) {
        // An old width of 0 offers no ratio to scale by, so the columns then keep their widths and
        // only the captions are placed.
        if (r.mode() == reader_mode::digest && old_width > 0) scale_digest_columns(r, old_width, new_width);
        place_captions(r);
    };
    place_list(r, list);
    make_caption_strip(r);
}

// Answers 1 for a command it has handled and 0 for anything else; the other two procedures keep
// the same rule.
long RdrProcM(ReaderWindow& r, unsigned msg, wparam w, lparam) {
    if (msg != msg_command) return 0;
    switch (static_cast<int>(w)) {
        case id_rdr_open:
        case id_ok: multipart_open(r); return 1;
        case id_rdr_next: r.step(true, QApplication::keyboardModifiers()); return 1;
        case id_rdr_previous: r.step(false, QApplication::keyboardModifiers()); return 1;
    }
    return 0;
}

long RdrProcD(ReaderWindow& r, unsigned msg, wparam w, lparam) {
    if (msg != msg_command) return 0;
    switch (static_cast<int>(w)) {
        case id_rdr_open:
        case id_ok:
            if (const mime_part* part = selected_part(r)) open_copy(r, *part);
            return 1;
        case id_rdr_reply:
        case id_rdr_forward:
        case cmd_reply_all:
            digest_reply(r, static_cast<int>(w));
            // The folder choice or the reply may have taken the focus, so it is given back to the
            // list. Opening does not do this, since the new reader takes the focus.
            if (r.part_list()) r.part_list()->setFocus();
            return 1;
        case id_rdr_digest_move:
            digest_move(r);
            if (r.part_list()) r.part_list()->setFocus();
            return 1;
        case id_rdr_next: r.step(true, QApplication::keyboardModifiers()); return 1;
        case id_rdr_previous: r.step(false, QApplication::keyboardModifiers()); return 1;
    }
    if (r.part_list()) r.part_list()->setFocus();
    return 0;
}

long RdrProcX(ReaderWindow& r, unsigned msg, wparam w, lparam) {
    if (msg == msg_reader_setup) {
        // Without a viewer for the part, View and Save/Edit cannot work.
        bool viewer = viewer_find(part_attachment(r.part()), nullptr, nullptr);
        // A template may lack either button, in which case button() gives null and it is passed
        // over.
        for (int id : {id_rdr_data_view, id_rdr_data_save_edit})
            if (QPushButton* b = r.button(id)) b->setEnabled(viewer);
        return 1;
    }
    if (msg != msg_command) return 0;
    switch (static_cast<int>(w)) {
        case id_rdr_data_save: save_part_as(r.summary(), r.folder(), r.part(), &r); return 1;
        case id_rdr_data_view: view_part(r.summary(), r.folder(), r.part()); return 1;
        case id_rdr_data_save_edit: save_and_edit_part(r.summary(), r.folder(), r.part(), &r); return 1;
        case id_rdr_data_open: {
            // A new plain reader for the same message, then this one goes.
            reader_set_open_as_plain_text(true);
            // The flag has to be set before this call, because create_reader reads and clears it.
            // reader_open would not do here: it would find this very reader showing the message
            // and merely bring it forward.
            reader_create(r.summary(), r.folder());
            // Closing comes last, as the summary and folder handed over above belong to this
            // reader.
            r.close_reader();
            return 1;
        }
        case id_rdr_next: r.step(true, QApplication::keyboardModifiers()); return 1;
        case id_rdr_previous: r.step(false, QApplication::keyboardModifiers()); return 1;
    }
    return 0;
}

}  // namespace dm::ui
