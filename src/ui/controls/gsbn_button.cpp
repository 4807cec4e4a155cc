/*
 * Implements a flat caption button configured by one text string. The text is parsed into params_
 * and, when it names a face, an own font; this happens at construction and again on the reread
 * message, so a changed text has no effect until that message comes. Painting and the size hint
 * both take their font from label_font, which may ask the parent window. Mouse events drive the
 * pressed state, and a completed click is reported by signal first and by message second.
 */
#include "ui/controls/gsbn_button.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStringList>

#include "ui/kit/messages.h"

namespace dm::ui {
namespace {

constexpr int label_max = 40;
constexpr int face_max = 30;
constexpr int default_height = 12;

// The nearest ancestor that is a window of the program: the button's
// parent in the window protocol.
handle parent_window(const QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (handle h = window_handle(p); h != no_window) return h;
    return no_window;
}

}  // namespace

// Missing fields keep the defaults of gsbn_params, and a height that is 0 or not a number becomes
// 12. So "Name|Sans|0|3" gives label Name, face Sans, height 12, bold and italic, with the indent.
// A negative height is kept here and its sign is dropped when the font is made.
gsbn_params parse_gsbn_text(const QString& text) {
    QStringList f = text.split(QChar('|'));
    gsbn_params p;
    p.label = f.value(0).left(label_max);
    if (f.size() > 1) p.face = f[1].trimmed().left(face_max);
    if (f.size() > 2) {
        int h = f[2].trimmed().toInt();
        p.height = h != 0 ? h : default_height;
    }
    if (f.size() > 3) p.style = f[3].trimmed().toUInt();
    if (f.size() > 4) p.no_indent = f[4].trimmed().toInt();
    return p;
}

// For a client area at 0,0 of 100 by 20 and text 13 high, bottom is 19, (19 - 13) / 2 is 3, and
// the odd bottom makes it 2. With the one-pixel inset the indented text starts at (9, 3), or at
// (10, 4) while pressed.
QPoint gsbn_text_origin(const QRect& client, int text_height, bool no_indent, bool pressed) {
    // Window rectangles here are right- and bottom-exclusive; the shrunk
    // rectangle's bottom is the client's bottom edge less one.
    int left = client.left() + 1;
    int top = client.top() + 1;
    int bottom = client.top() + client.height() - 1;
    int y = (bottom - text_height) / 2;  // rounds toward zero
    if (bottom % 2 != 0) --y;
    int x = no_indent ? 0 : 8;
    int d = pressed ? 1 : 0;
    return {left + x + d, top + y + d};
}

GsbnButton::GsbnButton(int id, const QString& text, QWidget* parent)
    : QWidget(parent), id_(id), text_(text) {
    setObjectName(QStringLiteral("id_%1").arg(id));
    // The registered callback captures this, so the destructor has to unregister the handle.
    handle_ = register_window(this, "GSBN", [this](handle h, unsigned msg, wparam w, lparam l) {
        return gsbutton_proc(h, msg, w, l);
    });
    read_params();
}

GsbnButton::~GsbnButton() { unregister_window(handle_); }

long GsbnButton::gsbutton_proc(handle, unsigned msg, wparam, lparam) {
    switch (msg) {
        case msg_gsbn_reread:
            read_params();
            update();
            return 1;
    }
    return 0;
}

void GsbnButton::read_params() {
    params_ = parse_gsbn_text(text_);
    // Dropping the old font first lets a reread text without a face fall back to the parent's
    // font.
    own_font_.reset();
    if (!params_.face.isEmpty()) {
        QFont f(params_.face);
        f.setPixelSize(params_.height > 0 ? params_.height : -params_.height);
        f.setWeight(params_.style & 1 ? QFont::Bold : QFont::Normal);
        f.setItalic(params_.style & 2);
        own_font_ = f;
    }
}

QFont GsbnButton::label_font() const {
    if (own_font_) return *own_font_;
    if (handle p = parent_window(this); p != no_window) {
        // The parent is asked anew on each call and its font is copied, so the button keeps no
        // pointer to it.
        long answer = send_message(p, msg_gsbn_parent_font);
        if (answer != 0) return *reinterpret_cast<const QFont*>(answer);
    }
    return font();
}

QSize GsbnButton::sizeHint() const {
    QFontMetrics m(label_font());
    int indent = params_.no_indent ? 0 : 8;
    return {m.horizontalAdvance(params_.label) + indent + 6, m.height() + m.leading() + 4};
}

void GsbnButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button));

    // One-pixel frame: light above and left, shadow below and right;
    // swapped while pressed.
    QColor light = Qt::white;
    QColor shadow = palette().color(QPalette::Dark);
    if (pressed_) std::swap(light, shadow);
    int right = r.width() - 1, bottom = r.height() - 1;
    p.setPen(light);
    p.drawLine(0, 0, right, 0);
    p.drawLine(0, 0, 0, bottom);
    p.setPen(shadow);
    // The shadow lines come last and therefore own the top right and bottom left corner pixels.
    p.drawLine(0, bottom, right, bottom);
    p.drawLine(right, 0, right, bottom);

    QFont f = label_font();
    p.setFont(f);
    QFontMetrics m(f);
    QRect inner = r.adjusted(1, 1, -1, -1);
    QPoint at = gsbn_text_origin(r, m.height() + m.leading(), params_.no_indent != 0, pressed_);
    // Clipping to the inner rectangle keeps a long label, and the arrow after it, from painting
    // over the frame.
    p.setClipRect(inner);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(QRect(at, inner.bottomRight()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               params_.label);
    if (arrow_ != 0) {
        // A small filled triangle, 8 pixels wide, right-aligned.
        const int w = 8, h = 4;
        // In a button 100 wide, inner.right() is 98, so the triangle runs from x 87 to 95 with its
        // tip at 91.
        const int x = inner.right() - w - 3;
        const int y = inner.center().y() - h / 2;
        QPolygon tri;
        if (arrow_ > 0) tri << QPoint(x, y + h) << QPoint(x + w, y + h) << QPoint(x + w / 2, y);
        else tri << QPoint(x, y) << QPoint(x + w, y) << QPoint(x + w / 2, y + h);
        p.setBrush(palette().color(QPalette::ButtonText));
        p.setPen(Qt::NoPen);
        p.drawPolygon(tri);
    }
}

void GsbnButton::set_sort_arrow(int direction) {
    if (direction == arrow_) return;
    arrow_ = direction;
    update();
}

void GsbnButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Qt grabs the mouse for the widget until the release.
    pressed_ = true;
    update();
}

void GsbnButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    bool was = pressed_;
    // The flag is cleared on every release, so a press dragged off the
    // button does not leave it drawn pressed.
    pressed_ = false;
    update();
    // Only a press that began on this button and ends inside it counts as a click.
    if (!was || !rect().contains(e->position().toPoint())) return;
    emit clicked(id_);
    if (handle p = parent_window(this); p != no_window)
        send_message(p, msg_command, static_cast<wparam>(id_));
}

// The old control's text is parsed as button parameters, so any "|" in it separates fields. A
// control without a text property gives an empty label. The new button belongs to the same parent,
// which deletes it.
GsbnButton* replace_with_gsbn(QWidget* control, int new_id) {
    if (!control || !control->parentWidget()) return nullptr;
    QString text = control->property("text").toString();
    auto* b = new GsbnButton(new_id, text, control->parentWidget());
    b->setGeometry(control->geometry());
    control->hide();
    b->show();
    return b;
}

}  // namespace dm::ui
