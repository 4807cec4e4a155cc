/*
 * Reads two MHS files of fixed-size records, the directory and the user table, and looks up an
 * address by short name. Each reader loads the whole file, steps through it record by record and
 * cuts out fields by offset. Nothing is cached, so each lookup with a key reads the directory
 * again.
 */
#include "addressing/mhs_directory.h"

#include "platform/coding.h"
#include "platform/fs.h"
#include "startup/identity.h"

namespace dm {

std::string mhs_directory_path() { return identity().mhs_base + "MHS/MAIL/PUBLIC/SMF_NS.XRT"; }
std::string mhs_user_table_path() { return identity().mhs_base + "MHS/MAIL/PUBLIC/NETDIR.TAB"; }

std::vector<mhs_directory_entry> read_mhs_directory(std::string_view path) {
    std::vector<mhs_directory_entry> out;
    auto bytes = read_file(path);
    if (!bytes) return out;
    auto all = as_bytes(*bytes);
    // A shorter rest at the end is ignored: 1300 bytes give two records of 512.
    for (std::size_t at = 0; at + mhs_directory_record <= all.size(); at += mhs_directory_record) {
        auto r = all.subspan(at, mhs_directory_record);
        out.push_back({get_text(r, 0, 66).substr(0, 30), get_text(r, 66, 128), get_text(r, 322, 9),
                       get_text(r, 340, 40), get_text(r, 380, 132)});
    }
    return out;
}

std::optional<std::string> mhs_short_name_lookup(std::string_view key, std::string_view path) {
    // An empty key is refused because it would match the first record. "JO" matches the short name
    // "JOHN", and the first match in file order wins.
    std::string_view k = key.substr(0, 8);
    if (k.empty()) return std::nullopt;
    for (const mhs_directory_entry& e : read_mhs_directory(path))
        if (e.short_name.size() >= k.size() && iequals(std::string_view(e.short_name).substr(0, k.size()), k))
            return e.address.substr(0, 127);
    return std::nullopt;
}

std::vector<mhs_user> read_mhs_users(std::string_view path) {
    std::vector<mhs_user> out;
    auto bytes = read_file(path);
    if (!bytes) return out;
    auto all = as_bytes(*bytes);
    for (std::size_t at = 0; at + mhs_user_record <= all.size(); at += mhs_user_record) {
        auto r = all.subspan(at, mhs_user_record);
        if (r[0] == 2) out.push_back({get_text(r, 1, 9), get_text(r, 10, mhs_user_record - 10)});
    }
    return out;
}

}  // namespace dm
