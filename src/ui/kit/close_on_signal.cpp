#include "ui/kit/close_on_signal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QSessionManager>
#include <QWidget>
#include <QSocketNotifier>
#include <csignal>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "ui/kit/messages.h"
#include "ui/kit/window.h"

namespace dm::ui {
namespace {

int signal_pipe[2] = {-1, -1};
bool requested = false;

// Before the main window exists a box of start-up may be open (setup, the
// user name, the home directory question, the password): it is answered
// Cancel, so start-up stops the way it does when the user cancels, and
// what start-up asks afterwards is answered Cancel at once.
void end_startup_boxes() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
}

// Only writes a byte: the rest happens on the event loop.
void on_signal(int sig) {
    char c = static_cast<char>(sig);
    [[maybe_unused]] auto n = ::write(signal_pipe[1], &c, 1);
}

}  // namespace

bool termination_requested() { return requested; }
void forget_termination_request() { requested = false; }

bool close_main_window() {
    auto frames = windows_of_class("FRAME");
    QWidget* frame = frames.empty() ? nullptr : window_widget(frames.front());
    return !frame || frame->close();
}

void close_main_window_on_signals() {
    if (signal_pipe[0] >= 0 || !QCoreApplication::instance()) return;
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        while (::read(signal_pipe[0], buf, sizeof buf) > 0) {
        }
        // A main window that is already closing (hidden) does not count.
        std::vector<handle> frames;
        for (handle h : windows_of_class("FRAME"))
            if (QWidget* w = window_widget(h); w && w->isVisible()) frames.push_back(h);
        if (frames.empty()) {
            requested = true;
            end_startup_boxes();
        } else {
            post_message(frames.front(), msg_close);
        }
    });
    // The log-out asks every program first: a window that refuses to close
    // keeps the session going.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [](QSessionManager& manager) {
            if (!close_main_window()) manager.cancel();
        });
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace dm::ui
