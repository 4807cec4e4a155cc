// The caption button (window class GSBN, procedure gsbutton_proc): a flat
// three-dimensional text push button, used for the column captions of
// list windows. Its parameters come from its window text, split at "|"
// into up to five fields:
//
//   label | font face (at most 30) | font height (12) | style bits | no-indent
//
// style bits 1 bold, 2 italic; no-indent 0 starts the text 8 pixels in.
// They are read at creation and again on message 1974. A font is made
// only when a face is given; otherwise the button draws in the font its
// parent answers to message 1270 (a const QFont* in the answer), or its
// own widget font when the parent answers 0.
//
// A click (press and release inside) sends the parent msg_command with
// the button's control number, and emits clicked(id) for Qt parents.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/kit/window.h"

namespace dm::ui {

constexpr unsigned msg_gsbn_reread = 1974;     // re-read the parameters from the window text
constexpr unsigned msg_gsbn_parent_font = 1270;  // to the parent: answer a const QFont* or 0

struct gsbn_params {
    QString label;        // at most 40 characters
    QString face;         // empty: no font of its own
    int height = 12;
    unsigned style = 0;   // 1 bold, 2 italic
    int no_indent = 0;
};

gsbn_params parse_gsbn_text(const QString& text);

// Where the label's top-left corner goes in a button of client rectangle
// `client`: inside the rectangle shrunk by one pixel, at x = 8 (0 with
// no-indent) and y = (bottom of the shrunk rectangle - text height) / 2,
// one less when that bottom is odd; both moved by 1 while pressed.
QPoint gsbn_text_origin(const QRect& client, int text_height, bool no_indent, bool pressed);

class GsbnButton : public QWidget {
    Q_OBJECT
public:
    // A button of control number id with the given window text.
    GsbnButton(int id, const QString& text, QWidget* parent);
    ~GsbnButton() override;

    handle window() const { return handle_; }
    int control_id() const { return id_; }
    bool pressed() const { return pressed_; }
    const gsbn_params& params() const { return params_; }

    // The window text; message 1974 takes a changed text into use.
    void set_window_text(const QString& text) { text_ = text; }
    const QString& window_text() const { return text_; }

    // The arrow of a sorted column at the right edge: 1 up (ascending),
    // -1 down, 0 none.
    void set_sort_arrow(int direction);
    int sort_arrow() const { return arrow_; }

    // The font the label is drawn in.
    QFont label_font() const;

    QSize sizeHint() const override;

signals:
    void clicked(int id);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    long gsbutton_proc(handle h, unsigned msg, wparam w, lparam l);
    void read_params();

    handle handle_ = no_window;
    int id_;
    QString text_;
    gsbn_params params_;
    std::optional<QFont> own_font_;
    bool pressed_ = false;
    int arrow_ = 0;
};

// Puts a GSBN button in place of a dialog control: same text, position
// and size, the new control number new_id (named id_<new_id>). The old
// control is hidden and kept (its owner may still refer to it). Answers
// the new button, or nullptr without a control.
GsbnButton* replace_with_gsbn(QWidget* control, int new_id);

}  // namespace dm::ui
