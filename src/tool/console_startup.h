// Start-up without windows, for the dmtool commands that act as the user
// the program would run as: nothing is shown and nothing is asked, so a
// missing configuration or an unknown user ends start-up instead of
// opening a dialog.
//
// Failures: returned; the caller reports them.
#pragma once

#include "startup/startup_ui.h"

namespace dmtool {

class console_startup final : public dm::startup_ui {
public:
    void show_splash(dm::splash_kind) override {}
    void destroy_splash() override {}
    bool run_first_run_setup(const std::string& config_path) override;
    std::optional<dm::user_name_answer> ask_user_name(bool, bool, std::size_t) override;
    dm::yes_no_cancel ask_yes_no_cancel(std::string_view, std::string_view text) override;
    std::optional<std::string> ask_password() override { return std::nullopt; }
    bool create_main_window(const dm::main_window_options&) override { return false; }
    void open_button_panel() override {}
    void restore_desktop() override {}
    void open_new_mail_folder() override {}
    int run_message_loop() override { return 0; }
};

}  // namespace dmtool
