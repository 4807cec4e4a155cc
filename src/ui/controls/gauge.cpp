/*
 * Draws a progress bar whose position and range arrive by window message or through set; both
 * routes end in one packed word, which painting unpacks again.
 */
#include "ui/controls/gauge.h"

#include <QPainter>

#include "ui/kit/messages.h"

namespace dm::ui {

Gauge::Gauge(int id, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("id_%1").arg(id));
    handle_ = register_window(this, "GAUGE", [this](handle, unsigned msg, wparam w, lparam l) -> long {
        if (msg != msg_gauge_set) return 0;
        set(static_cast<unsigned>(w & 0xFFFF), static_cast<unsigned>(l & 0xFFFF));
        return 1;
    });
}

Gauge::~Gauge() { unregister_window(handle_); }

void Gauge::set(unsigned position, unsigned range) {
    value_ = (position & 0xFFFF) | ((range & 0xFFFF) << 16);
    // repaint draws at once instead of queuing, so a visible gauge advances even while its caller
    // runs no event loop.
    repaint();
}

QRect Gauge::bar_rect(const QRect& client, unsigned position, unsigned range) {
    if (range == 0) return {};
    QRect r = client.adjusted(2, 2, -2, -2);
    if (r.width() <= 0 || r.height() <= 0) return {};
    // The product is taken in 64 bits before the division: position 30 of 120 over 100 inner
    // pixels gives 25. A position beyond the range is cut to the full width.
    long long w = static_cast<long long>(position) * r.width() / range;
    r.setWidth(static_cast<int>(std::min<long long>(w, r.width())));
    return r;
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QRect bar = bar_rect(rect(), value_ & 0xFFFF, value_ >> 16);
    if (!bar.isEmpty()) p.fillRect(bar, QColor(0, 0, 255));
}

Gauge* gauge_create(QWidget* dialog, int placeholder_id, int gauge_id) {
    if (!dialog) return nullptr;
    QWidget* holder = dialog_item(dialog, placeholder_id);
    if (!holder) return nullptr;
    auto* g = new Gauge(gauge_id, dialog);
    // The placeholder may sit in a nested widget, hence the mapping to dialog coordinates.
    g->setGeometry(QRect(holder->mapTo(dialog, QPoint(0, 0)), holder->size()));
    g->show();
    g->raise();
    return g;
}

}  // namespace dm::ui
