// How core code reaches the user. Core code never shows anything itself:
// it calls the installed host, which the Qt program implements with real
// windows and tests implement with a recording host that answers questions
// from a script. The message numbers are those of the resource file; the
// host formats and shows them.
//
// Failures: this is where the core reports them; nothing here fails itself.
#pragma once

#include <string>
#include <string_view>

namespace dm {

// Notifications core code sends to whatever windows are open.
enum class host_notice {
    folder_header_written,  // a folder's header changed; arg = folder path
    list_must_reload,       // a folder's message list changed; arg = folder path
    new_mail_arrived,       // the new-mail directory gained files; arg = directory
};

class host {
public:
    virtual ~host() = default;

    // The three numbered boxes. Arguments fill the message's two %s/%d
    // places; the host formats them with the resource file's message text.
    virtual void error(int number, std::string_view a = {}, std::string_view b = {}) = 0;
    virtual void warning(int number, std::string_view a = {}, std::string_view b = {}) = 0;
    // Answers true only for "Yes".
    virtual bool question(int number, std::string_view a = {}, std::string_view b = {}) = 0;
    // A box with a literal title and text, for the few texts that are not
    // numbered messages (the resource file itself is missing or invalid).
    virtual void stop_box(std::string_view title, std::string_view text) = 0;

    virtual void status(std::string_view text) = 0;
    // Progress of a long operation: done out of total (total 0 ends it).
    virtual void progress(long done, long total) = 0;
    virtual void beep() = 0;
    // A failure that gets no box of its own, because the operation's
    // result stands (a directory flush after a rename, the removal of a
    // temporary file, a folder header's counts): what failed, on which
    // file, and errno. The program beeps; dmtool prints it with its cause
    // and ends non-zero.
    virtual void unshown_failure(std::string_view what, std::string_view path, int error_number) {
        (void)what, (void)path, (void)error_number;
        beep();
    }
    // Lets pending window events run during a long operation; answers false
    // when the user or the program asked to abort.
    virtual bool yield_messages() = 0;
    virtual void notify(host_notice what, std::string_view arg) = 0;
};

// A host that shows nothing and answers "no": for fuzz targets and
// benchmarks, where nobody is there to be told.
class silent_host : public host {
public:
    void error(int, std::string_view, std::string_view) override {}
    void warning(int, std::string_view, std::string_view) override {}
    bool question(int, std::string_view, std::string_view) override { return false; }
    void stop_box(std::string_view, std::string_view) override {}
    void status(std::string_view) override {}
    void progress(long, long) override {}
    void beep() override {}
    bool yield_messages() override { return true; }
    void notify(host_notice, std::string_view) override {}
};

// The host in force. Until one is installed a quiet host answers "no" to
// every question and writes boxes to standard error.
host& current_host();
// Installs h (not owned) and answers the previous one; nullptr restores the
// default.
host* install_host(host* h);

}  // namespace dm
