#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/coding.h"
#include "store/folder_check.h"
#include "store/store_messages.h"
#include "store/stored_summary.h"
#include "store/summary.h"
#include "store/texts.h"
#include "store_fixture.h"

namespace dm {
namespace {

using test::message;

// Messages whose headers are written in many ways.
std::vector<std::string> varied_messages() {
    return {
        // Folded fields, encoded words split over lines, a name in quotes.
        "Received: from a.example (a.example [192.0.2.1])\n\tby b.example; Tue, 3 Feb 2026 10:00:00 +0100\n"
        "From: =?utf-8?q?J=C3=B6rg?=\n =?utf-8?q?_M=C3=BCller?= <j@x>\n"
        "Subject: =?ISO-8859-1?Q?R=E9union?=\n\t=?ISO-8859-1?Q?_du_lundi?=\n"
        "Date: Tue, 3 Feb 2026 10:00:00 +0100\nMIME-Version: 1.0\n"
        "Content-Type:\n multipart/mixed; boundary=x\n\n--x\n\nbody\n--x--\n",
        "From: \"Smith, Ann\" <ann@x>\nSubject: no date at all\n\nbody\n",
        "From: a@x\nDate: 31-dEc-99 23:59 -1200\nSubject: odd date\n\n",
        "From: a@x\nDate: garbage\nSubject: no date in it\n\n",
        "From: a@x\nDate: Wed, 17 Sept 2025 7:5 GMT\nSubject: short fields\n\n",
        // End bytes in the header and the body, stored escaped.
        "From: a@x\nSubject: a\x1A" "b\nDate: 3 Feb 2026 10:00\n\nbody \x1A here\n",
        // CR LF line ends throughout, and a folded Priority.
        "Return-Path: <a@x>\r\nFROM: Ann <a@x>\r\nsubject: crlf\r\n\tcontinued\r\n"
        "Priority:\r\n urgent\r\nX-Confirm-Reading-To: a@x\r\n\r\nbody\r\n",
        // A copy to self lists its recipient; names spaced before the colon.
        "X-CS: yes\nTo: Bob <b@x>\nFrom  : a@x\nSubject   : spaced\nX-File: 1.DMF\n\n",
        // A field longer than a header line, before the sender.
        "X-Long: " + std::string(700, 'y') + "\nMessage-ID:\n <1@x>\nFrom: a@x\nSubject: after a long field\n\n",
        // Enclosures found in the first body lines.
        "From: a@x\nSubject: uu\n\nsee below\n\nbegin 644 a.zip\nM86)C\n`\nend\n",
        "From: a@x\nSubject: hqx\n\n(This file must be converted with BinHex 4.0)\n:abc\n",
    };
}

class Check : public test::store_test {
protected:
    std::string three() {
        return folder_with("C.DMM", {message("a@x", "one", "1\n"), message("b@x", "two", "22\n"),
                                     message("c@x", "three", "333\n")});
    }
    // Rewrites one field of index record k.
    void patch_record(const std::string& folder, int k, std::size_t field, std::uint32_t value, int width) {
        std::string index = file_bytes(index_path_of(folder));
        auto* b = reinterpret_cast<std::uint8_t*>(index.data()) + k * summary_size;
        std::span<std::uint8_t> rec(b, summary_size);
        if (width == 4) put_u32le(rec, field, value);
        else put_u16le(rec, field, static_cast<std::uint16_t>(value));
        EXPECT_TRUE(write_file_atomic(index_path_of(folder), index));
    }
};

TEST_F(Check, CodesOfDamagedFolders) {
    struct row {
        const char* damage;
        int code;
    };
    const std::vector<row> rows = {
        {"none", check_consistent},          {"no message file", check_message_file_unopenable},
        {"no index", check_index_unopenable}, {"index cut", check_index_length},
        {"index field", check_index_field},  {"offset low", check_offset_range},
        {"offset high", check_offset_range}, {"middle of a message", check_not_after_end_byte},
        {"size into the next message", check_offset_range}, {"size past the end", check_offset_range},
        {"entries out of order", check_offset_range},
    };
    for (const auto& r : rows) {
        std::string f = three();
        std::string d = r.damage;
        if (d == "no message file") ::unlink(f.c_str());
        if (d == "no index") ::unlink(index_path_of(f).c_str());
        if (d == "index cut") ::truncate(index_path_of(f).c_str(), 2 * summary_size + 117);
        if (d == "index field") patch_record(f, 2, 8, 7, 2);
        if (d == "offset low") patch_record(f, 1, 4, 127, 4);
        if (d == "offset high") patch_record(f, 1, 4, 1u << 20, 4);
        if (d == "middle of a message") patch_record(f, 1, 4, folder_header_size + 5, 4);
        if (d == "size into the next message") patch_record(f, 0, 114, 200, 4);
        if (d == "size past the end") patch_record(f, 2, 114, 2000, 4);
        if (d == "entries out of order") {
            std::vector<message_summary> e;
            EXPECT_TRUE(read_index(f, e));
            patch_record(f, 2, 4, e[0].offset, 4);
        }
        std::string text;
        EXPECT_EQ(check_folder(f, &text), r.code) << d;
        EXPECT_FALSE(text.empty()) << d;
        ::unlink(f.c_str());
        ::unlink(index_path_of(f).c_str());
    }
}

TEST_F(Check, RebuildBringsEveryMessageBack) {
    std::string f = three();
    // A message without a sender is kept too: the next compression must
    // not drop it.
    {
        int fd = ::open(f.c_str(), O_WRONLY | O_APPEND);
        std::string raw = std::string("\0\0\0", 3) + "Subject: no sender\n\nbody\n\x1A";
        ASSERT_EQ(::write(fd, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
        ::close(fd);
    }
    auto before = texts_of(f);
    ASSERT_EQ(before.size(), 3u);
    ::unlink(index_path_of(f).c_str());
    EXPECT_NE(check_folder(f), check_consistent);
    ASSERT_TRUE(rebuild_index(f));
    EXPECT_TRUE(host.saw("warning", msg_rebuild_done));
    EXPECT_TRUE(host.saw("warning", msg_bad_message));
    EXPECT_EQ(check_folder(f), check_consistent);
    auto after = texts_of(f);
    before.push_back("Subject: no sender\n\nbody\n");
    EXPECT_EQ(after, before);
    std::vector<message_summary> entries;
    EXPECT_TRUE(read_index(f, entries));
    ASSERT_EQ(entries.size(), 4u);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        EXPECT_TRUE(entries[k].flags & flag_read);
        EXPECT_EQ(entries[k].index, k);
        EXPECT_EQ(extension_of(entries[k].file_name.view()), ".CNR");
        EXPECT_EQ(entries[k].size, before[k].size() + 1);
    }
    EXPECT_EQ(entries[3].sender.view(), "Bad Message");
    folder_header h;
    EXPECT_TRUE(read_header(f, h));
    EXPECT_EQ(h.unread + h.deleted_count + h.deleted_bytes, 0u);
}

// A rebuild gives each message the summary it was filed with: the same
// sender, subject, date and flags from its text, however its header is
// written.
TEST_F(Check, RebuildGivesTheSummariesFilingGave) {
    const std::vector<std::string> messages = varied_messages();
    std::string f = folder_with("VARIED.DMM", messages);
    std::vector<message_summary> filed, rebuilt;
    ASSERT_TRUE(read_index(f, filed));
    ASSERT_EQ(filed.size(), messages.size());
    ASSERT_TRUE(rebuild_index(f));
    ASSERT_TRUE(read_index(f, rebuilt));
    ASSERT_EQ(rebuilt.size(), filed.size());
    for (std::size_t k = 0; k < filed.size(); ++k) {
        SCOPED_TRACE(messages[k].substr(0, 60));
        EXPECT_EQ(rebuilt[k].sender.view(), filed[k].sender.view());
        EXPECT_EQ(rebuilt[k].subject.view(), filed[k].subject.view());
        EXPECT_EQ(rebuilt[k].date_text.view(), filed[k].date_text.view());
        EXPECT_EQ(rebuilt[k].date_value, filed[k].date_value);
        // A rebuild marks every message read and none urgent.
        EXPECT_EQ(rebuilt[k].flags & flags_from_text & ~flag_urgent, filed[k].flags & flags_from_text & ~flag_urgent);
        EXPECT_EQ(rebuilt[k].offset, filed[k].offset);
        EXPECT_EQ(rebuilt[k].size, filed[k].size);
    }
    // The fields that only some of the messages set were seen.
    EXPECT_EQ(filed[0].flags & (flag_mime | flag_multipart | flag_received), flag_mime | flag_multipart | flag_received);
    EXPECT_EQ(filed[6].subject.view(), "crlf\tcontinued") << std::hex << filed[6].flags;
    EXPECT_TRUE(filed[7].flags & flag_copy_to_self);
    EXPECT_TRUE(filed[9].flags & flag_uuencoded);
    EXPECT_TRUE(filed[10].flags & flag_binhex);
}

// The index a rebuild writes does not depend on how many threads summarise
// nor on where its batches of the message file end: every record but its
// random file name is the same, and the boxes come in message order. The
// folder holds hostile messages beside the varied ones: unbalanced senders,
// none, 0x00 bytes and lone end bytes between messages, a message larger
// than a batch and a cut last one.
TEST_F(Check, RebuildIsTheSameOnAnyThreadsAndBatches) {
    std::vector<std::string> messages;
    for (int round = 0; round < 3; ++round)
        for (auto& m : varied_messages()) messages.push_back(m);
    std::string f = folder_with("MANY.DMM", messages);
    const std::string hostile[] = {
        "From: <a@x> (\nResent-From: <b@x> ())\nSubject: two notes\n\n",
        std::string("\0\0\0\x1A\x1A", 5) + "Subject: no sender\n\n",
        "SMF-71\nFrom: <c@x> ())\nSubject: smf\n\n",
        "From: a@x\nSubject: large\n\n" + std::string(3000, 'z') + "\n",
        "From: <d@x> (\nSubject: cut short\n\nhalf a bo",
    };
    {
        int fd = ::open(f.c_str(), O_WRONLY | O_APPEND);
        for (const auto& h : hostile) {
            std::string raw = h + (h.find("cut short") == std::string::npos ? "\x1A" : "");
            ASSERT_EQ(::write(fd, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
        }
        ::close(fd);
    }
    // Boxes but the counts' progress, with the bad messages' offsets left out.
    auto boxes = [&] {
        std::vector<std::string> out;
        for (const auto& b : host.boxes)
            out.push_back(b.kind + " " + std::to_string(b.number) + (b.number == msg_bad_message ? b.b : b.a));
        return out;
    };
    auto records = [&] {
        std::string index = file_bytes(index_path_of(f));
        for (std::size_t at = 0; at + summary_size <= index.size(); at += summary_size)
            std::memset(index.data() + at + 10, 0, 14);  // the file name
        return index;
    };
    host.boxes.clear();
    ASSERT_TRUE(rebuild_index(f, {.threads = 1}));
    const std::string one = records();
    const auto one_boxes = boxes();
    ASSERT_EQ(one.size(), (messages.size() + 5) * summary_size);
    const std::string bad = bad_message_reason_text(reason_no_sender), cut = bad_message_reason_text(reason_cut_short);
    EXPECT_EQ(std::vector<std::string>(one_boxes.end() - 7, one_boxes.end()),
              (std::vector<std::string>{"error 69<a@x> (", "error 69<b@x> ())", "warning " + std::to_string(msg_bad_message) + bad,
                                        "error 69<c@x> ())", "error 69<d@x> (", "warning " + std::to_string(msg_bad_message) + cut,
                                        "warning " + std::to_string(msg_rebuild_done) + f}));
    for (rebuild_tuning t : {rebuild_tuning{1, 100}, rebuild_tuning{4, 4 << 20}, rebuild_tuning{4, 100},
                             rebuild_tuning{3, 1500}, rebuild_tuning{2, 1}}) {
        SCOPED_TRACE(std::to_string(t.threads) + " threads, batches of " + std::to_string(t.batch_bytes));
        host.boxes.clear();
        ASSERT_TRUE(rebuild_index(f, t));
        EXPECT_TRUE(records() == one);
        EXPECT_EQ(boxes(), one_boxes);
    }
    EXPECT_EQ(check_folder(f), check_consistent);
}

// An import killed inside its last message leaves bytes without their end
// byte: the rebuild keeps them reachable, but never as a whole message.
TEST_F(Check, RebuildMarksACutLastMessageBad) {
    std::string f = three();
    {
        int fd = ::open(f.c_str(), O_WRONLY | O_APPEND);
        std::string raw = message("d@x", "cut", "half a bo");
        ASSERT_EQ(::write(fd, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
        ::close(fd);
    }
    ASSERT_TRUE(rebuild_index(f));
    EXPECT_TRUE(host.saw("warning", msg_bad_message));
    std::vector<message_summary> entries;
    EXPECT_TRUE(read_index(f, entries));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].sender.view(), "c@x");
    EXPECT_EQ(entries[3].sender.view(), "Bad Message");
    EXPECT_EQ(entries[3].subject.view(), "cut");
    EXPECT_EQ(check_folder(f), check_consistent);
    // The next message filed there starts after a fresh end byte, and the
    // cut one keeps its bytes through a compression.
    folder_with("C.DMM", {message("e@x", "after", "5\n")});
    EXPECT_EQ(check_folder(f), check_consistent);
    ASSERT_TRUE(compress_folder(f, true));
    auto texts = texts_of(f);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[3], message("d@x", "cut", "half a bo"));
    EXPECT_EQ(texts[4], message("e@x", "after", "5\n"));
}

// A size that runs into the next message passed the check before, and the
// compression then copied the next message twice.
TEST_F(Check, CompressRefusesOverlappingEntries) {
    std::string f = three();
    patch_record(f, 0, 114, 200, 4);
    EXPECT_FALSE(compress_folder(f, true));
    EXPECT_TRUE(host.saw("error", msg_folder_inconsistent));
    ASSERT_TRUE(rebuild_index(f));
    EXPECT_EQ(texts_of(f).size(), 3u);
}

// Past 4 GB the index cannot address the messages, so compressing would
// drop them: it is refused.
TEST_F(Check, CompressRefusesAFolderPastWhatTheIndexAddresses) {
    std::string f = three();
    int n = open_folder(f);
    auto& list = load_folder_list(n);
    ASSERT_TRUE(delete_message(list[0], n, false, false, false));
    release_folder(n);
    const off_t big = (off_t{1} << 32) + 4096;
    if (::truncate(f.c_str(), big) != 0) GTEST_SKIP() << "no sparse files here";
    EXPECT_FALSE(compress_folder(f, true));
    EXPECT_TRUE(host.saw("error", msg_folder_too_large));
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, big);
    ::unlink(f.c_str());
}

TEST_F(Check, RebuildOfUnreadableFileReports) {
    EXPECT_FALSE(rebuild_index(path_join(home, "MISSING.DMM")));
    EXPECT_TRUE(host.saw("error", msg_rebuild_unreadable));
}

TEST_F(Check, CompressKeepsWhatIsNotDeletedByteForByte) {
    std::string f = three();
    int n = open_folder(f);
    auto& list = load_folder_list(n);
    list[1].flags |= flag_replied;
    EXPECT_TRUE(save_status(list[1], n));
    ASSERT_TRUE(delete_message(list[0], n, false, false, false));
    EXPECT_FALSE(compress_folder(f, true));
    EXPECT_TRUE(host.saw("error", msg_compress_while_open));
    release_folder(n);

    // A header whose unread count still holds a deleted unread message
    // (as another copy of the program may leave it): compression counts.
    folder_header h;
    ASSERT_TRUE(read_header(f, h));
    h.unread = 3;
    ASSERT_TRUE(write_header(f, h));
    ASSERT_TRUE(compress_folder(f, true));
    ASSERT_TRUE(read_header(f, h));
    EXPECT_EQ(h.unread, 2);
    EXPECT_EQ(h.deleted_count + h.deleted_bytes, 0u);
    EXPECT_EQ(texts_of(f), (std::vector<std::string>{message("b@x", "two", "22\n"), message("c@x", "three", "333\n")}));
    EXPECT_EQ(check_folder(f), check_consistent);
    std::vector<message_summary> entries;
    EXPECT_TRUE(read_index(f, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].offset, folder_header_size);
    EXPECT_TRUE(entries[0].flags & flag_replied) << "status kept";
    EXPECT_EQ(entries[1].index, 1);
    for (const auto& name : list_directory(home)) EXPECT_EQ(name.find(".compress"), std::string::npos) << name;
}

TEST_F(Check, CompressRefusesAnInconsistentFolder) {
    std::string f = three();
    patch_record(f, 1, 4, folder_header_size + 5, 4);
    const std::string before = file_bytes(f);
    EXPECT_FALSE(compress_folder(f, true));
    EXPECT_TRUE(host.saw("error", msg_folder_inconsistent));
    EXPECT_EQ(file_bytes(f), before);
}

// A compression stopped at any step either left the old files or is
// finished by the next look at the folder.
TEST_F(Check, InterruptedCompressionIsFinishedOrUndone) {
    for (int stage : {0, 1, 2}) {
        std::string f = three();
        int n = open_folder(f);
        auto& list = load_folder_list(n);
        EXPECT_TRUE(delete_message(list[0], n, false, false, false));
        release_folder(n);
        const std::string old_dmm = file_bytes(f), old_dmi = file_bytes(index_path_of(f));
        ASSERT_TRUE(compress_folder(f, true));
        const std::string new_dmm = file_bytes(f), new_dmi = file_bytes(index_path_of(f));
        // Put the files back as a crash at this stage would have left them.
        EXPECT_TRUE(write_file_atomic(f, old_dmm));
        EXPECT_TRUE(write_file_atomic(index_path_of(f), old_dmi));
        EXPECT_TRUE(write_file_atomic(compress_temp_of(f), new_dmm));
        EXPECT_TRUE(write_file_atomic(compress_temp_of(index_path_of(f)), new_dmi));
        if (stage >= 1) ::unlink(index_path_of(f).c_str());             // the old index gone
        if (stage >= 2) ::rename(compress_temp_of(f).c_str(), f.c_str());  // new message file in place
        EXPECT_EQ(check_folder(f), check_consistent) << stage;
        EXPECT_EQ(texts_of(f).size(), 2u) << stage;
        EXPECT_EQ(file_bytes(f), stage == 0 ? old_dmm : new_dmm) << stage;
        EXPECT_FALSE(file_exists(compress_temp_of(f)));
        EXPECT_FALSE(file_exists(compress_temp_of(index_path_of(f))));
        ::unlink(f.c_str());
        ::unlink(index_path_of(f).c_str());
    }
}

TEST_F(Check, HostileIndexEntries) {
    std::string f = three();
    std::string index = file_bytes(index_path_of(f));
    message_summary s;
    // Own-file entries in a folder index naming files elsewhere, a size
    // far past the end, and an offset beyond 4 GB cannot reach anything.
    s.file_name.assign("../../x.CNM");
    s.size = 100;
    s.index = 3;
    std::array<std::uint8_t, summary_size> rec{};
    encode(s, rec);
    index.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    EXPECT_TRUE(write_file_atomic(index_path_of(f), index));
    patch_record(f, 2, 114, 0xFFFFFFF0u, 4);

    int n = open_folder(f);
    auto list = load_folder_list(n);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(open_message(list[3], n), 0);
    EXPECT_FALSE(message_text(list[3], n));
    EXPECT_EQ(*message_text(list[2], n), message("c@x", "three", "333\n")) << "size cut at the end of the file";
    release_folder(n);
    EXPECT_EQ(check_folder(f), check_offset_range);
    ASSERT_TRUE(rebuild_index(f));
    EXPECT_EQ(texts_of(f).size(), 3u);
}

}  // namespace
}  // namespace dm
