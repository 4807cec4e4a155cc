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
// and keeps them alive. The pane is a LineList with extended selection:
// the selection and the current line are kept in the lines' own flags
// (line_selected, line_current). Letters typed in the pane go to the
// reader (typed()).
#pragma once

#include <QFont>

#include "display/reader_lines.h"
#include "ui/controls/line_list.h"

namespace dm::ui {

class ReaderView : public LineList {
    Q_OBJECT
public:
    explicit ReaderView(QWidget* parent = nullptr);

    // The lines shown (not owned); the current line and selection start
    // afresh at the top.
    void set_lines(display_lines* lines);
    display_lines* lines() const { return lines_; }
    void set_reader_font(const QFont& f);

    // The label column of header lines, in pixels.
    int label_column() const { return label_column_; }

protected:
    bool row_selected(int row) const override;
    void mark_row(int row, bool selected) override;
    void current_changed(int old_row, int new_row) override;

private:
    display_line* line(int row) const;
    void paint_line(QPainter& p, const display_line& line, const QRect& r) const;
    int text_width(const QString& s) const;

    display_lines* lines_ = nullptr;
    QFont font_;
    int ascent_ = 12;
    int label_column_ = 100;
    int tab_width_ = 32;
};

}  // namespace dm::ui
