// The program's host: how core code reaches the user in the windowed
// program. Numbered boxes go through the extension hook and the message
// boxes of message_box.h; the status line and progress go to the main
// window's status bar; yield_messages runs the Qt event loop for a moment.
// Without a QApplication (the command-line send mode without a display)
// boxes are written to standard error and questions answer no.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace dm::ui {

// Where status texts and progress go: the main window's status bar.
class status_display {
public:
    virtual ~status_display() = default;
    virtual void show_status(const std::string& text) = 0;
    virtual void show_progress(long done, long total) = 0;
};

class QtHost final : public host {
public:
    // Installs itself as the current host; the destructor restores the
    // previous one.
    QtHost();
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    void error(int number, std::string_view a, std::string_view b) override;
    void warning(int number, std::string_view a, std::string_view b) override;
    bool question(int number, std::string_view a, std::string_view b) override;
    void stop_box(std::string_view title, std::string_view text) override;
    void status(std::string_view text) override;
    void progress(long done, long total) override;
    void beep() override;
    bool yield_messages() override;
    void notify(host_notice what, std::string_view arg) override;

    // Called when a box is due before any window exists: creates the
    // application when there is a display (the start-up interface installs
    // it) and answers whether windows can be shown.
    void set_window_starter(std::function<bool()> starter) { starter_ = std::move(starter); }

    // The status bar in use (the main window sets and clears it).
    void set_status_display(status_display* d) { display_ = d; }
    // Makes every running wait give up (a pending quit, the user's abort).
    void request_abort() { abort_ = true; }
    void clear_abort() { abort_ = false; }
    bool abort_requested() const { return abort_; }
    // True while core code is inside yield_messages.
    bool yielding() const { return yield_depth_ > 0; }
    int beep_count() const { return beeps_; }

    using notice_listener = std::function<void(host_notice, std::string_view)>;
    // Windows that keep core data on screen listen to notifications.
    int add_listener(notice_listener l);
    void remove_listener(int id);

    // The QtHost in force, or nullptr.
    static QtHost* instance();

    // Longest time one yield_messages runs pending events.
    static constexpr int yield_time_ms = 30;

private:
    bool can_show();

    host* previous_ = nullptr;
    std::function<bool()> starter_;
    status_display* display_ = nullptr;
    bool abort_ = false;
    int yield_depth_ = 0;
    int beeps_ = 0;
    int next_listener_ = 1;
    std::vector<std::pair<int, notice_listener>> listeners_;
};

}  // namespace dm::ui
