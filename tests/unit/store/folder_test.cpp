/*
 * Drives the mail store through its public calls on real files in a temporary mailbox, then reads
 * the folder, index and attachment files back to see what reached the disk. A typical test builds
 * a folder or drops files into the new-mail directory, opens it to get a number, loads its list
 * and passes entries with that number to calls that copy, move, delete or save. Zero stands for
 * failure wherever a folder or stream number is returned. Reports to the user land in the
 * fixture's host, where tests look them up. Some tests hold the loaded list by reference and
 * others copy it, and the difference matters: closing a folder acts on the store's own list, not
 * on a copy.
 */
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "parse/header.h"
#include "store/folder_check.h"
#include "store/store_messages.h"
#include "store/summary.h"
#include "store_fixture.h"

namespace dm {
namespace {

using test::message;

// Googletest builds a new fixture object for each test, so a test has to create the folders and
// mail it needs itself.
class Folder : public test::store_test {};

// Gives -1 when stat fails, so that a missing file is not mistaken for an empty one, whose size is
// 0.
long long size_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(Folder, FilesListsAndDeletesMessages) {
    // The mail carries 0x94, the OEM byte for o with diaeresis. The same letter is 0xF6 in ANSI,
    // which lets the checks below tell which of the two sets a text is in.
    std::string f = folder_with("INBOX.DMM", {message("Fred <f@x>", "one", "first\n"),
                                             message("J\x94rg <j@x>", "two", "second\n")});
    folder_header h;
    ASSERT_TRUE(read_header(f, h));
    EXPECT_EQ(h.title, "Test folder");
    EXPECT_EQ(h.unread, 2);
    EXPECT_EQ(message_count(f), 2);
    EXPECT_EQ(list_directory(newmail).size(), 0u) << "filed new mail leaves the new-mail directory";

    int n = open_folder(f);
    ASSERT_NE(n, 0);
    auto& list = load_folder_list(n);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].sender.view(), "Fred");
    // The first message starts straight after the fixed-size folder header, and indexes count from
    // 0, so the second entry has index 1.
    EXPECT_EQ(list[0].offset, folder_header_size);
    EXPECT_EQ(list[1].index, 1);
    EXPECT_EQ(list[1].sender.view(), "J\xF6rg") << "held in ANSI in memory";
    // Only the summary fields are converted to ANSI; the message text comes back with the bytes
    // the file holds, 0x94 included.
    EXPECT_EQ(*message_text(list[1], n), message("J\x94rg <j@x>", "two", "second\n"));

    // Index files hold the OEM set.
    std::vector<message_summary> stored;
    ASSERT_TRUE(read_index(f, stored));
    EXPECT_EQ(stored[1].sender.view(), "J\x94rg");

    const long long bytes = size_of(f);
    // A copy, because deleting shortens the list that the reference points to, while the size of
    // the deleted entry is still needed for the deleted_bytes check.
    message_summary first = list[0];
    ASSERT_TRUE(delete_message(first, n, true, true, true));
    EXPECT_EQ(size_of(f), bytes) << "bytes stay until compression";
    EXPECT_EQ(load_folder_list(n).size(), 1u);
    ASSERT_TRUE(read_header(f, h));
    EXPECT_EQ(h.deleted_count, 1);
    EXPECT_EQ(h.deleted_bytes, first.size);
    // Two messages were unread before; deleting one of them takes the header's count to 1, in step
    // with the single message left.
    EXPECT_EQ(h.unread, 1) << "the deleted message no longer counts as unread";
    EXPECT_EQ(message_count(f), 1);
    EXPECT_EQ(check_folder(f), check_consistent);
}

// The header's 16-bit counts stop at 65535 rather than wrap, and a folder
// whose count stopped there is counted from its index.
TEST_F(Folder, HeaderCountsSaturateAndLargeCountsAreCounted) {
    std::string f = folder_with("BIG.DMM", {message("a@x", "one", "1\n"), message("b@x", "two", "2\n")});
    folder_header h;
    ASSERT_TRUE(read_header(f, h));
    h.unread = header_count_limit;
    h.deleted_count = header_count_limit;
    // This leaves room for 15 more bytes. Adding the size of the deleted message passes the 32-bit
    // limit, so the sum has to stop at 0xFFFFFFFF; wrapped, it would be a small number and the
    // folder would seem to have little to compress.
    h.deleted_bytes = 0xFFFFFFF0u;
    ASSERT_TRUE(write_header(f, h));
    int n = open_folder(f);
    auto& list = load_folder_list(n);
    ASSERT_EQ(list.size(), 2u);
    message_summary first = list[0];
    ASSERT_TRUE(delete_message(first, n, false, false, false));
    release_folder(n);
    ASSERT_TRUE(read_header(f, h));
    EXPECT_EQ(h.deleted_count, header_count_limit) << "no wrap to 0";
    // A count at its limit may stand for a larger number, so it is not lowered by the deletion:
    // 65534 would look like an exact count.
    EXPECT_EQ(h.unread, header_count_limit);
    EXPECT_EQ(h.deleted_bytes, 0xFFFFFFFFu);
    auto c = count_messages(f);
    ASSERT_TRUE(c);
    // Neither number can come from the header, whose counts are at their limit. The index gives
    // two entries less the deleted one.
    EXPECT_EQ(c->messages, 1);
    EXPECT_EQ(c->unread, 1);

    // 100,000 unread entries: more than the header can hold.
    std::string index;
    std::array<std::uint8_t, summary_size> rec{};
    for (int k = 0; k < 100000; ++k) {
        message_summary s;
        s.offset = folder_header_size;
        s.size = 1;
        // The cast wraps: entry 65536 gets index 0 again. Counting must therefore go by the number
        // of records and not by the index stored in them.
        s.index = static_cast<std::uint16_t>(k);
        // The first three entries are read, which gives 100,000 - 3 = 99,997 unread.
        s.flags = k < 3 ? flag_read : 0;
        encode(s, rec);
        index.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    }
    ASSERT_TRUE(write_file_atomic(index_path_of(f), index));
    // h still has unread at its limit from the read above. With the deleted count back at 0, the
    // unread count is the one left to show that the header cannot be relied on.
    h.deleted_count = 0;
    ASSERT_TRUE(write_header(f, h));
    c = count_messages(f);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->messages, 100000);
    EXPECT_EQ(c->unread, 99997);
    EXPECT_EQ(message_count(f), 100000);
}

TEST_F(Folder, CopyIntoItsOwnFolderIsRefused) {
    std::string f = folder_with("A.DMM", {message("f@x", "s", "b\n")});
    int n = open_folder(f);
    auto list = load_folder_list(n);
    EXPECT_FALSE(add_message(list[0], n, f));
    // On a case-sensitive file system this is a different path, but it has to be refused just like
    // the folder's exact name.
    std::string upper_case_name = path_join(home, "a.dmm");
    EXPECT_FALSE(add_message(list[0], n, upper_case_name));
    EXPECT_EQ(message_count(f), 1);
    // Each refusal is reported, by a beep alone: there is no box for it.
    EXPECT_EQ(host.beeps, 2);
    EXPECT_TRUE(host.boxes.empty());
}

// The store's state lives in its context: a scope of its own sees none of
// the folders and streams open outside it, and what it opened is gone
// (descriptors closed) when it ends or is reset.
TEST_F(Folder, StateBelongsToItsContext) {
    std::string f = folder_with("A.DMM", {message("f@x", "s", "b\n")});
    int outer = open_folder(f);
    ASSERT_NE(outer, 0);
    // The plain descriptor number is kept so that it can be tested later, without going through
    // the folder's entry in the table.
    const int outer_fd = folder_at(outer)->fd.get();
    int fd = -1;
    {
        store_scope inner;
        // Folder numbers mean something only within their own context, so the outer number finds
        // nothing here although that folder is still open.
        EXPECT_EQ(folder_at(outer), nullptr);
        int n = open_folder(f);
        ASSERT_NE(n, 0);
        fd = folder_at(n)->fd.get();
        auto list = load_folder_list(n);
        ASSERT_EQ(list.size(), 1u);
        int stream = open_message(list[0], n);
        EXPECT_NE(stream, 0);
        EXPECT_NE(stream_summary(stream), nullptr);
        store_state().reset();
        EXPECT_EQ(folder_at(n), nullptr);
        EXPECT_EQ(stream_summary(stream), nullptr);
        // fcntl fails on a closed descriptor. The check comes before anything else is opened,
        // since the system hands out freed numbers again and a reused one would look open.
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    }
    // After the inner scope ends, the outer context is back in force with the same folder under
    // the same descriptor; the reset inside did not reach it.
    ASSERT_NE(folder_at(outer), nullptr);
    EXPECT_EQ(folder_at(outer)->fd.get(), outer_fd);
    EXPECT_NE(::fcntl(outer_fd, F_GETFD), -1);
}

TEST_F(Folder, FilingFromNewMailDropsUrgentAndMovesAttachments) {
    std::string f = path_join(home, "F.DMM");
    ASSERT_TRUE(create_folder(f, "F"));
    EXPECT_TRUE(write_new_file(path_join(newmail, "1111.DMF"), "attachment bytes"));
    // Here the sender's Priority line makes the message urgent, not the user. That is the case in
    // which filing drops the flag; a flag set by the user is kept, as
    // FilingKeepsTheUrgentFlagTheUserSet checks.
    EXPECT_TRUE(write_new_file(path_join(newmail, "1111.CNM"),
                               message("f@x", "urgent one", "b\n", "Priority: urgent\nX-File: 1111.DMF\n")));
    std::vector<message_summary> list;
    scan_directory(path_join(newmail, "*.CN?"), list, true);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].flags & flag_urgent);
    ASSERT_TRUE(move_message(list[0], new_mail_directory, f));

    std::vector<message_summary> stored;
    ASSERT_TRUE(read_index(f, stored));
    EXPECT_FALSE(stored[0].flags & flag_urgent);
    EXPECT_TRUE(stored[0].flags & flag_attachment_files);
    // The entry keeps the name of the new-mail file the message came from, even though its text
    // now lies inside the folder file.
    EXPECT_EQ(stored[0].file_name.view(), "1111.CNM");
    EXPECT_EQ(file_bytes(path_join(home, "1111.DMF")), "attachment bytes");
    EXPECT_TRUE(list_directory(newmail).empty());
}

// Large new mail is filed from its file in blocks, never held whole, and
// arrives byte for byte with its attachment file.
TEST_F(Folder, LargeNewMailIsFiledWhole) {
    std::string f = path_join(home, "F.DMM");
    ASSERT_TRUE(create_folder(f, "F"));
    // Lines of 71 bytes are added until the body reaches 3 MiB (3,145,728 bytes): 44,306 lines
    // make 3,145,726, so one more is added and the body ends at 3,145,797.
    std::string body;
    while (body.size() < (3u << 20)) body += std::string(70, 'l') + "\n";
    const std::string text = message("f@x", "large", body, "X-File: 3333.DMF\n");
    EXPECT_TRUE(write_new_file(path_join(newmail, "3333.DMF"), "attachment bytes"));
    // Two end marks follow the text in the file; the comparison below expects the filed message
    // without them.
    EXPECT_TRUE(write_new_file(path_join(newmail, "3333.CNM"), text + "\x1A\x1A"));
    std::vector<message_summary> list;
    scan_directory(path_join(newmail, "*.CN?"), list, true);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(move_message(list[0], new_mail_directory, f));
    auto texts = texts_of(f);
    ASSERT_EQ(texts.size(), 1u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of three megabytes
    // each.
    EXPECT_TRUE(texts[0] == text);
    EXPECT_EQ(file_bytes(path_join(home, "3333.DMF")), "attachment bytes");
    EXPECT_TRUE(list_directory(newmail).empty());
    // And from that folder into another, again in blocks.
    std::string g = path_join(home, "G.DMM");
    ASSERT_TRUE(create_folder(g, "G"));
    int n = open_folder(f);
    auto& entries = load_folder_list(n);
    ASSERT_TRUE(add_message(entries[0], n, g));
    release_folder(n);
    EXPECT_TRUE(texts_of(g) == texts);
    EXPECT_EQ(check_folder(g), check_consistent);
}

TEST_F(Folder, FilingKeepsTheUrgentFlagTheUserSet) {
    // Marked urgent (and coloured) by the user in the new-mail folder,
    // then filed into the main folder as the folder closes.
    ASSERT_TRUE(ensure_main_folder());
    EXPECT_TRUE(write_new_file(path_join(newmail, "AAAA.CNM"), message("f@x", "mine", "1\n")));
    int n = open_folder("");
    // This must be a reference: close_folder decides from the store's own list what to file, and
    // changes made to a copy would not reach it.
    auto& list = load_folder_list(n, 1);
    ASSERT_EQ(list.size(), 1u);
    list[0].flags |= flag_read | flag_urgent;
    list[0].colour = 4;
    ASSERT_TRUE(save_status(list[0], n));
    // The entry was marked read above, so closing the new mail moves it to the main folder; unread
    // mail would stay where it is.
    close_folder(n);
    std::vector<message_summary> stored;
    ASSERT_TRUE(read_index(main_folder_path(), stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].flags & flag_urgent);
    EXPECT_EQ(stored[0].colour, 4);

    // Between folders the flag goes along too.
    std::string other = path_join(home, "OTHER.DMM");
    ASSERT_TRUE(create_folder(other, "Other"));
    int main = open_folder(main_folder_path());
    auto entries = load_folder_list(main);
    ASSERT_TRUE(move_message(entries[0], main, other));
    ASSERT_TRUE(read_index(other, stored));
    EXPECT_TRUE(stored[0].flags & flag_urgent);
    release_folder(main);
}

TEST_F(Folder, TablesHaveTheirLimits) {
    std::string f = folder_with("A.DMM", {message("f@x", "s", "b\n")});
    std::vector<int> opened;
    // Opening the same folder again takes a new place in the table each time, so one folder file
    // is enough to fill it.
    for (int i = 0; i < max_open_folders; ++i) opened.push_back(open_folder(f));
    EXPECT_EQ(std::count(opened.begin(), opened.end(), 0), 0);
    EXPECT_EQ(open_folder(f), 0) << "a 21st folder";
    for (int n : opened) release_folder(n);

    // This open works only because the loop above gave the places back; the same is checked for
    // streams below, once they are closed.
    int n = open_folder(f);
    auto list = load_folder_list(n);
    std::vector<int> streams;
    for (int i = 0; i < max_message_streams; ++i) streams.push_back(open_message(list[0], n));
    EXPECT_EQ(std::count(streams.begin(), streams.end(), 0), 0);
    EXPECT_EQ(open_message(list[0], n), 0) << "a 51st stream";
    for (int s : streams) close_message(s);
    EXPECT_NE(open_message(list[0], n), 0);
    EXPECT_EQ(open_folder(path_join(home, "NOTAFOLDER.TXT")), 0);
}

TEST_F(Folder, StreamsReadEntriesAndLongLinesAreCopiedWhole) {
    // One line of 3 + 3000 + 5 = 3008 characters, far longer than read_line returns in one piece.
    std::string html = "<p>" + std::string(3000, 'h') + "</p>\n";
    std::string f = folder_with("A.DMM", {message("f@x", "one", "short\n"), message("g@x", "html", html)});
    int n = open_folder(f);
    auto list = load_folder_list(n);
    int s = open_message(list[0], n);
    ASSERT_NE(s, 0);
    std::string line, all;
    while (read_line(s, line)) all += line;
    // The second message follows in the same file, so a reader that ran past the end mark would
    // add its lines to this text.
    EXPECT_EQ(all, message("f@x", "one", "short\n")) << "reading stops at the message's 0x1A";
    close_message(s);

    s = open_message(list[1], n);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(read_line(s, line));  // the header and the empty line
    }
    EXPECT_TRUE(read_line(s, line));
    EXPECT_EQ(line.size(), 511u) << "the line reader cuts";
    close_message(s);

    std::string g = path_join(home, "B.DMM");
    ASSERT_TRUE(create_folder(g, "B"));
    // The copy must not be made through read_line, which cuts at 511 characters; the comparison
    // below would then find a changed text.
    ASSERT_TRUE(add_message(list[1], n, g));
    EXPECT_EQ(texts_of(g), std::vector<std::string>{message("g@x", "html", html)});

    message_summary bad = list[0];
    // An offset of 1 GiB lies far beyond the end of this small file, as in an index that no longer
    // fits its folder.
    bad.offset = 1u << 30;
    EXPECT_EQ(open_message(bad, n), 0);
    EXPECT_TRUE(host.saw("error", msg_message_unreadable));
}

TEST_F(Folder, SaveStatusOfAnEntryRewritesItsRecordInPlace) {
    std::string f = folder_with("A.DMM", {message("f@x", "one", "1\n"), message("g@x", "two", "2\n")});
    int n = open_folder(f);
    auto list = load_folder_list(n);
    list[1].flags |= flag_read | flag_replied | flag_selected | flag_transient;
    list[1].colour = 7;
    const long long index_size = size_of(index_path_of(f));
    ASSERT_TRUE(save_status(list[1], n));
    // The record is overwritten where it stands. An appended record would make the index longer
    // and count as another message.
    EXPECT_EQ(size_of(index_path_of(f)), index_size);
    std::vector<message_summary> stored;
    EXPECT_TRUE(read_index(f, stored));
    // The entry in memory may carry flags that hold only while the folder is open; the bits of
    // flags_never_stored are masked out before the record is written.
    EXPECT_EQ(stored[1].flags, (list[1].flags & ~flags_never_stored));
    EXPECT_EQ(stored[1].colour, 7);
    EXPECT_EQ(stored[0].flags, list[0].flags);

    // An entry whose offset does not match its record is not written over
    // another message's record.
    message_summary stale = list[1];
    // The index number still finds a record, but the offsets differ by one, and that mismatch is
    // enough to refuse the write.
    stale.offset += 1;
    EXPECT_FALSE(save_status(stale, n));
    EXPECT_TRUE(host.saw("error", msg_status_not_saved));
}

// The statuses of one command are stored together: all of them, or after
// a failure none, with one report.
TEST_F(Folder, SaveStatusesStoresABatchWholeOrNotAtAll) {
    std::string f = folder_with("A.DMM", {message("f@x", "one", "1\n"), message("g@x", "two", "2\n"),
                                          message("h@x", "three", "3\n")});
    int n = open_folder(f);
    auto list = load_folder_list(n);
    const auto before = read_file(index_path_of(f));
    for (auto* s : {&list[0], &list[2]}) {
        s->flags |= flag_read | flag_replied;
        s->colour = 5;
    }
    std::vector<message_summary*> batch = {&list[0], &list[2]};
    // Makes writing the index fail as on a full disk. The call with -1 below ends this; otherwise
    // the second attempt would fail as well.
    inject_write_fault(0, ENOSPC);
    EXPECT_EQ(save_statuses(batch, n), (std::vector<bool>{false, false}));
    inject_write_fault(-1, 0);
    EXPECT_EQ(read_file(index_path_of(f)), before);
    // Two entries failed but only one box was shown: the report belongs to the batch, not to the
    // entry.
    EXPECT_EQ(host.box_count(), 1u);
    EXPECT_TRUE(host.saw("error", msg_status_not_saved));

    // The entries in memory kept their new flags and colour after the failure, so the same batch
    // can simply be saved again.
    EXPECT_EQ(save_statuses(batch, n), (std::vector<bool>{true, true}));
    std::vector<message_summary> stored;
    EXPECT_TRUE(read_index(f, stored));
    EXPECT_EQ(stored[0].flags, list[0].flags);
    EXPECT_EQ(stored[2].flags, list[2].flags);
    EXPECT_EQ(stored[2].colour, 5);
    EXPECT_EQ(stored[1].flags, list[1].flags);
    EXPECT_EQ(stored[1].colour, 0);

    // An entry whose record is not found is the only one not stored.
    message_summary stale = list[1];
    stale.offset += 1;
    list[0].flags &= ~flag_read;
    batch = {&stale, &list[0]};
    // Results stand in the order of the batch, not of the folder: the stale entry comes first and
    // gives false, and list[0] behind it is still stored.
    EXPECT_EQ(save_statuses(batch, n), (std::vector<bool>{false, true}));
    EXPECT_TRUE(read_index(f, stored));
    EXPECT_EQ(stored[0].flags, list[0].flags);
    // One box from the full disk and one from the stale entry.
    EXPECT_EQ(host.box_count(), 2u);
}

TEST_F(Folder, SaveStatusOfOwnFilesWritesDmflags) {
    // The name and the flags line disagree: the leading '!' marks the message as read while
    // X-DMFLAGS says 0. The scan has to go by the name, as the check of flag_read below shows.
    EXPECT_TRUE(write_new_file(path_join(newmail, "!READ.CNM"), message("f@x", "left", "body\n", "X-DMFLAGS: 0 0\n")));
    EXPECT_TRUE(write_new_file(path_join(newmail, "!UNREAD.CNM"), message("f@x", "unread", "body\n")));
    EXPECT_TRUE(write_new_file(path_join(newmail, "XUNREAD.CNM"), "taken"));
    std::vector<message_summary> list;
    scan_directory(path_join(newmail, "!*.CNM"), list, false);
    ASSERT_EQ(list.size(), 2u);
    // Entries are picked by name, so the test does not depend on the order in which the directory
    // is scanned.
    message_summary& read = list[0].file_name.view() == "!READ.CNM" ? list[0] : list[1];
    message_summary& unread = &read == &list[0] ? list[1] : list[0];
    EXPECT_TRUE(read.flags & flag_read);

    read.flags |= flag_replied;
    read.colour = 3;
    ASSERT_TRUE(save_status(read, new_mail_directory));
    EXPECT_EQ(read.file_name.view(), "!READ.CNM");
    std::string text = file_bytes(path_join(newmail, "!READ.CNM"));
    // The line holds the flags as a decimal number and then the colour. The rest of the message
    // must stay as it was.
    EXPECT_EQ(text, message("f@x", "left", "body\n", "X-DMFLAGS: 1048704 3\n")) << "the old X-DMFLAGS is replaced";

    // A name with '!' would mark the message as read again at the next scan, so saving it as
    // unread has to rename the file. The new name is also put into the entry, which would
    // otherwise point to a file that is gone.
    unread.flags &= ~flag_read;
    ASSERT_TRUE(save_status(unread, new_mail_directory));
    EXPECT_EQ(unread.file_name.view(), "WUNREAD.CNM") << "X... is taken";
    EXPECT_FALSE(file_exists(path_join(newmail, "!UNREAD.CNM")));
    EXPECT_EQ(file_bytes(path_join(newmail, "WUNREAD.CNM")), message("f@x", "unread", "body\n", "X-DMFLAGS: 0 0\n"));
}

TEST_F(Folder, CompressOnCloseAtTheThreshold) {
    // One byte below the threshold the folder must be left alone; exactly at the threshold it must
    // be compressed.
    for (std::uint32_t deleted_bytes : {compress_threshold - 1, compress_threshold}) {
        std::string f = folder_with("T" + std::to_string(deleted_bytes) + ".DMM",
                                    {message("f@x", "gone", "1\n"), message("g@x", "kept", "2\n")});
        int n = open_folder(f);
        auto& list = load_folder_list(n);
        // Copied before the deletion, which changes the list; the size is needed at the end to
        // work out how far the file shrinks.
        const message_summary gone = list[0];
        ASSERT_TRUE(delete_message(list[0], n, false, false, false));
        folder_header h;
        EXPECT_TRUE(read_header(f, h));
        // The number is written into the header by hand, which saves deleting that much mail. It
        // works because closing decides by the header in the file.
        h.deleted_bytes = deleted_bytes;
        EXPECT_TRUE(write_header(f, h));
        const long long before = size_of(f);
        close_folder(n);
        if (deleted_bytes < compress_threshold) {
            EXPECT_EQ(size_of(f), before);
        } else {
            // Compression removes the bytes that the deleted message really takes up, not the
            // larger number put into the header.
            EXPECT_EQ(size_of(f), before - gone.size);
            EXPECT_TRUE(read_header(f, h));
            EXPECT_EQ(h.deleted_bytes, 0u);
            EXPECT_EQ(h.deleted_count, 0);
            EXPECT_EQ(h.unread, 1) << "close stores the unread count";
        }
        EXPECT_EQ(texts_of(f), std::vector<std::string>{message("g@x", "kept", "2\n")});
        EXPECT_EQ(check_folder(f), check_consistent);
    }
}

TEST_F(Folder, RetitleAndRename) {
    std::string f = folder_with("OLD.DMM", {message("f@x", "s", "b\n")});
    int n = open_folder(f);
    // With nullopt only the title would change, and even that is refused while the folder is open.
    EXPECT_FALSE(retitle_folder(f, std::nullopt, "Busy"));
    EXPECT_TRUE(host.saw("error", msg_folder_is_open));
    release_folder(n);
    ASSERT_TRUE(retitle_folder(f, std::string_view("NEW.DMM"), "Renamed"));
    std::string g = path_join(home, "NEW.DMM");
    EXPECT_EQ(read_title(g), "Renamed");
    EXPECT_FALSE(file_exists(f));
    // The index file has to move along with the folder file; no OLD.DMI may be left behind.
    EXPECT_FALSE(file_exists(path_join(home, "OLD.DMI")));
    EXPECT_EQ(texts_of(g).size(), 1u);
    // The new name has to stay within the mailbox directory; one that leads out of it makes the
    // rename fail with a report.
    EXPECT_FALSE(retitle_folder(g, std::string_view("../ESCAPE.DMM"), "x"));
    EXPECT_TRUE(host.saw("error", msg_rename_failed));
}

TEST_F(Folder, DeletingTouchesOnlyAttachmentFilesInTheMailbox) {
    const std::string outside = tmp.write("outside.DMF", "keep");
    tmp.write("home/GOOD.DMF", "attachment");
    tmp.write("home/KEEP.TXT", "not an attachment file");
    // Four names, one of which may be deleted: GOOD.DMF. The relative and the absolute path lead
    // to the same file outside the mailbox, and KEEP.TXT is inside it but has another extension.
    std::string f = folder_with(
        "A.DMM", {message("f@x", "s", "b\n",
                          "X-File: GOOD.DMF\nX-File: ../outside.DMF\nX-File: " + outside + "\nX-File: KEEP.TXT\n")});
    ASSERT_TRUE(file_exists(path_join(home, "GOOD.DMF")));
    int n = open_folder(f);
    auto list = load_folder_list(n);
    ASSERT_TRUE(list[0].flags & flag_attachment_files);
    ASSERT_TRUE(delete_message(list[0], n, true, false, false));
    EXPECT_FALSE(file_exists(path_join(home, "GOOD.DMF")));
    EXPECT_TRUE(file_exists(outside));
    EXPECT_TRUE(file_exists(path_join(home, "KEEP.TXT")));
    release_folder(n);

    // Written again because the deletion above removed it. Deleting a whole folder has to follow
    // the same rule as deleting one message.
    tmp.write("home/GOOD.DMF", "attachment");
    std::string g = folder_with("B.DMM", {message("f@x", "s", "b\n", "X-File: GOOD.DMF\nX-File: ../outside.DMF\n")});
    ASSERT_TRUE(delete_folder(g));
    EXPECT_FALSE(file_exists(g));
    EXPECT_FALSE(file_exists(path_join(home, "GOOD.DMF")));
    EXPECT_TRUE(file_exists(outside));
}

TEST_F(Folder, OwnFileEntriesCannotNameFilesOutsideTheirDirectory) {
    // A well-formed message with a fitting extension, so the path in the entry's file name is what
    // has to make the calls below refuse it.
    std::string secret = tmp.write("secret.CNM", message("f@x", "secret", "b\n"));
    message_summary s;
    s.file_name.assign("../secret.CNM");
    s.size = 10;
    EXPECT_EQ(open_message(s, new_mail_directory), 0);
    EXPECT_FALSE(delete_message(s, new_mail_directory, true, false, true));
    EXPECT_FALSE(message_text(s, new_mail_directory));
    EXPECT_TRUE(file_exists(secret));
}

TEST_F(Folder, DirectoryFolders) {
    std::string d = path_join(home, "PROJECT.MAI");
    EXPECT_TRUE(make_directories(d));
    EXPECT_TRUE(write_file_atomic(path_join(d, "DMFOLDER.ID"), "Project mail\r\n"));
    EXPECT_EQ(read_title(d), "Project mail");
    std::string f = folder_with("A.DMM", {message("f@x", "to directory", "b\n")});
    int n = open_folder(f);
    auto list = load_folder_list(n);
    ASSERT_TRUE(move_message(list[0], n, d));
    release_folder(n);
    auto files = list_directory(d);
    // The DMFOLDER.ID file and the message moved in.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(texts_of(d), std::vector<std::string>{message("f@x", "to directory", "b\n")});
    int m = open_folder(d);
    auto dl = load_folder_list(m);
    ASSERT_EQ(dl.size(), 1u);
    EXPECT_EQ(extension_of(dl[0].file_name.view()), ".CNR");
    // A message in a file of its own ends with the 0x1A mark too, although texts_of returns the
    // text without it.
    EXPECT_EQ(file_bytes(path_join(d, dl[0].file_name.view())).back(), '\x1A');
    EXPECT_FALSE(add_message(dl[0], m, d)) << "into its own directory";
}

TEST_F(Folder, ClosingNewMailFilesReadMessages) {
    ASSERT_TRUE(ensure_main_folder());
    EXPECT_TRUE(write_new_file(path_join(newmail, "AAAA.CNM"), message("f@x", "read", "1\n")));
    EXPECT_TRUE(write_new_file(path_join(newmail, "BBBB.CNM"), message("g@x", "unread", "2\n")));
    int n = open_folder("");
    auto& list = load_folder_list(n, 1);
    ASSERT_EQ(list.size(), 2u);
    list[0].flags |= flag_read;
    close_folder(n);
    EXPECT_EQ(texts_of(main_folder_path()), std::vector<std::string>{message("f@x", "read", "1\n")});
    EXPECT_EQ(list_directory(newmail), std::vector<std::string>{"BBBB.CNM"});

    // From here on, closing leaves read mail in the new-mail directory and marks it by putting '!'
    // in place of the first letter of its name.
    settings().leave_read_newmail = true;
    // BBBB.CNM would become !BBB.CNM, but this file already has that name, so the second letter
    // changes as well and gives !ABB.CNM. The file also counts as an entry, which makes two in the
    // list below.
    EXPECT_TRUE(write_new_file(path_join(newmail, "!BBB.CNM"), "occupied"));
    n = open_folder("");
    auto& again = load_folder_list(n, 1);
    ASSERT_EQ(again.size(), 2u);
    for (auto& s : again)
        if (s.file_name.view() == "BBBB.CNM") s.flags |= flag_read;
    close_folder(n);
    EXPECT_TRUE(file_exists(path_join(newmail, "!ABB.CNM"))) << "second letter replaced when the name is taken";
    // Still only the message filed by the first close; the second one moved nothing.
    EXPECT_EQ(texts_of(main_folder_path()).size(), 1u);
}

TEST_F(Folder, FindHeaderAndExtract) {
    std::string f = folder_with("A.DMM", {message("f@x", "=?ISO-8859-1?Q?caf=E9?=", "body\n", "X-Tag: value\n")});
    int n = open_folder(f);
    auto list = load_folder_list(n);
    // The header name matches in either case, and with or without its colon, as the next line
    // shows.
    EXPECT_EQ(find_header(list[0], n, "X-TAG"), "value");
    // The encoded word is decoded and converted: E9 is e with acute in ISO-8859-1, and 0x82 is the
    // same letter in the OEM set.
    EXPECT_EQ(find_header(list[0], n, "Subject:"), "caf\x82");
    EXPECT_FALSE(find_header(list[0], n, "Missing"));
    std::string out = tmp.file("out.txt");
    ASSERT_TRUE(extract_message(list[0], n, out, false));
    // With true the text is added to the file; with false, as before, it starts the file. The
    // result is the message twice, its subject still encoded as it was received.
    ASSERT_TRUE(extract_message(list[0], n, out, true));
    std::string one = message("f@x", "=?ISO-8859-1?Q?caf=E9?=", "body\n", "X-Tag: value\n");
    EXPECT_EQ(file_bytes(out), one + one);
}


// A run killed in the middle of a rewrite leaves its temporary file; the
// next operation on the folder removes it, but not a file still being
// written nor one that is not its own kind.
TEST_F(Folder, StaleTemporaryFilesOfAKilledRunAreRemoved) {
    std::string f = folder_with("F.DMM", {message("a@x", "one", "1\n")});
    std::string d = path_join(home, "D.MAI");
    EXPECT_TRUE(make_directories(d));
    // Creates a file and sets its times back by age seconds, so that the test need not wait for it
    // to grow old.
    auto plant = [&](const std::string& path, int age) {
        EXPECT_TRUE(write_new_file(path, "half"));
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - age;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    };
    const long old = stale_temporary_seconds + 60;
    std::string stale_index = plant(path_join(home, ".F.DMI.1A2B3C4D.tmp"), old);
    std::string fresh_index = plant(path_join(home, ".F.DMI.5E6F.tmp"), 0);
    std::string stale_new = plant(path_join(d, ".new.0123ABC.tmp"), old);
    std::string stale_mail = plant(path_join(newmail, ".new.77AA.tmp"), old);
    // Old enough to be removed and named much like the others, but "notours" is not a hexadecimal
    // number as in their names, so it has to stay.
    std::string other = plant(path_join(d, ".new.notours.tmp"), old);
    int n = open_folder(f);
    ASSERT_NE(n, 0);
    release_folder(n);
    // Opening a folder clears up after that folder; the stale files in the other directories are
    // removed when those are opened below.
    EXPECT_FALSE(file_exists(stale_index));
    EXPECT_TRUE(file_exists(fresh_index)) << "may still be written";
    n = open_folder(d);
    ASSERT_NE(n, 0);
    release_folder(n);
    EXPECT_FALSE(file_exists(stale_new));
    EXPECT_TRUE(file_exists(other));
    n = open_folder("");
    release_folder(n);
    EXPECT_FALSE(file_exists(stale_mail));
    // The same leftover is planted once more, because rebuilding the index has to remove it
    // without the folder being opened first.
    plant(stale_index, old);
    ASSERT_TRUE(rebuild_index(f));
    EXPECT_FALSE(file_exists(stale_index));
}

}  // namespace
}  // namespace dm
