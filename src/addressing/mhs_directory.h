// The MHS directory-service file (MHS/MAIL/PUBLIC/SMF_NS.XRT below the MHS
// base directory): 512-byte records of which the program reads five
// fields, OEM text, NUL-terminated:
//   off  field
//   0    name (30 characters shown)
//   66   MHS address (127)
//   322  short name, the lookup key (8)
//   340  description
//   380  phone
// and the MHS user table (MHS/MAIL/PUBLIC/NETDIR.TAB): 128-byte records,
// users where the first byte is 2, the MHS name from offset 1, a
// description from offset 10.
//
// Failures: returned; the caller reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

constexpr std::size_t mhs_directory_record = 512;
constexpr std::size_t mhs_user_record = 128;

struct mhs_directory_entry {
    std::string name, address, short_name, description, phone;
};

std::string mhs_directory_path();
std::string mhs_user_table_path();

// Every whole record of the file; empty when it cannot be read.
std::vector<mhs_directory_entry> read_mhs_directory(std::string_view path);
// The address of the first record whose short name equals key over
// min(key length, 8) characters, case ignored.
std::optional<std::string> mhs_short_name_lookup(std::string_view key, std::string_view path);

struct mhs_user {
    std::string name, description;
};
std::vector<mhs_user> read_mhs_users(std::string_view path);

}  // namespace dm
