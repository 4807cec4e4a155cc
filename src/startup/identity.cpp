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
std::string newmail_path(std::string_view name) { return path_join(identity().newmail_dir, name); }

}  // namespace dm
