#include "ui/readers/speech_keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace dm::ui {
namespace {

// Notes a press of the Space bar or Enter anywhere in the program while
// speech runs, and keeps it from doing anything else.
class stop_keys : public QObject {
public:
    stop_keys() {
        if (qApp) qApp->installEventFilter(this);
    }
    ~stop_keys() override {
        if (qApp) qApp->removeEventFilter(this);
    }
    bool pressed = false;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) {
                pressed = true;
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }
};

}  // namespace

bool speak_until_key(const std::vector<std::string>& lines, speech_hooks hooks) {
    stop_keys keys;
    if (!hooks.stop_requested) {
        hooks.stop_requested = [&keys] {
            // The keys pressed while the last piece was spoken arrive now.
            QCoreApplication::processEvents();
            return keys.pressed;
        };
    }
    return speak_lines(lines, hooks);
}

}  // namespace dm::ui
