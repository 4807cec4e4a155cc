/*
 * Turns a request string into a window: a mailto link becomes an editor filled from it, and other
 * text is taken as the path of a message file. A first request is parked in the shared state until
 * start_open_requests opens it. After that a socket notifier on the listener's descriptor passes
 * later requests to the same open_request.
 */
#include "ui/frame/open_requests.h"

#include <QSocketNotifier>
#include <memory>

#include "compose/mailto_link.h"
#include "platform/host.h"
#include "platform/instance_channel.h"
#include "startup/settings.h"
#include "ui/editor/editor_open.h"
#include "ui/readers/reader_window.h"

namespace dm::ui {
namespace {

constexpr int msg_link_unopened = 991;

struct requests {
    std::optional<std::string> first;
    std::unique_ptr<instance_listener> listener;
    std::unique_ptr<QSocketNotifier> notifier;
};

requests& state() {
    static requests r;
    return r;
}

}  // namespace

void set_first_open_request(std::optional<std::string> request) { state().first = std::move(request); }

void open_request(const std::string& request) {
    if (!is_mailto_link(request)) {
        open_message_file(request);
        return;
    }
    std::string error;
    auto link = parse_mailto(request, error);
    if (!link) {
        current_host().error(msg_link_unopened, error);
        return;
    }
    editor_fields f = default_fields(settings());
    apply_mailto(*link, f);
    open_editor_with(f);
}

void start_open_requests() {
    requests& r = state();
    if (r.first) {
        // Taken out and cleared before it is opened, so a second call does not open it again.
        std::string first = std::move(*r.first);
        r.first.reset();
        open_request(first);
    }
    auto listener = std::make_unique<instance_listener>();
    std::string error;
    // Without the channel (another copy holds it, or the runtime directory
    // is not private) the program runs on; later starts open their own
    // windows then.
    if (!listener->listen(error)) return;
    r.notifier = std::make_unique<QSocketNotifier>(listener->fd(), QSocketNotifier::Read);
    QObject::connect(r.notifier.get(), &QSocketNotifier::activated, [] {
        if (auto request = state().listener->accept_request()) open_request(*request);
    });
    // The lambda above reads the listener from the shared state. Storing it last is in time,
    // because the notifier fires from the event loop.
    r.listener = std::move(listener);
}

void stop_open_requests() {
    // The notifier goes first, since it watches the listener's descriptor.
    state().notifier.reset();
    state().listener.reset();
}

}  // namespace dm::ui
