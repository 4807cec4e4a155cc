/*
 * Runs parse_menu_help on tables built in memory, where an entry takes 82 bytes: a two-byte id and
 * up to 80 bytes of text.
 */
#include "startup/menu_help_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace dm {
namespace {

std::string entry(int id, const char* text) {
    std::string e(82, '\0');
    // The id goes low byte first: 300 is stored as 0x2C 0x01, and 65535, which ends the table, as
    // two 0xFF bytes.
    e[0] = static_cast<char>(id & 0xff);
    e[1] = static_cast<char>(id >> 8);
    e.replace(2, std::strlen(text), text);
    return e;
}

TEST(MenuHelpTable, EntriesUpToTheEndMark) {
    auto table = parse_menu_help(entry(101, "one") + entry(300, "two") + entry(65535, "") + entry(102, "after the end"));
    EXPECT_EQ(table, (std::map<int, std::string>{{101, "one"}, {300, "two"}}));
    table = parse_menu_help(entry(101, "one") + entry(102, "cut").substr(0, 40));
    EXPECT_EQ(table, (std::map<int, std::string>{{101, "one"}})) << "a piece too short for an entry is no entry";
    EXPECT_EQ(parse_menu_help(entry(7, std::string(80, 'x').c_str()))[7], std::string(80, 'x'))
        << "a text filling its 80 bytes";
}

}  // namespace
}  // namespace dm
