/*
 * Carries the core's messages to the user. Numbered boxes first ask the extension hook, then go to
 * a message box, or to standard error when no window can be shown. Status and progress are dropped
 * while no display is set. Construction installs the object as host and destruction puts the
 * previous one back, so nested hosts have to go in reverse order of creation.
 */
#include "ui/kit/qt_host.h"

#include <QApplication>
#include <cstdio>

#include "platform/operations.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"

namespace dm::ui {
namespace {

QtHost* current = nullptr;

// A bare QCoreApplication does not count, since it cannot show widgets.
bool have_windows() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void print_box(const char* kind, int n, std::string_view a, std::string_view b) {
    std::fprintf(stderr, "%s %d", kind, n);
    if (!a.empty()) std::fprintf(stderr, ": %.*s", int(a.size()), a.data());
    if (!b.empty()) std::fprintf(stderr, ", %.*s", int(b.size()), b.data());
    std::fputc('\n', stderr);
}

}  // namespace

QtHost::QtHost() {
    previous_ = install_host(this);
    current = this;
}

QtHost::~QtHost() {
    install_host(previous_);
    if (current == this) current = nullptr;
}

QtHost* QtHost::instance() { return current; }

// While there is no application, the starter is asked again for every box.
bool QtHost::can_show() {
    if (have_windows()) return true;
    return starter_ && starter_();
}

void QtHost::error(int number, std::string_view a, std::string_view b) {
    // A veto suppresses the beep as well as the box.
    if (extension_event_vetoed(event_error_box, number)) return;
    beep();
    if (!can_show()) return print_box("error", number, a, b);
    show_message_box(box_kind::error, number, a, b);
}

void QtHost::warning(int number, std::string_view a, std::string_view b) {
    if (extension_event_vetoed(event_warning_box, number)) return;
    if (!can_show()) return print_box("warning", number, a, b);
    show_message_box(box_kind::warning, number, a, b);
}

// Raises the same event as a warning. A veto, a missing display and any answer but Yes all count
// as no.
bool QtHost::question(int number, std::string_view a, std::string_view b) {
    if (extension_event_vetoed(event_warning_box, number)) return false;
    if (!can_show()) {
        print_box("question", number, a, b);
        return false;
    }
    return show_message_box(box_kind::question, number, a, b) == id_yes;
}

void QtHost::stop_box(std::string_view title, std::string_view text) {
    if (!can_show()) {
        std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(text.size()),
                     text.data());
        return;
    }
    text_box(title, text, box_buttons::ok, true);
}

void QtHost::status(std::string_view text) {
    if (display_) display_->show_status(std::string(text));
}

void QtHost::progress(long done, long total) {
    if (display_) display_->show_progress(done, total);
}

void QtHost::beep() {
    ++beeps_;
    if (have_windows()) QApplication::beep();
}

bool QtHost::yield_messages() {
    if (QCoreApplication::instance()) {
        // A counter, not a flag, because a handler run here may call yield_messages again.
        ++yield_depth_;
        // Runs what is pending, for a bounded time, so that a long
        // operation keeps the windows alive without being starved.
        QCoreApplication::processEvents(QEventLoop::AllEvents, yield_time_ms);
        --yield_depth_;
    }
    // Tested after the events, so an abort requested by one of them takes effect at once. False
    // tells the caller to give up.
    return !abort_ && !operations().abort_requested();
}

void QtHost::notify(host_notice what, std::string_view arg) {
    // Listeners may remove themselves while being told.
    auto copy = listeners_;
    // A listener removed during this round is still called, as the copy holds it.
    for (auto& [id, l] : copy) l(what, arg);
}

int QtHost::add_listener(notice_listener l) {
    int id = next_listener_++;
    listeners_.emplace_back(id, std::move(l));
    return id;
}

void QtHost::remove_listener(int id) {
    std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

}  // namespace dm::ui
