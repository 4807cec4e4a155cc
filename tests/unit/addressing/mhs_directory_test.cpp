/*
 * Reads two files of fixed-size records, a directory of 512-byte entries and a user table of
 * 128-byte ones, both built here byte by byte. Short names are then looked up in the directory
 * file, where a missing file and an unknown name both give no result.
 */
#include "addressing/mhs_directory.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace dm {
namespace {

// Builds one record of NUL bytes and lays each text over it at its offset. The size stays the same
// as long as the texts fit, and the NULs left between them end the fields.
std::string record(std::size_t size, std::initializer_list<std::pair<std::size_t, std::string>> fields) {
    std::string r(size, '\0');
    for (const auto& [at, text] : fields) r.replace(at, text.size(), text);
    return r;
}

TEST(MhsDirectory, RecordsShortNamesAndUsers) {
    test::temp_dir dir;
    std::string xrt = dir.write("SMF_NS.XRT",
                                record(512, {{0, "Jane Smith"}, {66, "JSMITH@SALES"}, {322, "JANE"}, {340, "Sales"}, {380, "123"}}) +
                                    record(512, {{0, "Jan Olsen"}, {66, "JOLSEN@HQ"}, {322, "JANOLSEN"}}) +
                                    std::string(100, 'x'));  // a torn last record
    auto entries = read_mhs_directory(xrt);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].description, "Sales");
    EXPECT_EQ(entries[0].phone, "123");
    EXPECT_EQ(mhs_short_name_lookup("jane", xrt), "JSMITH@SALES");
    EXPECT_EQ(mhs_short_name_lookup("JANOLSENX", xrt), "JOLSEN@HQ");  // 8 characters count
    // No short name equals "JAN", and both JANE and JANOLSEN begin with it, so file order decides.
    EXPECT_EQ(mhs_short_name_lookup("JAN", xrt), "JSMITH@SALES");      // the first that begins so
    EXPECT_FALSE(mhs_short_name_lookup("BOB", xrt));
    EXPECT_FALSE(mhs_short_name_lookup("jane", dir.file("NONE.XRT")));

    std::string tab = dir.write("NETDIR.TAB", record(128, {{0, "\x02"}, {1, "JANE"}, {10, "Jane in sales"}}) +
                                                  record(128, {{0, "\x01"}, {1, "HOST"}}));
    auto users = read_mhs_users(tab);
    // Only the record whose first byte is 2 is taken as a user; the one starting with 1 is left
    // out.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].name, "JANE");
    EXPECT_EQ(users[0].description, "Jane in sales");
}

}  // namespace
}  // namespace dm
