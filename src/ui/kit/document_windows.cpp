#include "ui/kit/document_windows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>

#include "ui/kit/document_commands.h"

namespace dm::ui {
namespace {

// The program-wide window counter: 0 to 100, then 0 again.
int window_counter = 0;

}  // namespace

QPoint cascade_position(int n, int step, QSize window, QSize area) {
    if (step <= 0) return {0, 0};
    // How many steps fit before the window would cross the right or the
    // bottom edge; a window larger than the area has only the top left.
    const int across = (area.width() - window.width()) / step;
    const int down = (area.height() - window.height()) / step;
    const int places = std::max(1, std::min(across, down) + 1);
    const int k = n % places;
    return {k * step, k * step};
}

QMdiSubWindow* add_document_window(QMdiArea* area, QWidget* w, QSize size) {
    QMdiSubWindow* sub = area->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(w->windowTitle());
    sub->setWindowIcon(w->windowIcon());
    leave_main_window_keys(sub);
    if (size.isValid()) sub->resize(size);
    else sub->adjustSize();
    const int step = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    sub->move(cascade_position(window_counter, step, sub->size(), area->viewport()->size()));
    window_counter = window_counter >= 100 ? 0 : window_counter + 1;
    sub->show();
    area->setActiveSubWindow(sub);
    return sub;
}

void close_document_window(QWidget* w) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->close();
    else w->close();
}

}  // namespace dm::ui
