/*
 * Displays a message's lines in a scrolling list, with header lines split into a label and a value
 * column. The view does not own the lines: set_lines borrows the caller's vector, and selection
 * and current row are kept as flags in its entries, where find_in_lines also looks for its
 * starting point. set_reader_font derives the row height, label column and tab width, and measures
 * the lines again through set_lines.
 */
#include "ui/readers/reader_view.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

namespace dm::ui {
namespace {

constexpr int left_margin = 5;
const QColor value_colour(0, 0, 128);
const QColor notice_colour(255, 0, 0);

QString to_qstring(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Where a header line's label ends: after its first line feed, tab or
// colon; 0 when it has none.
qsizetype label_end(const QString& t) {
    for (qsizetype i = 0; i < t.size(); ++i) {
        QChar c = t[i];
        if (c == u'\n' || c == u'\t' || c == u':') return i + 1;
    }
    return 0;
}

// The value of a header line: after the label (or after the first
// character of a line that begins with a blank or a tab), with blanks,
// line feeds, tabs and colons skipped.
QString header_value(const QString& t, qsizetype from) {
    qsizetype i = from;
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\n' || t[i] == u'\t' || t[i] == u':')) ++i;
    return t.mid(i);
}

}  // namespace

ReaderView::ReaderView(QWidget* parent) : LineList(selection::extended, current_mark::bar, parent) {
    setObjectName(QStringLiteral("line_pane"));
    paint_row = [this](QPainter& p, int row, const QRect& r) {
        if (const display_line* l = line(row)) paint_line(p, *l, r);
        else p.fillRect(r, Qt::white);
    };
    set_reader_font(font());
}

// Null for a row outside the lines, or when no lines are set. The callers rely on this, so a row
// of -1 is simply passed over.
display_line* ReaderView::line(int row) const {
    if (!lines_ || row < 0 || static_cast<std::size_t>(row) >= lines_->size()) return nullptr;
    return &(*lines_)[static_cast<std::size_t>(row)];
}

bool ReaderView::row_selected(int row) const {
    const display_line* l = line(row);
    return l && (l->flags & line_selected);
}

void ReaderView::mark_row(int row, bool selected) {
    if (display_line* l = line(row)) l->flags = selected ? (l->flags | line_selected) : (l->flags & ~line_selected);
}

void ReaderView::current_changed(int old_row, int new_row) {
    if (display_line* l = line(old_row)) l->flags &= ~line_current;
    if (display_line* l = line(new_row)) l->flags |= line_current;
}

void ReaderView::set_reader_font(const QFont& f) {
    font_ = f;
    setFont(f);
    viewport()->setFont(f);
    QFontMetrics m(f);
    set_row_height(m.height());
    ascent_ = m.ascent();
    // Room for a long label plus a fifth: a text 80 pixels wide gives (80 + 10) * 6 / 5 = 108.
    label_column_ = (m.horizontalAdvance(QStringLiteral("Organization:")) + 10) * 6 / 5;
    // At least 1, since text_width divides by it.
    tab_width_ = std::max(1, 4 * m.averageCharWidth());
    set_horizontal_step(tab_width_ / 4);
    set_lines(lines_);
}

// The vector must outlive its use here. Selection and current flags are cleared on each call, also
// when set_reader_font passes the same lines again.
void ReaderView::set_lines(display_lines* lines) {
    lines_ = lines;
    // The horizontal range: the widest line by bytes, measured, stands for
    // all of them, so that a long message costs one measurement.
    int content_width = 0;
    if (lines_) {
        std::size_t widest = 0, longest = 0;
        for (std::size_t i = 0; i < lines_->size(); ++i) {
            (*lines_)[i].flags &= ~(line_selected | line_current);
            if ((*lines_)[i].text.size() > longest) longest = (*lines_)[i].text.size(), widest = i;
        }
        if (!lines_->empty()) {
            const display_line& l = (*lines_)[widest];
            int extra = (l.flags & line_header) ? label_column_ : 0;
            content_width = text_width(to_qstring(l.text)) + extra + 2 * left_margin;
        }
    }
    set_content_width(content_width);
    set_count(lines_ ? static_cast<int>(lines_->size()) : 0);
}

int ReaderView::text_width(const QString& s) const {
    QFontMetrics m(font_);
    if (!s.contains(u'\t')) return m.horizontalAdvance(s);
    int x = 0;
    qsizetype start = 0;
    // Runs one step past the end to measure the piece after the last tab. A tab moves to the next
    // multiple of tab_width_: at width 28, x = 15 goes to 28, and x = 28 goes on to 56.
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == u'\t') {
            x += m.horizontalAdvance(s.mid(start, i - start));
            if (i < s.size()) x = (x / tab_width_ + 1) * tab_width_;
            start = i + 1;
        }
    }
    return x;
}

void ReaderView::paint_line(QPainter& p, const display_line& line, const QRect& r) const {
    p.fillRect(r, Qt::white);
    QString t = to_qstring(line.text);
    int base = r.top() + ascent_;
    int x0 = r.left() + left_margin;
    if (line.flags & line_header) {
        // A header line that begins with a blank or tab continues the one before: it gets no
        // label, and its text goes in the value column.
        qsizetype value_from = 1;
        if (!t.isEmpty() && t[0] != u' ' && t[0] != u'\t') {
            // "Subject: Hi" gives 8, so "Subject:" is the label and "Hi" the value. A line without
            // a separator gives 0 and is drawn wholly as a value.
            qsizetype end = label_end(t);
            value_from = end;
            p.save();
            p.setClipRect(QRect(r.left(), r.top(), left_margin + label_column_, r.height()));
            p.setPen(Qt::black);
            p.drawText(x0, base, t.left(end));
            p.restore();
        }
        p.setPen(value_colour);
        p.drawText(x0 + label_column_ + left_margin, base, header_value(t, value_from));
        return;
    }
    p.setPen((line.flags & line_notice) ? notice_colour : QColor(Qt::black));
    if (!t.contains(u'\t')) {
        p.drawText(x0, base, t);
        return;
    }
    QTextOption o;
    // The same tab width as in text_width, so the drawn text agrees with the measured scroll
    // range.
    o.setTabStopDistance(tab_width_);
    o.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(x0, r.top(), 1e6, r.height()), t, o);
}

}  // namespace dm::ui
