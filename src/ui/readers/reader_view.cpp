#include "ui/readers/reader_view.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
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

ReaderView::ReaderView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("line_pane"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    set_reader_font(font());
}

void ReaderView::set_reader_font(const QFont& f) {
    font_ = f;
    viewport()->setFont(f);
    QFontMetrics m(f);
    row_height_ = std::max(1, m.height());
    ascent_ = m.ascent();
    label_column_ = (m.horizontalAdvance(QStringLiteral("Organization:")) + 10) * 6 / 5;
    tab_width_ = std::max(1, 4 * m.averageCharWidth());
    set_lines(lines_);
}

void ReaderView::set_lines(display_lines* lines) {
    lines_ = lines;
    current_ = -1;
    anchor_ = -1;
    // The horizontal range: the widest line by bytes, measured, stands for
    // all of them, so that a long message costs one measurement.
    content_width_ = 0;
    if (lines_) {
        std::size_t widest = 0, longest = 0;
        for (std::size_t i = 0; i < lines_->size(); ++i) {
            (*lines_)[i].flags &= ~(line_selected | line_current);
            if ((*lines_)[i].text.size() > longest) longest = (*lines_)[i].text.size(), widest = i;
        }
        if (!lines_->empty()) {
            const display_line& l = (*lines_)[widest];
            int extra = (l.flags & line_header) ? label_column_ : 0;
            content_width_ = text_width(to_qstring(l.text)) + extra + 2 * left_margin;
        }
        if (!lines_->empty()) {
            current_ = 0;
            (*lines_)[0].flags |= line_current;
        }
    }
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    update_scroll_bars();
    viewport()->update();
}

int ReaderView::text_width(const QString& s) const {
    QFontMetrics m(font_);
    if (!s.contains(u'\t')) return m.horizontalAdvance(s);
    int x = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == u'\t') {
            x += m.horizontalAdvance(s.mid(start, i - start));
            if (i < s.size()) x = (x / tab_width_ + 1) * tab_width_;
            start = i + 1;
        }
    }
    return x;
}

void ReaderView::update_scroll_bars() {
    int rows = lines_ ? static_cast<int>(lines_->size()) : 0;
    int visible = std::max(1, viewport()->height() / row_height_);
    verticalScrollBar()->setRange(0, std::max(0, rows - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, content_width_ - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(1, tab_width_ / 4));
}

int ReaderView::first_visible_row() const { return verticalScrollBar()->value(); }

void ReaderView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    update_scroll_bars();
}

void ReaderView::paint_line(QPainter& p, const display_line& line, const QRect& r) const {
    p.fillRect(r, Qt::white);
    QString t = to_qstring(line.text);
    int base = r.top() + ascent_;
    int x0 = r.left() + left_margin;
    if (line.flags & line_header) {
        qsizetype value_from = 1;
        if (!t.isEmpty() && t[0] != u' ' && t[0] != u'\t') {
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
    o.setTabStopDistance(tab_width_);
    o.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(x0, r.top(), 1e6, r.height()), t, o);
}

void ReaderView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setFont(font_);
    const int w = viewport()->width();
    const int h = viewport()->height();
    const int dx = horizontalScrollBar()->value();
    const int first = first_visible_row();
    const int rows = lines_ ? static_cast<int>(lines_->size()) : 0;
    int y = 0;
    for (int row = first; row < rows && y < h; ++row, y += row_height_) {
        const display_line& l = (*lines_)[static_cast<std::size_t>(row)];
        QRect r(-dx, y, w + dx, row_height_);
        paint_line(p, l, r);
        if (l.flags & (line_selected | line_current)) {
            p.save();
            p.setCompositionMode(QPainter::CompositionMode_Difference);
            if (l.flags & line_selected) p.fillRect(QRect(0, y, w, row_height_), Qt::white);
            if (l.flags & line_current) p.fillRect(QRect(1, y, 2, row_height_), Qt::white);
            p.restore();
        }
    }
    if (y < h) p.fillRect(QRect(0, y, w, h - y), Qt::white);
    if (painted) painted();
}

int ReaderView::row_at(int y) const {
    if (!lines_ || lines_->empty()) return -1;
    int row = first_visible_row() + y / row_height_;
    return std::clamp(row, 0, static_cast<int>(lines_->size()) - 1);
}

void ReaderView::set_current(int row) {
    if (!lines_ || lines_->empty()) return;
    row = std::clamp(row, 0, static_cast<int>(lines_->size()) - 1);
    if (current_ >= 0 && current_ < static_cast<int>(lines_->size()))
        (*lines_)[static_cast<std::size_t>(current_)].flags &= ~line_current;
    current_ = row;
    (*lines_)[static_cast<std::size_t>(row)].flags |= line_current;
    int first = first_visible_row();
    int visible = std::max(1, viewport()->height() / row_height_);
    if (row < first) verticalScrollBar()->setValue(row);
    else if (row >= first + visible) verticalScrollBar()->setValue(row - visible + 1);
    viewport()->update();
}

void ReaderView::select_range(int from, int to, bool on) {
    if (!lines_) return;
    if (from > to) std::swap(from, to);
    for (int i = std::max(from, 0); i <= to && i < static_cast<int>(lines_->size()); ++i) {
        auto& f = (*lines_)[static_cast<std::size_t>(i)].flags;
        f = on ? (f | line_selected) : (f & ~line_selected);
    }
}

void ReaderView::select_all() {
    if (!lines_) return;
    select_range(0, static_cast<int>(lines_->size()) - 1, true);
    viewport()->update();
}

void ReaderView::clear_selection() {
    if (!lines_) return;
    select_range(0, static_cast<int>(lines_->size()) - 1, false);
    viewport()->update();
}

std::vector<int> ReaderView::selected_rows() const {
    std::vector<int> out;
    if (!lines_) return out;
    for (std::size_t i = 0; i < lines_->size(); ++i)
        if ((*lines_)[i].flags & line_selected) out.push_back(static_cast<int>(i));
    return out;
}

void ReaderView::move_current(int row, Qt::KeyboardModifiers mods) {
    if (!lines_ || lines_->empty()) return;
    row = std::clamp(row, 0, static_cast<int>(lines_->size()) - 1);
    if (mods & Qt::ShiftModifier) {
        if (anchor_ < 0) anchor_ = current_ < 0 ? row : current_;
        clear_selection();
        select_range(anchor_, row, true);
    } else if (!(mods & Qt::ControlModifier)) {
        anchor_ = row;
        clear_selection();
        select_range(row, row, true);
    }
    set_current(row);
}

void ReaderView::keyPressEvent(QKeyEvent* e) {
    int page = std::max(1, viewport()->height() / row_height_ - 1);
    int cur = std::max(current_, 0);
    switch (e->key()) {
        case Qt::Key_Up: move_current(cur - 1, e->modifiers()); return;
        case Qt::Key_Down: move_current(cur + 1, e->modifiers()); return;
        case Qt::Key_PageUp: move_current(cur - page, e->modifiers()); return;
        case Qt::Key_PageDown: move_current(cur + page, e->modifiers()); return;
        case Qt::Key_Home: move_current(0, e->modifiers()); return;
        case Qt::Key_End: move_current(lines_ ? static_cast<int>(lines_->size()) - 1 : 0, e->modifiers()); return;
        case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
        case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
        default: break;
    }
    QString text = e->text();
    if (!text.isEmpty() && text[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (typed) typed(text);
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void ReaderView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    int row = row_at(static_cast<int>(e->position().y()));
    if (row < 0 || e->button() != Qt::LeftButton) return;
    if (e->modifiers() & Qt::ControlModifier) {
        auto& f = (*lines_)[static_cast<std::size_t>(row)].flags;
        f ^= line_selected;
        anchor_ = row;
        set_current(row);
        return;
    }
    move_current(row, e->modifiers() & Qt::ShiftModifier);
}

void ReaderView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    int row = row_at(static_cast<int>(e->position().y()));
    if (row >= 0) move_current(row, Qt::ShiftModifier);
}

}  // namespace dm::ui
