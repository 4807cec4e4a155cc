/*
 * Shows one of two small start-up windows, each built from a form and chosen by the kind; the
 * picture of one is drawn in code. The constructor does all the work, from building to painting,
 * so the caller just creates the window and later destroys it.
 */
#include "ui/frame/splash_window.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "ui/kit/message_box.h"
#include "ui/kit/window.h"
#include "ui_PWDM.h"
#include "ui_SPLASH.h"

namespace dm::ui {
namespace {

// The splash picture: a letter with the program's name under it.
QPixmap splash_picture(QSize size, const QFont& base) {
    QPixmap pm(size);
    pm.fill(QColor(0, 64, 128));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF letter(size.width() / 2.0 - 60, 18, 120, 76);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(250, 250, 240));
    p.drawRect(letter);
    p.setPen(QPen(QColor(0, 64, 128), 3));
    // The two lines from the upper corners to the centre make the envelope's flap.
    p.drawLine(letter.topLeft(), letter.center());
    p.drawLine(letter.topRight(), letter.center());
    QFont f = base;
    f.setPixelSize(28);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 100, size.width(), 50), Qt::AlignCenter, QStringLiteral("Dovrel Mail"));
    return pm;
}

}  // namespace

SplashWindow::SplashWindow(splash_kind kind) : QDialog(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    // Closing must not delete the window, because its creator owns it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (kind == splash_kind::sending) {
        Ui::PWDM form;
        form.setupUi(this);
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    } else {
        Ui::SPLASH form;
        form.setupUi(this);
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
        QToolButton* picture = form.id_101;
        QSize size = picture->iconSize();
        picture->setIcon(QIcon(splash_picture(size, font())));
    }
    adjustSize();
    centre_on_screen(this);
    show();
    // Centred again, as showing the window can change its size or place.
    centre_on_screen(this);
    repaint();
    // Paint events run now, while key and mouse input stays queued for later.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace dm::ui
