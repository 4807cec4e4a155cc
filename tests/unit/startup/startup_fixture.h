// A test double of the user interface of start-up, and a private
// installation (program directory with the resource files, a mailbox
// area and a profile) for running the start-up sequence in tests.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "startup/startup.h"
#include "startup/startup_ui.h"
#include "startup/system_config.h"
#include "temp_dir.h"

namespace dm::test {

// Records what start-up asked for and answers from a script.
class fake_startup_ui : public startup_ui {
public:
    // Kept in call order, so a test can compare the whole list against an expected sequence or
    // look for one entry with saw().
    std::vector<std::string> calls;

    std::function<bool(const std::string& config_path)> setup;  // unset: cancelled
    std::deque<std::optional<user_name_answer>> names;          // empty: Cancel
    std::deque<yes_no_cancel> answers;                          // empty: Cancel
    bool window_ok = true;
    // Becomes the result of run_message_loop, and start-up is expected to hand it on as the
    // program's exit code.
    int quit_value = 0;
    bool last_name_gateway = false, last_name_save_allowed = false;
    std::string last_question;

    // note() returns nothing, so the comma operator records the call first and then yields the
    // value to return.
    bool register_window_classes() override { return note("register"), true; }
    void show_splash(splash_kind k) override {
        note(k == splash_kind::sending ? "splash:sending" : "splash:normal");
    }
    void destroy_splash() override { note("destroy_splash"); }
    bool run_first_run_setup(const std::string& config_path) override {
        note("setup");
        return setup ? setup(config_path) : false;
    }
    std::optional<user_name_answer> ask_user_name(bool gateway, bool save_allowed,
                                                  std::size_t) override {
        // The two tags let a test tell a gateway question from an ordinary one by the call list
        // alone.
        note(gateway ? "uname2" : "uname");
        last_name_gateway = gateway;
        last_name_save_allowed = save_allowed;
        if (names.empty()) return std::nullopt;
        // Copied out before pop_front, which destroys the front element. A scripted std::nullopt
        // also reads as Cancel, just as an empty queue does.
        auto a = names.front();
        names.pop_front();
        return a;
    }
    yes_no_cancel ask_yes_no_cancel(std::string_view title, std::string_view text) override {
        note("question");
        // Title and text are joined by a bar, so one search covers both, whichever of them carries
        // the wanted words.
        last_question = std::string(title) + "|" + std::string(text);
        if (answers.empty()) return yes_no_cancel::cancel;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    // A queued std::nullopt makes Cancel explicit, while a text is returned exactly as scripted.
    std::deque<std::optional<std::string>> passwords;  // empty: Cancel
    std::optional<std::string> ask_password() override {
        note("password");
        if (passwords.empty()) return std::nullopt;
        auto p = passwords.front();
        passwords.pop_front();
        return p;
    }
    bool create_main_window(const main_window_options&) override {
        return note("main_window"), window_ok;
    }
    void open_button_panel() override { note("button_panel"); }
    void restore_desktop() override { note("restore_desktop"); }
    void open_new_mail_folder() override { note("open_new_mail"); }
    int run_message_loop() override { return note("message_loop"), quit_value; }

    // Compares whole entries: saw("splash") is false after "splash:normal", and saw("uname") does
    // not match "uname2".
    bool saw(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }

private:
    void note(const char* c) { calls.emplace_back(c); }
};

// A program directory with the resource files, a mailbox area and a
// private profile; the environment variables start-up reads are cleared
// and restored afterwards.
class installation {
public:
    // Resets process-wide state left by an earlier test, so hooks, settings and environment
    // variables that a test needs must be set after the installation is built.
    installation() {
        for (const char* v : {"DMUSER", "DMRSC", "WINDMAIL", "DMDBG", "MV", "XDG_CONFIG_HOME", "TEMP", "TMP", "BTMP"}) {
            const char* old = std::getenv(v);
            // getenv points into the environment, so the text is copied before the variable is
            // unset. std::nullopt keeps "was not set" apart from "was set but empty".
            saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
            ::unsetenv(v);
        }
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failure
        // here is reported and the test goes on.
        EXPECT_TRUE(make_directories(program_dir_));
        for (const char* f : {"WINDMAIL.DAT", "WINDMSTR.DAT"})
            if (auto bytes = read_file(path_join(test::program_dir(), f))) dir_.write(std::string("bin/") + f, *bytes);
        hooks() = startup_hooks{};
        settings() = settings_record{};
        system_config() = system_settings{};
    }
    // Puts the environment back and drops the hooks, which may still hold references to locals of
    // the test that are already gone, as those declared after the installation die before it.
    ~installation() {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        hooks() = startup_hooks{};
        dm::program() = program_state{};
        identity() = network_identity{};
    }

    const std::string& bin() const { return program_dir_; }
    std::string file(std::string_view name) const { return dir_.file(name); }
    std::string write(std::string_view name, std::string_view bytes) const { return dir_.write(name, bytes); }

    // DMAIL.CFG with both templates.
    void config(const std::string& tmpl, std::uint32_t flags = 0) const {
        // New mail and home share one template, so single-user tests find mail and DMAIL.INI in
        // the same directory.
        mailbox_config c;
        c.newmail_template = c.home_template = tmpl;
        c.flags = flags;
        write_config(path_join(program_dir_, "DMAIL.CFG"), c);
    }

    // Passes the private program directory explicitly, so start-up looks for DMAIL.CFG and the
    // resource files there.
    int run(const std::vector<std::string>& args, startup_ui& ui) const {
        return run_program(args, ui, program_dir_);
    }

private:
    temp_dir dir_;
    // Built from dir_, which must therefore stay declared above it, because members are
    // initialised in declaration order.
    std::string program_dir_ = dir_.file("bin");
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace dm::test
