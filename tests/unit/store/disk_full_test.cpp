/*
 * Runs store operations while an injected fault lets a given number of bytes through and then
 * fails writes with ENOSPC, and checks what is left on disk. The usual path is to build a folder,
 * take a snapshot of the directory, arm the fault, call the operation, disarm with -1, and then
 * compare names and bytes. The fault is state shared with the store code, so it has to be disarmed
 * before a test sets up its next files. The last two tests choose the byte limit so that an early
 * write succeeds and a later one fails.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "store/folder_check.h"
#include "store/mbox.h"
#include "store/store_messages.h"
#include "store/summary.h"
#include "store_fixture.h"

namespace dm {
namespace {

using test::message;

// Every write the store makes can fail like a full disk: the operation
// reports its error and the files stay exactly as they were.
class DiskFull : public test::store_test {
protected:
    // Maps each name to the file's whole contents, so a change of one byte shows. A subdirectory
    // is recorded only as present; changes inside it do not show.
    std::map<std::string, std::string> snapshot(const std::string& dir) {
        std::map<std::string, std::string> out;
        for (const auto& n : list_directory(dir)) {
            std::string p = path_join(dir, n);
            out[n] = is_directory(p) ? "<dir>" : file_bytes(p);
        }
        return out;
    }
    // Names of the files that differ between two snapshots ("" = none).
    static std::string changed(const std::map<std::string, std::string>& a,
                               const std::map<std::string, std::string>& b) {
        // The first loop finds files that are gone or differ in b, the second those only in b.
        // Together they catch a leftover temporary file as well as a damaged or missing one.
        std::string out;
        for (const auto& [name, bytes] : a)
            if (!b.count(name) || b.at(name) != bytes) out += name + " ";
        for (const auto& [name, bytes] : b)
            if (!a.count(name)) out += name + " ";
        return out;
    }
    std::string folder() {
        return folder_with("F.DMM", {message("a@x", "one", std::string(5000, 'a') + "\n"),
                                     message("b@x", "two", std::string(7000, 'b') + "\n")});
    }
};

TEST_F(DiskFull, FilingNewMailKeepsTheNewMailFile) {
    std::string f = folder();
    EXPECT_TRUE(write_new_file(path_join(newmail, "NEW.CNM"), message("c@x", "three", std::string(9000, 'c') + "\n")));
    // The limits run from failing at the first byte to failing late: the body alone is 9001 bytes,
    // so even 9000 stops before the text is complete.
    for (long after : {0L, 1L, 127L, 4096L, 9000L}) {
        // Snapshots and list are taken afresh each round; finding exactly one message again also
        // shows that the round before left the new mail file in place.
        auto home_before = snapshot(home), mail_before = snapshot(newmail);
        std::vector<message_summary> list;
        scan_directory(path_join(newmail, "*.CNM"), list, false);
        ASSERT_EQ(list.size(), 1u);
        inject_write_fault(after, ENOSPC);
        EXPECT_FALSE(move_message(list[0], new_mail_directory, f)) << after;
        inject_write_fault(-1, 0);
        EXPECT_TRUE(host.saw("error", msg_message_not_stored)) << after;
        EXPECT_EQ(changed(snapshot(home), home_before), "") << after;
        EXPECT_EQ(changed(snapshot(newmail), mail_before), "") << after;
    }
    EXPECT_EQ(check_folder(f), check_consistent);
}

TEST_F(DiskFull, SavingStatusKeepsTheOldStatus) {
    std::string f = folder();
    int n = open_folder(f);
    auto& list = load_folder_list(n);
    auto before = snapshot(home);
    // Changes the flags in the loaded list only; the files must still hold the old status after
    // the failed save.
    list[1].flags |= flag_replied;
    inject_write_fault(0, ENOSPC);
    EXPECT_FALSE(save_status(list[1], n));
    inject_write_fault(-1, 0);
    EXPECT_TRUE(host.saw("error", msg_status_not_saved));
    EXPECT_EQ(changed(snapshot(home), before), "");

    EXPECT_TRUE(write_new_file(path_join(newmail, "!OWN.CNM"), message("c@x", "own", "body\n")));
    std::vector<message_summary> mail;
    scan_directory(path_join(newmail, "*.CNM"), mail, false);
    auto mail_before = snapshot(newmail);
    mail[0].flags &= ~flag_read;  // would rename it as well
    inject_write_fault(20, ENOSPC);
    EXPECT_FALSE(save_status(mail[0], new_mail_directory));
    inject_write_fault(-1, 0);
    // The summary must keep the old name too, or it would point to a file that does not exist.
    EXPECT_EQ(mail[0].file_name.view(), "!OWN.CNM");
    EXPECT_EQ(changed(snapshot(newmail), mail_before), "");
}

TEST_F(DiskFull, CompressRebuildAndImportLeaveTheFolderWhole) {
    std::string f = folder();
    int n = open_folder(f);
    auto& list = load_folder_list(n);
    EXPECT_TRUE(delete_message(list[0], n, false, false, false));
    release_folder(n);
    // Taken after the deletion, so that the deletion itself does not count as a change.
    const auto before = snapshot(home);

    inject_write_fault(3000, ENOSPC);
    EXPECT_FALSE(compress_folder(f, true));
    inject_write_fault(-1, 0);
    EXPECT_TRUE(host.saw("error", msg_compress_file_open));
    EXPECT_EQ(changed(snapshot(home), before), "");

    for (rebuild_tuning t : {rebuild_tuning{}, rebuild_tuning{4, 100}}) {
        // Drops the boxes of the round before, so that an old error cannot satisfy this round's
        // check.
        host.boxes.clear();
        inject_write_fault(200, ENOSPC);
        EXPECT_FALSE(rebuild_index(f, t));
        inject_write_fault(-1, 0);
        EXPECT_TRUE(host.saw("error", msg_rebuild_index_create)) << t.threads;
        // A rebuild that succeeded would bring the deleted message back, so an unchanged index
        // also means the deletion still holds.
        EXPECT_EQ(changed(snapshot(home), before), "") << t.threads;
    }

    std::string mbox = tmp.write("in.mbox", "From a Thu Jan  1 00:00:00 2026\n" + message("z@x", "imp", std::string(20000, 'z') + "\n") + "\n");
    inject_write_fault(100, ENOSPC);
    auto r = import_mbox(mbox, f);
    inject_write_fault(-1, 0);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(changed(snapshot(home), before), "");
    EXPECT_EQ(check_folder(f), check_consistent);

    // Made only after the last comparison with the snapshot, where the new directory would show as
    // a change.
    std::string d = path_join(home, "D.MAI");
    EXPECT_TRUE(make_directories(d));
    n = open_folder(f);
    auto& again = load_folder_list(n);
    inject_write_fault(50, ENOSPC);
    EXPECT_FALSE(add_message(again[0], n, d));
    inject_write_fault(-1, 0);
    EXPECT_TRUE(list_directory(d).empty());
}

// A host whose progress line changes errno, as a terminal check does.
class errno_changing_host : public test::recording_host {
public:
    // Code that reads errno only after a progress call would report ENOTTY instead of the cause of
    // the failed write.
    void progress(long, long) override { errno = ENOTTY; }
};

TEST_F(DiskFull, ExportLeavesNoPartialFileAndSaysWhy) {
    // Large enough that the failing write comes before the last progress.
    std::string f = folder_with("F.DMM", {message("a@x", "one", std::string(700000, 'a') + "\n"),
                                          message("b@x", "two", std::string(700000, 'b') + "\n")});
    std::string out = tmp.file("out.mbox");
    errno_changing_host terminal;
    inject_write_fault(100, ENOSPC);
    auto r = export_mbox(f, out);
    inject_write_fault(-1, 0);
    EXPECT_NE(r.error.find(std::strerror(ENOSPC)), std::string::npos) << r.error;
    EXPECT_FALSE(file_exists(out));
    // Counts the entries, so a partial file left under another name than out.mbox is found too.
    EXPECT_EQ(list_directory(tmp.path()).size(), 2u) << "home and newmail only";
}

TEST_F(DiskFull, NewFolderLeavesNothingAndKeepsTheCause) {
    inject_write_fault(0, ENOSPC);
    // Cleared first, so that ENOSPC can only come from the call below; it is checked before the
    // disarming call, which might change errno.
    errno = 0;
    EXPECT_FALSE(create_folder(path_join(home, "NEW.DMM"), "New"));
    EXPECT_EQ(errno, ENOSPC);
    inject_write_fault(-1, 0);
    EXPECT_TRUE(list_directory(home).empty()) << "no index without its message file";
}

// The header's counts are written after the message's own change: when
// only that write fails the operation stands, and the failure is told with
// its cause (dmtool ends non-zero on it).
TEST_F(DiskFull, FailedHeaderCountsAreReported) {
    std::string f = folder();
    int n = open_folder(f);
    auto& list = load_folder_list(n);
    // Enough for the one index record that the deletion changes; the header write after it then
    // gets no bytes.
    inject_write_fault(static_cast<long>(summary_size), ENOSPC);
    EXPECT_TRUE(delete_message(list[0], n, false, false, false));
    inject_write_fault(-1, 0);
    ASSERT_EQ(host.unshown.size(), 1u);
    EXPECT_EQ(host.unshown[0].number, ENOSPC);
    EXPECT_EQ(host.unshown[0].b, f);
}


// A move whose copy landed but whose original could not be marked deleted
// says exactly that; the message is then in both folders, as reported.
TEST_F(DiskFull, MoveThatCannotRemoveTheOriginalSaysSo) {
    std::string f = folder();
    std::string g = path_join(home, "G.DMM");
    ASSERT_TRUE(create_folder(g, "G"));
    int n = open_folder(f);
    auto& list = load_folder_list(n);
    message_summary s = list[0];
    // The copy's bytes and index record, the destination's header, then
    // the source's index record fails.
    inject_write_fault(static_cast<long>(s.size + summary_size + folder_header_size), ENOSPC);
    // Starts false, so that true can only have been set by the move.
    bool copied_only = false;
    EXPECT_FALSE(move_message(s, n, g, &copied_only));
    inject_write_fault(-1, 0);
    EXPECT_TRUE(copied_only);
    EXPECT_TRUE(host.saw("error", msg_copied_not_removed));
    release_folder(n);
    // Two messages now give three entries: the copy in G and both originals in F, since the one
    // moved was never marked deleted.
    EXPECT_EQ(texts_of(g).size(), 1u);
    EXPECT_EQ(texts_of(f).size(), 2u);
}

}  // namespace
}  // namespace dm
