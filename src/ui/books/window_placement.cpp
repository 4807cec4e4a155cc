/*
 * Places a document window from a saved rectangle and hangs an event filter on its sub-window that
 * writes the rectangle back on close. The filter holds a reference to the caller's field, which
 * must therefore outlive the window.
 */
#include "ui/books/window_placement.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "ui/kit/document_windows.h"

namespace dm::ui {
namespace {

// Stores the sub-window's place into the field when it closes.
class PlacementKeeper : public QObject {
public:
    // As a child of the sub-window the keeper is deleted with it.
    PlacementKeeper(QMdiSubWindow* sub, quad& field) : QObject(sub), sub_(sub), field_(field) {
        sub->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == sub_ && e->type() == QEvent::Close) {
            QWidget* main = sub_->mdiArea() ? sub_->mdiArea()->window() : nullptr;
            if (!sub_->isMinimized() && !(main && main->isMinimized())) {
                const QRect g = sub_->geometry();
                field_ = {g.left(), g.top(), g.width(), g.height()};
            }
        }
        // Returning false lets the close itself go ahead.
        return false;
    }

private:
    QMdiSubWindow* sub_;
    quad& field_;
};

}  // namespace

void add_placed_window(QMdiArea* area, QWidget* w, quad& field) {
    if (!area) {
        w->show();
        return;
    }
    QMdiSubWindow* sub = add_document_window(area, w);
    // The top is not tested: {5, 0, 300, 200} is applied, while {0, 5, 300, 200} leaves the
    // default place.
    if (field[0] > 0 && field[2] > 0 && field[3] > 0) sub->setGeometry(field[0], field[1], field[2], field[3]);
    new PlacementKeeper(sub, field);
}

}  // namespace dm::ui
