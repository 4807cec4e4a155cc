// The telltale (window class DMNFY, procedure nfy_proc): a small window
// titled "Mail", 80 x 38 pixels, shown while the main window is minimised.
// It paints the program's icon at the left and, beside it, in one of three
// modes (settings field 68; a click on the text cycles 0, 1, 2):
//
//   0  "+%d": messages that arrived since minimising, red when any, else green
//   1  "%d": all messages waiting
//   2  "Old: %d", "New: %d", "POP3: %d": the count at minimising, the
//      arrivals (red when any) and the POP3 count
//
// A press starts dragging it; a second press on the icon within the
// double-click time, or a double-click, restores the main window. Its
// position is kept in settings field 70.
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/kit/window.h"

namespace dm::ui {

constexpr QPoint telltale_default_pos{150, 39};
constexpr QSize telltale_size{80, 38};

class TelltaleWindow : public QWidget {
    Q_OBJECT
public:
    // restore: brings the main window back.
    explicit TelltaleWindow(std::function<void()> restore);
    ~TelltaleWindow() override;

    handle window() const { return handle_; }
    // Remembers the counts at the moment of minimising.
    void set_counts_at_minimise(int newmail, int pop3);
    int mode() const;
    // The lines shown in the current mode, with their colours.
    std::vector<std::pair<QString, QColor>> lines() const;
    // Where the text area starts (left of it is the icon).
    static constexpr int text_left = 36;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void moveEvent(QMoveEvent*) override;

private:
    long nfy_proc(handle h, unsigned msg, wparam w, lparam l);
    int arrivals() const;

    handle handle_ = no_window;
    std::function<void()> restore_;
    int newmail_at_minimise_ = 0;
    int pop3_at_minimise_ = 0;
    QPoint drag_from_;
    bool dragging_ = false;
    bool press_on_text_ = false;
    qint64 last_icon_press_ = -1;
};

// Where the telltale goes: the saved position when it lies on a screen,
// else the default place.
QPoint telltale_position(int saved_x, int saved_y);

}  // namespace dm::ui
