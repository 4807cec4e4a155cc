// What start-up shows, with Qt: the splash windows, first-run setup, the
// user-name dialog, the home-directory question and the main window with
// its message loop. The QApplication is created only when something must
// be shown, so that "-H" and the command-line send mode run without a
// display. When a window is needed and there is no display, this says so
// on standard error and the program ends (display_missing() tells main()).
#pragma once

#include <memory>
#include <string>

#include "startup/startup_ui.h"

class QApplication;

namespace dm::ui {

class FrameWindow;
class SplashWindow;

// True when Qt has a display to use: DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM is set.
bool display_available();

class QtStartupUi final : public startup_ui {
public:
    // argv0 is handed to Qt as the program's name; the program's own
    // switches never reach Qt, which would take some of them as its own.
    explicit QtStartupUi(const char* argv0);
    ~QtStartupUi() override;

    void show_splash(splash_kind kind) override;
    void destroy_splash() override;
    bool run_first_run_setup(const std::string& config_path) override;
    std::optional<user_name_answer> ask_user_name(bool gateway_needs_name, bool save_allowed,
                                                  std::size_t max_length) override;
    yes_no_cancel ask_yes_no_cancel(std::string_view title, std::string_view text) override;
    std::optional<std::string> ask_password() override;
    bool create_main_window(const main_window_options& options) override;
    void open_button_panel() override;
    void restore_desktop() override;
    void open_new_mail_folder() override;
    int run_message_loop() override;

    // A window was needed but there is no display.
    bool display_missing() const { return display_missing_; }
    // An interrupt or termination request ended start-up before the main
    // window existed.
    bool interrupted_before_window() const;
    FrameWindow* frame() const;

    // Creates the QApplication when there is a display; false otherwise.
    bool ensure_application(bool window_needed);

private:
    std::string argv0_;
    int qt_argc_ = 1;
    char* qt_argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<SplashWindow> splash_;
    bool display_missing_ = false;
    bool frame_created_ = false;
    bool owns_app_ = false;
};

// The plain words main() prints when there is no display.
extern const char* const no_display_text;

}  // namespace dm::ui
