// A host for tests: records every box, status line and notification, and
// answers questions from a script (then "no" when the script runs out).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace dm::test {

struct box {
    std::string kind;  // "error", "warning", "question", "stop"
    int number = 0;
    std::string a, b;
};

class recording_host : public host {
public:
    recording_host() { previous_ = install_host(this); }
    ~recording_host() override { install_host(previous_); }

    void error(int n, std::string_view a, std::string_view b) override { add("error", n, a, b); }
    void warning(int n, std::string_view a, std::string_view b) override { add("warning", n, a, b); }
    bool question(int n, std::string_view a, std::string_view b) override;
    void stop_box(std::string_view title, std::string_view text) override {
        add("stop", 0, title, text);
    }
    void status(std::string_view text) override { statuses.emplace_back(text); }
    void progress(long, long) override {}
    void beep() override { ++beeps; }
    void unshown_failure(std::string_view what, std::string_view path, int error_number) override {
        unshown.push_back({"unshown", error_number, std::string(what), std::string(path)});
        ++beeps;
    }
    bool yield_messages() override {
        if (on_yield) on_yield();
        return !abort_requested;
    }
    void notify(host_notice what, std::string_view arg) override {
        notices.push_back({what, std::string(arg)});
    }

    // Queues answers for the next questions.
    void answer(bool yes) { answers.push_back(yes); }
    // True when a box of this kind and number was shown.
    bool saw(const std::string& kind, int number) const;
    // The number of boxes of any kind.
    std::size_t box_count() const { return boxes.size(); }

    std::vector<box> boxes;
    std::vector<box> unshown;  // number = errno, a = what failed, b = the file
    std::vector<std::string> statuses;
    std::vector<std::pair<host_notice, std::string>> notices;
    std::deque<bool> answers;
    int beeps = 0;
    bool abort_requested = false;
    // Runs at each yield: what the user does while a long operation lets
    // events run.
    std::function<void()> on_yield;

private:
    void add(const char* kind, int n, std::string_view a, std::string_view b) {
        boxes.push_back({kind, n, std::string(a), std::string(b)});
    }
    host* previous_ = nullptr;
};

}  // namespace dm::test
