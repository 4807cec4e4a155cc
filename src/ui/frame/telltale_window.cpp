/*
 * Paints the mail counts in a small frameless window and turns mouse presses into dragging, a
 * change of mode or a return to the main window. The counts come live from new_mail_state(); the
 * window itself stores just the two taken at minimising, and arrivals() is the difference.
 * Position and mode are written straight into the settings as they change. set_counts_at_minimise
 * must run at each minimising, or the arrivals are measured from an older moment.
 */
#include "ui/frame/telltale_window.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>

#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/new_mail.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/messages.h"
#include "ui/kit/pictures.h"

namespace dm::ui {
namespace {

constexpr int str_old = 109;
constexpr int str_new = 110;
constexpr int str_pop3 = 111;

QString counted(int text, const char* fallback, int n) {
    std::string format = string_table_text(text).value_or(fallback);
    return from_ansi(format_message(format, std::to_string(n), {}));
}

}  // namespace

// Just the top left corner has to lie on a screen. The point 0, 0 stands for "nothing saved" and
// gives the default place.
QPoint telltale_position(int x, int y) {
    QRect r(QPoint(x, y), telltale_size);
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(r.topLeft()) && (x != 0 || y != 0)) return {x, y};
    return telltale_default_pos;
}

TelltaleWindow::TelltaleWindow(std::function<void()> restore)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), restore_(std::move(restore)) {
    setObjectName(QStringLiteral("DMNFY"));
    setWindowTitle(QStringLiteral("Mail"));
    setWindowIcon(window_icon_of(window_icon::application));
    if (settings().minimised_options & 0x2) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setFixedSize(telltale_size);
    handle_ = register_window(this, "DMNFY", [this](handle h, unsigned msg, wparam w, lparam l) {
        return nfy_proc(h, msg, w, l);
    });
    const pair& p = settings().notifier_position;
    // The move ends in moveEvent, so a default place chosen here also goes into the settings.
    move(telltale_position(p[0], p[1]));
}

TelltaleWindow::~TelltaleWindow() { unregister_window(handle_); }

long TelltaleWindow::nfy_proc(handle, unsigned msg, wparam, lparam) {
    if (msg == msg_close) {
        // Closing hides the window, so the same object can be shown again.
        hide();
        return 1;
    }
    return 0;
}

void TelltaleWindow::set_counts_at_minimise(int newmail, int pop3) {
    newmail_at_minimise_ = newmail;
    pop3_at_minimise_ = pop3;
    update();
}

// The remainder keeps any stored byte in range: 7 gives mode 1.
int TelltaleWindow::mode() const { return settings().notifier_mode % 3; }

int TelltaleWindow::arrivals() const {
    const new_mail_counters& c = new_mail_state();
    // Mail read since minimising can make this negative, which is shown as 0. With 4 and 1 at
    // minimising and 6 and 2 now, it is 8 - 5 = 3.
    int n = c.waiting + c.pop3_waiting - newmail_at_minimise_ - pop3_at_minimise_;
    return n > 0 ? n : 0;
}

std::vector<std::pair<QString, QColor>> TelltaleWindow::lines() const {
    const new_mail_counters& c = new_mail_state();
    int n = arrivals();
    QColor red(Qt::red), green(0, 128, 0), text = palette().color(QPalette::WindowText);
    switch (mode()) {
        case 0: return {{QStringLiteral("+%1").arg(n), n > 0 ? red : green}};
        case 1: return {{QString::number(c.waiting + c.pop3_waiting), text}};
        default:
            // "Old" leaves out the POP3 count although "New" includes POP3 arrivals. The numbers
            // in arrivals() give Old 4, New 3 and POP3 2.
            return {{counted(str_old, "Old: %d", newmail_at_minimise_), text},
                    {counted(str_new, "New: %d", n), n > 0 ? red : text},
                    {counted(str_pop3, "POP3: %d", c.pop3_waiting), text}};
    }
}

void TelltaleWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawPixmap(2, (height() - 32) / 2, window_icon_of(window_icon::application).pixmap(32, 32));

    auto ls = lines();
    QFont f = font();
    f.setPixelSize(ls.size() == 1 ? 18 : 10);
    f.setBold(ls.size() == 1);
    p.setFont(f);
    QRect area(text_left, 1, width() - text_left - 2, height() - 2);
    // The area is 36 pixels high: one line gets all of it, three lines get 12 each.
    int h = area.height() / static_cast<int>(ls.size());
    for (std::size_t i = 0; i < ls.size(); ++i) {
        p.setPen(ls[i].second);
        p.drawText(QRect(area.left(), area.top() + static_cast<int>(i) * h, area.width(), h),
                   Qt::AlignLeft | Qt::AlignVCenter, ls[i].first);
    }
}

void TelltaleWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QPoint at = e->position().toPoint();
    // The pointer's offset inside the window; subtracting it while moving keeps the same spot
    // under the pointer.
    drag_from_ = e->globalPosition().toPoint() - pos();
    dragging_ = true;
    press_on_text_ = at.x() >= text_left;
    if (!press_on_text_) {
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Qt sends the second press of a double-click to mouseDoubleClickEvent; this catches two
        // that arrive as plain presses. -1 means no earlier press, so a third press starts a new
        // pair.
        if (last_icon_press_ >= 0 && now - last_icon_press_ <= QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
            last_icon_press_ = -1;
            dragging_ = false;
            if (restore_) restore_();
            return;
        }
        last_icon_press_ = now;
    }
}

void TelltaleWindow::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_ && (e->buttons() & Qt::LeftButton)) move(e->globalPosition().toPoint() - drag_from_);
}

void TelltaleWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    // A press on the text advances the mode once the drag is over.
    if (press_on_text_) {
        settings().notifier_mode = static_cast<std::uint8_t>((mode() + 1) % 3);
        update();
    }
}

void TelltaleWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Cleared so that the release which follows does not advance the mode; on the text, the first
    // click has already done so.
    dragging_ = false;
    if (restore_) restore_();
}

void TelltaleWindow::moveEvent(QMoveEvent*) {
    settings().notifier_position = {x(), y()};
}

}  // namespace dm::ui
