// The columns of folder lists: caption clicks, stored widths, layout.
#include "display/folder_columns.h"

#include <gtest/gtest.h>

namespace dm {
namespace {

TEST(FolderColumns, CaptionClicksSortAndReverse) {
    using c = list_column;
    struct click_case {
        column_sort now;
        list_column clicked;
        column_sort next;
        bool ascending;  // of next
    };
    const click_case cases[] = {
        {{0, false}, c::sender, {3, false}, true},   // another column: its order
        {{3, false}, c::sender, {3, true}, false},   // the sorted one again: reversed
        {{3, true}, c::sender, {3, false}, true},    // and back
        {{3, true}, c::subject, {4, false}, true},   // a new column clears the reversal
        {{2, false}, c::subject, {2, true}, false},  // subject/reverse date counts as subject
        {{4, false}, c::date, {0, false}, false},    // dates: newest first is descending
        {{0, false}, c::date, {1, false}, true},     // reverse date is the stored order 1
        {{1, false}, c::date, {0, false}, false},
        {{5, false}, c::sender, {3, false}, true},   // colour sorts no column
    };
    for (const auto& k : cases) {
        column_sort got = caption_click(k.now, k.clicked);
        EXPECT_EQ(got, k.next) << k.now.order << " " << k.now.reversed;
        EXPECT_EQ(sorted_ascending(got), k.ascending) << got.order;
    }
    EXPECT_EQ(sorted_column(5), list_column::none);
}

TEST(FolderColumns, WidthsReadBackAndBadValuesAreUnset) {
    column_widths w{120, 300};
    EXPECT_EQ(decode_column_widths(encode(w)), w);
    for (const char* bad : {"", "120", "120 ", "a 300", "120 300 4", "5 300", "120 -1", "120  300", "99999999 1"})
        EXPECT_FALSE(decode_column_widths(bad)) << bad;
    // One key per folder, the same whatever the case or separators of its path.
    EXPECT_EQ(column_key("/home/ann/Mail/WORK.DMM"), column_key("/HOME/ann/mail\\work.dmm"));
    EXPECT_NE(column_key("/home/ann/Mail/WORK.DMM"), column_key("/home/ann/Mail/PLAY.DMM"));
    EXPECT_EQ(column_key(""), "new mail");
}

TEST(FolderColumns, LayoutKeepsTheDateWholeAndTheUsersWidths) {
    // Shared widths: the date gets the room its text needs.
    column_edges e = lay_out_columns(900, 70, 110, std::nullopt);
    EXPECT_EQ(e.sender, 70);
    EXPECT_EQ(900 - e.date, std::max(110, (900 - 70) * 2 / 9));
    EXPECT_LT(e.sender, e.subject);
    EXPECT_LT(e.subject, e.date);
    EXPECT_EQ(e.end, 900);
    // A narrow window still leaves every column some room.
    e = lay_out_columns(120, 70, 110, std::nullopt);
    EXPECT_GE(e.subject - e.sender, 1);
    EXPECT_GE(e.date - e.subject, 1);
    // The user's widths hold; a list too narrow for them scrolls.
    e = lay_out_columns(400, 70, 110, column_widths{200, 250});
    EXPECT_EQ(e.subject, 270);
    EXPECT_EQ(e.date, 520);
    EXPECT_EQ(e.end, 630);
}

}  // namespace
}  // namespace dm
