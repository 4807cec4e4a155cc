/*
 * Tests how files in the new mail directory are counted, listed and picked up by later rescans.
 * Most tests deliver files, scan them into a list of summaries and compare the list with what is
 * left on disk, because a scan also changes the directory: it removes aborted deliveries, renames
 * long names and collects waiting MHS messages. Retrieval state, rules and the gateway collector
 * are set outside the list, so a test that installs a callback takes it out again.
 */
#include "store/new_mail.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "store/store_messages.h"
#include "store_fixture.h"

namespace dm {
namespace {

using test::message;

class NewMail : public test::store_test {
protected:
    // Writes the file and then sets its times back, by an hour unless told otherwise. A scan
    // removes a tiny file only once it is old enough, so an age of 0 stands for a delivery that is
    // still being written.
    std::string deliver(std::string_view name, std::string_view bytes, int age_seconds = 3600) {
        std::string p = path_join(newmail, name);
        EXPECT_TRUE(write_new_file(p, bytes));
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - age_seconds;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
        return p;
    }
    // Starts from an empty list each time. The pattern takes in both .CNM and .CNR files, but not
    // names such as OTHER.TXT or an attachment's .DMF.
    std::vector<message_summary> scan() {
        std::vector<message_summary> list;
        scan_directory(path_join(newmail, "*.CN?"), list, true);
        return list;
    }
    static std::vector<std::string> names(const std::vector<message_summary>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.emplace_back(s.file_name.view());
        return out;
    }
};

TEST_F(NewMail, AbortedDeliveriesBySize) {
    deliver("FOUR.CNM", "abcd");
    deliver("FIVE.CNM", "abcde");
    deliver("SIX.CNM", "From:x");
    deliver("YOUNG.CNM", "ab", 0);
    deliver("OTHER.TXT", message("f@x", "not mail", "b\n"));
    // The two limits differ by one: with exactly 5 bytes FIVE.CNM is too small to be counted but
    // large enough to be listed, while the 6 bytes of SIX.CNM pass both.
    EXPECT_EQ(count_new_mail(), 1) << "only files above 5 bytes count";
    auto list = scan();
    EXPECT_EQ(names(list), (std::vector<std::string>{"FIVE.CNM", "SIX.CNM"}));
    EXPECT_FALSE(file_exists(path_join(newmail, "FOUR.CNM"))) << "an aborted delivery is removed";
    EXPECT_TRUE(file_exists(path_join(newmail, "YOUNG.CNM"))) << "a new small file may still be written";
    EXPECT_EQ(list[0].size, 5u);
    EXPECT_EQ(list[0].offset, 0u);
}

TEST_F(NewMail, ListsReadMailAndBadMessages) {
    deliver("!OLD.CNM", message("Fred <f@x>", "kept", "b\n"));
    deliver("NEW.CNR", message("g@x", "filed", "b\n"));
    deliver("BAD.CNM", "Subject: nobody\n\nbody\n");
    auto list = scan();
    ASSERT_EQ(names(list), (std::vector<std::string>{"!OLD.CNM", "BAD.CNM", "NEW.CNR"}));
    // The read state comes from the leading '!' of the name; the .CNR extension does not give it,
    // as the third entry shows.
    EXPECT_TRUE(list[0].flags & flag_read);
    EXPECT_EQ(list[0].sender.view(), "Fred");
    EXPECT_FALSE(list[2].flags & flag_read);
    EXPECT_EQ(list[1].sender.view(), "Bad Message");
    EXPECT_TRUE(host.saw("warning", msg_bad_message));

    // While a retrieval runs, unsummarisable and small files are left alone.
    test::recording_host quiet;
    // At 2 bytes and an hour old, this file would go in an ordinary scan, so it is the running
    // retrieval that keeps it.
    deliver("TINY.CNM", "ab");
    new_mail_state().retrievals = 1;
    list = scan();
    // BAD.CNM is now left out of the list, where the scan before showed it as "Bad Message".
    EXPECT_EQ(names(list), (std::vector<std::string>{"!OLD.CNM", "NEW.CNR"}));
    EXPECT_TRUE(file_exists(path_join(newmail, "TINY.CNM")));
    EXPECT_EQ(quiet.box_count(), 0u);
}

TEST_F(NewMail, LongNamesAreCountedAndListedUnderShortOnes) {
    deliver("SHORT.CNM", message("a@x", "short", "b\n"));
    std::string long_text = message("Lena <l@x>", "long", "b\n");
    deliver("LONGFILENAME1.CNM", long_text);
    deliver("!LONGREADMESSAGE.CNM", message("r@x", "read and kept", "b\n"));
    EXPECT_EQ(count_new_mail(), 3);
    auto list = scan();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(host.saw("warning", msg_bad_message));
    int read = 0;
    for (const auto& m : list) {
        std::string name(m.file_name.view());
        // 12 characters are an 8.3 name: eight, the dot and three. The scan renames the file
        // itself, so the listed name has to open the same bytes.
        EXPECT_LE(name.size(), 12u) << name;
        auto bytes = read_file(path_join(newmail, name));
        ASSERT_TRUE(bytes) << name << " opens again from the list";
        if (m.subject.view() == "long") {
            EXPECT_EQ(*bytes, long_text);
        }
        if (m.flags & flag_read) {
            ++read;
            // The '!' has to survive the shortening, or a kept message would turn up as unread.
            EXPECT_EQ(name[0], '!');
            EXPECT_EQ(m.subject.view(), "read and kept");
        }
    }
    EXPECT_EQ(read, 1);
    EXPECT_FALSE(file_exists(path_join(newmail, "LONGFILENAME1.CNM")));
    // Counting again after the renames shows that no file was lost or doubled.
    EXPECT_EQ(count_new_mail(), 3);
}

TEST_F(NewMail, StatusHeaderCountsOnlyInTheUsersOwnFiles) {
    // X-DMFLAGS 128 3: read, colour 3.
    std::string text = "From: m@x\nSubject: marked\nX-DMFLAGS: 128 3\n\nbody\n";
    deliver("MINE.CNM", text);
    std::string theirs = deliver("THEIRS.CNM", text);
    // A group of -1 leaves the group unchanged. Where the owner cannot be changed the test ends
    // here, and the checks below do not run.
    if (::chown(theirs.c_str(), ::geteuid() + 1000, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    auto list = scan();
    ASSERT_EQ(names(list), (std::vector<std::string>{"MINE.CNM", "THEIRS.CNM"}));
    EXPECT_TRUE(list[0].flags & flag_read);
    EXPECT_EQ(list[0].colour, 3);
    EXPECT_FALSE(list[1].flags & flag_read) << "another user's delivery arrives unread";
    EXPECT_EQ(list[1].colour, 0);
    std::vector<message_summary> head;
    // A rescan has to apply the same ownership rule as a full scan. With an empty list to start
    // from, both files are new to it.
    rescan_new_mail(head, false);
    ASSERT_EQ(head.size(), 2u);
    for (const auto& m : head)
        EXPECT_EQ((m.flags & flag_read) != 0, m.file_name.view() == "MINE.CNM") << m.file_name.view();
}

TEST_F(NewMail, RescanAddsOnlyNewFilesAtTheHead) {
    deliver("A.CNM", message("a@x", "first", "b\n"));
    auto list = scan();
    deliver("B.CNM", message("b@x", "second", "b\n"));
    deliver("C.CNM", "tiny");
    // C.CNM has only 4 bytes, so B.CNM is the one addition; the next rescan finds it in the list
    // already and adds nothing.
    EXPECT_EQ(rescan_new_mail(list, false), 1);
    EXPECT_EQ(names(list), (std::vector<std::string>{"B.CNM", "A.CNM"}));
    EXPECT_EQ(rescan_new_mail(list, false), 0);

    // A rule that returns true has dealt with the message, which is then neither listed nor
    // counted as added.
    set_new_mail_rules([](message_summary& s) { return s.subject.view() == "taken"; });
    deliver("D.CNM", message("d@x", "taken", "b\n"));
    EXPECT_EQ(rescan_new_mail(list, false), 0) << "the rules took it";
    set_new_mail_rules(nullptr);

    // With true as second argument, a list of 101 entries gets nothing added although E.CNM is
    // waiting. The exact limit is not pinned down here.
    std::vector<message_summary> big(101);
    deliver("E.CNM", message("e@x", "ignored by the poll", "b\n"));
    EXPECT_EQ(rescan_new_mail(big, true), 0);
}

TEST_F(NewMail, CountDuringACountAnswersZero) {
    deliver("A.CNM", message("a@x", "s", "b\n"));
    // Starting at -1 tells a collector that was never called from a nested count that answered 0.
    int inner = -1;
    set_gateway_collector([&] { inner = count_new_mail(); });
    EXPECT_EQ(count_new_mail(), 1);
    EXPECT_EQ(inner, 0);
    // The collector refers to a local variable, so it must be gone before the test returns.
    set_gateway_collector(nullptr);
}

TEST_F(NewMail, DeliveriesDuringAScanAreNeverHalfRead) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The large body makes each write long enough for a scan to run into it. A file seen
        // half-written could show another sender or raise the bad message warning.
        std::string big = message("writer@x", "from another process", std::string(200000, 'x') + "\n");
        for (int i = 0; !stop && i < 400; ++i) { EXPECT_TRUE(write_new_file(path_join(newmail, "W" + std::to_string(i) + ".CNM"), big)); }
    });
    for (int round = 0; round < 20; ++round) {
        for (const auto& s : scan()) ASSERT_EQ(s.sender.view(), "writer@x") << s.file_name.view();
    }
    // The scans may end before all 400 files are written; the flag spares join from waiting for
    // the rest.
    stop = true;
    writer.join();
    EXPECT_FALSE(host.saw("warning", msg_bad_message));
}

TEST_F(NewMail, MhsMessagesWithParcelsBecomeNewMail) {
    identity().mhs_flags = 1;
    identity().mhs_base = tmp.file("mhsroot/");
    settings().mhs_mailbox = "FREDSMITHJONES";  // the first 8 characters name the mailbox
    settings().mhs_folder = "DMAIL";
    std::string users = tmp.file("mhsroot/MHS/MAIL/USERS/FREDSMIT");
    EXPECT_TRUE(make_directories(path_join(users, "DMAIL")));
    EXPECT_TRUE(make_directories(path_join(users, "IPARCEL")));
    for (const char* p : {"P1", "P2", "P3"}) tmp.write("mhsroot/MHS/MAIL/USERS/FREDSMIT/IPARCEL/" + std::string(p), std::string("parcel ") + p);
    tmp.write("mhsroot/MHS/MAIL/USERS/FREDSMIT/DMAIL/MSG1",
              "SMF-71\nFrom: jane @ sales\nSubject: three files\nAttachment: P1,\n  P2, P3\nAttachment-name: a.txt\n\nbody\n");
    // Nothing is in the new mail directory yet, so the count has to look into the MHS folder
    // itself.
    EXPECT_EQ(count_new_mail(), 1) << "waiting MHS messages count";

    auto list = scan();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].file_name.view()[0], 'N');
    EXPECT_TRUE(list[0].flags & flag_mhs);
    EXPECT_TRUE(list[0].flags & flag_attachment_files);
    std::string text = file_bytes(path_join(newmail, list[0].file_name.view()));
    auto at = text.find("Attachment: ");
    ASSERT_NE(at, std::string::npos);
    // "Attachment: " is 12 characters long. With the header at 30 and the line end at 60, the list
    // is the 18 characters from 42 on.
    std::string line = text.substr(at + 12, text.find('\n', at) - at - 12);
    std::vector<std::string> parcels;
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t comma = line.find(", ", pos);
        parcels.push_back(line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        // No comma follows the last name, so the position moves to the end of the line and the
        // loop stops.
        pos = comma == std::string::npos ? line.size() : comma + 2;
    }
    ASSERT_EQ(parcels.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(parcels[i][0], 'T');
        // Parcels get new names on arrival, so their contents are compared, which also proves that
        // the order of the header was kept.
        EXPECT_EQ(file_bytes(path_join(newmail, parcels[i])), "parcel P" + std::to_string(i + 1));
    }
    EXPECT_EQ(text.find("  P2"), std::string::npos) << "continuation lines replaced";
    EXPECT_NE(text.find("Attachment-name: a.txt"), std::string::npos);
    EXPECT_TRUE(list_directory(path_join(users, "DMAIL")).empty());
    EXPECT_TRUE(list_directory(path_join(users, "IPARCEL")).empty());

    // A missing parcel keeps the message (and its other parcels) for later.
    tmp.write("mhsroot/MHS/MAIL/USERS/FREDSMIT/IPARCEL/Q1", "q1");
    // Here a blank parts the names instead of a comma. Q1 exists and Q2 does not, so the failure
    // comes with one parcel already found.
    tmp.write("mhsroot/MHS/MAIL/USERS/FREDSMIT/DMAIL/MSG2", "SMF-71\nFrom: x @ y\nAttachment: Q1 Q2\n\nbody\n");
    scan();
    EXPECT_TRUE(host.saw("error", msg_parcel_copy_failed));
    EXPECT_TRUE(file_exists(path_join(users, "DMAIL/MSG2")));
    EXPECT_TRUE(file_exists(path_join(users, "IPARCEL/Q1")));
    // The four are the first message and its three parcels; a leftover copy of Q1 would make five.
    EXPECT_EQ(list_directory(newmail).size(), 4u) << "nothing half-collected";
}

// Others may drop files into new mail: a link there names some file of the
// user's, a FIFO would block a read. Neither is listed, read, filed, or
// has its target copied home; each is skipped with warning 15.
TEST_F(NewMail, LinksFifosAndDevicesAreNeverReadAsMail) {
    const std::string secret = tmp.file("private.txt");
    tmp.write("private.txt", message("me@x", "my secret", "do not copy\n"));
    tmp.write("private.dmf", "private attachment");
    deliver("REAL.CNM", message("f@x", "real", "b\n", "X-File: 2222.DMF\n"));
    ASSERT_EQ(::symlink(secret.c_str(), path_join(newmail, "00000002.CNM").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.file("private.dmf").c_str(), path_join(newmail, "2222.DMF").c_str()), 0);
    ASSERT_EQ(::mkfifo(path_join(newmail, "PIPE.CNM").c_str(), 0600), 0);
    // This device never reports an end of file, so reading it to the end would not finish.
    ASSERT_EQ(::symlink("/dev/zero", path_join(newmail, "ZERO.CNM").c_str()), 0);

    EXPECT_EQ(count_new_mail(), 1);
    auto list = scan();
    EXPECT_EQ(names(list), (std::vector<std::string>{"REAL.CNM"}));
    int skipped = 0;
    for (const auto& b : host.boxes)
        if (b.number == msg_bad_message && b.b.find("not a regular file") != std::string::npos) ++skipped;
    // The linked 2222.DMF does not fit the scan's pattern and adds no warning of its own.
    EXPECT_EQ(skipped, 3) << "the link, the FIFO and the link to a device";
    std::vector<message_summary> again;
    EXPECT_EQ(rescan_new_mail(again, false), 1);

    // A summary naming the link (as a list made before the link was put in
    // place would) reads nothing through it.
    message_summary link = list[0];
    link.file_name.assign("00000002.CNM");
    EXPECT_FALSE(message_text(link, new_mail_directory));
    EXPECT_EQ(open_message(link, new_mail_directory), 0);
    std::string f = path_join(home, "F.DMM");
    ASSERT_TRUE(create_folder(f, "F"));
    EXPECT_FALSE(move_message(link, new_mail_directory, f));
    // Filing normally takes the message out of new mail, so the refused move must also leave the
    // link's target in place.
    EXPECT_TRUE(is_regular_entry(secret));

    ASSERT_TRUE(move_message(list[0], new_mail_directory, f));
    EXPECT_FALSE(file_exists(path_join(home, "2222.DMF"))) << "a linked attachment's target stays where it is";
    // The message is still filed, with its X-File line unchanged, although the attachment was not
    // brought along.
    EXPECT_EQ(texts_of(f), (std::vector<std::string>{message("f@x", "real", "b\n", "X-File: 2222.DMF\n")}));
}

}  // namespace
}  // namespace dm
