/*
 * Parses a button's comma-separated text into parameters, paints from them and turns mouse events
 * into messages to the parent. The pressed state is a bit in params_.flags, shared by painting,
 * release and leaving. Entering starts a timer whose message opens the help popup; pressing,
 * leaving or disabling stops the timer and closes the popup. Messages to bmbn_proc can re-read the
 * parameters or replace the pictures at run time.
 */
#include "ui/controls/bitmap_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include "ui/kit/fonts.h"
#include "ui/controls/help_popup.h"
#include "ui/kit/messages.h"
#include "ui/kit/pictures.h"

namespace dm::ui {
namespace {

constexpr int text_max = 80;
constexpr int face_max = 40;
bool popups_on = true;

// Trims before the test, so a dash with spaces around it also counts as none, and the length limit
// applies to the trimmed text.
QString field_text(const QString& f, int max) {
    QString t = f.trimmed();
    return t == QStringLiteral("-") ? QString() : t.left(max);
}

}  // namespace

void set_help_popups_enabled(bool on) { popups_on = on; }
bool help_popups_enabled() { return popups_on; }

// Missing and non-numeric fields read as 0, so a short text is valid: "Go,3,4,5,17" gives text
// "Go", flags 3 & ~2 = 1, text at (4, 5), bitmap 17 and height 12. The pressed bit is masked out
// so that no text can create a button already held down. A comma always separates fields, so the
// label cannot contain one.
bmbn_params parse_bmbn_text(const QString& text) {
    QStringList f = text.split(QChar(','));
    auto num = [&f](int i) { return i < f.size() ? f[i].trimmed().toInt() : 0; };
    bmbn_params p;
    p.text = field_text(f.value(0), text_max);
    p.flags = static_cast<std::uint32_t>(num(1)) & ~bmbn_pressed;
    p.text_x = num(2);
    p.text_y = num(3);
    p.bitmap = num(4);
    p.disabled_bitmap = num(5);
    p.bitmap_x = num(6);
    p.bitmap_y = num(7);
    p.face = field_text(f.value(8), face_max);
    // Only 0 is replaced; a negative height is kept, and label_font() uses its absolute value.
    p.height = num(9) != 0 ? num(9) : 12;
    p.style = static_cast<unsigned>(num(10));
    return p;
}

BitmapButton::BitmapButton(int id, const QString& text, QWidget* parent)
    : QWidget(parent), id_(id), text_(text) {
    setObjectName(QStringLiteral("id_%1").arg(id));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    handle_ = register_window(this, "BMBNdh", [this](handle h, unsigned msg, wparam w, lparam l) {
        return bmbn_proc(h, msg, w, l);
    });
    params_ = parse_bmbn_text(text_);
    // Qt leaves a child hidden when it is added to a parent that is already visible, hence the
    // explicit show().
    show();
}

BitmapButton::~BitmapButton() {
    // The popup is not given the button as its parent, so it has to be closed here. The registered
    // procedure captures this and must not outlive the button.
    close_help();
    unregister_window(handle_);
}

// Hides QObject::parent(): within this class parent() is a handle. Ancestors without a registered
// handle are skipped, so the button may sit inside plain container widgets.
handle BitmapButton::parent() const {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (handle h = window_handle(p); h != no_window) return h;
    return no_window;
}

long BitmapButton::bmbn_proc(handle, unsigned msg, wparam w, lparam l) {
    switch (msg) {
        case msg_button_reread:
            // set_window_text() only stores the text; it takes effect here. The new parameters
            // lack the pressed bit, so re-reading while the button is held means that its release
            // does not click.
            params_ = parse_bmbn_text(text_);
            update();
            return 1;
        case msg_button_bitmap: {
            const auto* pm = reinterpret_cast<const QPixmap*>(l);
            (w == 0 ? normal_ : disabled_) = pm ? *pm : QPixmap();
            update();
            return 1;
        }
        case msg_button_close_help:
            close_help();
            return 1;
        case msg_timer:
            if (w == timer_button_help) {
                // Stopped first, so that one stay of the pointer opens the popup once and not at
                // each interval.
                kill_timer(handle_, timer_button_help);
                show_help();
            }
            return 1;
    }
    return 0;
}

// A text of its own is returned even when popups are switched off, since the switch only governs
// asking the parent. The parent writes into the local string while send_message runs, so it must
// not keep the pointer.
QString BitmapButton::help_text() const {
    if (params_.flags & bmbn_help_text) return params_.text;
    if (!popups_on) return {};
    std::string text;
    if (handle p = parent(); p != no_window)
        send_message(p, msg_button_help_text, 0, reinterpret_cast<lparam>(&text));
    return QString::fromStdString(text);
}

void BitmapButton::show_help() {
    QString text = help_text();
    if (text.isEmpty()) return;
    close_help();
    QWidget* focus = QApplication::focusWidget();
    popup_ = new HelpPopup(text, mapToGlobal(QPoint(0, height())));
    popup_->show();
    // The popup never takes the focus from where it was.
    if (focus && QApplication::focusWidget() != focus) focus->setFocus();
}

void BitmapButton::close_help() {
    // popup_ is a QPointer: a popup already deleted reads as null and is not touched.
    if (popup_) popup_->close();
    popup_.clear();
}

void BitmapButton::enterEvent(QEnterEvent*) {
    if (hovering_ || QGuiApplication::applicationState() != Qt::ApplicationActive) return;
    hovering_ = true;
    setCursor(Qt::ArrowCursor);
    set_timer(handle_, timer_button_help, button_help_delay_ms);
    if (handle p = parent(); p != no_window) send_message(p, msg_button_hover, 1, id_);
}

void BitmapButton::leaveEvent(QEvent*) { pointer_left(); }

void BitmapButton::pointer_left() {
    // Reached both from leaveEvent and from dragging out. The first call clears both states, so
    // the second returns here without telling the parent again.
    if (!hovering_ && !pressed()) return;
    hovering_ = false;
    params_.flags &= ~bmbn_pressed;
    kill_timer(handle_, timer_button_help);
    close_help();
    update();
    if (handle p = parent(); p != no_window) send_message(p, msg_button_hover, 0, id_);
}

void BitmapButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();  // the panel shows a right-clicked button's text
        return;
    }
    close_help();
    kill_timer(handle_, timer_button_help);
    // hovering_ stays true, so the parent gets this leaving message at the press and another when
    // the pointer really goes.
    if (handle p = parent(); p != no_window) send_message(p, msg_button_hover, 0, id_);
    params_.flags |= bmbn_pressed;
    update();
}

void BitmapButton::mouseMoveEvent(QMouseEvent* e) {
    // While the button is held Qt keeps sending moves here: leaving the
    // button lets it go, so a release outside runs nothing.
    if ((e->buttons() & Qt::LeftButton) && !rect().contains(e->position().toPoint())) pointer_left();
}

void BitmapButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Taken before the bit is cleared: a press that was dragged off the button has already lost
    // it, and its release must not click.
    bool was = pressed();
    params_.flags &= ~bmbn_pressed;
    update();
    if (!was || !rect().contains(e->position().toPoint())) return;
    // The signal comes before the message, and the button is still used after it, so a directly
    // connected slot must not delete the button.
    emit clicked(id_);
    if (handle p = parent(); p != no_window) send_message(p, msg_command, static_cast<wparam>(id_));
}

void BitmapButton::focusOutEvent(QFocusEvent*) { close_help(); }

void BitmapButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange && !isEnabled()) {
        close_help();
        kill_timer(handle_, timer_button_help);
    }
    QWidget::changeEvent(e);
}

QFont BitmapButton::label_font() const {
    if (!params_.face.isEmpty()) {
        QFont f(params_.face);
        // Qt needs a positive pixel size: -12 and 12 both give 12 pixels.
        f.setPixelSize(params_.height > 0 ? params_.height : -params_.height);
        f.setWeight(params_.style & 1 ? QFont::Bold : QFont::Normal);
        f.setItalic(params_.style & 2);
        return f;
    }
    const QFont* small = small_font();
    return small ? *small : font();
}

QSize BitmapButton::sizeHint() const { return {24, 22}; }

void BitmapButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    bool down = pressed();
    int d = down ? 1 : 0;
    if (!(params_.flags & bmbn_no_background)) p.fillRect(rect(), palette().color(QPalette::Button));

    // The bitmap: the disabled one when disabled and there is one.
    QPixmap pm;
    // A picture set at run time goes before the numbered resource. When neither disabled picture
    // exists, the next line falls back to the normal one.
    if (!isEnabled()) pm = !disabled_.isNull() ? disabled_ : bitmap_resource(params_.disabled_bitmap);
    if (pm.isNull()) pm = !normal_.isNull() ? normal_ : bitmap_resource(params_.bitmap);
    if (!pm.isNull()) p.drawPixmap(params_.bitmap_x + d, params_.bitmap_y + d, pm);

    if (!params_.text.isEmpty() && !(params_.flags & bmbn_help_text)) {
        QFont f = label_font();
        p.setFont(f);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        QFontMetrics m(f);
        // For example, a 60-pixel button with a 20-pixel label starts it at (60 - 20) / 2 = 20.
        // The pressed offset d is added when drawing, and the ascent because drawText places the
        // baseline.
        int x = params_.flags & bmbn_centre_x ? (width() - m.horizontalAdvance(params_.text)) / 2
                                              : params_.text_x;
        int y = params_.flags & bmbn_centre_y ? (height() - m.height()) / 2 : params_.text_y;
        p.drawText(QPoint(x + d, y + d + m.ascent()), params_.text);
    }

    // The frame: light above and left, shadow below and right, swapped
    // when pressed; a double frame draws a second line one pixel in.
    QColor light = Qt::white, shadow = palette().color(QPalette::Dark);
    if (down) std::swap(light, shadow);
    int lines = params_.flags & bmbn_double_frame ? 2 : 1;
    for (int i = 0; i < lines; ++i) {
        // At 24 by 22 the outer frame runs from (0, 0) to (23, 21) and the second from (1, 1) to
        // (22, 20). Shadow is drawn last and takes the two corners it shares with light.
        int r = width() - 1 - i, b = height() - 1 - i;
        p.setPen(light);
        p.drawLine(i, i, r, i);
        p.drawLine(i, i, i, b);
        p.setPen(shadow);
        p.drawLine(i, b, r, b);
        p.drawLine(r, i, r, b);
    }
}

}  // namespace dm::ui
