// What the start-up sequence asks of the user interface. The core start-up
// (run_program) decides what happens and in which order; whatever it has to
// show goes through this interface, which the Qt program implements with
// its dialogs and main window and tests implement with a scripted double.
// Numbered message boxes do not come here: they go through the installed
// platform host (platform/host.h), which the caller installs before
// run_program.
//
// No Qt here: the core knows nothing of widgets.
//
// Failures: returned; the caller reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

// Which splash start-up shows while it works.
enum class splash_kind {
    normal,   // SPLASH: the picture
    sending,  // PWDM: "Please wait...\nDovrel Mail is sending your message."
};

// Answer of a Yes/No/Cancel box.
enum class yes_no_cancel { yes, no, cancel };

// What the user name dialog returns.
struct user_name_answer {
    std::string name;             // never empty: OK with an empty name stays in the dialog
    bool save_in_profile = false;  // "&Save this username in WIN.INI" was ticked
};

// The main window's creation options.
struct main_window_options {
    bool maximised = false;  // the window was maximised at the last exit
};

class startup_ui {
public:
    virtual ~startup_ui() = default;

    // Registers every window class. False ends start-up.
    virtual bool register_window_classes() { return true; }

    // The modeless splash, owned by nobody, centred and painted at once.
    virtual void show_splash(splash_kind kind) = 0;
    // Destroys the splash when one is shown; harmless otherwise.
    virtual void destroy_splash() = 0;

    // First-run setup (SETUP1, SA, SETUP2, SETUP3, UADMIN1), run when the
    // system configuration file is missing. The dialogs use the core's
    // setup functions (startup/system_config.h: default_mailbox_proposal,
    // write_setup_config; startup/user_db.h: the user database and
    // make_mailbox_directory). config_path is where the configuration file
    // must be written. Answers true when the file now exists, false when
    // the user cancelled a step.
    virtual bool run_first_run_setup(const std::string& config_path) = 0;

    // The user name dialog: UNAME, or UNAME2 when gateway_needs_name (it
    // adds an explanation that a gateway needs a user name). The name field
    // holds at most max_length characters; the "Save this username in
    // WIN.INI" box is enabled only when save_allowed. nullopt for Cancel.
    // Saving to WIN.INI is done by the core when the answer asks for it.
    virtual std::optional<user_name_answer> ask_user_name(bool gateway_needs_name,
                                                          bool save_allowed,
                                                          std::size_t max_length) = 0;

    // A box with Yes, No and Cancel; title is its caption (the home
    // directory question of text 186).
    virtual yes_no_cancel ask_yes_no_cancel(std::string_view title, std::string_view text) = 0;

    // The password prompt (PASSWORD) for "Ask for the network password at
    // startup": the typed password, or nullopt for Cancel.
    virtual std::optional<std::string> ask_password() = 0;

    // Creates the main window (class FRAME, title "Dovrel Mail"), visible.
    // False when it cannot be created: start-up ends with 0.
    virtual bool create_main_window(const main_window_options& options) = 0;
    // Opens the button panel.
    virtual void open_button_panel() = 0;
    // Restores the saved desktop ("Save desktop state").
    virtual void restore_desktop() = 0;
    // Sends the main window command 102, open the new-mail folder.
    virtual void open_new_mail_folder() = 0;
    // Runs the message loop until the main window quits; answers
    // the quit value, which becomes the program's exit code.
    virtual int run_message_loop() = 0;
};

// The program's entry: runs the start-up steps, the main window and the
// exit steps, and answers the exit code. argv[0] is the program's own
// name; the switches follow as separate arguments (the shell has already
// split and unquoted them). The caller installs its platform host first.
int run_program(int argc, char** argv, startup_ui& ui);

// Same, with the argument list given as words (without argv[0]) and the
// program directory given instead of taken from /proc/self/exe when
// program_dir is not empty (tests, and copies run from a build tree).
int run_program(const std::vector<std::string>& args, startup_ui& ui,
                const std::string& program_dir = {});

// True when the command line asks to send a message and end (a -T switch
// with a non-empty argument, or -J): main() may then skip connecting to a
// display, since no main window will be created. The splash is still
// asked for (show_splash(splash_kind::sending)); a UI without a display
// may ignore it.
bool command_line_sends(int argc, char** argv);

}  // namespace dm
