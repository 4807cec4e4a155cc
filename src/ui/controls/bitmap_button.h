// The bitmap button (window class BMBNdh): a flat three-dimensional push
// button that shows a bitmap and an optional text, and pops up a line of
// help when the pointer rests on it for a second. Its parameters are its
// window text at creation, eleven comma-separated fields:
//
//   text ("-" none), state flags, text x, text y, normal bitmap number,
//   disabled bitmap number, bitmap x, bitmap y, font face ("-" default),
//   font height (0 keeps 12), font style bits (1 bold, 2 italic)
//
// State flags: 0x01 double frame, 0x02 pressed (set while pressed), 0x04
// centre the text horizontally, 0x08 vertically, 0x10 do not paint the
// background, 0x20 the text is help for the popup and is not drawn.
// Bitmap numbers are the program's bitmap resources (pictures.h).
//
// Messages: 1974 (0x7B6) re-read the parameters from the window text;
// 1975 (0x7B7) set a bitmap (wparam 0 normal, 1 disabled; lparam a const
// QPixmap*, 0 to drop it); 1273 (0x4F9) close the help popup. To its
// parent it sends 1271 (0x4F7: wparam 1 entering, 0 leaving; lparam its
// number), 1272 (0x4F8: asks for help text into the std::string* in
// lparam when it has none of its own) and msg_command with its number
// when clicked.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "ui/controls/help_popup.h"
#include "ui/kit/window.h"

namespace dm::ui {



constexpr std::uint32_t bmbn_double_frame = 0x01;
constexpr std::uint32_t bmbn_pressed = 0x02;
constexpr std::uint32_t bmbn_centre_x = 0x04;
constexpr std::uint32_t bmbn_centre_y = 0x08;
constexpr std::uint32_t bmbn_no_background = 0x10;
constexpr std::uint32_t bmbn_help_text = 0x20;

constexpr int button_help_delay_ms = 1000;

struct bmbn_params {
    std::uint32_t flags = 0;
    QString text;  // at most 80 characters; empty for "-"
    int text_x = 0, text_y = 0;
    int bitmap = 0, disabled_bitmap = 0;
    int bitmap_x = 0, bitmap_y = 0;
    QString face;  // at most 40 characters; empty for "-"
    int height = 12;
    unsigned style = 0;
};

bmbn_params parse_bmbn_text(const QString& text);

// Whether buttons without help text of their own ask their parent for it
// (the user may switch help popups off).
void set_help_popups_enabled(bool on);
bool help_popups_enabled();

class BitmapButton : public QWidget {
    Q_OBJECT
public:
    BitmapButton(int id, const QString& text, QWidget* parent);
    ~BitmapButton() override;

    handle window() const { return handle_; }
    int control_id() const { return id_; }
    const bmbn_params& params() const { return params_; }
    bool pressed() const { return params_.flags & bmbn_pressed; }
    void set_window_text(const QString& text) { text_ = text; }
    const QString& window_text() const { return text_; }
    // The help popup while one is shown.
    HelpPopup* help_popup() const { return popup_.data(); }
    // The help text the popup would show: its own, or the parent's answer.
    QString help_text() const;

    QSize sizeHint() const override;

signals:
    void clicked(int id);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;

private:
    long bmbn_proc(handle h, unsigned msg, wparam w, lparam l);
    void pointer_left();
    void show_help();
    void close_help();
    QFont label_font() const;
    handle parent() const;

    handle handle_ = no_window;
    int id_;
    QString text_;
    bmbn_params params_;
    QPixmap normal_, disabled_;  // set at run time (1975)
    bool hovering_ = false;
    QPointer<HelpPopup> popup_;
};

}  // namespace dm::ui
