// The multipart, digest and data readers: the list of the READERM and
// READERD templates and the three dialog procedures RdrProcM, RdrProcD and
// RdrProcX, which work on the reader record of their reader window.
//
// Every action on a part or an embedded message works on a temporary
// message file made from it (make_temporary_copy), opened in a new reader
// marked as a temporary copy or deleted again.
//
// The multipart list: a line per part, its type at 10 pixels and its
// details at 150. The digest list: From, Subject and Date columns (the
// reader's digest_columns, scaled when the list is resized), red for urgent
// messages, grey for expired ones, a black dot for messages with
// attachments, separators after the From and Subject columns, the time
// right-aligned 10 pixels from the right edge and the date six widths of
// "9" further left; rows below the last entry are drawn too. In both lists
// one line can be selected, a selected line is inverted and the current
// line has a focus rectangle.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <functional>

#include "ui/kit/window.h"

class QPainter;

namespace dm::ui {

class ReaderWindow;

class PartList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PartList(QWidget* parent = nullptr);

    void set_count(int rows);
    int count() const { return rows_; }
    void set_list_font(const QFont& f);
    int row_height() const { return row_height_; }

    // The selected row (-1 when none) and the current row.
    int selected() const { return selected_; }
    void set_selected(int row);
    int current() const { return current_; }

    // Draws row `row` (rows at or past count() when empty_rows is set) in
    // rectangle r; the list inverts selected rows and frames the current.
    std::function<void(QPainter&, int row, const QRect& r)> paint_row;
    bool empty_rows = false;
    std::function<void(int row)> activated;
    std::function<void(const QString&)> typed;
    // Called when the width changes (from 0 the first time).
    std::function<void(int old_width, int new_width)> resized;
    // Called after each paint of the list (the reader benchmark waits for it).
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void update_scroll_bar();
    void set_current(int row);
    int row_at(int y) const;

    int rows_ = 0;
    int selected_ = -1;
    int current_ = 0;
    int row_height_ = 16;
    int width_ = 0;
};

// Sets up the list of a multipart or digest reader (in the template's
// placeholder) and the data reader's buttons (message 0x46D).
void setup_part_reader(ReaderWindow& r);

// The dialog procedures of the three templates.
long RdrProcM(ReaderWindow& r, unsigned msg, wparam w, lparam l);
long RdrProcD(ReaderWindow& r, unsigned msg, wparam w, lparam l);
long RdrProcX(ReaderWindow& r, unsigned msg, wparam w, lparam l);

}  // namespace dm::ui
