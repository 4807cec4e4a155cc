/*
 * Implements the window tests' helpers. DialogWatcher filters the events of the whole application,
 * notes each top-level dialog as it is shown and queues the next action for it. The other
 * functions act on a dialog's controls or open a resource file.
 */
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <cstdlib>

#include "startup/resource_file.h"
#include "temp_dir.h"
#include "ui/kit/window.h"

namespace dm::test {

DialogWatcher::DialogWatcher() { qApp->installEventFilter(this); }

DialogWatcher::~DialogWatcher() { qApp->removeEventFilter(this); }

bool DialogWatcher::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Show) {
        auto* d = qobject_cast<QDialog*>(o);
        if (d && d->isWindow()) {
            shown << d->objectName();
            if (!actions_.empty()) {
                action a = std::move(actions_.front());
                actions_.pop_front();
                QPointer<QDialog> p(d);
                // Deferred because the dialog is still in the middle of being shown. The guarded
                // pointer is checked again before the action gets it.
                QTimer::singleShot(0, d, [a, p] {
                    if (p) a(p.data());
                });
            }
        }
    }
    // The base class returns false, so the event still reaches the dialog.
    return QObject::eventFilter(o, e);
}

void click(QDialog* d, int id) {
    // A missing control or one of another type is passed over silently, so a test notices only by
    // what fails to happen.
    auto* b = qobject_cast<QAbstractButton*>(ui::dialog_item(d, id));
    if (b) b->click();
}

void click_named(QDialog* d, const char* name) {
    auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (b) b->click();
}

void type_into(QDialog* d, int id, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(ui::dialog_item(d, id))) e->setText(text);
}

bool open_program_resources() {
    return resources().open(program_dir() + "/WINDMAIL.DAT") == resource_file::open_result::ok;
}

bool open_test_resources() {
    const char* p = std::getenv("DM_UI_TEST_DAT");
    return p && resources().open(p) == resource_file::open_result::ok;
}

}  // namespace dm::test
