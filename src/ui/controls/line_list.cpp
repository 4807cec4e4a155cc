/*
 * Keeps a scrolling list of equally high rows, with a current row, a selection and an anchor from
 * which ranges extend. Keys and mouse are turned into row numbers and mostly pass through
 * move_current, which updates the selection and then calls set_current to scroll and repaint.
 * Selection is read and written through the virtual row_selected and mark_row, so a derived list
 * can store the marks elsewhere. Painting lets the owner draw a row first and then inverts parts
 * of it to show its state.
 */
#include "ui/controls/line_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace dm::ui {

LineList::LineList(selection mode, current_mark mark, QWidget* parent)
    : QAbstractScrollArea(parent), mode_(mode), mark_(mark) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // Qt does not erase the viewport before painting, so paintEvent has to cover all of it, and a
    // paint_row callback has to fill its whole rectangle.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void LineList::set_count(int rows) {
    rows_ = std::max(rows, 0);
    marks_.assign(static_cast<std::size_t>(rows_), 0);
    // Looks redundant after the assign, but a derived class that keeps its own marks is cleared
    // only through mark_row.
    select_range(0, rows_ - 1, false);
    int old = current_;
    current_ = rows_ > 0 ? 0 : -1;
    anchor_ = -1;
    // The old row belongs to the previous contents and may lie beyond the new count; the new one
    // is -1 for an empty list.
    current_changed(old, current_);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    update_scroll_bars();
    viewport()->update();
}

void LineList::set_row_height(int height) {
    row_height_ = std::max(1, height);
    update_scroll_bars();
    viewport()->update();
}

void LineList::set_content_width(int width) {
    content_width_ = std::max(0, width);
    update_scroll_bars();
}

void LineList::set_horizontal_step(int step) { horizontalScrollBar()->setSingleStep(std::max(1, step)); }

// Counts whole rows only, and at least 1 so that paging and scrolling still work in a tiny pane.
int LineList::visible_rows() const { return std::max(1, viewport()->height() / row_height_); }

int LineList::first_visible_row() const { return verticalScrollBar()->value(); }

void LineList::update_scroll_bars() {
    int visible = visible_rows();
    // The scroll value is a row number, not pixels: 100 rows with 10 visible give a range of 0 to
    // 90, which puts the last row at the bottom.
    verticalScrollBar()->setRange(0, std::max(0, rows_ - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, content_width_ - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

bool LineList::row_selected(int row) const {
    return row >= 0 && row < static_cast<int>(marks_.size()) && marks_[static_cast<std::size_t>(row)];
}

void LineList::mark_row(int row, bool selected) {
    if (row >= 0 && row < static_cast<int>(marks_.size())) marks_[static_cast<std::size_t>(row)] = selected;
}

// Leaves the selection alone and clamps the row into range. current_changed is called even when
// the row stays the same, so overrides must allow for equal arguments.
void LineList::set_current(int row) {
    if (rows_ == 0) return;
    row = std::clamp(row, 0, rows_ - 1);
    int old = current_;
    current_ = row;
    current_changed(old, row);
    int first = first_visible_row();
    int visible = visible_rows();
    // Scrolls no further than needed: with 10 visible rows, going down to row 25 makes row 16 the
    // first one shown.
    if (row < first) verticalScrollBar()->setValue(row);
    else if (row >= first + visible) verticalScrollBar()->setValue(row - visible + 1);
    viewport()->update();
}

void LineList::select_range(int from, int to, bool on) {
    // For an empty list callers pass 0 and -1; after the swap the loop still marks nothing,
    // because i < rows_ fails at once.
    if (from > to) std::swap(from, to);
    for (int i = std::max(from, 0); i <= to && i < rows_; ++i) mark_row(i, on);
}

void LineList::set_selected(int row) {
    // A row out of range, such as -1, only clears the selection; the current row and the anchor
    // stay.
    select_range(0, rows_ - 1, false);
    if (row >= 0 && row < rows_) {
        mark_row(row, true);
        anchor_ = row;
        set_current(row);
    }
    viewport()->update();
}

int LineList::selected() const {
    for (int i = 0; i < rows_; ++i)
        if (row_selected(i)) return i;
    return -1;
}

void LineList::select_all() {
    select_range(0, rows_ - 1, true);
    viewport()->update();
}

void LineList::clear_selection() {
    select_range(0, rows_ - 1, false);
    viewport()->update();
}

std::vector<int> LineList::selected_rows() const {
    std::vector<int> out;
    for (int i = 0; i < rows_; ++i)
        if (row_selected(i)) out.push_back(i);
    return out;
}

void LineList::move_current(int row, Qt::KeyboardModifiers mods) {
    if (rows_ == 0) return;
    row = std::clamp(row, 0, rows_ - 1);
    // The anchor stays put while Shift is held and the range is rebuilt each time: from anchor 2,
    // moving to 5 selects 2 to 5, and then moving to 1 selects 1 to 2. Without an anchor the
    // current row becomes it. Shift is tested before Ctrl and wins when both are held.
    if (mode_ == selection::extended && (mods & Qt::ShiftModifier)) {
        if (anchor_ < 0) anchor_ = current_ < 0 ? row : current_;
        select_range(0, rows_ - 1, false);
        select_range(anchor_, row, true);
    } else if (mode_ == selection::single || !(mods & Qt::ControlModifier)) {
        anchor_ = row;
        select_range(0, rows_ - 1, false);
        mark_row(row, true);
    }
    set_current(row);
}

void LineList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setFont(font());
    const int w = viewport()->width();
    const int h = viewport()->height();
    const int dx = horizontalScrollBar()->value();
    int y = 0;
    for (int row = first_visible_row(); y < h && (row < rows_ || paint_empty_rows); ++row, y += row_height_) {
        // With dx 30 and a pane 200 wide, r starts at -30 and is 230 wide, so it still ends at the
        // pane's right edge.
        QRect r(-dx, y, w + dx, row_height_);
        if (paint_row) paint_row(p, row, r);
        else p.fillRect(r, Qt::white);
        if (row >= rows_) continue;
        const bool selected = row_selected(row);
        const bool current = row == current_;
        if (!selected && !current) continue;
        p.save();
        // Difference with white inverts what the owner painted. The bar of a selected current row
        // is inverted twice and so shows the original colours against the inverted row.
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        if (selected) p.fillRect(QRect(0, y, w, row_height_), Qt::white);
        if (current && mark_ == current_mark::bar) p.fillRect(QRect(1, y, 2, row_height_), Qt::white);
        if (current && mark_ == current_mark::focus_frame && hasFocus()) {
            p.setPen(QPen(Qt::white, 1, Qt::DotLine));
            p.drawRect(QRect(0, y, w, row_height_).adjusted(0, 0, -1, -1));
        }
        p.restore();
    }
    if (y < h) p.fillRect(QRect(0, y, w, h - y), Qt::white);
    if (painted) painted();
}

void LineList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    int old = width_;
    width_ = viewport()->width();
    update_scroll_bars();
    // width_ is updated before the callback runs, and changes of height alone are not reported.
    if (resized && old != width_) resized(old, width_);
}

void LineList::keyPressEvent(QKeyEvent* e) {
    // A page is one row less than fits, so one row of the old view stays visible: 10 visible rows
    // move by 9.
    int page = std::max(1, visible_rows() - 1);
    int cur = std::max(current_, 0);
    switch (e->key()) {
        case Qt::Key_Up: move_current(cur - 1, e->modifiers()); return;
        case Qt::Key_Down: move_current(cur + 1, e->modifiers()); return;
        case Qt::Key_PageUp: move_current(cur - page, e->modifiers()); return;
        case Qt::Key_PageDown: move_current(cur + page, e->modifiers()); return;
        case Qt::Key_Home: move_current(0, e->modifiers()); return;
        case Qt::Key_End: move_current(rows_ - 1, e->modifiers()); return;
        case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
        case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // In an empty list the current row is -1, and the callback receives that.
            if (activated) activated(current_);
            return;
        default: break;
    }
    QString text = e->text();
    if (!text.isEmpty() && text[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (typed) typed(text);
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

// A y above the pane counts as 0 and gives the first visible row. With first row 10 and height 16,
// y 40 gives row 12.
int LineList::row_at(int y, bool clamp) const {
    if (rows_ == 0) return -1;
    int row = first_visible_row() + std::max(y, 0) / row_height_;
    if (row >= rows_) return clamp ? rows_ - 1 : -1;
    return row;
}

void LineList::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    int row = row_at(static_cast<int>(e->position().y()), false);
    if (row < 0 || e->button() != Qt::LeftButton) return;
    // A Ctrl click toggles the row directly, since move_current would leave its mark unchanged; it
    // also sets the anchor for a later Shift.
    if (mode_ == selection::extended && (e->modifiers() & Qt::ControlModifier)) {
        mark_row(row, !row_selected(row));
        anchor_ = row;
        set_current(row);
        return;
    }
    move_current(row, e->modifiers() & Qt::ShiftModifier);
}

void LineList::mouseMoveEvent(QMouseEvent* e) {
    if (mode_ != selection::extended || !(e->buttons() & Qt::LeftButton)) return;
    // Clamping lets a drag below the last row select to the end, and a row outside the pane is
    // scrolled into view by set_current.
    int row = row_at(static_cast<int>(e->position().y()), true);
    if (row >= 0) move_current(row, Qt::ShiftModifier);
}

void LineList::mouseDoubleClickEvent(QMouseEvent* e) {
    int row = row_at(static_cast<int>(e->position().y()), false);
    if (row < 0 || e->button() != Qt::LeftButton) return;
    // Passing no modifiers makes the row the only selected one before the owner is told to
    // activate it.
    move_current(row, {});
    if (activated) activated(row);
}

}  // namespace dm::ui
