/*
 * Shows one line of help in a small tooltip window that sizes itself to its text at construction
 * and takes no focus.
 */
#include "ui/controls/help_popup.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/kit/fonts.h"

namespace dm::ui {
namespace {
constexpr int help_text_max = 79;
}

HelpPopup::HelpPopup(const QString& text, const QPoint& at)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      text_(text.left(help_text_max)) {
    setObjectName(QStringLiteral("FBYH"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing the popup deletes it, so it must be created with new and not used after close.
    setAttribute(Qt::WA_DeleteOnClose);
    handle_ = register_window(this, "FBYH", [](handle, unsigned, wparam, lparam) { return 0L; });
    QFontMetrics m(popup_font());
    resize(m.horizontalAdvance(text_) + 6, m.height() + 6);
    move(at);
}

HelpPopup::~HelpPopup() { unregister_window(handle_); }

// Sizing and painting both take the font from here, so the text fits the window; without a small
// font the widget's own is used.
QFont HelpPopup::popup_font() const {
    const QFont* f = small_font();
    return f ? *f : font();
}

void HelpPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(popup_font());
    QFontMetrics m(popup_font());
    // drawText takes the baseline, so the ascent is added to keep the top of the text 2 pixels
    // down.
    p.drawText(QPoint(2, 2 + m.ascent()), text_);
}

}  // namespace dm::ui
