// DMAIL.USR on any bytes: every record is within its limits and can never
// name a directory outside the mailbox root; written back in the file's
// own form, the records read the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "startup/user_db.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto users = dm::parse_user_file(text);
    std::string written;
    for (const auto& u : users) {
        if (u.name.empty() || u.name.size() > dm::user_name_read_max) std::abort();
        if (u.name.find_first_of("/\\") != std::string::npos || u.name == "." || u.name == "..")
            std::abort();
        if (u.personal_name.size() > dm::personal_name_max) std::abort();
        if (dm::user_mailbox_dir("/root/~8", u.name).rfind("/root/", 0) != 0) std::abort();
        written += (u.administrator() ? "A;" : "U;") + u.name + ";" + u.personal_name + "\r\n";
    }
    auto again = dm::parse_user_file(written);
    if (again.size() != users.size()) std::abort();
    for (std::size_t i = 0; i < users.size(); ++i)
        if (again[i].name != users[i].name || again[i].personal_name != users[i].personal_name ||
            again[i].flags != users[i].flags)
            std::abort();
    return 0;
}
