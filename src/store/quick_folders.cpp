/*
 * Resolves a numbered slot in the settings to a folder path, and that path to a title, so a slot
 * without a usable path has no title either.
 */
#include "store/quick_folders.h"

#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "store/folder_file.h"
#include "store/shared_dirs.h"

namespace dm {

std::string quick_folder_path(int n) {
    if (n < 0 || n >= quick_folder_slots) return {};
    const quick_folder& q = settings().quick_folders[static_cast<std::size_t>(n)];
    if (q.file_name.empty() || !is_plain_file_name(q.file_name)) return {};
    std::string p = q.shared ? shared_path("MAI", q.file_name) : home_path(q.file_name);
    // Without a match on disk the built path is still returned, so callers must test for the file
    // themselves, as quick_folder_title does.
    return find_file(p).value_or(p);
}

std::string quick_folder_title(int n) {
    std::string p = quick_folder_path(n);
    if (p.empty() || !file_exists(p)) return {};
    return read_title(p);
}

bool quick_keys_without_ctrl() { return (settings().quick_folder_options & quick_without_ctrl) != 0; }

}  // namespace dm
