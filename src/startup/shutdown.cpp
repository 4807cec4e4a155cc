/*
 * Runs the exit steps around state shared with start-up: the remembered directory, the hooks and
 * the settings record.
 */
#include "startup/shutdown.h"

#include <unistd.h>

#include <string>

#include "startup/settings.h"
#include "startup/startup.h"
#include "startup/trace.h"

namespace dm {
namespace {

std::string& start_directory() {
    static std::string dir;
    return dir;
}

}  // namespace

void remember_start_directory() {
    // Only the first successful call counts; a later one would record a directory that start-up
    // had already changed.
    if (!start_directory().empty()) return;
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) start_directory() = buf;
}

void shutdown(bool full) {
    startup_hooks& h = hooks();
    if (h.delete_deleted_folder) h.delete_deleted_folder();
    // Must come before the record is emptied below, or blank settings would be saved.
    save_settings(settings());
    if (!full) return;
    if (!start_directory().empty()) {
        if (::chdir(start_directory().c_str()) != 0) {
            // Nothing to do: the program ends anyway.
        }
        // Cleared so that a later start-up can remember its own directory.
        start_directory().clear();
    }
    if (h.stop_sockets) h.stop_sockets();
    if (h.network) {
        h.network->unload_module();
        h.network->unload_interface_library();
    }
    settings() = settings_record{};
}

void close_all_folders_at_exit() {
    trace_enable(true);
    trace("Entered f_closeall");
    if (hooks().close_all_folders) hooks().close_all_folders();
}

}  // namespace dm
