/*
 * Each of the three records is a function-local static, built on first use and shared by
 * reference, so the path helpers see whatever directories start-up has stored by the time of the
 * call.
 */
#include "startup/identity.h"

#include "platform/fs.h"

namespace dm {

program_state& program() {
    static program_state p;
    return p;
}

network_identity& identity() {
    static network_identity id;
    return id;
}

system_settings& system_config() {
    static system_settings s;
    return s;
}

std::string home_path(std::string_view name) { return path_join(identity().home_dir, name); }
std::string program_path(std::string_view name) { return path_join(program().program_dir, name); }

std::string install_config_dir() {
#ifdef DM_INSTALL_CONFIG_DIR
    return DM_INSTALL_CONFIG_DIR;
#else
    return {};
#endif
}

std::string installation_file(std::string_view name) {
    std::string in_program = program_path(name);
    // The program directory is tried first, so a file there hides the one of the same name in the
    // configuration directory.
    if (auto found = find_file(in_program)) return *found;
    if (std::string dir = install_config_dir(); !dir.empty())
        if (auto found = find_file(path_join(dir, name))) return *found;
    return in_program;
}
std::string newmail_path(std::string_view name) { return path_join(identity().newmail_dir, name); }

}  // namespace dm
