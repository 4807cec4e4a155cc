/*
 * Tests the file of fixed-size records that describes desktop windows, and the helpers for the
 * titles and paths in them. A hand-written fixture pins the byte layout, while records encoded
 * here show how long texts are cut and how unusable pieces are skipped. The path cases go through
 * both directions, from a full path to its stored form and back.
 */
#include "store/desktop_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/fs.h"
#include "temp_dir.h"

namespace dm {
namespace {

TEST(DesktopFile, ReadsHandWrittenFixtureAndWritesItBackByteForByte) {
    auto hex = test::hex_fixture("store/desktop.hex");
    std::string bytes(hex.begin(), hex.end());
    ASSERT_EQ(bytes.size(), 2 * desktop_record_size);
    test::temp_dir dir;
    dir.write("DESKTOP.DM0", bytes);
    auto records = read_desktop_file(dir.file("DESKTOP.DM0"));
    ASSERT_EQ(records.size(), 2u);

    EXPECT_EQ(records[0].class_name, "FOLDER");
    EXPECT_EQ(records[0].title, "Work (12)");
    EXPECT_EQ(desktop_data_path(records[0]), "/m/WORK.DMM");
    EXPECT_FALSE(records[0].minimised);
    EXPECT_EQ(records[1].class_name, "ABOOK");
    EXPECT_EQ(records[1].title, "Friends");
    EXPECT_TRUE(records[1].minimised);
    EXPECT_EQ(records[1].minimised_rect, (std::array<std::int16_t, 4>{0, 300, 160, 330}));

    ASSERT_TRUE(write_desktop_file(dir.file("OUT.DM0"), records));
    // Comparing with the fixture's own bytes catches a layout error that reading and writing
    // share, which a plain round trip would miss.
    EXPECT_EQ(read_file(dir.file("OUT.DM0")), bytes);
}

TEST(DesktopFile, RoundTripCutsTextsToTheirFields) {
    desktop_record r;
    r.title = std::string(80, 'T');
    r.class_name = std::string(50, 'C');
    r.minimised = true;
    // A negative edge and 32767 show that the edges are kept as signed 16-bit values.
    r.minimised_rect = {-5, 10, 200, 32767};
    r.data.fill(0xAB);  // reopen data is the window's own, any bytes
    std::array<std::uint8_t, desktop_record_size> out{};
    encode(r, out);
    // The title field starts at byte 78 and the class name at 142, so the title has 64 bytes. The
    // last byte of each field stays zero, which leaves 63 of the 80 T's and 39 of the 50 C's.
    EXPECT_EQ(out[78 + 63], 0);
    EXPECT_EQ(out[142 + 39], 0);
    EXPECT_EQ(out[191], 0);
    desktop_record back;
    ASSERT_TRUE(decode(out, back));
    EXPECT_EQ(back.title, std::string(63, 'T'));
    EXPECT_EQ(back.class_name, std::string(39, 'C'));
    EXPECT_EQ(back.minimised_rect, r.minimised_rect);
    EXPECT_EQ(back.data, r.data);
    EXPECT_TRUE(back.minimised);
}

TEST(DesktopFile, GarbageAndShortPiecesAreSkipped) {
    desktop_record good;
    good.class_name = "DLIST";
    good.title = "Team";
    std::array<std::uint8_t, desktop_record_size> rec{};
    encode(good, rec);
    std::string one(reinterpret_cast<const char*>(rec.data()), rec.size());

    std::string noise(desktop_record_size, '\xFF');  // flag 0xFF, class of 0xFF bytes
    std::string empty(desktop_record_size, '\0');    // no class name
    test::temp_dir dir;
    // Each bad piece is a full record long, so the good ones after it stay aligned; the 10-byte
    // tail is too short to be a record.
    dir.write("D.DM0", noise + one + empty + one + "short tail");
    auto records = read_desktop_file(dir.file("D.DM0"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], good);
    EXPECT_EQ(records[1], good);
    EXPECT_TRUE(read_desktop_file(dir.file("MISSING.DM0")).empty());
}

TEST(DesktopFile, FolderTitleLosesItsCount) {
    EXPECT_EQ(desktop_folder_title("Work (12)"), "Work");
    // Only the last bracketed part goes, so brackets that belong to the name stay.
    EXPECT_EQ(desktop_folder_title("Notes (old) (3)"), "Notes (old)");
    EXPECT_EQ(desktop_folder_title("Plain"), "Plain");
    EXPECT_EQ(desktop_folder_title(""), "");
}

TEST(DesktopFile, PathsTooLongForTheRecordAreKeptBelowTheHomeDirectory) {
    const std::string home = "/home/ann/mail";
    // This part has 69 characters and fits the record; with the 14 of home and a slash it has 84
    // and does not.
    const std::string below = std::string(60, 'x') + "/WORK.DMM";
    struct {
        std::string path;
        std::optional<std::string> stored;
    } cases[] = {
        {"/m/WORK.DMM", "/m/WORK.DMM"},                        // fits as it is
        {home + "/" + below, below},                           // kept relative
        {home + "x/" + below, std::nullopt},                   // not below home, only beside it
        {home + "/" + std::string(80, 'y') + ".DMM", std::nullopt},  // too long even below home
        {"/elsewhere/" + std::string(80, 'z'), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop_path_form(c.path, home), c.stored) << c.path;
        if (c.stored) {
            // Whichever form was stored, absolute or relative, must lead back to the same full
            // path.
            EXPECT_EQ(desktop_file_path(*c.stored, home), c.path);
        }
    }
    EXPECT_EQ(desktop_file_path("", home), "");  // the new-mail folder's record
}

}  // namespace
}  // namespace dm
