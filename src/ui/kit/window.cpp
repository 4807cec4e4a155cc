/*
 * Keeps a registry from handles to widgets, their procedures and timers. Posted messages and timer
 * ticks both end in send_message, which looks the handle up afresh, so a window that has gone in
 * the meantime is passed over. Entries leave the map through unregister_window or the widget's
 * destroyed signal. The registry has no lock and is meant for the GUI thread.
 */
#include "ui/kit/window.h"

#include "ui/kit/messages.h"

#include "platform/fs.h"
#include "ui/kit/qt_host.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>

namespace dm::ui {
namespace {

struct entry {
    QPointer<QWidget> widget;
    std::string class_name;
    window_proc proc;
    std::map<unsigned, QPointer<QTimer>> timers;
    QMetaObject::Connection destroyed;
};

// Ordered by handle, which is the order of registration.
std::map<handle, entry>& registry() {
    static std::map<handle, entry> r;
    return r;
}

// Starts at 1 because 0 is no_window.
handle next_handle = 1;

// An entry whose widget is gone counts as absent, even while it is still in the map.
entry* find(handle h) {
    auto it = registry().find(h);
    if (it == registry().end() || !it->second.widget) return nullptr;
    return &it->second;
}

}  // namespace

handle register_window(QWidget* w, std::string_view class_name, window_proc proc) {
    if (!w) return no_window;
    handle h = next_handle++;
    entry e;
    e.widget = w;
    e.class_name = std::string(class_name);
    e.proc = std::move(proc);
    e.destroyed = QObject::connect(w, &QObject::destroyed, [h] { registry().erase(h); });
    registry().emplace(h, std::move(e));
    return h;
}

void unregister_window(handle h) {
    auto it = registry().find(h);
    if (it == registry().end()) return;
    QObject::disconnect(it->second.destroyed);
    // The timers are children of the widget and would outlive the registration. They are deleted
    // later, since this may run inside a timer's own timeout.
    for (auto& [id, t] : it->second.timers)
        if (t) t->deleteLater();
    registry().erase(it);
}

bool is_window(handle h) { return find(h) != nullptr; }

QWidget* window_widget(handle h) {
    entry* e = find(h);
    return e ? e->widget.data() : nullptr;
}

handle window_handle(const QWidget* w) {
    if (!w) return no_window;
    for (auto& [h, e] : registry())
        if (e.widget == w) return h;
    return no_window;
}

std::string window_class(handle h) {
    entry* e = find(h);
    return e ? e->class_name : std::string();
}

std::vector<handle> windows_of_class(std::string_view class_name) {
    std::vector<handle> out;
    for (auto& [h, e] : registry())
        if (e.widget && e.class_name == class_name) out.push_back(h);
    return out;
}

long send_message(handle h, unsigned msg, wparam w, lparam l) {
    entry* e = find(h);
    if (!e || !e->proc) return 0;
    // The procedure may unregister or destroy its own window.
    window_proc proc = e->proc;
    // From here on e may dangle; the local copy keeps the callable alive while it runs.
    return proc(h, msg, w, l);
}

// True means queued, not handled: a window unregistered before delivery gets nothing.
bool post_message(handle h, unsigned msg, wparam w, lparam l) {
    entry* e = find(h);
    if (!e) return false;
    // Queued on the window itself: a window destroyed before the event
    // loop gets to it drops the call.
    return QMetaObject::invokeMethod(
        e->widget.data(), [h, msg, w, l] { send_message(h, msg, w, l); }, Qt::QueuedConnection);
}

bool set_timer(handle h, unsigned id, int ms) {
    entry* e = find(h);
    if (!e) return false;
    // Creates an empty slot for a new id; a known id reuses its timer, and start replaces the
    // period.
    QPointer<QTimer>& t = e->timers[id];
    if (!t) {
        t = new QTimer(e->widget.data());
        QObject::connect(t.data(), &QTimer::timeout, [h, id] { send_message(h, msg_timer, id, 0); });
    }
    t->start(ms);
    return true;
}

bool kill_timer(handle h, unsigned id) {
    entry* e = find(h);
    if (!e) return false;
    auto it = e->timers.find(id);
    if (it == e->timers.end()) return false;
    if (it->second) {
        // Stopped at once, because deleteLater leaves the timer alive until the event loop runs.
        it->second->stop();
        it->second->deleteLater();
    }
    e->timers.erase(it);
    return true;
}

// Searches nested children too; id 101 finds "id_101", and no match gives nullptr.
QWidget* dialog_item(const QWidget* dialog, int id) {
    if (!dialog) return nullptr;
    return dialog->findChild<QWidget*>(QStringLiteral("id_%1").arg(id));
}

}  // namespace dm::ui
