// Hostile tray, clipboard and selector files: the input is split at NUL
// bytes into a main tray, a second tray, the clipboard record TRAYSAVE.DM,
// a distribution list, a queued final-form message and a rule set, and the
// folder manager's list is built, trays are opened, rewritten, cut from and
// pasted into, lost folders are added and the selector lists every kind.
// Nothing may crash, and nothing may be written outside the home
// directory or under a name the program does not make.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../scratch_dir.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "store/folder_file.h"
#include "store/selector_items.h"
#include "store/tray.h"

// Results are discarded: fuzzed input may make any step fail; only a crash
// or a sanitizer report is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static dm::silent_host host;
    static bool installed = (dm::install_host(&host), true);
    (void)installed;
    const std::string home = dm::fuzz::scratch_dir() + "/home";
    dm::identity().home_dir = home;
    dm::identity().newmail_dir = home;
    dm::program().program_dir = home;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home, ec)) std::filesystem::remove_all(e.path(), ec);

    std::vector<std::string_view> parts;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (int i = 0; i < 5; ++i) {
        auto nul = bytes.find('\0');
        parts.push_back(bytes.substr(0, nul));
        bytes = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
    }
    parts.push_back(bytes);
    (void)dm::create_folder(home + "/A.DMM", "A folder");
    (void)dm::write_file_atomic(home + "/MAIN.DMT", parts[0]);
    (void)dm::write_file_atomic(home + "/SUB.DMT", parts[1]);
    (void)dm::write_file_atomic(home + "/TRAYSAVE.DM", parts[2]);
    (void)dm::write_file_atomic(home + "/L.DML", parts[3]);
    (void)dm::write_file_atomic(home + "/Q.DMX", parts[4]);
    (void)dm::write_file_atomic(home + "/R.DMV", parts[5]);

    auto list = dm::load_main_tray();
    for (std::size_t i = 0; i < list.size() && i < 16; ++i)
        if (list[i].is_tray()) dm::tray_members(list[i]);
    (void)dm::clipboard_item();
    (void)dm::paste_item(home + "/SUB.DMT");
    dm::item_record a;
    a.file_name = "A.DMM";
    (void)dm::cut_item(a, home + "/MAIN.DMT");
    (void)dm::rewrite_tray(home + "/SUB.DMT", std::nullopt, std::nullopt, nullptr);
    dm::add_lost_folders();
    dm::tray_holding("A.DMM");
    for (int t = 0; t < dm::selector_type_count; ++t) dm::selector_items(static_cast<dm::selector_type>(t));

    // Only the program's own files: the folder, the trays, the clipboard
    // and the selector's files.
    const std::vector<std::string> allowed = {"A.DMM", "A.DMI", "MAIN.DMT", "SUB.DMT", "TRAYSAVE.DM",
                                              "L.DML", "Q.DMX", "R.DMV"};
    for (const auto& e : std::filesystem::directory_iterator(dm::fuzz::scratch_dir(), ec))
        if (e.path().filename() != "home") __builtin_trap();
    for (const auto& e : std::filesystem::directory_iterator(home, ec)) {
        std::string name = e.path().filename().string();
        bool ok = false;
        for (const auto& n : allowed) ok = ok || name == n;
        if (!ok) __builtin_trap();
    }
    return 0;
}
