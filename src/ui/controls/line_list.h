// A hand-painted list of rows of one height, as the readers show their
// lines, parts and digest entries: the owner paints each row; the list
// keeps the current row and the selection, scrolls, and takes the keys and
// the mouse the same way wherever it is used.
//
// Keys: Up, Down, Page Up, Page Down, Home and End move the current row
// and select it alone; in a list with extended selection Shift extends the
// selection from the anchor and Ctrl moves without selecting. Left and
// Right scroll sideways; Enter activates the current row; a printable
// character (without Ctrl or Alt) goes to typed(). Mouse: a left click on a
// row makes it current and selects it (Ctrl toggles it and Shift extends,
// with extended selection); dragging with the button held extends the
// selection (extended selection); a double click activates the row.
//
// A selected row is shown inverted over its whole width; the current row is
// marked by an inverted bar 2 pixels wide, one pixel in from its left edge,
// or by a dotted frame while the list has the focus.
#pragma once

#include <QAbstractScrollArea>
#include <functional>
#include <vector>

class QPainter;

namespace dm::ui {

class LineList : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class selection { single, extended };
    enum class current_mark { bar, focus_frame };

    LineList(selection mode, current_mark mark, QWidget* parent = nullptr);

    // The number of rows; the first becomes current and none is selected.
    void set_count(int rows);
    int count() const { return rows_; }
    void set_row_height(int height);
    int row_height() const { return row_height_; }
    // How wide the rows' contents are, for the horizontal scroll bar, and
    // how far one step of it moves.
    void set_content_width(int width);
    void set_horizontal_step(int step);
    int first_visible_row() const;

    // The current row (-1 when there are none); making a row current
    // scrolls it into view.
    int current() const { return current_; }
    void set_current(int row);
    // Selects only this row and makes it current (-1: selects nothing).
    void set_selected(int row);
    // The first selected row, or -1.
    int selected() const;
    bool is_selected(int row) const { return row_selected(row); }
    void select_all();
    void clear_selection();
    // Rows of the selected lines, in order.
    std::vector<int> selected_rows() const;

    // Paints row `row` in r (r is shifted left by the horizontal scroll);
    // with paint_empty_rows it is also called for the rows below the last
    // one that fill the pane.
    std::function<void(QPainter&, int row, const QRect& r)> paint_row;
    bool paint_empty_rows = false;
    std::function<void(int row)> activated;
    std::function<void(const QString&)> typed;
    // Called when the width changes (from 0 the first time).
    std::function<void(int old_width, int new_width)> resized;
    // Called after each paint (the reader benchmark waits for it).
    std::function<void()> painted;

protected:
    // Where the selection and the current row are kept: by default in the
    // list; a list over rows that carry their own marks keeps them there.
    virtual bool row_selected(int row) const;
    virtual void mark_row(int row, bool selected);
    virtual void current_changed(int /*old_row*/, int /*new_row*/) {}

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void update_scroll_bars();
    int visible_rows() const;
    // The row under y, -1 below the last one (the last one with clamp).
    int row_at(int y, bool clamp) const;
    void select_range(int from, int to, bool on);
    void move_current(int row, Qt::KeyboardModifiers mods);

    selection mode_;
    current_mark mark_;
    int rows_ = 0;
    int row_height_ = 16;
    int content_width_ = 0;
    int current_ = -1;
    int anchor_ = -1;
    int width_ = 0;
    std::vector<char> marks_;
};

}  // namespace dm::ui
