// The reader's line pane: the display lines of a plain or noticeboard
// reader, one per row, in the reader font, with a horizontal scroll bar and
// several lines selectable at once.
//
// Painting a line: white behind it; a header line (line_header) shows its
// label (the text up to and including its first line feed, tab or colon)
// 5 pixels from the left, clipped to the label column, and its value in
// dark blue (0, 0, 128) 5 pixels after that column; the label column is
// (the width of "Organization:" + 10) * 6 / 5, worked out once per run and
// font. A line beginning with a blank or a tab has no label: its value is
// the text after that first character. Other lines are drawn 5 pixels from
// the left with tab stops every four average character widths, notices
// (line_notice) in red. A selected line is shown inverted, and the current
// line has an inverted bar 2 pixels wide, one pixel in from its left edge.
//
// The pane does not own the lines; its reader gives them with set_lines
// and keeps them alive. Letters typed in the pane go to the reader
// (typed()); Enter and double clicks activate the current line.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <functional>

#include "display/reader_lines.h"

namespace dm::ui {

class ReaderView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReaderView(QWidget* parent = nullptr);

    // The lines shown (not owned); the current line and selection start
    // afresh at the top.
    void set_lines(display_lines* lines);
    display_lines* lines() const { return lines_; }
    void set_reader_font(const QFont& f);

    // The current line (-1 when there are no lines); making a line current
    // scrolls it into view.
    int current() const { return current_; }
    void set_current(int row);
    void select_all();
    void clear_selection();
    // Rows of the selected lines, in order.
    std::vector<int> selected_rows() const;

    int row_height() const { return row_height_; }
    int first_visible_row() const;
    // The label column of header lines, in pixels.
    int label_column() const { return label_column_; }

    // Called for a printable character typed in the pane.
    std::function<void(const QString&)> typed;
    // Called after a paint of the pane (the reader benchmark waits for it).
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void update_scroll_bars();
    int row_at(int y) const;
    void select_range(int from, int to, bool on);
    void move_current(int row, Qt::KeyboardModifiers mods);
    void paint_line(QPainter& p, const display_line& line, const QRect& r) const;
    int text_width(const QString& s) const;

    display_lines* lines_ = nullptr;
    QFont font_;
    int row_height_ = 16;
    int ascent_ = 12;
    int label_column_ = 100;
    int tab_width_ = 32;
    int content_width_ = 0;
    int current_ = -1;
    int anchor_ = -1;
};

}  // namespace dm::ui
