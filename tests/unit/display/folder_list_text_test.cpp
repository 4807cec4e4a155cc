/*
 * Tests the text of folder lists: the sender column of one entry, and the printed list with its
 * heading, marks and tab-separated fields.
 */
#include "display/folder_list_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dm {
namespace {

message_summary entry(const char* sender, const char* subject, std::uint32_t flags) {
    message_summary s;
    s.sender.assign(sender);
    s.subject.assign(subject);
    s.flags = flags;
    return s;
}

TEST(FolderListText, CopiesToSelfShowTheirRecipient) {
    auto s = entry("Carol <carol@example.com>", "x", flag_read | flag_copy_to_self);
    EXPECT_EQ(sender_text(s), "To: Carol <carol@example.com>");
    s.flags = flag_read;
    EXPECT_EQ(sender_text(s), "Carol <carol@example.com>");
}

TEST(FolderListText, PrintedListHasOneLinePerMessage) {
    std::vector<message_summary> l = {entry("ann", "Hi", 0), entry("bob", "Re: hi", flag_read | flag_replied | flag_mime)};
    l[0].size = 120;
    l[0].date_text.assign(" 3 Feb 26 10:00");
    l[1].size = 64;
    l[1].flags |= flag_selected;
    // The first field holds the marks: a star for the unread message, R and M for the replied MIME
    // one. Bob's entry has no date, so its field stays empty between two tabs and the size keeps
    // its column.
    EXPECT_EQ(print_list_text("Work", "3 Feb 2026", l, false),
              "Contents of folder 'Work' as at 3 Feb 2026.\n\n*  \tann\tHi\t 3 Feb 26 10:00\t120 chr\n"
              " RM\tbob\tRe: hi\t\t64 chr\n");
    EXPECT_EQ(print_list_text("Work", "x", l, true).find("ann"), std::string::npos) << "only the selected";
}

}  // namespace
}  // namespace dm
