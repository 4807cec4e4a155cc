#include "store/mbox.h"

#include <gtest/gtest.h>

#include "platform/safe_file.h"
#include "store/end_byte_escape.h"
#include "store/folder_check.h"
#include "store_fixture.h"
#include "temp_dir.h"

namespace dm {
namespace {

std::size_t escaped_size(std::string text) {
    escape_end_bytes(text);
    return text.size();
}

std::vector<std::string> read_all(const std::string& bytes) {
    test::temp_dir t;
    std::string p = t.write("box", bytes);
    mbox_reader in;
    EXPECT_TRUE(in.open(p));
    std::vector<std::string> out;
    std::string m;
    while (in.next(m)) out.push_back(m);
    EXPECT_FALSE(in.read_error());
    return out;
}

TEST(MboxReader, SplitsAndUnquotes) {
    struct row {
        std::string mbox;
        std::vector<std::string> messages;
    };
    const std::vector<row> rows = {
        {"From a x\nA: 1\n\nbody\n\nFrom b y\nB: 2\n\nbody\n\n", {"A: 1\n\nbody\n", "B: 2\n\nbody\n"}},
        // "From " without an empty line before it is text.
        {"From a x\nA: 1\n\nline\nFrom here on\n\n", {"A: 1\n\nline\nFrom here on\n"}},
        // One '>' comes off quoted lines, at any depth; other '>' lines stay.
        {"From a x\n>From start\n\n>>From deeper\n> quote\n>From\n\n",
         {"From start\n\n>From deeper\n> quote\n>From\n"}},
        // CR LF mail and its CR LF empty line.
        {"From a x\r\nA: 1\r\n\r\nb\r\n\r\nFrom b y\r\nB: 2\r\n", {"A: 1\r\n\r\nb\r\n", "B: 2\r\n"}},
        // Text before the first "From " line is not a message; empty ones are.
        {"junk\nFrom a x\n\nFrom b y\nB\n", {"", "B\n"}},
        {"no mbox at all\n", {}},
        {"", {}},
    };
    for (const auto& r : rows) EXPECT_EQ(read_all(r.mbox), r.messages) << r.mbox;
}

// Read in pieces as small as one byte, every message comes out the same as
// whole: separators, quoted lines, CR LF and the last empty line may fall
// on any piece boundary.
TEST(MboxReader, PiecesJoinToTheWholeMessages) {
    const std::vector<std::string> boxes = {
        "From a x\nA: 1\n\nbody\n\nFrom b y\nB: 2\n\nbody\n\n",
        "From a x\nA: 1\n\nline\nFrom here on\n\n",
        "From a x\n>From start\n\n>>From deeper\n> quote\n>From\n\n",
        "From a x\r\nA: 1\r\n\r\nb\r\n\r\nFrom b y\r\nB: 2\r\n",
        "junk\nFrom a x\n\nFrom b y\nB\n",
        "From a x\nno empty line at the end\n",
        "From a x\nends without a line end",
        "From a x\n\n\n\nFrom b y\n\r\n\r\n",
        "From a x\nA\n\n\nFrom b y\nB\r\n\r\n",
        "From a x\n" + std::string(300, 'z') + "\n>From q\n" + std::string(200, '>') + "From r\n\nFrom b y\nB\n",
    };
    for (const auto& box : boxes) {
        const auto whole = read_all(box);
        for (std::size_t part : {1u, 2u, 3u, 5u, 7u, 16u, 64u}) {
            test::temp_dir t;
            mbox_reader in;
            ASSERT_TRUE(in.open(t.write("box", box)));
            std::vector<std::string> joined(1);
            std::string_view piece;
            std::string storage;
            bool complete = false;
            while (in.next_part(piece, storage, complete, part)) {
                joined.back() += piece;
                if (complete) joined.emplace_back();
            }
            joined.pop_back();
            EXPECT_EQ(joined, whole) << box << " in pieces of " << part;
        }
    }
}

TEST(MboxReader, MessagesLargerThanItsBuffer) {
    std::string unquoted = "Subject: big\n\n";
    while (unquoted.size() < (3u << 20)) unquoted += std::string(70, 'x') + "\nFrom inside\n";
    // The separator lands across a read boundary in some of these.
    std::vector<std::string> expected;
    std::string mbox;
    for (int i = 0; i < 4; ++i) {
        std::string m = unquoted.substr(0, unquoted.rfind('\n', unquoted.size() - 1 - static_cast<std::size_t>(i) * 4093) + 1);
        mbox += "From sender@x Tue Feb  3 10:00:00 2026\n";
        // Quote as an export does.
        std::size_t pos = 0;
        while (pos < m.size()) {
            std::size_t lf = m.find('\n', pos);
            std::string line = m.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos + 1);
            if (line.rfind("From ", 0) == 0) mbox += ">";
            mbox += line;
            pos = lf == std::string::npos ? m.size() : lf + 1;
        }
        mbox += "\n";
        expected.push_back(m);
    }
    auto got = read_all(mbox);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << "message " << i;
}


class MboxImport : public test::store_test {};

// Messages larger than a piece of the reader go into the folder piece by
// piece; one holding a 0x1A is gathered and re-encoded like a small one.
TEST_F(MboxImport, LargeMessagesArriveWhole) {
    std::string body;
    while (body.size() < mbox_reader::default_part_size * 3 / 2) body += std::string(75, 'q') + "\n>From x\n";
    std::string big = "From: a@x\nSubject: big\n\n" + body;
    std::string quoted;
    for (std::size_t pos = 0; pos < body.size();) {
        std::size_t lf = body.find('\n', pos);
        std::string line = body.substr(pos, lf - pos + 1);
        quoted += (line.rfind(">From", 0) == 0 ? ">" : "") + line;
        pos = lf + 1;
    }
    // One '>' off each line ">*From ", as the reader does.
    auto unquoted = [](const std::string& m) {
        std::string out;
        for (std::size_t pos = 0; pos < m.size();) {
            std::size_t lf = m.find('\n', pos);
            std::string line = m.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos + 1);
            std::size_t run = line.find_first_not_of('>');
            out += run > 0 && run != std::string::npos && line.compare(run, 5, "From ") == 0 ? line.substr(1) : line;
            pos = lf == std::string::npos ? m.size() : lf + 1;
        }
        return out;
    };
    const std::string quoted_with = quoted.substr(0, quoted.size() / 2) + "\x1A" + quoted.substr(quoted.size() / 2);
    const std::string with_end_byte = "From: b@x\nSubject: end byte\n\n" + unquoted(quoted_with);
    std::string mbox = "From a Tue Feb  3 10:00:00 2026\nFrom: a@x\nSubject: big\n\n" + quoted + "\n" +
                       "From b Tue Feb  3 10:00:00 2026\nFrom: b@x\nSubject: end byte\n\n" + quoted_with + "\n" +
                       "From c Tue Feb  3 10:00:00 2026\nFrom: c@x\nSubject: small\n\nsmall\n";
    std::string path = tmp.write("big.mbox", mbox);
    std::string folder = path_join(home, "BIG.DMM");
    auto r = import_mbox(path, folder);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.messages, 3);
    auto texts = texts_of(folder);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(texts[0] == big) << "the large message, byte for byte";
    EXPECT_EQ(texts[1].find('\x1A'), std::string::npos);
    EXPECT_EQ(texts[1].size(), escaped_size(with_end_byte));
    EXPECT_EQ(texts[2], "From: c@x\nSubject: small\n\nsmall\n");
    EXPECT_EQ(check_folder(folder), check_consistent);
    std::vector<message_summary> entries;
    EXPECT_TRUE(read_index(folder, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].subject.view(), "big");
    EXPECT_EQ(entries[1].subject.view(), "end byte");
}

}  // namespace
}  // namespace dm
