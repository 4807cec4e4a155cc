#include "store/mbox.h"

#include <gtest/gtest.h>

#include "platform/safe_file.h"
#include "temp_dir.h"

namespace dm {
namespace {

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

}  // namespace
}  // namespace dm
