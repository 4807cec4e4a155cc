// Hostile folder files: the input is split into a message file and an
// index (the first two bytes give the index's length), and the folder is
// listed, read, checked, rebuilt and compressed. Nothing may crash, and
// nothing may appear outside the folder's directory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "../scratch_dir.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "store/folder_check.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/message_ops.h"
#include "store/message_stream.h"

// Results are discarded: fuzzed input may make any step fail; only a crash
// or a sanitizer report is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static dm::silent_host host;
    static bool installed = (dm::install_host(&host), true);
    (void)installed;
    const std::string home = dm::fuzz::scratch_dir() + "/home";
    dm::identity().home_dir = home;
    dm::identity().newmail_dir = home;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home, ec)) std::filesystem::remove_all(e.path(), ec);

    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t index_length = size >= 2 ? (data[0] | data[1] << 8) : 0;
    bytes.remove_prefix(size >= 2 ? 2 : size);
    index_length = std::min(index_length, bytes.size());
    const std::string dmm = home + "/F.DMM";
    std::string message_file(128, '\0');
    message_file += bytes.substr(index_length);
    (void)dm::write_file_atomic(home + "/F.DMI", bytes.substr(0, index_length));
    (void)dm::write_file_atomic(dmm, message_file);

    int n = dm::open_folder(dmm);
    if (n) {
        auto& list = dm::load_folder_list(n);
        for (std::size_t i = 0; i < list.size() && i < 64; ++i) {
            (void)dm::message_text(list[i], n);
            int s = dm::open_message(list[i], n);
            std::string line;
            while (s && dm::read_line(s, line)) {
            }
            if (s) dm::close_message(s);
            (void)dm::find_header(list[i], n, "Subject:");
        }
        if (!list.empty()) {
            (void)dm::save_status(list[0], n);
            (void)dm::delete_message(list[0], n, true, false, true);
        }
        dm::release_folder(n);
    }
    dm::check_folder(dmm);
    (void)dm::compress_folder(dmm, true);
    (void)dm::rebuild_index(dmm);
    (void)dm::compress_folder(dmm, true);

    // The only files are the folder's own.
    for (const auto& e : std::filesystem::directory_iterator(dm::fuzz::scratch_dir(), ec))
        if (e.path().filename() != "home") __builtin_trap();
    for (const auto& e : std::filesystem::directory_iterator(home, ec)) {
        std::string name = e.path().filename().string();
        if (name != "F.DMM" && name != "F.DMI") __builtin_trap();
    }
    return 0;
}
